// The first seconds of a recording, in real time: the receiver tunes a carrier of a few Mbit/s on
// the simulated box with its default 256 KB stream queue, and from the first lock on the stream
// thread must read channel B whatever the window's thread is busy with (the lock's own waits, the
// renderer's start, the first pass of the service tables). The box's time is the machine's here,
// as in the program: a stream thread that waits for the window's thread lets the queue overflow,
// and the recording then has a gap. The recording begins with the first packet the box sends
// after the lock, with either renderer.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "RxStreamSupport.h"
#include "receiver/GraphRenderer.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "sim/scenarios/Builtin.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/mixer/FakeSoundOutputs.h"

using namespace receiver;
using rxstream::Bytes;

namespace {

// Virtual time while the window starts and ends (its waits pass at once), the machine's time in
// between: there waits really wait, and the box's stream flows as the clock runs.
class SwitchableClock final : public platform::Clock {
public:
    std::int64_t nowMicros() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return realSince_ ? base_ + std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - *realSince_)
                                        .count()
                          : base_;
    }
    void sleepMicros(std::int64_t us) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!realSince_) {
                base_ += us;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
    bool waitMicroseconds(std::int64_t us) override {
        sleepMicros(us);
        return true;
    }
    void setRealTime(bool on) {
        const std::int64_t now = nowMicros();
        std::lock_guard<std::mutex> lock(mutex_);
        base_ = now;
        if (on) realSince_ = std::chrono::steady_clock::now();
        else realSince_.reset();
    }

private:
    mutable std::mutex mutex_;
    std::int64_t base_ = 0;
    std::optional<std::chrono::steady_clock::time_point> realSince_;
};

// Everything the box's stream source offers to channel B, whether the queue takes it or not (a
// full queue refuses bytes: they are missing from the channel, not from this record).
class OfferedStream final : public sim::StreamSource {
public:
    explicit OfferedStream(std::shared_ptr<sim::StreamSource> inner) : inner_(std::move(inner)) {}
    void produce(std::int64_t nowMicros, sim::StreamSink& sink) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        Record record(sink, offered_);
        inner_->produce(nowMicros, record);
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    Bytes offered() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return offered_;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return offered_.size();
    }

private:
    class Record final : public sim::StreamSink {
    public:
        Record(sim::StreamSink& inner, Bytes& out) : inner_(inner), out_(out) {}
        std::size_t push(const std::uint8_t* data, std::size_t n) override {
            out_.insert(out_.end(), data, data + n);
            return inner_.push(data, n);
        }
        std::size_t space() const override { return inner_.space(); }

    private:
        sim::StreamSink& inner_;
        Bytes& out_;
    };

    std::shared_ptr<sim::StreamSource> inner_;
    mutable std::mutex mutex_;
    bool closed_ = false;
    Bytes offered_;
};

// A DVB-S carrier at 3000 kS/s, 7/8: about 605 kbyte/s, so that the 256 KB queue holds some
// 0.4 s of stream.
constexpr const char* kFastCarrier = R"(
[carrier fast]
frequency_khz = 1300000
symbol_rate_ks = 3000
standard = dvbs
code_rate = 7/8
cn_db = 14
level_dbm = -40
)";

std::string Scenario(const std::string& stateFolder) {
    std::string s = *sim::builtinScenarioText("default");
    s.insert(s.find("[box]\n") + 6, "state_folder = " + stateFolder + "\n");
    s.insert(s.find("[stream]"), std::string(kFastCarrier) + "\n");
    return s;
}

mediagraph::GraphOptions QuietGraph() {
    mediagraph::GraphOptions o;
    o.audioSink = "fakesink";
    return o;
}

// The player library when it can start here, else the stand-in.
bool LoadPlayer(vortle::VlcLibrary& lib) {
    static const bool real = [] {
        vortle::VlcLibrary probe;
        return probe.load("libvlc.so.5");
    }();
    return real ? lib.load("libvlc.so.5") : rxstream::BindStub(lib);
}

struct RealTimeReceiver {
    SwitchableClock clock;
    std::string folder = boxtest::freshFolder("vortle-firstlock-");
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;
    platform::RecordingMessageSink messages;
    rcvtest::FixedProcessList processes;
    GstMediaGraphFactory graphs{messages, QuietGraph()};
    std::unique_ptr<TfrmMain> frm;

    explicit RealTimeReceiver(const char* renderer) {
        rcvtest::app();
        rxstream::ResetStub();
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(Scenario(folder), "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
        // The first preset on an empty stretch of the band: nothing is received before the test's
        // own tuning.
        std::ofstream(folder + "/minivortleConfig.ini")
            << "[buttons]\r\nRenderer=" << renderer << "\r\n[FreqPresetButtons]\r\nFreq1Value=01400000\r\nFreq1Offset=0\r\n";
        // No network address: the UDP output goes to loopback.
        const ReceiverServices s{.ftdi = ftdi.get(),
                                 .clock = &clock,
                                 .messages = &messages,
                                 .processes = &processes,
                                 .localAddresses = [] { return std::vector<std::string>{}; },
                                 .loadPlayerLibrary = LoadPlayer,
                                 .soundOutputs = std::make_shared<mixertest::FakeSoundOutputs>(mixertest::OneTestCard()),
                                 .mediaGraphs = &graphs,
                                 .executablePath = folder + "/MiniVortle"};
        frm = std::make_unique<TfrmMain>(s, std::vector<std::string>{});
        frm->settings().setProgramFolder(folder);
    }
    ~RealTimeReceiver() { frm.reset(); }

    // The window's thread as the program runs it, for `ms`: its events (timers, the graph's and the
    // player's calls), the threads' calls, and a measurement tick every 200 ms.
    void run(int ms, const std::function<bool()>& done = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        auto nextTick = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end && !(done && done())) {
            if (std::chrono::steady_clock::now() >= nextTick) {
                frm->measurement().AfficheMesures();
                nextTick += std::chrono::milliseconds(200);
            }
            frm->mainThreadCalls().serve();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frm->mainThreadCalls().waitForWork(2000);
        }
    }
};

void RecordsFromFirstLock(const char* renderer) {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd(work.path);
    RealTimeReceiver r(renderer);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers slow every thread several times over: with a queue large enough for that,
    // what is checked is the recording's bytes, not the machine's speed (the normal build checks
    // the default queue).
    r.box->streamQueue(0).setCapacity(16u << 20);
#endif
    ASSERT_EQ(r.frm->FormCreate(), TfrmMain::StartResult::Running);
    r.frm->show();
    r.frm->tmrUpdate->stop();
    r.frm->TmrConstell->stop();
    StreamIntake& s = r.frm->stream();
    ReceiverState& st = r.frm->state();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    ASSERT_EQ(r.box->streamQueue(0).capacity(), 262144u);
#endif

    // From here on, the machine's time.
    r.clock.setRealTime(true);
    auto offered = std::make_shared<OfferedStream>(r.box->streamSource(0));
    r.box->setStreamSource(0, offered);
    if (!st.UdpOutputOn) s.UDPswitch();
    if (!st.RecordArmed) s.RecordOnOffBtnDblClick();
    ASSERT_TRUE(st.UdpOutputOn && st.RecordArmed);

    Tuning& t = r.frm->tuning();
    rcvtest::Enter(t.mskSymbolRate, "03000");
    rcvtest::Enter(t.MskLNBOffset, "00000000");
    rcvtest::Enter(t.mskFrequency, "01300000");
    r.run(20000, [&] { return st.TSThreadRunning.load(); });
    ASSERT_TRUE(st.TSThreadRunning) << "the stream thread was never released";
    const std::size_t offeredWhenRunning = offered->size();
    EXPECT_TRUE(s.ring().Capture()) << "the analysis ring takes no blocks: its first one would ask for nothing";
    // The first seconds: the renderer starts, the service tables are read.
    r.run(2000);
    EXPECT_GT(s.ring().Count(), 0);

    offered->close();
    ASSERT_TRUE(r.frm->GetTSThread);
    // Until the channel is empty: nothing more arrives in 200 ms.
    const auto& received = s.intake().TotalBytesReceived;
    for (int i = 0; i < 25; ++i) {
        const std::uint64_t before = received.load();
        r.run(200);
        if (received.load() == before) break;
    }
    r.clock.setRealTime(false);
    r.frm->findChild<controls::TzGradBtn*>("BtnQuitter")->OnClick();

    const auto files = rxstream::TsFilesIn(work.path);
    ASSERT_EQ(files.size(), 1u);
    const Bytes recording = rxstream::ReadFile(files[0]);
    const Bytes stream = offered->offered();
    // About two seconds of stream were recorded ...
    ASSERT_GT(recording.size(), 800000u);
    // ... as one stretch of what the box sent: no gap anywhere.
    const auto at = std::search(stream.begin(), stream.end(), recording.begin(), recording.end());
    ASSERT_NE(at, stream.end()) << "the recording has a gap: the box's queue overflowed (" << recording.size()
                                << " bytes recorded of " << stream.size() << " sent)";
    // It begins with the first packet the box sent after the lock, however long the window took
    // to release the stream thread: what came meanwhile waited in the channel.
    EXPECT_GT(offeredWhenRunning, 0u);
    EXPECT_EQ(at - stream.begin(), 0) << "the recording begins with packet " << (at - stream.begin()) / 188
                                      << " after the lock";
}

}  // namespace

TEST(StreamIntakeWindow, receiver_records_from_first_lock) {
    for (const char* renderer : {"G", "V"}) {
        SCOPED_TRACE(std::string("renderer ") + renderer);
        RecordsFromFirstLock(renderer);
    }
}
