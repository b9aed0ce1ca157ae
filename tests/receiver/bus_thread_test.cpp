// The receiver with its bus thread running for real: the constellation's samples are read off the
// window's thread and kept on it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "receiver/Layout.h"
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
