// The "Reset NIM" button with the receiver's bus thread running: the reset is one job there, after
// every job queued before it; the window's thread makes no USB transfer and never waits for the bus
// thread, shows the reset's progress and holds its timers meanwhile, and ends with the chip, the
// log and the window as after the same reset made with no bus thread. A quit asked meanwhile is
// taken once the reset has ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/receiver/ConstellationCore.h"
#include "receiver/DemodDetection.h"
#include "receiver/ImageSwitch.h"
#include "controls/StartupProgress.h"
#include "receiver/StartupShutdown.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/ServeUntil.h"

using namespace bustest;

namespace {

using receiver::TfrmMain;

void clickReset(TfrmMain& frm) { frm.detection().ResetNIM->OnClick(); }

struct Scene {
    const char* name;
    std::string scenario;
    bool shown = false;  // the window shown first (its timers and stream thread running)
    bool debug = false;
    // Just before the click, in both runs (with the bus thread held in the second).
    std::function<void(TfrmMain&)> armed;
};

// The same reset made on a window with no bus thread.
WindowAfter resetWithNoBusThread(const Scene& c) {
    rcvtest::Window w(c.scenario);
    EXPECT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->core().panels.debug = c.debug;
    if (c.shown) w.frm->show();
    w.demod()->clearWriteLog();
    const std::size_t lines = w.memo().size();
    if (c.armed) c.armed(*w.frm);
    clickReset(*w.frm);
    return windowAfter(w, lines);
}

TEST(ResetNimOnTheBusThread, MakesNoTransferOnTheWindowsThreadAndEndsAsOneMadeThere) {
    const Scene scenes[] = {
        {"default box", sim::Scenario::builtinText("default"), false, false, {}},
        {"pro box, debug panel", rcvtest::kProBox, false, true, {}},
        {"window shown", sim::Scenario::builtinText("default"), true, false, {}},
        // The constellation switched off: the bus thread runs on all the same (a reset made with no
        // bus thread running starts the bus thread again only for the constellation).
        {"constellation off", sim::Scenario::builtinText("default"), false, false,
         [](TfrmMain& f) { f.core().constellation().setStopped(true); }},
        // A tuning request queued before the click is made first, its result shown before the reset.
        {"request queued first", rcvtest::kProBox, true, false,
         [](TfrmMain& f) { f.core().tuning().tuneTo(f.state().FrequencyAsked + 2000); }},
    };
    for (const Scene& c : scenes) {
        SCOPED_TRACE(c.name);
        const WindowAfter expected = resetWithNoBusThread(c);
        ASSERT_GT(expected.writes.size(), 600u);

        RunningWindow r(c.scenario);
        ASSERT_TRUE(r.started());
        r.core().panels.debug = c.debug;
        if (c.shown) r.w.frm->show();
        ASSERT_TRUE(r.settle());
        r.w.demod()->clearWriteLog();
        const std::size_t lines = r.w.memo().size();
        receiver::DemodDetection& d = r.w.frm->detection();
        {
            TimedHold held(r.bus(), r.calls());
            ASSERT_TRUE(held.held());
            r.windowUsb().reset();
            if (c.armed) c.armed(*r.w.frm);
            clickReset(*r.w.frm);
            EXPECT_EQ(r.windowUsb().transfers(), 0u) << "the click used the bus on the window's thread";
            EXPECT_TRUE(r.w.demod()->writeLog().empty()) << "the chip was written before the bus thread was let go";
            ASSERT_TRUE(r.w.frm->ConstellThread) << "the click stopped the bus thread";
            // The reset waits for its turn; the window's thread shows its progress meanwhile.
            EXPECT_TRUE(d.resetting());
            ASSERT_TRUE(d.progress());
            EXPECT_TRUE(d.progress()->isVisible());
            // The whole reset, the window's thread taking its steps: not one transfer there. The
            // reset posts nothing to the bus thread on its way (it would come after this hold).
            TimedHold after(r.bus(), r.calls());
            held.letGo();
            ASSERT_TRUE(after.held());
            EXPECT_FALSE(d.resetting());
            EXPECT_FALSE(held.waited()) << "the window's thread waited for the bus thread";
            const auto transfers = r.transfers();
            after.letGo();
            ASSERT_TRUE(r.settle());
            EXPECT_EQ(r.transfers(), transfers) << "the reset left bus work queued behind it";
        }
        EXPECT_EQ(r.windowUsb().transfers(), 0u) << "the reset used the bus on the window's thread";
        EXPECT_EQ(d.progress(), nullptr);
        const WindowAfter got = windowAfter(r.w, lines);
        ExpectSameAfter(got, expected);
        // The bus thread runs on (the reset never stopped it).
        ASSERT_TRUE(r.w.frm->ConstellThread);
        EXPECT_TRUE(r.bus().Threaded());
    }
}

// While the reset holds the core, the window's timers that work on it tick for nothing; once it
// has ended they tick again, as the reset left them, and the measurement tick's readings come
// back from the bus thread and are shown.
TEST(ResetNimOnTheBusThread, TheWindowsTimersAreHeldMeanwhileAndTickAgainAfterIt) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    TfrmMain& f = *r.w.frm;
    f.show();
    ASSERT_TRUE(r.settle());
    for (QTimer* t : {f.tmrUpdate, f.TmrConstell}) ASSERT_TRUE(t->isActive()) << t->objectName().toStdString();
    int ticksShown = 0;
    f.core().measurement().published.connect([&](const vortle::rx::MeasurementSnapshot&, bool tick) {
        if (tick) ++ticksShown;
    });
    // The window's thread turning for a while, its events and calls served.
    auto turn = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            r.calls().serve();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    turn(500);
    ASSERT_GT(ticksShown, 0) << "the measurement tick does not run in this test";

    receiver::DemodDetection& d = f.detection();
    const std::uint64_t ticksBefore = f.core().measurement().snapshot().tick;
    {
        TimedHold held(r.bus(), r.calls());
        ASSERT_TRUE(held.held());
        clickReset(f);
        ASSERT_TRUE(d.resetting());
        // Held: more than two of the tick's intervals pass with no tick begun.
        turn(3 * f.tmrUpdate->interval());
        EXPECT_EQ(f.core().measurement().snapshot().tick, ticksBefore) << "the tick ran while the reset held the core";
        held.letGo();
        ASSERT_TRUE(testsupport::ServeUntil(r.calls(), [&] { return !d.resetting(); }));
    }
    // Given back: the tick runs on, its readings shown; the constellation timer as it was.
    EXPECT_TRUE(f.tmrUpdate->isActive());
    EXPECT_TRUE(f.TmrConstell->isActive());
    const int shownBefore = ticksShown;
    turn(5 * f.tmrUpdate->interval());
    EXPECT_GT(f.core().measurement().snapshot().tick, ticksBefore);
    EXPECT_GT(ticksShown, shownBefore) << "no tick's reading was shown after the reset";
}

// A quit asked while the reset runs (a signal, or its progress display closed) leaves the display
// up and the reset to its end; the Quit button's shut-down follows, once.
TEST(ResetNimOnTheBusThread, AQuitAskedMeanwhileIsTakenOnceTheResetHasEnded) {
    const Scene plain{"shown", rcvtest::kProBox, true, false, {}};
    const std::vector<sim::SimDemodulator::Write> resetWrites = resetWithNoBusThread(plain).writes;
    struct Case {
        const char* name;
        int signal;  // 0: the progress display closed
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"display closed", 0}}) {
        SCOPED_TRACE(c.name);
        RunningWindow r(plain.scenario);
        ASSERT_TRUE(r.started());
        TfrmMain& f = *r.w.frm;
        f.show();
        f.startup().WindowRunning();
        ASSERT_TRUE(r.settle());
        r.w.demod()->clearWriteLog();
        receiver::DemodDetection& d = f.detection();
        {
            TimedHold held(r.bus(), r.calls());
            ASSERT_TRUE(held.held());
            clickReset(f);
            ASSERT_TRUE(d.progress());
            if (c.signal) f.startup().QuitRequested(c.signal);
            else d.progress()->close();
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            // Nothing cut: the display stays over the window, no shut-down yet.
            EXPECT_EQ(f.startup().shutdownsRun(), 0);
            ASSERT_TRUE(d.progress());
            EXPECT_TRUE(d.progress()->isVisible());
            held.letGo();
            ASSERT_TRUE(testsupport::ServeUntil(r.calls(), [&] { return !d.resetting(); }));
        }
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(f.startup().shutdownsRun(), 1);
        EXPECT_FALSE(f.isVisible());
        // The whole reset reached the chip before the shut-down's writes.
        const std::vector<sim::SimDemodulator::Write>& writes = r.w.demod()->writeLog();
        ASSERT_GE(writes.size(), resetWrites.size());
        EXPECT_TRUE(std::equal(resetWrites.begin(), resetWrites.end(), writes.begin()));
    }
}

}  // namespace
