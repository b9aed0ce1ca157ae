// Helpers of the checker tests: the checker window on a simulated box from scenario text, with a
// virtual clock, recorded messages and a chosen set of sound outputs.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramPalette.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/scenarios/Builtin.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/mixer/FakeSoundOutputs.h"
#include "tests/support/DesktopScreen.h"
#include "tools/checker/TfrmMain.h"

namespace checkertest {

// On the offscreen platform, with a 1366 x 768 screen.
inline QApplication& app() {
    // These are static because QApplication keeps references to argc and argv, which must outlive
    // it.
    static testsupport::DesktopArguments args("test_checker");
    // One application for the whole test program, whichever support made it first.
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : testsupport::withProgramPalette(new QApplication(args.argc, args.argv));
    return *a;
}

inline std::string freshFolder() { return boxtest::freshFolder("vortle-checker-"); }

inline std::string defaultScenario() { return *sim::builtinScenarioText("default"); }

inline std::string scenarioFile(const std::string& name) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The constructor fills CheckerServices from the base's simulated FTDI, clock, messages and
// folder, lets adjust change them last, then builds the window.
struct Checker : boxtest::BoxInFolder {
    std::unique_ptr<checker::TfrmMain> frm;
    // Counts the times the window emitted applicationEnded.
    int ended = 0;

    explicit Checker(const std::string& scenario = defaultScenario(),
                     std::vector<controls::SoundOutputCaps> sound = mixertest::OneTestCard(),
                     vortle::report::PostTarget report = {},
                     const std::function<void(checker::CheckerServices&)>& adjust = {})
        : BoxInFolder((app(), scenario), freshFolder()) {  // the application comes first
        checker::CheckerServices s;
        s.ftdi = ftdi.get();
        s.clock = &clock;
        s.messages = &messages;
        s.workingDirectory = folder;
        // The fake sound outputs get the caps chosen by the caller, one test card by default, and
        // the audio sink is fakesink.
        s.sound = std::make_shared<mixertest::FakeSoundOutputs>(std::move(sound));
        s.graph.audioSink = "fakesink";
        s.report = report;
        // adjust runs after every default is set, so it can replace any of them, such as the ftdi
        // pointer.
        if (adjust) adjust(s);
        frm = std::make_unique<checker::TfrmMain>(s);
        QObject::connect(frm.get(), &checker::TfrmMain::applicationEnded, [this] { ++ended; });
    }
    // The window goes in the destructor body, before the base's box, clock and folder it was
    // given.
    ~Checker() { frm.reset(); }

    template <class W>
    W* find(const char* name) const {
        W* w = frm->findChild<W*>(name);
        // A missing child is reported as a non-fatal failure naming it, and null is returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    checker::StatusLamp::State lamp(const char* name) const { return find<checker::StatusLamp>(name)->state(); }
    std::vector<std::string> memo() const { return frm->memoLines(); }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        // Only the texts of the recorded messages, without their kinds.
        for (const auto& e : messages.entries()) t.push_back(e.text);
        return t;
    }
};

using boxtest::count;
using boxtest::InOrder;

}  // namespace checkertest
