// What a start-up's progress display showed while the box was brought up off the window's thread,
// looked at on each turn of the window's thread, and how many turns that thread took meanwhile.
#pragma once

#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/StartupProgress.h"

namespace testsupport {

class ProgressWatch {
public:
    // `during`: whether the start-up is under way (the window's thread's turns counted then).
    explicit ProgressWatch(std::function<bool()> during) : during_(std::move(during)) {
        tick_.setInterval(0);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            if (during_()) ++turnsDuring;
        });
        tick_.start();
    }
    // One look at the display (none: nothing seen).
    void look(const controls::StartupProgress* p) {
        if (!p) return;
        passedMost = std::max(passedMost, p->passed());
        shown = shown || p->isVisible();
        modal = modal || p->windowModality() == Qt::ApplicationModal;
        title = p->windowTitle().toStdString();
        if (steps.empty() || steps.back() != p->shownStep()) steps.push_back(p->shownStep());
    }
    // The steps shown that are in none of the log's lines (each shown step is meant to be one).
    std::vector<std::string> unlogged(const std::vector<std::string>& log) const {
        std::vector<std::string> out;
        for (const std::string& step : steps) {
            if (step.empty()) continue;
            if (std::none_of(log.begin(), log.end(),
                             [&](const std::string& line) { return line.find(step) != std::string::npos; }))
                out.push_back(step);
        }
        return out;
    }

    int turnsDuring = 0;
    int passedMost = 0;
    bool shown = false, modal = false;
    std::string title;
    std::vector<std::string> steps;  // the step under way, at each change

private:
    std::function<bool()> during_;
    QTimer tick_;
};

}  // namespace testsupport
