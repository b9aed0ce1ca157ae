// The receiver with its bus thread running for real: the constellation's samples and the
// measurement tick's reading are read off the window's thread and used on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>
#include <thread>

#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;

namespace {

template <typename Pred>
bool served(vortle::MainThreadCalls& calls, Pred pred) {
    for (int i = 0; i < 5000; ++i) {
        calls.serve();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

}  // namespace

TEST(ReceiverBusThread, ConstellationSamplesAreReadOnTheBusThreadKeptOnTheWindowsAndNotAskedTwice) {
    rcvtest::Window w(sim::Scenario::builtinText("default"), {}, true, {}, {}, true);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    ASSERT_TRUE(w.frm->ConstellThread);
    ASSERT_TRUE(w.frm->ConstellThread->Threaded());
    receiver::Layout& l = w.frm->layout();
    vortle::MainThreadCalls& calls = w.frm->mainThreadCalls();
    calls.serve();
    const auto start = l.Ring.WriteIndex();

    // Two timer ticks before the window's thread takes anything: one sample is asked for, and it
    // reaches the ring only when the window's thread takes it.
    l.rempli_16val_TabloConstellations();
    l.rempli_16val_TabloConstellations();
    EXPECT_EQ(l.Ring.WriteIndex(), start);
    ASSERT_TRUE(served(calls, [&] { return !w.frm->ConstellThread->Pending(receiver::TConstellThread::ConstellationSample); }));
    EXPECT_EQ(l.Ring.WriteIndex(), (start + 16) % 1024);
    bool any = false;
    for (const receiver::IQPoint& p : l.Ring.LastIQBatch()) any = any || p.i != 0 || p.q != 0;
    EXPECT_TRUE(any);

    // Switched off while a sample is under way: it is not kept.
    l.rempli_16val_TabloConstellations();
    l.ConstellOnOffButtonClick();
    ASSERT_TRUE(served(calls, [&] { return !w.frm->ConstellThread->Pending(receiver::TConstellThread::ConstellationSample); }));
    EXPECT_EQ(l.Ring.WriteIndex(), (start + 16) % 1024);
    l.ConstellOnOffButtonClick();

    // The window goes with a sample pending: the thread is joined first, the sample is dropped.
    l.rempli_16val_TabloConstellations();
    w.frm.reset();
    calls.serve();
}

TEST(ReceiverBusThread, TickReadsOnTheBusThreadInTurnAndShowsItsReadingOnTheWindowsThread) {
    rcvtest::Window w(sim::Scenario::builtinText("default"), {}, true, {}, {}, true);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    ASSERT_TRUE(w.frm->ConstellThread && w.frm->ConstellThread->Threaded());
    receiver::TConstellThread& bus = *w.frm->ConstellThread;
    vortle::MainThreadCalls& calls = w.frm->mainThreadCalls();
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
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> busy{false};
    ASSERT_TRUE(bus.Post(vortle::BusWorker::kAlways, [released, &busy]() -> std::function<void()> {
        busy = true;
        released.wait();
        return {};
    }));
    ASSERT_TRUE(served(calls, [&] { return busy.load(); }));
    const auto tickBefore = core.snapshot().tick;
    w.frm->measurement().AfficheMesures();
    EXPECT_TRUE(bus.Pending(receiver::TConstellThread::MeasurementTick));
    EXPECT_FALSE(core.snapshot().iqPower.has_value());
    w.frm->measurement().AfficheMesures();
    EXPECT_TRUE(shown.empty());

    release.set_value();
    ASSERT_TRUE(served(calls, [&] { return !bus.Pending(receiver::TConstellThread::MeasurementTick); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(shown[0].iqPower);
    EXPECT_EQ(core.snapshot().tick, tickBefore + 1);

    // The next tick runs again.
    w.frm->measurement().AfficheMesures();
    ASSERT_TRUE(served(calls, [&] { return shown.size() == 2; }));
    core.published.disconnect(listener);
}
