// The receiver with its bus thread running for real: the constellation's samples and the
// measurement tick's reading are read off the window's thread and used on it; a reading taken
// before the chip was set anew is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>
#include <thread>

#include "common/display/ReceptionDisplay.h"
#include "common/session/LockMonitor.h"
#include "hwaccess/regmaps/Registers.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "sim/MpsseEngine.h"
#include "sim/Scenario.h"
#include "sim/chips/SimDemodulator.h"
#include "sim/chips/tuners/TunerChipBase.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/rx_measure/MeasureSupport.h"
#include "tests/support/ServeUntil.h"

using receiver::TfrmMain;

using namespace bustest;

namespace {
// A full search made as work on the window's thread (BusWorkHere), as a carrier-loop change makes
// its search again there.
void searchOnTheWindowsThread(vortle::rx::TuningCore& tuning) {
    const vortle::rx::TuningCore::BusWorkHere here(tuning);
    tuning.StartSearchClick();
}
}  // namespace

TEST(ReceiverBusThread, ConstellationSamplesAreReadOnTheBusThreadAtTheirPaceAndKeptAtTheWindowsTick) {
    rcvtest::Window w(sim::Scenario::builtinText("default"), {}, true, {}, {}, true);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    ASSERT_TRUE(w.frm->ConstellThread);
    ASSERT_TRUE(w.frm->ConstellThread->Threaded());
    receiver::Layout& l = w.frm->layout();
    vortle::MainThreadCalls& calls = w.frm->mainThreadCalls();
    calls.serve();
    // With the bus thread the window's timer ticks with the measurement; the samples come at
    // their own pace on the bus thread.
    EXPECT_EQ(w.frm->TmrConstell->interval(), w.frm->tmrUpdate->interval());
    const int runs = w.frm->TmrConstell->interval() / receiver::Layout::kConstellSampleMs + 2;

    constexpr auto kSample = receiver::TConstellThread::ConstellationSample;
    receiver::TConstellThread& bus = *w.frm->ConstellThread;
    // A tick asks for the samples up to a little past the next tick; they wait on the bus thread
    // (the window's thread is not called for them), no more than were asked, and reach the ring,
    // all of them, at the next tick, which asks again.
    l.rempli_16val_TabloConstellations();
    l.rempli_16val_TabloConstellations();  // a second ask renews the first, not doubles it
    // On a busy machine the first ask's first sample may have come before the second ask, which
    // then kept it: the ring is counted from here.
    const auto start = l.Ring.WriteIndex();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return bus.ResultWaiting(kSample) >= 2; }));
    EXPECT_EQ(l.Ring.WriteIndex(), start);
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return bus.ResultWaiting(kSample) == std::size_t(runs); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * receiver::Layout::kConstellSampleMs));
    calls.serve();
    EXPECT_EQ(bus.ResultWaiting(kSample), std::size_t(runs));
    EXPECT_EQ(l.Ring.WriteIndex(), start);
    l.rempli_16val_TabloConstellations();
    EXPECT_EQ(l.Ring.WriteIndex(), (start + 16 * runs) % 1024);
    bool any = false;
    for (const receiver::IQPoint& p : l.Ring.LastIQBatch()) any = any || p.i != 0 || p.q != 0;
    EXPECT_TRUE(any);
    EXPECT_TRUE(bus.Pending(kSample));  // the next ones asked for

    // Switched off while samples are under way or waiting: they are not kept, then or later.
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return bus.ResultWaiting(kSample) >= 1; }));
    const auto kept = l.Ring.WriteIndex();
    l.ConstellOnOffButtonClick();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(kSample); }));
    l.ConstellOnOffButtonClick();
    EXPECT_EQ(bus.TakeResults(kSample), 0u);
    EXPECT_EQ(l.Ring.WriteIndex(), kept);

    // The window goes with samples pending: the thread is joined first, the samples are dropped.
    l.rempli_16val_TabloConstellations();
    w.frm.reset();
    calls.serve();
}

// With the bus thread a tick's reading is shown when it comes back from there, and the
// constellation is drawn in that same turn: not while the tick reads, once after, and with no help
// from the sample timer, so whatever the phase of that timer to the tick (here it never ticks).
TEST(ReceiverBusThread, ConstellationIsDrawnWhenTheTicksReadingIsShown) {
    RunningWindow r(sim::Scenario::builtinText("default"));
    ASSERT_TRUE(r.started());
    receiver::TfrmMain& f = *r.w.frm;
    receiver::Layout& l = f.layout();
    ASSERT_TRUE(r.settle());
    ASSERT_FALSE(f.TmrConstell->isActive());
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        const int draws = l.ConstellDraws();
        f.measurement().AfficheMesures();
        EXPECT_EQ(l.ConstellDraws(), draws);
        ASSERT_TRUE(r.settle());
        EXPECT_EQ(l.ConstellDraws(), draws + 1);
    }
}

TEST(ReceiverBusThread, TickReadsOnTheBusThreadInTurnAndShowsItsReadingOnTheWindowsThread) {
    RunningWindow r(sim::Scenario::builtinText("default"));
    ASSERT_TRUE(r.started());
    rcvtest::Window& w = r.w;
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::MeasurementCore& core = w.frm->core().measurement();
    calls.serve();

    struct Shown {
        std::thread::id thread;
        bool iqPower = false;
    };
    std::vector<Shown> shown;
    const auto listener = core.published.connect([&](const vortle::rx::MeasurementSnapshot& s, bool tick) {
        if (tick) shown.push_back({std::this_thread::get_id(), s.iqPower.has_value()});
    });

    // The bus thread is busy with an earlier job: the tick's handler returns all the same, with its
    // reading waiting its turn; a second tick while that reading is pending is dropped.
    BusyBus busy(bus, calls);
    ASSERT_TRUE(busy.busy());
    const auto tickBefore = core.snapshot().tick;
    w.frm->measurement().AfficheMesures();
    EXPECT_TRUE(bus.Pending(receiver::TConstellThread::MeasurementTick));
    EXPECT_FALSE(core.snapshot().iqPower.has_value());
    w.frm->measurement().AfficheMesures();
    EXPECT_TRUE(shown.empty());

    busy.open();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(receiver::TConstellThread::MeasurementTick); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(shown[0].iqPower);
    EXPECT_EQ(core.snapshot().tick, tickBefore + 1);

    // The next tick runs again.
    w.frm->measurement().AfficheMesures();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return shown.size() == 2; }));
    core.published.disconnect(listener);
}

TEST(ReceiverBusThread, AReadingTakenBeforeTheChipWasSetAnewIsNotShown) {
    RunningWindow r(sim::Scenario::builtinText("default"));
    ASSERT_TRUE(r.started());
    rcvtest::Window& w = r.w;
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::ReceiverCore& core = r.core();
    vortle::rx::MeasurementCore& m = core.measurement();
    vortle::rx::TuningCore& tuning = core.tuning();
    calls.serve();
    int shown = 0;
    const auto listener = m.published.connect([&](const vortle::rx::MeasurementSnapshot&, bool tick) { shown += tick; });

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a new frequency", [&] { tuning.tuneTo(10491500); }},
        {"a re-search", [&] { tuning.OnesearchClick(); }},
        {"a search algorithm written", [&] { tuning.chooseSearchAlgorithm(vortle::tuning::AlgoColdStart, vortle::rx::Change::Always); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bus thread is busy: the tick's reading waits its turn while the chip is set anew.
        BusyBus busy(bus, calls);
        ASSERT_TRUE(busy.busy());
        shown = 0;
        const int draws = w.frm->layout().ConstellDraws();
        w.frm->measurement().AfficheMesures();
        ASSERT_TRUE(bus.Pending(receiver::TConstellThread::MeasurementTick));
        c.change();
        busy.open();
        ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(receiver::TConstellThread::MeasurementTick); }));
        EXPECT_EQ(shown, 0);
        // The constellation is not left waiting for a tick that shows nothing: drawn once.
        EXPECT_EQ(w.frm->layout().ConstellDraws(), draws + 1);

        // The next tick reads anew and is shown.
        w.frm->measurement().AfficheMesures();
        ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return shown == 1; }));
    }
    m.published.disconnect(listener);
}

// The search again and the cold reset, asked by the operator or decided by the lock logic, run as
// a tuning job on the bus thread: with the bus thread held the operation makes no USB transfer on
// the window's thread and the panel shows the search under way; once released, the chip holds
// what the job wrote, the panel its counts and choices; a tick's reading queued before the
// operation is not shown, the next one is.
TEST(ReceiverBusThread, TheSearchAgainAndTheColdResetRunOnTheBusThread) {
    using vortle::session::Lamp;
    using vortle::tuning::AlgoColdStart;
    using vortle::tuning::AlgoWarmStart;
    struct Case {
        const char* what;
        bool search, coldReset;
        // Decided from a tick's reading: the operation is that reading's decisions.
        bool tickDecides;
        // The tuning request (with the full search it wants) in place of the search again.
        bool request = false;
    };
    const Case cases[] = {
        {"the search-again button", true, false, false},
        {"a lost lock read by a tick", true, false, true},
        {"the cold-reset button", false, true, false},
        {"the watchdog", true, true, false},
        {"the tuning request", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningWindow r(rcvtest::kProBox);
        ASSERT_TRUE(r.started());
        rcvtest::Window& w = r.w;
        receiver::TConstellThread& bus = r.bus();
        vortle::MainThreadCalls& calls = r.calls();
        vortle::rx::ReceiverCore& core = r.core();
        vortle::rx::MeasurementCore& m = core.measurement();
        vortle::rx::TuningCore& tuning = core.tuning();
        vortle::session::LockMonitor& lock = *core.lockMonitor();
        sim::SimDemodulator& demod = *w.demod();
        auto transfers = [&] { return r.transfers(); };
        auto drain = [&] { return Drained(bus, calls); };
        auto tick = [&] {
            m.tick();
            return drain();
        };
        const auto at = [&](std::uint16_t reg) { return hw::reg::OnPath(reg, core.state().PathOffset); };
        calls.serve();
        int shown = 0;
        const auto listener = m.published.connect([&](const vortle::rx::MeasurementSnapshot&, bool t) { shown += t; });

        // A warm start chosen, a definitive lock read (the watchdog's case: the stream lock
        // reported without data).
        tuning.chooseSearchAlgorithm(AlgoWarmStart);
        core.state().ColdLockSeenFlag = true;
        demod.setReg(at(rxmtest::kDmdState), 0x60);
        demod.setReg(at(rxmtest::kDStatus), 0xE8);
        demod.setReg(at(rxmtest::kTsStatus), 0x80);
        ASSERT_TRUE(tick());
        ASSERT_TRUE(lock.lamp(Lamp::Definitive));
        ASSERT_TRUE(lock.lamp(Lamp::StreamLockReported));
        ASSERT_FALSE(lock.lamp(Lamp::DataPresent));
        ASSERT_EQ(m.snapshot().searchAlgo, "Warm start");
        const int counted = core.state().SearchCounter;
        const std::string reSearchShown = tuning.panel().reSearchCount;
        // The request: 2 MHz above the frequency the start-up tuned.
        const std::uint32_t requested = core.state().FrequencyAsked + 2000;
        const std::string requestedText = std::to_string(requested) + "kHz";
        demod.clearWriteLog();

        std::size_t t0 = 0;
        if (c.tickDecides) {
            // The definitive lock is lost (carrier and timing kept): the tick's reading taken, its
            // decisions made with the bus held.
            demod.setReg(at(rxmtest::kDStatus), 0xE0);
            m.tick();
            BusGate held(bus);
            ASSERT_TRUE(held.reached());
            t0 = transfers();
            ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(receiver::TConstellThread::MeasurementTick); }));
            EXPECT_EQ(transfers(), t0) << "the decision used the bus on the window's thread";
            EXPECT_TRUE(bus.Pending(receiver::TConstellThread::TuningJob));
            EXPECT_FALSE(lock.lamp(Lamp::Definitive));
            EXPECT_FALSE(lock.lamp(Lamp::Carrier));  // the lock lamps dark until the job is done
            EXPECT_TRUE(tuning.panel().searching);
            EXPECT_EQ(tuning.panel().searchCount, "...");
            // A second decision while the job is pending is dropped: that job searches.
            lock.events.reSearch();
            shown = 0;
            held.open();
        } else {
            BusyBus held(bus, calls);
            ASSERT_TRUE(held.busy());
            shown = 0;
            m.tick();  // a reading queued before the operation
            ASSERT_TRUE(bus.Pending(receiver::TConstellThread::MeasurementTick));
            t0 = transfers();
            if (c.request) tuning.tuneTo(requested);
            else if (c.search && c.coldReset) m.TimerLedTS_OKTimer();
            else if (c.coldReset) tuning.ResetColdBtnClick();
            else tuning.OnesearchClick();
            EXPECT_EQ(transfers(), t0) << "the operation used the bus on the window's thread";
            EXPECT_TRUE(bus.Pending(receiver::TConstellThread::TuningJob));
            EXPECT_EQ(tuning.panel().searching, true);
            EXPECT_EQ(tuning.panel().searchCount, c.search ? "..." : std::to_string(counted));
            EXPECT_FALSE(lock.lamp(Lamp::Carrier));  // the lock lamps dark until the job is done
            if (c.coldReset || c.request) {
                EXPECT_EQ(tuning.panel().searchAlgorithm, AlgoColdStart);
            }
            if (c.request) {
                EXPECT_NE(tuning.panel().frequencyAsked, requestedText);  // its plan not shown yet
            }
            held.open();
        }
        ASSERT_TRUE(drain());
        EXPECT_FALSE(bus.Pending(receiver::TConstellThread::TuningJob));
        EXPECT_EQ(shown, 0) << "a reading taken before the operation was shown";
        EXPECT_FALSE(tuning.panel().searching);

        // What the job wrote, and the panel and state it left.
        std::vector<std::uint8_t> states;
        for (const auto& wr : demod.writeLog())
            if (wr.reg == at(hw::reg::DMDISTATE)) states.push_back(wr.value);
        if (c.coldReset) {
            // The choice's write and the reset's own (0x15: a cold start), then the search's.
            ASSERT_GE(states.size(), 4u);
            EXPECT_EQ(std::vector<std::uint8_t>(states.begin(), states.begin() + 4),
                      (std::vector<std::uint8_t>{0x1F, 0x15, 0x1F, 0x15}));
            EXPECT_EQ(tuning.panel().searchAlgorithm, AlgoColdStart);
            EXPECT_EQ(m.snapshot().searchAlgo, "Cold start at SR_init");
            EXPECT_FALSE(core.state().ColdLockSeenFlag);
            EXPECT_FALSE(core.state().WarmStartFlag);
        }
        if (c.request) {
            // The cold start chosen by the request written first; the request's verdict, the
            // tuner's read-back and its full search (the search-again counter left alone).
            ASSERT_GE(states.size(), 2u);
            EXPECT_EQ(std::vector<std::uint8_t>(states.begin(), states.begin() + 2), (std::vector<std::uint8_t>{0x1F, 0x15}));
            EXPECT_EQ(tuning.panel().frequencyColour, vortle::rx::entry_colour::Accepted);
            EXPECT_EQ(tuning.panel().frequencyAsked, requestedText);
            EXPECT_EQ(core.state().FrequencyAsked, requested);
            EXPECT_EQ(core.expert().controls()["FreqMiseTxt"].text(), std::to_string(core.state().TunerReadFrequency) + " kHz");
            EXPECT_NEAR(static_cast<double>(core.state().TunerReadFrequency), static_cast<double>(core.state().TunerActualFrequency), 1000.0);
            EXPECT_EQ(tuning.panel().reSearchCount, reSearchShown);
            EXPECT_FALSE(core.state().ColdLockSeenFlag);
        }
        if (c.search) {
            // The search's start with the algorithm chosen (a cold start after a reset or a request).
            ASSERT_GE(states.size(), 2u);
            EXPECT_EQ(states.back(), c.coldReset || c.request ? 0x15 : 0x18);
            EXPECT_EQ(core.state().SearchCounter, counted + 1);
            if (!c.request) {
                EXPECT_EQ(tuning.panel().reSearchCount, std::to_string(counted + 1));
            }
            EXPECT_EQ(tuning.panel().searchCount, std::to_string(counted + 1));
            // The derotator start the job wrote is the one the state was given back.
            const std::int32_t init = core.state().CarrierInit;
            EXPECT_EQ(demod.reg(at(hw::reg::CFRINIT1)), static_cast<std::uint8_t>((init >> 8) & 0xFF));
            EXPECT_EQ(demod.reg(at(hw::reg::CFRINIT0)), static_cast<std::uint8_t>(init & 0xFF));
            EXPECT_EQ(m.snapshot().cfrInit, vortle::display::DerotatorRegisterText(static_cast<std::uint16_t>(init)));
        } else {
            EXPECT_EQ(states.size(), 4u);
            EXPECT_EQ(core.state().SearchCounter, counted);
        }

        // The next tick reads what the job left, and is shown.
        ASSERT_TRUE(tick());
        EXPECT_EQ(shown, 1);
        m.published.disconnect(listener);
    }
}

// Two tuning requests made with the bus thread held: neither uses the bus on the window's thread;
// the second takes the place of the first (a refused frequency) before it started. Once released,
// the chip holds the second request as a request made with no bus thread leaves it (the same
// demodulator writes in the same order, the same tuner read-back, state, panel and lines), one
// search ran, and the first request's verdict was never shown.
TEST(ReceiverBusThread, TheLatestTuningRequestWinsOverOneNotYetStarted) {
    constexpr std::uint32_t kRefused = 30000000;
    struct Seen {
        std::vector<sim::SimDemodulator::Write> writes;
        std::vector<std::string> lines;
        std::int64_t tunerFrequency = 0;
        std::int32_t actual = 0, deviation = 0, carrierInit = 0;
        int searchCounter = 0;
        std::string frequencyAsked, ifAsked, deviationText, offsetText, searchCount, tunerShown;
        std::uint32_t colour = 0;
    };
    auto seen = [](rcvtest::Window& w, std::size_t linesBefore) {
        vortle::rx::ReceiverCore& core = w.frm->core();
        const vortle::rx::TuningPanel& p = core.tuning().panel();
        Seen s{w.demod()->writeLog(),
               bustest::LinesFrom(w.memo(), linesBefore),
               core.state().TunerFrequency,
               core.state().TunerActualFrequency,
               core.state().DeviationTarget,
               core.state().CarrierInit,
               core.state().SearchCounter,
               p.frequencyAsked,
               p.ifAsked,
               p.deviationTarget,
               p.frequencyOffset,
               p.searchCount,
               core.expert().controls()["FreqMiseTxt"].text(),
               p.frequencyColour};
        return s;
    };

    // The request made with no bus thread.
    rcvtest::Window inline_(rcvtest::kProBox);
    ASSERT_EQ(inline_.frm->FormCreate(), TfrmMain::StartResult::Running);
    inline_.demod()->clearWriteLog();
    const std::size_t inlineLines = inline_.memo().size();
    // 2 MHz above the frequency the start-up tuned.
    const std::uint32_t wanted = inline_.frm->core().state().FrequencyAsked + 2000;
    inline_.frm->core().tuning().tuneTo(wanted);
    const Seen expected = seen(inline_, inlineLines);
    ASSERT_EQ(expected.colour, vortle::rx::entry_colour::Accepted);

    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::TuningCore& tuning = r.w.frm->core().tuning();
    calls.serve();
    ASSERT_TRUE(Drained(bus, calls));
    const int counted = r.w.frm->core().state().SearchCounter;
    ASSERT_EQ(counted + 1, expected.searchCounter);
    std::vector<std::uint32_t> colours;
    const auto listener = tuning.changed.connect([&](const vortle::rx::TuningPanel& p) {
        if (colours.empty() || colours.back() != p.frequencyColour) colours.push_back(p.frequencyColour);
    });
    r.w.demod()->clearWriteLog();
    const std::size_t lines = r.w.memo().size();
    {
        BusyBus held(bus, calls);
        ASSERT_TRUE(held.busy());
        const auto t0 = r.transfers();
        tuning.tuneTo(kRefused);
        tuning.tuneTo(wanted);
        EXPECT_EQ(r.transfers(), t0) << "a request used the bus on the window's thread";
        EXPECT_TRUE(bus.Pending(receiver::TConstellThread::TuningJob));
        EXPECT_TRUE(tuning.panel().searching);
        EXPECT_EQ(tuning.panel().searchCount, "...");
    }
    ASSERT_TRUE(Drained(bus, calls));
    tuning.changed.disconnect(listener);
    EXPECT_FALSE(tuning.panel().searching);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), vortle::rx::entry_colour::Refused), 0)
        << "the first request's verdict was shown";

    const Seen got = seen(r.w, lines);
    EXPECT_EQ(got.writes, expected.writes);
    EXPECT_EQ(got.lines, expected.lines);
    EXPECT_EQ(got.searchCounter, counted + 1) << "not one search";
    EXPECT_EQ(got.tunerFrequency, expected.tunerFrequency);
    EXPECT_EQ(got.actual, expected.actual);
    EXPECT_EQ(got.deviation, expected.deviation);
    EXPECT_EQ(got.carrierInit, expected.carrierInit);
    EXPECT_EQ(got.frequencyAsked, std::to_string(wanted) + "kHz");
    EXPECT_EQ(got.frequencyAsked, expected.frequencyAsked);
    EXPECT_EQ(got.ifAsked, expected.ifAsked);
    EXPECT_EQ(got.deviationText, expected.deviationText);
    EXPECT_EQ(got.offsetText, expected.offsetText);
    EXPECT_EQ(got.searchCount, expected.searchCount);
    EXPECT_EQ(got.tunerShown, expected.tunerShown);
    EXPECT_EQ(got.colour, vortle::rx::entry_colour::Accepted);
}

// A request or a full search made on the window's thread while a search job waits its turn sets
// the chip anew: the job is dropped (the work there searches itself), so no stale search follows
// it on the chip and nothing of the job is given back to the state it left.
TEST(ReceiverBusThread, ARequestOnTheWindowsThreadDropsASearchJobWaitingItsTurn) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    rcvtest::Window& w = r.w;
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::ReceiverCore& core = r.core();
    vortle::rx::TuningCore& tuning = core.tuning();
    calls.serve();
    int countAfterTune = 0;
    std::int32_t initAfterTune = 0, targetAfterTune = 0;
    {
        BusyBus held(bus, calls);
        ASSERT_TRUE(held.busy());
        tuning.OnesearchClick();
        ASSERT_TRUE(bus.Pending(receiver::TConstellThread::TuningJob));
        ASSERT_EQ(tuning.panel().searchCount, "...");
        searchOnTheWindowsThread(tuning);
        EXPECT_FALSE(bus.Pending(receiver::TConstellThread::TuningJob));
        EXPECT_FALSE(tuning.panel().searching);
        countAfterTune = core.state().SearchCounter;
        EXPECT_EQ(tuning.panel().searchCount, std::to_string(countAfterTune));
        initAfterTune = core.state().CarrierInit;
        targetAfterTune = core.state().DeviationTarget;
        w.demod()->clearWriteLog();
    }
    ASSERT_TRUE(Drained(bus, calls));
    for (const auto& wr : w.demod()->writeLog())
        EXPECT_NE(wr.reg, hw::reg::OnPath(hw::reg::DMDISTATE, core.state().PathOffset)) << "a search ran after the request";
    EXPECT_EQ(core.state().SearchCounter, countAfterTune);
    EXPECT_EQ(tuning.panel().searchCount, std::to_string(countAfterTune));
    EXPECT_EQ(core.state().CarrierInit, initAfterTune);
    EXPECT_EQ(core.state().DeviationTarget, targetAfterTune);
}

// An operation that follows a tuning job before that job started takes its place without losing
// it: a request dropped for a search again or for work on the window's thread is still made, and
// a search again dropped for a cold reset still searches.
TEST(ReceiverBusThread, AnOperationThatFollowsATuningJobNotYetStartedLosesNothingOfIt) {
    struct Row {
        const char* name;
        bool request;  // the first operation: a request (else a search again)
        std::function<void(vortle::rx::TuningCore&)> then;
    };
    const Row rows[] = {
        {"a request, then the search again", true, [](vortle::rx::TuningCore& t) { t.OnesearchClick(); }},
        {"a request, then the cold reset", true, [](vortle::rx::TuningCore& t) { t.ResetColdBtnClick(); }},
        {"a request, then a full search on the window's thread", true,
         [](vortle::rx::TuningCore& t) { searchOnTheWindowsThread(t); }},
        {"a search again, then the cold reset", false, [](vortle::rx::TuningCore& t) { t.ResetColdBtnClick(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunningWindow r(rcvtest::kProBox);
        ASSERT_TRUE(r.started());
        vortle::rx::ReceiverCore& core = r.core();
        vortle::rx::TuningCore& tuning = r.tuning();
        ASSERT_TRUE(r.settle());
        const std::uint32_t wanted = core.state().FrequencyAsked + 2000;
        const std::int64_t tunerBefore = core.state().TunerFrequency;
        const int searchesBefore = core.state().SearchCounter;
        {
            BusyBus held(r.bus(), r.calls());
            ASSERT_TRUE(held.busy());
            if (row.request) tuning.tuneTo(wanted);
            else tuning.OnesearchClick();
            ASSERT_TRUE(r.bus().Pending(receiver::TConstellThread::TuningJob));
            row.then(tuning);
        }
        ASSERT_TRUE(r.settle());
        EXPECT_FALSE(tuning.panel().searching);
        if (row.request) {
            EXPECT_EQ(core.state().FrequencyAsked, wanted) << "the request was lost";
            EXPECT_EQ(core.state().TunerFrequency, tunerBefore + 2000);
            EXPECT_EQ(tuning.panel().frequencyAsked, std::to_string(wanted) + "kHz");
            EXPECT_EQ(tuning.panel().frequencyColour, vortle::rx::entry_colour::Accepted);
        }
        EXPECT_GT(core.state().SearchCounter, searchesBefore) << "no search ran";
        EXPECT_EQ(tuning.panel().searchCount, std::to_string(core.state().SearchCounter));
    }
}

// A request that has run on the bus thread, its result not yet used on the window's thread, is
// shown before work on the window's thread starts: that work searches from what the request set.
TEST(ReceiverBusThread, WorkOnTheWindowsThreadStartsFromTheRequestThatRanBeforeIt) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    vortle::rx::ReceiverCore& core = r.core();
    vortle::rx::TuningCore& tuning = r.tuning();
    ASSERT_TRUE(r.settle());
    const std::uint32_t wanted = core.state().FrequencyAsked + 2000;
    {
        BusyBus held(r.bus(), r.calls());
        ASSERT_TRUE(held.busy());
        tuning.tuneTo(wanted);
        BusGate after(r.bus());  // holds the thread once the request has run
        held.open();
        ASSERT_TRUE(after.reached());
        ASSERT_NE(core.state().FrequencyAsked, wanted) << "the request's result was used already";
        std::uint64_t ifSearched = 0;
        const std::int64_t tunerSearched = core.state().TunerFrequency;
        searchOnTheWindowsThread(tuning);
        ifSearched = core.state().IFAsked;
        EXPECT_EQ(core.state().FrequencyAsked, wanted);
        EXPECT_NE(core.state().TunerFrequency, tunerSearched) << "the search worked from the old tuning";
        EXPECT_EQ(tuning.panel().frequencyColour, vortle::rx::entry_colour::Accepted);
        EXPECT_FALSE(tuning.panel().searching);
        after.open();
        ASSERT_TRUE(r.settle());
        EXPECT_EQ(core.state().IFAsked, ifSearched) << "the request's result was given back again";
    }
    EXPECT_EQ(core.state().FrequencyAsked, wanted);
    EXPECT_EQ(tuning.panel().frequencyAsked, std::to_string(wanted) + "kHz");
}

TEST(ReceiverBusThread, TheStreamThreadsWaitsRunOnTheBusThreadAndAStaleOneSaysNothing) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    rcvtest::Window& w = r.w;
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::ReceiverCore& core = r.core();
    vortle::rx::MeasurementCore& m = core.measurement();
    vortle::session::LockMonitor& lock = *core.lockMonitor();
    calls.serve();
    const auto tsStatus = hw::reg::OnPath(hw::reg::TSSTATUS, core.state().PathOffset);
    std::vector<std::string> said;
    // The stream thread as the lock logic sees it: released and held at once.
    lock.events.releaseStreamThread = [] { return true; };
    lock.events.holdStreamThread = [] { return true; };
    const auto c1 = m.streamReleased.connect([&] { said.push_back("released"); });
    const auto c2 = m.streamHeld.connect([&] { said.push_back("held"); });

    // The stream status read with the bus thread busy: the handler returns before the waits,
    // `meanwhile` runs before they are over.
    auto statusWithBusyBus = [&](std::uint8_t status, const std::function<void()>& meanwhile) {
        w.demod()->setReg(tsStatus, status);
        BusyBus busy(bus, calls);
        ASSERT_TRUE(busy.busy());
        const bool running = core.state().TSThreadRunning;
        m.AfficheTSStatus();
        EXPECT_TRUE(lock.waitingApart());
        EXPECT_EQ(core.state().TSThreadRunning.load(), running);
        meanwhile();
        busy.open();
        // Until the bus thread has done everything queued so far, the waits included, and its
        // results were used.
        auto drained = std::make_shared<bool>(false);
        ASSERT_TRUE(bus.Post(vortle::BusWorker::kAlways,
                             [drained]() -> std::function<void()> { return [drained] { *drained = true; }; }));
        ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return *drained; }));
        EXPECT_FALSE(lock.waitingApart());
    };

    // Locked with data: the thread is released; the stream status is not read again until the
    // wait is over.
    ASSERT_FALSE(core.state().TSThreadRunning.load());
    statusWithBusyBus(0x81, [&] {
        m.AfficheTSStatus();
        EXPECT_TRUE(said.empty());
    });
    EXPECT_TRUE(core.state().TSThreadRunning.load());
    EXPECT_EQ(said, (std::vector<std::string>{"released"}));

    // The lock lost: the thread is held after its waits; a new frequency meanwhile and the hold
    // says nothing more (the thread's flag still follows the thread).
    said.clear();
    statusWithBusyBus(0x00, [&] { core.tuning().tuneTo(10491500); });
    EXPECT_FALSE(core.state().TSThreadRunning.load());
    EXPECT_TRUE(said.empty());

    // The bus thread stopped with the waits still queued (a chip found anew stops it, and so does
    // a box recovery): their end is never heard of. Setting the receive path anew forgets them,
    // and the stream status is read again.
    w.demod()->setReg(tsStatus, 0x81);
    {
        BusyBus busy(bus, calls);
        ASSERT_TRUE(busy.busy());
        m.AfficheTSStatus();
        ASSERT_TRUE(lock.waitingApart());
        busy.open();
        w.frm->stopConstellationThread();
    }
    calls.serve();
    EXPECT_TRUE(said.empty());
    core.tuning().tuneTo(10491500);
    EXPECT_FALSE(lock.waitingApart());
    ASSERT_TRUE(lock.lamp(vortle::session::Lamp::StreamData));
    w.demod()->setReg(tsStatus, 0x00);
    m.AfficheTSStatus();
    EXPECT_FALSE(lock.lamp(vortle::session::Lamp::StreamData));
    EXPECT_EQ(said, (std::vector<std::string>{"held"}));
    m.streamReleased.disconnect(c1);
    m.streamHeld.disconnect(c2);
}

// Ticks from the search to a kept DVB-S2 lock: each tick's registers, the writes its lock decisions
// call for among them, are read and written on the bus thread; the window's thread makes the
// decisions from that reading and, once the lock is kept, touches the bus neither in the tick's
// handler nor in its decisions, with the debug and extra panels shown or not (the simulated bridge
// counts every USB transfer of channel A).
TEST(ReceiverBusThread, LockDecisionsComeFromTheReadingTakenOnTheBusThread) {
    using vortle::session::Lamp;
    RunningWindow r(dvbS2Box());
    ASSERT_TRUE(r.started());
    rcvtest::Window& w = r.w;
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::ReceiverCore& core = r.core();
    vortle::session::LockMonitor& lock = *core.lockMonitor();
    sim::SimDemodulator& demod = *w.demod();
    sim::MpsseEngine& mpsse = w.box->mpsse(0);
    auto transfers = [&] { return mpsse.traffic().writes + mpsse.traffic().reads; };
    calls.serve();
    std::uint32_t tunerKHz = 0;
    {
        BusyBus held(bus, calls);
        ASSERT_TRUE(held.busy());
        boxtest::tuneAndSearchPath2(*w.frm->hardware(), 1255000, 1500, 0xD9, tunerKHz);  // DVB-S and DVB-S2
    }

    const auto at = [](std::uint16_t reg) { return static_cast<std::uint16_t>(reg - 0x200); };
    int firstLock = -1, kept = 0;
    vortle::rx::ExpertControls& expert = core.expert().controls();
    std::string limitsBefore;
    for (int t = 0; t < 400 && kept < 10; ++t) {
        SCOPED_TRACE("tick " + std::to_string(t));
        // Half-way the debug and extra panels are shown, and registers behind their expert
        // read-outs change on the chip: the read-outs show them from the tick's reading.
        if (kept == 5 && !core.panels.debug) {
            core.panels.debug = core.panels.extra = true;
            limitsBefore = expert["CFRupTxt"].text();
            demod.setReg(at(hw::reg::CFRINC1), 0x12);
            demod.setReg(at(hw::reg::CFRINC0), 0x34);
            demod.setReg(at(hw::reg::FECM), demod.reg(at(hw::reg::FECM)) ^ 1);
        }
        BusyBus before(bus, calls);
        ASSERT_TRUE(before.busy());
        const std::size_t writesBefore = demod.writeLog().size();
        const bool lockedBefore = lock.lamp(Lamp::Definitive);
        const auto t0 = transfers();
        w.frm->measurement().AfficheMesures();
        EXPECT_EQ(transfers(), t0) << "the tick's handler used the bus";
        ASSERT_TRUE(bus.Pending(receiver::TConstellThread::MeasurementTick));
        EXPECT_EQ(lock.lamp(Lamp::Definitive), lockedBefore);  // nothing decided before the reading

        // The reading taken; its result waits for the window's thread while the bus thread is held.
        BusGate after(bus);
        before.open();
        ASSERT_TRUE(after.reached());
        const auto t1 = transfers();
        ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(receiver::TConstellThread::MeasurementTick); }));
        const auto decided = transfers() - t1;

        if (firstLock < 0 && lock.lamp(Lamp::Definitive)) {
            firstLock = t;
            // The first lock's decisions come from the carrier offset read on the bus thread.
            EXPECT_FALSE(core.state().NewTuningFlag);
            EXPECT_NEAR(core.state().DeviationTarget, 1255000.0 - tunerKHz, 2.0);
            // Its writes, in the tick's order: the carrier loop for DVB-S2, the error counter's
            // type, then the LDPC decoder on (TSTRES0 pulse ... STOPCLK2).
            std::vector<std::uint16_t> regs;
            for (std::size_t i = writesBefore; i < demod.writeLog().size(); ++i) regs.push_back(demod.writeLog()[i].reg);
            auto first = [&](std::uint16_t reg) {
                return std::find(regs.begin(), regs.end(), reg) - regs.begin();
            };
            const auto car2cfg = first(at(hw::reg::CAR2CFG)), errctrl = first(at(hw::reg::ERRCTRL1)),
                       tstres = first(hw::reg::TSTRES0), stopclk = first(hw::reg::STOPCLK2);
            EXPECT_LT(car2cfg, errctrl);
            EXPECT_LT(errctrl, tstres);
            EXPECT_LT(tstres, stopclk);
            EXPECT_LT(stopclk, static_cast<std::ptrdiff_t>(regs.size()));
        }
        // Kept: past the ticks that found the lock and agreed the MODCODs.
        if (firstLock >= 0 && t > firstLock + 1 && lock.lamp(Lamp::Fec) && lock.lamp(Lamp::ViterbiOrLdpc)) {
            ++kept;
            EXPECT_EQ(decided, 0u) << "the decisions of a kept lock used the bus";
        }
        w.clock.advance(2000);  // the bus thread is held: the clock is the test's alone
        after.open();
        ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(vortle::BusWorker::kAlways); }));
    }
    ASSERT_GE(firstLock, 0) << "never locked";
    EXPECT_EQ(kept, 10);
    const vortle::rx::MeasurementSnapshot& shown = core.measurement().snapshot();
    EXPECT_EQ(shown.demodState, "DVB-S2");
    EXPECT_EQ(shown.timingStatus, "timing locked");
    EXPECT_NE(shown.tsStateL, vortle::rx::kNothingMeasured);
    ASSERT_TRUE(shown.delineator.count("PdelStatus1Txt"));
    EXPECT_FALSE(shown.delineator.at("PdelStatus1Txt").empty());
    // The expert read-outs show the chip's registers as they now stand: the derotator's set-up,
    // the I/Q swap bit, and the carrier limits as the expert side's own read shows them.
    EXPECT_EQ(expert["CFRIncTxt"].text(), std::to_string((0x12 * 256 & 0x3FFF) + 0x34));
    EXPECT_EQ(expert["CFRinc_Txt"].text(), "$1234=");
    EXPECT_EQ(expert["EtatIQswapTxt"].text(), demod.reg(at(hw::reg::FECM)) & 1 ? "ON" : "OFF");
    const std::string limitsShown = expert["CFRupTxt"].text();
    EXPECT_NE(limitsShown, limitsBefore);
    {
        BusyBus held(bus, calls);
        ASSERT_TRUE(held.busy());
        core.expert().AfficheCarrierDeviationLimit();
    }
    EXPECT_EQ(expert["CFRupTxt"].text(), limitsShown);
}

// The automatic baseband gain: the tick's reading moves the gain bar on the window's thread; the
// bar's operation, the gain written to the tuner, read back and the tuner's registers shown, runs
// on the bus thread after the reading and shows what a write from the window's thread shows.
TEST(ReceiverBusThread, TheAutomaticGainIsWrittenOnTheBusThreadAfterTheReading) {
    RunningWindow r(rxmtest::type1Box());
    ASSERT_TRUE(r.started());
    // AGC1 (AGCIQIN) reads 0x4040, AGC2 (AGC2I) 0x3030.
    for (std::uint16_t reg : {0xF40E, 0xF40F}) r.w.demod()->setReg(reg, 0x40);
    for (std::uint16_t reg : {0xF436, 0xF437}) r.w.demod()->setReg(reg, 0x30);
    auto* tuner = dynamic_cast<sim::TunerChipBase*>(r.w.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    receiver::TConstellThread& bus = r.bus();
    vortle::MainThreadCalls& calls = r.calls();
    vortle::rx::ReceiverCore& core = r.w.frm->core();
    vortle::rx::ExpertControls& x = core.expert().controls();
    auto transfers = [&] { return r.transfers(); };
    auto idle = [&] { return testsupport::ServeUntil(calls, [&] { return !bus.Pending(vortle::BusWorker::kAlways); }); };
    // AGC2 above its ceiling, AGC1 within its own: each tick adds a step.
    core.state().Agc2Ceiling = 12000;
    core.state().Agc1Ceiling = 30000;
    core.state().Agc1Floor = 10000;
    core.measurement().setAutoGain(true);
    ASSERT_TRUE(idle());
    x.change("TbarBaseBandGain", x["TbarBaseBandGain"].min());
    const int start = x.value("TbarBaseBandGain");
    x.showText("RegTunertxt", "");

    const int tunerWrites = tuner->writeCount();
    r.w.frm->measurement().AfficheMesures();
    BusGate after(bus);
    ASSERT_TRUE(after.reached());
    // The reading is shown with the bus thread held: the bar moves, the tuner is left alone.
    const auto t0 = transfers();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !bus.Pending(receiver::TConstellThread::MeasurementTick); }));
    EXPECT_EQ(transfers(), t0) << "the automatic gain used the bus on the window's thread";
    EXPECT_EQ(x.value("TbarBaseBandGain"), start + 1);
    EXPECT_EQ(tuner->writeCount(), tunerWrites);
    EXPECT_TRUE(bus.Pending(vortle::BusWorker::kAlways));
    after.open();
    ASSERT_TRUE(idle());
    EXPECT_GT(tuner->writeCount(), tunerWrites);

    // What it shows is what the bar's operation shows when it runs on the window's thread.
    const std::string shown = x["BaseBandGainTxt"].text(), registers = x["RegTunertxt"].text();
    EXPECT_FALSE(registers.empty());
    {
        BusyBus held(bus, calls);
        ASSERT_TRUE(held.busy());
        core.expert().setBaseBandGain();
    }
    EXPECT_EQ(x.value("TbarBaseBandGain"), start + 1);
    EXPECT_EQ(x["BaseBandGainTxt"].text(), shown);
    EXPECT_EQ(x["RegTunertxt"].text(), registers);
}

// The small writes and read-backs that follow the operator's LNB choices, the stream thread and a
// DVB-S2 lock: each is made on the bus thread from values copied when it was asked for, and its
// result is shown on the window's thread, which makes no USB transfer for it (the simulated bridge
// counts every transfer of channel A). Each step runs with the bus thread held until the step's
// handler returned, then held again once the jobs it posted ran, while their results are used.
TEST(ReceiverBusThread, LnbStreamLampAndModcodWorkRunsOnTheBusThread) {
    using vortle::session::Lamp;
    struct Fixture {
        RunningWindow& r;
        vortle::rx::ReceiverCore& core;
        sim::SimDemodulator& demod;
        sim::MpsseEngine& mpsse;
        std::vector<std::string> log;
    };
    // The receive path tuned to the DVB-S2 carrier, with the bus thread held meanwhile.
    auto searchS2 = [](Fixture& f) {
        BusyBus held(f.r.bus(), f.r.calls());
        ASSERT_TRUE(held.busy());
        std::uint32_t tunerKHz = 0;
        boxtest::tuneAndSearchPath2(*f.r.w.frm->hardware(), 1255000, 1500, 0xD9, tunerKHz);
    };
    // The stream's bytes and null packets of a tick, as the stream thread counts them.
    auto deliver = [](Fixture& f) {
        f.r.w.frm->stream().intake().TotalBytesReceived += 47000;
        f.r.w.frm->stream().pids().NullPacketCount += 50;
    };
    // A tick and everything it posted, with no checks; `bytes`: the stream delivered meanwhile.
    auto tick = [deliver](Fixture& f, bool bytes) {
        if (bytes) deliver(f);
        f.r.w.frm->measurement().AfficheMesures();
        const bool settled = testsupport::ServeUntil(f.r.calls(), [&] {
            return !f.r.bus().Pending(receiver::TConstellThread::MeasurementTick) &&
                   !f.r.bus().Pending(vortle::BusWorker::kAlways);
        });
        f.r.w.clock.advance(200000);
        return settled;
    };
    // Ticks until the DVB-S2 carrier is locked with its MODCOD agreed and the stream's packet
    // window has started (its shares shown).
    auto lockS2 = [searchS2, tick](Fixture& f) {
        searchS2(f);
        vortle::session::LockMonitor& lock = *f.core.lockMonitor();
        const vortle::rx::MeasurementSnapshot& s = f.core.measurement().snapshot();
        for (int t = 0; t < 400 && !(lock.lamp(Lamp::Fec) && s.nullShare != vortle::display::kNoPercentText); ++t)
            ASSERT_TRUE(tick(f, lock.lamp(Lamp::Fec)));
        ASSERT_TRUE(lock.lamp(Lamp::Fec));
        ASSERT_NE(s.nullShare, vortle::display::kNoPercentText);
    };
    struct Row {
        const char* what;
        std::string box;
        std::function<void(Fixture&)> prepare;
        // One step on the window's thread, repeated until `done` holds (once without one).
        std::function<void(Fixture&)> step;
        std::function<bool(Fixture&)> done;
        std::function<void(Fixture&)> check;
    };
    const Row rows[] = {
        {"the stream thread starts: its lamp, and the tone on \"TS\"", rcvtest::kProBox,
         [](Fixture& f) { f.core.tuning().chooseTone(2, vortle::rx::Change::Always); },
         [](Fixture& f) { f.core.lockMonitor()->events.streamThreadChanged(true); },
         {},
         [](Fixture& f) {
             EXPECT_EQ(f.mpsse.highLevels() & 0x40, 0);  // the stream lamp on (active low)
             EXPECT_EQ(f.demod.reg(hw::reg::P2_DISTXCFG), 0);  // the tone on
         }},
        {"a DVB-S2 first lock: the MODCOD shown and the FEC values read back", dvbS2Box(),
         [&](Fixture& f) {
             f.core.panels.debug = true;
             searchS2(f);
         },
         [](Fixture& f) {
             f.r.w.frm->measurement().AfficheMesures();
             f.r.w.clock.advance(2000);
         },
         [](Fixture& f) { return f.core.lockMonitor()->lamp(Lamp::Fec) && !f.core.tuning().panel().prvit.empty(); },
         [](Fixture& f) {
             EXPECT_TRUE(f.core.lockMonitor()->lamp(Lamp::Fec));
             const vortle::rx::MeasurementSnapshot& s = f.core.measurement().snapshot();
             EXPECT_EQ(s.codeRate.rfind("QPSK 1/2", 0), 0u) << s.codeRate;
             EXPECT_NE(s.cnNeeded, vortle::rx::kNothingMeasured);
             EXPECT_NE(std::find(f.log.begin(), f.log.end(), "        Lecture des ModCod fait par GetSTV0903 fec values "),
                       f.log.end());
             EXPECT_FALSE(f.core.tuning().panel().prvit.empty());
         }},
        {"locked ticks with \"R_Modcod\": the MODCOD read again", dvbS2Box(),
         [&](Fixture& f) {
             lockS2(f);
             f.core.measurement().setRefreshModcod(true);
             // From now on the roll-off does not read: a MODCOD read again shows none.
             f.demod.failReadsOf(hw::reg::TMGOBS - 0x200);
         },
         [&](Fixture& f) {
             deliver(f);
             f.r.w.frm->measurement().AfficheMesures();
             f.r.w.clock.advance(200000);
         },
         [](Fixture& f) {
             const std::string& shown = f.core.measurement().snapshot().codeRate;
             return !shown.empty() && (shown.back() < '0' || shown.back() > '9');
         },
         [](Fixture& f) {
             EXPECT_TRUE(f.core.lockMonitor()->lamp(Lamp::Fec));
             const std::string& shown = f.core.measurement().snapshot().codeRate;
             EXPECT_EQ(shown.rfind("QPSK 1/2_", 0), 0u) << shown;
             EXPECT_TRUE(shown.back() < '0' || shown.back() > '9') << shown;  // no roll-off
         }},
        {"the LNB supply", rcvtest::kProBox, {},
         [](Fixture& f) { f.core.tuning().chooseLnbSupply(1, vortle::rx::Change::Always); }, {},
         [](Fixture& f) {
             EXPECT_EQ(f.mpsse.highLevels() & 0x90, 0x10);  // supply on, 13 V
             EXPECT_EQ(f.core.tuning().panel().lnb.item, 1);
         }},
        {"the tone", rcvtest::kProBox,
         [](Fixture& f) { f.core.tuning().chooseTone(0, vortle::rx::Change::Always); },
         [](Fixture& f) { f.core.tuning().chooseTone(1, vortle::rx::Change::Always); }, {},
         [](Fixture& f) {
             EXPECT_EQ(f.demod.reg(hw::reg::P2_DISTXCFG), 0);
             EXPECT_NE(f.demod.reg(hw::reg::P2_DISTXF22), 0);
             EXPECT_EQ(f.core.tuning().panel().tone.item, 1);
         }},
        {"the LNB supply and the tone of a two-LNB board, both under way at once",
         "[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n", {},
         [](Fixture& f) {
             f.core.tuning().chooseLnbSupply(2, vortle::rx::Change::Always);
             f.core.tuning().chooseTone(1, vortle::rx::Change::Always);
         },
         {},
         [](Fixture& f) {
             // Each keeps what it stored for input A (the start-up chose it).
             EXPECT_EQ(f.core.state().LnbSupplyA, 18);
             EXPECT_EQ(f.mpsse.highLevels() & 0x90, 0x90);  // supply on, 18 V
             EXPECT_EQ(f.core.state().Lnb22kHzA, 1);
             EXPECT_EQ(f.demod.reg(hw::reg::P2_DISTXCFG), 0);
         }},
        {"the RF input", rcvtest::kProBox, {},
         [](Fixture& f) { f.core.tuning().chooseRfInput(1, vortle::rx::Change::Always); }, {},
         [](Fixture& f) {
             auto* tuner = dynamic_cast<sim::TunerChipBase*>(f.r.w.box->chip("tuner"));
             ASSERT_NE(tuner, nullptr);
             // Path 1 from input B, path 2 from input A; amplifier C on, B off.
             EXPECT_EQ(tuner->reg(9) & 0x0F, 0x06);
             EXPECT_EQ(tuner->reg(10) & 0x18, 0x10);
             vortle::rx::ExpertControls& x = f.core.expert().controls();
             EXPECT_EQ(x.value("RFinputPath1Rg"), 1);
             EXPECT_EQ(x.value("RFinputPath2Rg"), 0);
             EXPECT_EQ(x.value("LNAConoff"), 1);
             EXPECT_EQ(f.core.tuning().panel().rfInput.item, 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RunningWindow r(row.box);
        ASSERT_TRUE(r.started());
        Fixture f{r, r.w.frm->core(), *r.w.demod(), r.w.box->mpsse(0), {}};
        receiver::TConstellThread& bus = r.bus();
        vortle::MainThreadCalls& calls = r.calls();
        auto transfers = [&] { return f.mpsse.traffic().writes + f.mpsse.traffic().reads; };
        auto idle = [&] {
            return testsupport::ServeUntil(calls, [&] {
                return !bus.Pending(receiver::TConstellThread::MeasurementTick) && !bus.Pending(vortle::BusWorker::kAlways);
            });
        };
        calls.serve();
        if (row.prepare) row.prepare(f);
        ASSERT_TRUE(idle());
        if (HasFatalFailure()) return;
        const auto logged = f.core.logged.connect([&](const std::string& line) { f.log.push_back(line); });
        bool done = false;
        for (int t = 0; t < 200 && !done; ++t) {
            SCOPED_TRACE("step " + std::to_string(t));
            BusyBus before(bus, calls);
            ASSERT_TRUE(before.busy());
            const auto t0 = transfers();
            row.step(f);
            EXPECT_EQ(transfers(), t0) << "the step's handler used the bus";
            // Everything the step posted has run; its results are used with the bus thread held.
            auto used = std::make_shared<bool>(false);
            ASSERT_TRUE(bus.Post(vortle::BusWorker::kAlways,
                                 [used]() -> std::function<void()> { return [used] { *used = true; }; }));
            BusGate after(bus);
            before.open();
            ASSERT_TRUE(after.reached());
            const auto t1 = transfers();
            ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return *used; }));
            EXPECT_EQ(transfers(), t1) << "using the step's results used the bus";
            after.open();
            ASSERT_TRUE(idle());
            done = !row.done || row.done(f);
        }
        EXPECT_TRUE(done);
        f.core.logged.disconnect(logged);
        row.check(f);
    }
}
