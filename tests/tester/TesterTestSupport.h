// Helpers of the tester tests: the tester window on a simulated box from scenario text, with a
// virtual clock and recorded messages.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/scenarios/Builtin.h"
#include "tools/tester/TForm1.h"

namespace testertest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_tester";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline std::string freshFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto p = std::filesystem::temp_directory_path() / ("vortle-tester-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

// The built-in four-channel Pro box.
inline std::string defaultScenario() { return *sim::builtinScenarioText("default"); }

// The tester window on a simulated box; FormShow has run.
struct Tester {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;
    platform::RecordingMessageSink messages;
    std::unique_ptr<tester::TForm1> frm;
    int ended = 0;
    std::string folder;

    explicit Tester(const std::string& scenario = defaultScenario()) {
        app();
        std::string text = scenario;
        const auto pos = text.find("[box]");
        folder = freshFolder();
        const std::string state = "\nstate_folder = " + folder + "\n";
        if (pos == std::string::npos) text = "[box]" + state + text;
        else text.insert(pos + 5, state);
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
        frm = std::make_unique<tester::TForm1>(tester::TesterServices{ftdi.get(), &clock, &messages, folder});
        QObject::connect(frm.get(), &tester::TForm1::applicationEnded, [this] { ++ended; });
        frm->FormShow();
    }
    ~Tester() { frm.reset(); }

    template <class W>
    W* find(const char* name) const {
        W* w = frm->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::vector<std::string> memo() const { return frm->memoLines(); }
    // Lines logged from now on.
    std::size_t mark() const { return frm->memoLines().size(); }
    std::vector<std::string> since(std::size_t at) const {
        const auto all = frm->memoLines();
        return {all.begin() + static_cast<long>(std::min(at, all.size())), all.end()};
    }
    sim::MpsseEngine& nimPins() { return box->mpsse(0); }
    sim::MpsseEngine& extPins() { return box->mpsse(1); }
};

inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace testertest
