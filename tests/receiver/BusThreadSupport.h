// The receiver with its bus thread running for real, for the tests of what runs there: the
// started window, and an operation made with and without the bus thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QLabel>
#include <QLineEdit>

#include <map>

#include "receiver/ImageSwitch.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/rx_measure/MeasureSupport.h"
#include "tests/support/BusJobs.h"
#include "tests/support/ServeUntil.h"

namespace bustest {

// The log's lines from `before` on (none when it has no more).
inline std::vector<std::string> LinesFrom(const std::vector<std::string>& memo, std::size_t before) {
    return {memo.begin() + static_cast<std::ptrdiff_t>(std::min(before, memo.size())), memo.end()};
}

using testsupport::BusGate;
using testsupport::BusyBus;
using testsupport::Drained;

// The bus thread held by a job of the test's own, from when the jobs queued before it are done
// until let go; should the window's thread wait for the bus thread meanwhile, the job lets go by
// itself after a while, and says so.
class TimedHold {
public:
    TimedHold(vortle::BusWorker& bus, vortle::MainThreadCalls& calls) : calls_(calls) {
        posted_ = bus.Post(vortle::BusWorker::kAlways,
                           [go = go_.get_future().share(), entered = entered_, waited = waited_]() -> std::function<void()> {
                               *entered = true;
                               if (go.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) *waited = true;
                               return {};
                           });
    }
    ~TimedHold() { letGo(); }
    // Until the job holds the bus thread, this thread serving the calls made to it meanwhile (and
    // those posted before the job began).
    bool held() {
        const bool entered = posted_ && testsupport::ServeUntil(calls_, [this] { return entered_->load(); });
        calls_.serve();
        return entered;
    }
    void letGo() {
        if (!let_) go_.set_value();
        let_ = true;
    }
    bool waited() const { return *waited_; }

private:
    vortle::MainThreadCalls& calls_;
    std::promise<void> go_;
    std::shared_ptr<std::atomic<bool>> entered_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> waited_ = std::make_shared<std::atomic<bool>>(false);
    bool posted_ = false, let_ = false;
};

// What an operation leaves: on the chip (the writes logged since cleared), in the log (its lines
// from `linesBefore` on), in the state and on the window (every label's and field's text).
struct WindowAfter {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> memo, messages;
    int nim = 0;
    std::uint32_t symbolRate = 0;
    std::uint16_t ringTarget = 0;
    std::string nimName, frequencyText, symbolRateText;
    bool streamThread = false, tickEnabled = false;
    int expertTag = -1;
    std::map<std::string, std::string> texts;
    bool operator==(const WindowAfter&) const = default;
};

inline WindowAfter windowAfter(rcvtest::Window& w, std::size_t linesBefore) {
    WindowAfter a;
    a.writes = w.demod()->writeLog();
    const std::vector<std::string> memo = w.memo();
    a.memo = bustest::LinesFrom(memo, linesBefore);
    a.messages = w.messages.texts();
    receiver::TfrmMain& f = *w.frm;
    a.nim = static_cast<int>(f.state().NimState);
    a.symbolRate = f.state().SymbolRate;
    a.ringTarget = f.state().AnalysisRingTarget;
    a.nimName = f.core().box().panel().nimName;
    a.frequencyText = f.core().tuning().panel().frequencyText;
    a.symbolRateText = f.core().tuning().panel().symbolRateText;
    a.streamThread = f.GetTSThread != nullptr || f.state().TSThreadRunning;
    a.tickEnabled = f.tmrUpdate->isActive();
    a.expertTag = w.find<receiver::TImageSwitch>("ExpertOnOff")->Tag();
    for (QLabel* l : f.findChildren<QLabel*>())
        if (!l->objectName().isEmpty()) a.texts[l->objectName().toStdString()] = l->text().toStdString();
    for (QLineEdit* e : f.findChildren<QLineEdit*>())
        if (!e->objectName().isEmpty()) a.texts[e->objectName().toStdString()] = e->text().toStdString();
    return a;
}

// `got` the same as `expected`: the writes, the log and the texts compared first (each says what
// differs), then the whole.
inline void ExpectSameAfter(const WindowAfter& got, const WindowAfter& expected) {
    EXPECT_EQ(got.writes, expected.writes);
    EXPECT_EQ(got.memo, expected.memo);
    EXPECT_EQ(got.texts, expected.texts);
    EXPECT_EQ(got, expected);
}

// The measurement tests' box with its carrier sent in DVB-S2.
inline std::string dvbS2Box() {
    std::string s = rxmtest::kSignalBox;
    const std::string from = "standard = dvbs\ncode_rate = 3/4\n";
    s.replace(s.find(from), from.size(), "standard = dvbs2\nmodcod = 4\n");
    return s;
}

// The receiver started on a simulated box with its bus thread running.
struct RunningWindow {
    rcvtest::Window w;
    explicit RunningWindow(const std::string& scenario) : w(scenario, {}, true, {}, {}, true) {}
    bool started() {
        return w.frm->FormCreate() == receiver::TfrmMain::StartResult::Running && w.frm->ConstellThread &&
               w.frm->ConstellThread->Threaded();
    }
    receiver::TConstellThread& bus() { return *w.frm->ConstellThread; }
    vortle::MainThreadCalls& calls() { return w.frm->mainThreadCalls(); }
    vortle::rx::ReceiverCore& core() { return w.frm->core(); }
    vortle::rx::TuningCore& tuning() { return core().tuning(); }
    // The USB transfers made so far.
    auto transfers() const { return w.box->mpsse(0).traffic().writes + w.box->mpsse(0).traffic().reads; }
    // Those the window's thread made.
    testsupport::ThreadUsbTally& windowUsb() { return *w.windowUsb; }
    // Until everything queued on the bus thread so far is done and its results were used.
    bool settle() {
        calls().serve();
        return Drained(bus(), calls());
    }
};

// One operation made two ways, and what the test reads of each window after it (`seen`, given the
// number of log lines before the operation): on a started window with no bus thread, then on a
// running window with the bus thread held while the operation is made, its jobs then run and
// their results used.
struct BothWaysScene {
    std::string scenario = rcvtest::kProBox;
    bool debug = false;
    std::function<void(receiver::TfrmMain&)> created;  // each window before it starts (its settings)
    std::function<void(receiver::TfrmMain&)> before;   // sets the scene, its jobs done (not measured)
    std::function<void(rcvtest::Window&)> armed;       // just before the operation, in both runs
    int settles = 1;  // what a job's result posts in its turn is made too (a search again)
    // The operation's jobs run with the bus thread held again once they are done, while their
    // results are used (`useTransfers`).
    bool useHeld = false;
};

template <class Seen>
struct BothWays {
    Seen before;  // the window with no bus thread, just before the operation
    Seen expected, got;
    int searchesBefore = -1;    // the search counter before the operation (bus thread)
    long windowTransfers = -1;  // the chips' USB transfers while it was made (the bus thread held)
    long windowThreadUsb = -1;  // the window's own thread's USB transfers then, on either channel
    bool posted = false;        // a tuning job was waiting once it returned
    long useTransfers = -1;     // USB transfers while its results were used (`useHeld`)
    std::string failed;         // where the runs stopped short (empty: both ran)
};

template <class Seen>
BothWays<Seen> MakeBothWays(const BothWaysScene& scene, const std::function<void(receiver::TfrmMain&)>& operation,
                            const std::function<Seen(rcvtest::Window&, std::size_t)>& seen) {
    BothWays<Seen> made;
    auto stop = [&made](const char* where) {
        made.failed = where;
        return made;
    };
    {
        rcvtest::Window inline_(scene.scenario);
        if (scene.created) scene.created(*inline_.frm);
        if (inline_.frm->FormCreate() != receiver::TfrmMain::StartResult::Running)
            return stop("the window with no bus thread did not start");
        inline_.frm->core().panels.debug = scene.debug;
        if (scene.before) scene.before(*inline_.frm);
        inline_.demod()->clearWriteLog();
        const std::size_t lines = inline_.memo().size();
        made.before = seen(inline_, lines);
        if (scene.armed) scene.armed(inline_);
        operation(*inline_.frm);
        made.expected = seen(inline_, lines);
    }
    RunningWindow r(scene.scenario);
    if (scene.created) scene.created(*r.w.frm);
    if (!r.started()) return stop("the running window did not start");
    r.core().panels.debug = scene.debug;
    if (!r.settle()) return stop("the start-up's jobs did not end");
    if (scene.before) scene.before(*r.w.frm);
    if (!r.settle()) return stop("the scene's jobs did not end");
    r.w.demod()->clearWriteLog();
    const std::size_t lines = r.w.memo().size();
    made.searchesBefore = r.core().state().SearchCounter;
    {
        BusyBus held(r.bus(), r.calls());
        if (!held.busy()) return stop("the bus thread could not be held");
        if (scene.armed) scene.armed(r.w);
        const auto t0 = r.transfers();
        r.windowUsb().reset();
        operation(*r.w.frm);
        made.windowTransfers = static_cast<long>(r.transfers() - t0);
        made.windowThreadUsb = static_cast<long>(r.windowUsb().transfers());
        made.posted = r.bus().Pending(receiver::TConstellThread::TuningJob);
        if (scene.useHeld) {
            // Its jobs run; their results are used with the bus thread held again.
            auto used = std::make_shared<bool>(false);
            if (!r.bus().Post(vortle::BusWorker::kAlways,
                              [used]() -> std::function<void()> { return [used] { *used = true; }; }))
                return stop("the bus thread took no job");
            BusGate after(r.bus());
            held.open();
            if (!after.reached()) return stop("the operation's jobs did not end");
            const auto t1 = r.transfers();
            if (!testsupport::ServeUntil(r.calls(), [&] { return *used; }))
                return stop("the operation's results were not used");
            made.useTransfers = static_cast<long>(r.transfers() - t1);
        }
    }
    for (int i = 0; i < scene.settles; ++i)
        if (!r.settle()) return stop("the operation's jobs did not end");
    made.got = seen(r.w, lines);
    return made;
}

// What an operation left in a window: the demodulator's writes and the log lines since it began,
// and what the test reads of the panels and the state as "name=value" lines (a difference names
// what differs).
struct Left {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines, shown;
};

using ShownBy = std::vector<std::string> (*)(vortle::rx::ReceiverCore&);

inline std::function<Left(rcvtest::Window&, std::size_t)> LeftSince(ShownBy shownBy) {
    return [shownBy](rcvtest::Window& w, std::size_t linesBefore) {
        return Left{w.demod()->writeLog(), LinesFrom(w.memo(), linesBefore), shownBy(w.frm->core())};
    };
}

// An operation made both ways with its results used with the bus thread held (`useHeld`): it wrote
// to the chip, left a tuning job waiting, made no USB transfer on the window's thread, nor did
// using its results, and left the chip, the log and the displays as it left them with no bus thread.
inline void ExpectLeftAsInline(const BothWays<Left>& m) {
    ASSERT_EQ(m.failed, "");
    ASSERT_FALSE(m.expected.writes.empty());
    EXPECT_EQ(m.windowTransfers, 0) << "the operation used the bus on the window's thread";
    EXPECT_TRUE(m.posted);
    EXPECT_EQ(m.useTransfers, 0) << "showing the operation's result used the bus";
    EXPECT_EQ(m.got.writes, m.expected.writes);
    EXPECT_EQ(m.got.lines, m.expected.lines);
    EXPECT_EQ(m.got.shown, m.expected.shown);
}

}  // namespace bustest
