// The receiver's start-up with its bus thread: the box is brought up off the window's thread, which
// serves its events and shows the start-up's progress meanwhile; the chip, the log and the window
// end as after a start-up made on the window's thread; a quit asked meanwhile ends the program
// once the start-up is over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/StartupProgress.h"
#include "receiver/StartupShutdown.h"
#include "receiver/SettingsPresets.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ServeUntil.h"
#include "tests/support/ThreadUsbTally.h"
#include "tests/support/ThreadWaitTally.h"

namespace {

using receiver::TfrmMain;

// The receiver on a simulated box, the USB traffic of the window's thread (this one) counted.
struct CountedWindow : rcvtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    rcvtest::FixedProcessList processes;
    testsupport::ThreadUsbTally usb{*ftdi};
    testsupport::ThreadWaitTally waits{clock};  // the window's thread's
    std::unique_ptr<TfrmMain> frm;
    CountedWindow(const std::string& scenario, bool busThread) : SimulatedBox(scenario) {
        rcvtest::app();
        receiver::ReceiverServices s;
        s.ftdi = &usb;
        s.clock = &waits;
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [] { return std::vector<std::string>{"192.0.2.1"}; };
        s.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
        s.soundOutputs = std::make_shared<mixertest::FakeSoundOutputs>(mixertest::OneTestCard());
        s.busThread = busThread;
        frm = std::make_unique<TfrmMain>(s, std::vector<std::string>{});
    }
    ~CountedWindow() { frm.reset(); }
    receiver::StartupShutdown& startup() { return frm->startup(); }

    // The start-up begun as the program begins it (the window shown once it is up), then this
    // thread serving its calls and its events as the program's loop does until `over` holds;
    // `turn` runs at each turn. False when it never held.
    std::optional<TfrmMain::StartResult> result;
    // The window's thread's USB transfers when the start-up ended (before the window is shown).
    std::uint64_t transfersAtEnd = 0;
    bool run(const std::function<bool()>& over, const std::function<void()>& turn = {}) {
        frm->StartUp([this](TfrmMain::StartResult r) {
            result = r;
            transfersAtEnd = usb.transfers();
            if (r != TfrmMain::StartResult::Running) return;
            frm->show();
            frm->startup().WindowRunning();
        });
        // The window's events and the test's own turn between the calls served.
        return testsupport::ServeUntil(
            frm->mainThreadCalls(),
            [&] {
                QCoreApplication::processEvents();
                if (turn) turn();
                return over();
            },
            std::chrono::seconds(60));
    }
};

// What a start-up leaves: on the chip, in the log and messages, in the state and on the window.
struct EndState {
    bool running = false;
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> memo, messages, stepsRun;
    int nim = 0;
    std::string nimName, boxName, notice, frequencyText, symbolRateText;
    std::uint32_t frequencyAsked = 0, symbolRate = 0;
    bool udpOn = false, busThread = false;
    bool operator==(const EndState&) const = default;
};

EndState endState(CountedWindow& w, bool running) {
    EndState e;
    e.running = running;
    if (sim::SimDemodulator* d = w.demod()) e.writes = d->writeLog();
    e.memo = w.frm->memoLines();
    e.messages = w.messages.texts();
    const receiver::ReceiverState& st = w.frm->state();
    e.nim = static_cast<int>(st.NimState);
    e.nimName = w.frm->core().box().panel().nimName;
    e.boxName = w.frm->core().box().panel().boxName;
    e.notice = w.startup().noticeText();
    e.frequencyText = w.frm->core().tuning().panel().frequencyText;
    e.symbolRateText = w.frm->core().tuning().panel().symbolRateText;
    e.frequencyAsked = st.FrequencyAsked;
    e.symbolRate = st.SymbolRate;
    e.udpOn = st.UdpOutputOn;
    e.stepsRun = w.frm->settings().stepsRun();
    e.busThread = w.frm->ConstellThread != nullptr;
    return e;
}

TEST(ReceiverStartUpThread, TheWindowsThreadServesItsEventsAndShowsTheProgressWhileTheBoxIsBroughtUpElsewhere) {
    CountedWindow w(sim::Scenario::builtinText("default"), true);
    // The window's thread's turns counted while the start-up is under way.
    testsupport::ProgressWatch seen([&] { return w.startup().startingUp(); });
    const bool ended = w.run([&] { return w.result.has_value(); }, [&] { seen.look(w.startup().progress()); });
    ASSERT_TRUE(ended);
    EXPECT_EQ(*w.result, TfrmMain::StartResult::Running);
    // Not one USB transfer on the window's thread; the box was brought up all the same.
    EXPECT_EQ(w.transfersAtEnd, 0u);
    EXPECT_GT(w.box->mpsse(0).traffic().reads, 500u);
    // Its events ran meanwhile, and the progress was shown (modal) and moved on.
    EXPECT_GT(seen.turnsDuring, 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_GT(seen.passedMost, 10);
    // The step shown is what the log says, as it goes.
    EXPECT_GT(seen.steps.size(), 5u);
    EXPECT_EQ(seen.unlogged(w.frm->memoLines()), std::vector<std::string>{});
    // At the end the display is gone, the window shown and the bus thread running.
    EXPECT_EQ(w.startup().progress(), nullptr);
    EXPECT_TRUE(w.frm->isVisible());
    ASSERT_TRUE(w.frm->ConstellThread);
    EXPECT_TRUE(w.frm->ConstellThread->Threaded());
}

// The same register writes in the same order, the same log, messages, state and captions as a
// start-up on the window's thread, with no USB transfer on it, also when the start-up quits.
TEST(ReceiverStartUpThread, EndsAsAStartUpOnTheWindowsThreadWithNoTransferThere) {
    struct Case {
        const char* name;
        std::string scenario;
    };
    const Case cases[] = {
        {"default box", sim::Scenario::builtinText("default")},
        {"pro box", rcvtest::kProBox},
        {"no demodulator", "[box]\nmodel = pro\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedWindow here(c.scenario, false);
        const bool hereRunning = here.frm->FormCreate() == TfrmMain::StartResult::Running;
        const EndState expected = endState(here, hereRunning);
        ASSERT_GT(here.usb.transfers(), 0u);  // the old way: all of it on this thread

        CountedWindow elsewhere(c.scenario, true);
        const bool running = elsewhere.frm->FormCreate() == TfrmMain::StartResult::Running;
        EXPECT_EQ(elsewhere.usb.transfers(), 0u);
        const EndState got = endState(elsewhere, running);
        EXPECT_EQ(got.writes, expected.writes);
        EXPECT_EQ(got.memo, expected.memo);
        EXPECT_EQ(got.messages, expected.messages);
        EXPECT_EQ(got, expected);
    }
}

// A quit asked while the box is brought up (a signal, or the progress display closed) lets the
// start-up end with nothing cut, then ends the program through the Quit button's shut-down, once.
TEST(ReceiverStartUpThread, AQuitAskedDuringTheStartUpEndsTheProgramOnceTheStartUpIsOver) {
    CountedWindow plain(sim::Scenario::builtinText("default"), false);
    ASSERT_EQ(plain.frm->FormCreate(), TfrmMain::StartResult::Running);
    const std::vector<sim::SimDemodulator::Write> startUpWrites = plain.demod()->writeLog();

    struct Case {
        const char* name;
        int signal;  // 0: the progress display closed
        const char* logged;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, "Signal 15 received: quitting"},
        {"SIGINT", SIGINT, "Signal 2 received: quitting"},
        {"SIGHUP", SIGHUP, "Signal 1 received: quitting"},
        {"display closed", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedWindow w(sim::Scenario::builtinText("default"), true);
        bool asked = false, askedDuringStartUp = false;
        const bool ended = w.run([&] { return w.startup().shutdownsRun() > 0; }, [&] {
            controls::StartupProgress* p = w.startup().progress();
            if (asked || !p || p->passed() < 5) return;
            asked = true;
            askedDuringStartUp = w.startup().startingUp();
            if (c.signal) w.startup().QuitRequested(c.signal);
            else p->close();
        });
        ASSERT_TRUE(asked);
        EXPECT_TRUE(askedDuringStartUp);
        ASSERT_TRUE(ended);
        // The start-up ran to its end: every write of a start-up, in order, before the shut-down's.
        EXPECT_EQ(w.result, TfrmMain::StartResult::Running);
        const std::vector<sim::SimDemodulator::Write>& writes = w.demod()->writeLog();
        ASSERT_GE(writes.size(), startUpWrites.size());
        EXPECT_TRUE(std::equal(startUpWrites.begin(), startUpWrites.end(), writes.begin()));
        // Then the Quit button's shut-down, once: the window closed, the box let go.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(w.startup().shutdownsRun(), 1);
        EXPECT_FALSE(w.frm->isVisible());
        EXPECT_FALSE(w.box->isOpen(0));
        EXPECT_EQ(rcvtest::count(w.frm->memoLines(), c.logged ? c.logged : "Signal 15 received: quitting"),
                  c.logged ? 1 : 0);
    }
}

// The window's first showing after the start-up (the symbol-rate preset, the derotator's
// algorithm, the timers, the stream thread, the player): with the bus thread held meanwhile, not one
// USB transfer on the window's thread, and no wait there (the stream thread's is made on the bus
// thread, the thread made once it is over); once the bus thread made what was queued, the chip has the
// same writes in the same order, the log the same lines, as a first showing with no bus thread.
// Also when the loop algorithms were left elsewhere before it: the showing's derotator choice then
// writes the loops and searches again, and the preset's request puts the carrier loop on native.
TEST(ReceiverStartUpThread, TheFirstShowingMakesNoTransferOnTheWindowsThread) {
    struct Shown {
        std::vector<sim::SimDemodulator::Write> writes;
        std::vector<std::string> memo;
        std::string symbolRateText;
        std::uint32_t symbolRate = 0;
        int searchCounter = 0, derotatorAlgorithm = -1, carrierLoopAlgorithm = -1;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [](CountedWindow& w, std::size_t linesBefore) {
        Shown s;
        s.writes = w.demod()->writeLog();
        const std::vector<std::string> memo = w.frm->memoLines();
        s.memo = bustest::LinesFrom(memo, linesBefore);
        const vortle::rx::TuningPanel& p = w.frm->core().tuning().panel();
        s.symbolRateText = p.symbolRateText;
        s.symbolRate = w.frm->state().SymbolRate;
        s.searchCounter = w.frm->state().SearchCounter;
        s.derotatorAlgorithm = p.derotatorAlgorithm;
        s.carrierLoopAlgorithm = p.carrierLoopAlgorithm;
        return s;
    };
    struct Case {
        const char* name;
        std::string scenario;
        std::function<void(vortle::rx::TuningCore&)> before;
    };
    const Case cases[] = {
        {"default box", sim::Scenario::builtinText("default"), {}},
        {"pro box", rcvtest::kProBox, {}},
        {"loops elsewhere", rcvtest::kProBox,
         [](vortle::rx::TuningCore& t) {
             t.chooseDerotatorAlgorithm(1);
             t.chooseCarrierLoopAlgorithm(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& scenario = c.scenario;
        CountedWindow here(scenario, false);
        ASSERT_EQ(here.frm->FormCreate(), TfrmMain::StartResult::Running);
        if (c.before) c.before(here.frm->core().tuning());
        here.demod()->clearWriteLog();
        const std::size_t hereLines = here.frm->memoLines().size();
        here.usb.reset();
        here.waits.reset();
        here.frm->show();
        ASSERT_TRUE(here.frm->state().WindowShown);
        EXPECT_GT(here.usb.transfers(), 0u);  // the old way: all of it on this thread
        EXPECT_GE(here.waits.micros(), 500000);
        EXPECT_NE(here.frm->GetTSThread, nullptr);
        const Shown expected = shown(here, hereLines);

        CountedWindow w(scenario, true);
        ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
        ASSERT_TRUE(w.frm->ConstellThread && w.frm->ConstellThread->Threaded());
        vortle::MainThreadCalls& calls = w.frm->mainThreadCalls();
        ASSERT_TRUE(bustest::Drained(*w.frm->ConstellThread, calls));
        if (c.before) c.before(w.frm->core().tuning());
        ASSERT_TRUE(bustest::Drained(*w.frm->ConstellThread, calls));
        w.demod()->clearWriteLog();
        const std::size_t lines = w.frm->memoLines().size();
        {
            bustest::BusyBus held(*w.frm->ConstellThread, calls);
            ASSERT_TRUE(held.busy());
            w.usb.reset();
            w.waits.reset();
            w.frm->show();
            ASSERT_TRUE(w.frm->state().WindowShown);
            EXPECT_EQ(w.usb.transfers(), 0u) << "the first showing used the bus on the window's thread";
            EXPECT_EQ(w.waits.micros(), 0) << "the first showing waited on the window's thread";
            // No measurement tick while the jobs are drained: the run with no bus thread serves no
            // timer, and a tick of an unlocked receiver may decide a search again.
            w.frm->tmrUpdate->stop();
        }
        ASSERT_TRUE(bustest::Drained(*w.frm->ConstellThread, calls));
        EXPECT_NE(w.frm->GetTSThread, nullptr) << "no stream thread once the showing's wait is over";
        const Shown got = shown(w, lines);
        EXPECT_EQ(got.writes, expected.writes);
        EXPECT_EQ(got.memo, expected.memo);
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
