// Helpers of the checker tests: the checker window on a simulated box from scenario text, with a
// virtual clock, recorded messages and a chosen set of sound outputs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/scenarios/Builtin.h"
#include "tools/checker/TfrmMain.h"

namespace checkertest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_checker";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline std::string freshFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto p = std::filesystem::temp_directory_path() / ("vortle-checker-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

inline std::string defaultScenario() { return *sim::builtinScenarioText("default"); }

inline std::string scenarioFile(const std::string& name) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FakeSound final : public checker::SoundOutputs {
public:
    explicit FakeSound(std::vector<checker::SoundOutputCaps> outputs) : outputs_(std::move(outputs)) {}
    int count() override { return static_cast<int>(outputs_.size()); }
    bool caps(int i, checker::SoundOutputCaps& out) override {
        if (i < 0 || i >= count()) return false;
        out = outputs_[static_cast<std::size_t>(i)];
        return true;
    }

private:
    std::vector<checker::SoundOutputCaps> outputs_;
};

struct Checker {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;
    platform::RecordingMessageSink messages;
    std::unique_ptr<checker::TfrmMain> frm;
    int ended = 0;
    std::string folder;

    explicit Checker(const std::string& scenario = defaultScenario(),
                     std::vector<checker::SoundOutputCaps> sound = {{"Test card", 2, true}},
                     vortle::report::PostTarget report = {},
                     const std::function<void(checker::CheckerServices&)>& adjust = {}) {
        app();
        std::string text = scenario;
        const auto pos = text.find("[box]");
        folder = freshFolder();
        const std::string state = "\nstate_folder = " + folder + "\n";
        if (pos == std::string::npos) text = "[box]" + state + text;
        else text.insert(pos + 5, state);
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
        checker::CheckerServices s;
        s.ftdi = ftdi.get();
        s.clock = &clock;
        s.messages = &messages;
        s.workingDirectory = folder;
        s.sound = std::make_shared<FakeSound>(std::move(sound));
        s.graph.audioSink = "fakesink";
        s.report = report;
        if (adjust) adjust(s);
        frm = std::make_unique<checker::TfrmMain>(s);
        QObject::connect(frm.get(), &checker::TfrmMain::applicationEnded, [this] { ++ended; });
    }
    ~Checker() { frm.reset(); }

    template <class W>
    W* find(const char* name) const {
        W* w = frm->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    checker::StatusLamp::State lamp(const char* name) const { return find<checker::StatusLamp>(name)->state(); }
    std::vector<std::string> memo() const { return frm->memoLines(); }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& e : messages.entries()) t.push_back(e.text);
        return t;
    }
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

}  // namespace checkertest
