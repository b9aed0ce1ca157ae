// A lost box brought back with the receiver's bus thread running: the recovery (the channels opened
// again and, when the box came back from power-on, the chips brought up as at start-up) is one job
// there, after every job queued before it; a tuning request that asked for it follows it, and the
// stream's restart button makes it and then replaces the stream thread in the same job. The
// window's thread makes no USB transfer or control request and never waits for the bus thread,
// shows the progress meanwhile, and ends with the chip, the log and the window as after the same
// work made with no bus thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string>

#include "common/box/BoxLink.h"
#include "controls/zGradBtn.h"
#include "receiver/CoreHold.h"
#include "controls/StartupProgress.h"
#include "receiver/StreamIntake.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/ServeUntil.h"

using namespace bustest;

namespace {

using receiver::TfrmMain;
using vortle::box::LinkFault;

struct Scene {
    const char* name;
    bool shown = false;  // the window shown first (its timers and stream thread running)
    // How the box is lost (and, when it went away, plugged back), on a started window.
    std::function<void(rcvtest::Window&)> lose;
    LinkFault fault = LinkFault::None;
    std::function<void(TfrmMain&)> operation;
};

void unpluggedAndBack(rcvtest::Window& w) {
    w.box->unplug();
    w.frm->boxLink()->ChannelARead(false);
    w.box->replug();
}

void channelADead(rcvtest::Window& w) {
    for (int i = 0; i < vortle::box::BoxLink::kFailedReadsForDeadBus; ++i) w.frm->boxLink()->ChannelARead(false);
}

void channelBLost(rcvtest::Window& w) { w.frm->boxLink()->ChannelBLost(); }

void tuneAgain(TfrmMain& f) { f.core().tuning().tuneTo(f.state().FrequencyAsked + 2000); }

void restartClicked(TfrmMain& f) { f.stream().RestartGetTSbtn->OnClick(); }

// The same scene with no bus thread: the recovery made on the window's thread.
WindowAfter madeWithNoBusThread(const Scene& c) {
    rcvtest::Window w(rcvtest::kProBox);
    EXPECT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    if (c.shown) w.frm->show();
    c.lose(w);
    EXPECT_EQ(w.frm->boxLink()->Fault(), c.fault);
    w.demod()->clearWriteLog();
    const std::size_t lines = w.memo().size();
    c.operation(*w.frm);
    EXPECT_FALSE(w.frm->boxLink()->Lost());
    return windowAfter(w, lines);
}

TEST(BoxRecoveryOnTheBusThread, MakesNoTransferOnTheWindowsThreadAndEndsAsOneMadeThere) {
    const Scene scenes[] = {
        {"unplugged and back, a tuning request", false, unpluggedAndBack, LinkFault::BoxGone, tuneAgain},
        {"channel A dead, a tuning request, window shown", true, channelADead, LinkFault::ChannelA, tuneAgain},
        {"unplugged and back, the restart button, window shown", true, unpluggedAndBack, LinkFault::BoxGone,
         restartClicked},
        {"channel B lost, the restart button", true, channelBLost, LinkFault::ChannelB, restartClicked},
        // Nothing lost: the restart button's replacement of the stream thread alone, its waits and
        // the stream channel's purge made on the bus thread too.
        {"the restart button, nothing lost", true, [](rcvtest::Window&) {}, LinkFault::None, restartClicked},
    };
    for (const Scene& c : scenes) {
        SCOPED_TRACE(c.name);
        const WindowAfter expected = madeWithNoBusThread(c);
        const bool chipsUp = c.fault == LinkFault::BoxGone || c.fault == LinkFault::ChannelA;
        if (chipsUp) {
            ASSERT_GT(expected.writes.size(), 600u) << "the chips were not brought up";
        }

        RunningWindow r(rcvtest::kProBox);
        ASSERT_TRUE(r.started());
        TfrmMain& f = *r.w.frm;
        if (c.shown) f.show();
        ASSERT_TRUE(r.settle());
        c.lose(r.w);
        ASSERT_EQ(f.boxLink()->Fault(), c.fault);
        ASSERT_TRUE(r.settle());
        r.w.demod()->clearWriteLog();
        const std::size_t lines = r.w.memo().size();
        receiver::CoreHold& hold = f.coreHold();
        {
            TimedHold held(r.bus(), r.calls());
            ASSERT_TRUE(held.held());
            r.windowUsb().reset();
            c.operation(f);
            EXPECT_EQ(r.windowUsb().transfers(), 0u) << "the operation used the bus on the window's thread";
            EXPECT_TRUE(r.w.demod()->writeLog().empty()) << "the chip was written before the bus thread was let go";
            ASSERT_TRUE(f.ConstellThread) << "the bus thread was stopped";
            // The recovery waits for its turn; the window's thread shows its progress meanwhile.
            ASSERT_TRUE(hold.holding());
            ASSERT_TRUE(hold.progress());
            EXPECT_TRUE(hold.progress()->isVisible());
            EXPECT_EQ(f.boxLink()->Fault(), c.fault);
            // The recovery and what followed it, the window's thread taking its steps.
            TimedHold after(r.bus(), r.calls());
            held.letGo();
            ASSERT_TRUE(after.held());
            EXPECT_FALSE(hold.holding());
            EXPECT_FALSE(held.waited()) << "the window's thread waited for the bus thread";
            after.letGo();
            ASSERT_TRUE(r.settle());
        }
        EXPECT_EQ(r.windowUsb().transfers(), 0u) << "the recovery used the bus on the window's thread";
        EXPECT_FALSE(f.boxLink()->Lost());
        EXPECT_EQ(hold.progress(), nullptr);
        const WindowAfter got = windowAfter(r.w, lines);
        ExpectSameAfter(got, expected);
        EXPECT_TRUE(got.streamThread) << "no stream thread after it";
        ASSERT_TRUE(f.ConstellThread);
        EXPECT_TRUE(r.bus().Threaded());
    }
}

// The operator's clicks on the window while the restart button's work holds the core (the window's
// thread showing its progress), as the window system gives them, reach none of the window's
// controls meanwhile, and reach them once the work has ended, in their order: here a click on the
// tab of the LNB and presets, then one on the tab of the search.
TEST(BoxRecoveryOnTheBusThread, OperatorsInputMeanwhileIsTakenOnceTheWorkHasEnded) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    TfrmMain& f = *r.w.frm;
    f.show();
    ASSERT_TRUE(r.settle());
    auto* pages = r.w.find<QTabWidget>("TunerPages");
    ASSERT_TRUE(pages);
    const auto tab = [&](const char* text) {
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == text) return i;
        return -1;
    };
    const int tuning = tab("Tuning"), presets = tab("LNB, presets"), search = tab("Search");
    ASSERT_TRUE(tuning >= 0 && presets >= 0 && search >= 0);
    pages->setCurrentIndex(tuning);
    std::vector<int> shown;
    QObject::connect(pages, &QTabWidget::currentChanged, [&](int i) { shown.push_back(i); });
    const auto clickTab = [&](int i) {
        QTabBar* bar = pages->tabBar();
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, bar->mapTo(&f, bar->tabRect(i).center()));
    };
    receiver::CoreHold& hold = f.coreHold();
    {
        TimedHold held(r.bus(), r.calls());
        ASSERT_TRUE(held.held());
        restartClicked(f);
        ASSERT_TRUE(hold.holding());
        clickTab(presets);
        clickTab(search);
        testsupport::pumpUntil([] { return false; }, 100);
        EXPECT_TRUE(shown.empty()) << "a click was taken while the work held the core";
        EXPECT_EQ(pages->currentIndex(), tuning);
        held.letGo();
        ASSERT_TRUE(testsupport::pumpUntil(
            [&] {
                r.calls().serve();
                return !hold.holding();
            },
            20000));
    }
    EXPECT_TRUE(testsupport::pumpUntil([&] { return shown.size() >= 2; }, 5000)) << "the clicks were lost";
    EXPECT_EQ(shown, (std::vector<int>{presets, search}));
    ASSERT_TRUE(r.settle());
}

}  // namespace
