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

#include "tests/support/ProgramPalette.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/scenarios/Builtin.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/support/DesktopScreen.h"
#include "tools/tester/TForm1.h"

namespace testertest {

// On the offscreen platform, with a 1366 x 768 screen.
inline QApplication& app() {
    static testsupport::DesktopArguments args("test_tester");
    static QApplication* a = testsupport::withProgramPalette(new QApplication(args.argc, args.argv));
    return *a;
}

inline std::string freshFolder() { return boxtest::freshFolder("vortle-tester-"); }

// The built-in four-channel Pro box.
inline std::string defaultScenario() { return *sim::builtinScenarioText("default"); }

// The tester window on a simulated box; FormShow has run (shown: through showing the window).
struct Tester : boxtest::BoxInFolder {
    std::unique_ptr<tester::TForm1> frm;
    int ended = 0;

    explicit Tester(const std::string& scenario = defaultScenario(), bool shown = false)
        : BoxInFolder((app(), scenario), freshFolder()) {  // the application comes first
        frm = std::make_unique<tester::TForm1>(tester::TesterServices{ftdi.get(), &clock, &messages, folder});
        QObject::connect(frm.get(), &tester::TForm1::applicationEnded, [this] { ++ended; });
        if (shown) {
            frm->show();
            QApplication::processEvents();
        } else {
            frm->FormShow();
        }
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

using boxtest::count;
using boxtest::InOrder;

}  // namespace testertest
