// The stream thread's work end to end over a scripted channel: hand-over of each block to the
// analysis ring, the recording, the UDP output (loopback) and the player; stream loss; channel
// restart; the thread itself.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/LoopbackDatagrams.h"
#include "common/stream/BlockSinks.h"
#include "common/stream/GetTSThreadBase.h"
#include "common/stream/StreamIntake.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;
using namespace streamtest;

namespace {

// A datagram socket on 127.0.0.1 with a port of the system's choosing.
class LoopbackReceiver {
public:
    LoopbackReceiver() {
        fd_ = testsupport::BindLoopbackDatagramSocket(port_);
        int big = 1 << 22;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }
    ~LoopbackReceiver() { ::close(fd_); }
    int port() const { return port_; }
    // Every datagram waiting once the output sent all it was given.
    std::vector<Bytes> drain(const UdpOutput& output) {
        output.WaitUntilSent(5000);
        std::vector<Bytes> out;
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0) break;
            out.emplace_back(buf, buf + n);
        }
        return out;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class CollectingGraph final : public GraphFeed {
public:
    std::vector<Bytes> batches;
    void UniversalSourceSendData(const std::uint8_t* data, std::uint32_t length) override {
        batches.emplace_back(data, data + length);
    }
};

struct IntakeRig {
    ScriptedStreamLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi{lib, sink};
    platform::VirtualClock clock;
    IntakeState state;
    TempDir dir;
    AnalysisRing ring;
    Recorder recorder{dir.path(), ReceiverRecordingPrefix("F1ABC"), [] { return LocalDateTime{2026, 12, 12, 13, 5, 9}; }};
    UdpOutput udp;
    PlayerBatchFeed player;
    PidCounter pids;
    CollectingGraph graph;
    RecordingEvents events;
    InlineHost host;
    PidCountSink pidSink{pids, state};
    AnalysisRingSink ringSink;
    RecorderSink recorderSink{recorder};
    UdpSink udpSink{udp, state};
    PlayerFeedSink playerSink{player};
    StreamIntake intake;

    // The receiver's list.
    explicit IntakeRig(StreamProfile profile = StreamProfile::Receiver())
        : ringSink(ring, state, profile),
          intake(ftdi, clock, sink, state, profile, {&pidSink, &ringSink, &recorderSink, &udpSink, &playerSink}, &events) {
        ftdi.OpenFTDeviceB(1);
    }
};

Bytes BlockOf(const Bytes& stream, std::size_t i) { return Slice(stream, i * kTSBlockSize, (i + 1) * kTSBlockSize); }

}  // namespace

TEST(StreamIntake, EachBlockReachesEveryConsumerAndABrokenSyncStaysOutOfTheRing) {
    IntakeRig rig;
    LoopbackReceiver receiver;
    const UdpInitResult udp = rig.udp.InitTS_UDP(UdpProfile::Receiver(), "", "230.0.0.1", receiver.port(),
                                                 [] { return std::vector<std::string>{}; }, {});
    ASSERT_TRUE(udp.connected);
    rig.udp.SetOutputOn(true);
    rig.ring.SetCapture(true);
    rig.recorder.SetRecordArmed(true);
    rig.player.SetGraph(&rig.graph);
    rig.player.SetTotalbuffers(2);
    rig.player.GraphFeedOn = true;
    rig.player.GraphRunning = true;
    rig.player.GraphStartCount = 1;
    rig.pids.VideoPid = 0x100;
    rig.state.SymbolRateKs = 2000;
    rig.state.DvbMode = kDvbModeS2;

    Bytes stream = MakeStream(4 * 7, 3);
    stream[1 * kTSBlockSize + 3 * kTsPacketSize] = 0x00;  // block 1, fourth packet
    // Delivered in chunks that do not follow block boundaries.
    rig.lib.deliver(Slice(stream, 0, 1316));
    rig.lib.deliver(Slice(stream, 1316, 2000));
    rig.lib.deliver(Slice(stream, 2000, 2632));
    rig.lib.deliver(Slice(stream, 2632, stream.size()));

    rig.intake.Turn(rig.host);

    EXPECT_EQ(rig.state.TotalBytesReceived.load(), 4u * kTSBlockSize);
    EXPECT_EQ(rig.state.SyncErrorCount.load(), 1);
    ASSERT_EQ(rig.ring.Count(), 3);
    EXPECT_EQ(Bytes(rig.ring.Block(0), rig.ring.Block(0) + kTSBlockSize), BlockOf(stream, 0));
    EXPECT_EQ(Bytes(rig.ring.Block(1), rig.ring.Block(1) + kTSBlockSize), BlockOf(stream, 2));
    EXPECT_EQ(rig.events.log, (std::vector<std::string>{"timer on"}));

    rig.recorder.Close();
    EXPECT_EQ(ReadFile(rig.recorder.CurrentFile()), stream);

    const std::vector<Bytes> datagrams = receiver.drain(rig.udp);
    ASSERT_EQ(datagrams.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(datagrams[i], BlockOf(stream, i)) << "datagram " << i;

    ASSERT_EQ(rig.graph.batches.size(), 2u);
    EXPECT_EQ(rig.graph.batches[1], Slice(stream, 2 * kTSBlockSize, 4 * kTSBlockSize));

    // PIDs cycle 0x100, 0x101, 8191, 8190 over 28 packets; the broken packet (a null packet) is
    // not counted.
    EXPECT_EQ(rig.pids.VideoPacketCount.load(), 7u);
    EXPECT_EQ(rig.pids.NullPacketCount.load(), 6u);
    EXPECT_EQ(rig.pids.Pid8190Count.load(), 7u);
    EXPECT_EQ(rig.pids.AudioPacketCount.load(), 0u);  // no audio PID chosen
}

TEST(StreamIntake, NoDatagramAtOrAbove27500kSInDvbS2) {
    struct RateCase {
        int symbolRateKs;
        int mode;
        bool sent;
    };
    const RateCase cases[] = {
        {27500, kDvbModeS2, false}, {45000, kDvbModeS2, false}, {27499, kDvbModeS2, true}, {27500, kDvbModeS, true}};
    IntakeRig rig;
    LoopbackReceiver receiver;
    ASSERT_TRUE(rig.udp.InitTS_UDP(UdpProfile::Receiver(), "", "230.0.0.1", receiver.port(), {}, {}).connected);
    rig.udp.SetOutputOn(true);
    const Bytes block = MakeStream(7);
    for (const RateCase& c : cases) {
        rig.state.SymbolRateKs = c.symbolRateKs;
        rig.state.DvbMode = c.mode;
        rig.lib.deliver(block);
        rig.intake.Turn(rig.host);
        EXPECT_EQ(receiver.drain(rig.udp).size(), c.sent ? 1u : 0u) << c.symbolRateKs << " kS/s, mode " << c.mode;
    }
    rig.udp.SetOutputOn(false);
    rig.state.SymbolRateKs = 1000;
    rig.lib.deliver(block);
    rig.intake.Turn(rig.host);
    EXPECT_TRUE(receiver.drain(rig.udp).empty()) << "switched off";
}

TEST(StreamIntake, RingTakesOneBlockBeyondItsTargetAndNothingWhileAnalysisIsDone) {
    IntakeRig rig;
    rig.ring.SetCapture(true);
    rig.ring.SetTargetCount(2);
    for (int i = 0; i < 5; ++i) rig.lib.deliver(MakeStream(7, static_cast<std::uint8_t>(i)));
    rig.intake.Turn(rig.host);
    EXPECT_EQ(rig.ring.Count(), 3);

    rig.ring.Reset();
    rig.ring.SetAnalysisDone(true);
    rig.lib.deliver(MakeStream(7));
    rig.intake.Turn(rig.host);
    EXPECT_EQ(rig.ring.Count(), 0);

    rig.ring.SetAnalysisDone(false);
    rig.lib.deliver(MakeStream(7));
    rig.intake.Turn(rig.host);
    EXPECT_EQ(rig.ring.Count(), 1);
    EXPECT_EQ(rig.events.log, (std::vector<std::string>{"timer on", "timer on"}));
    rig.ring.SetTargetCount(60000);
    EXPECT_EQ(rig.ring.TargetCount(), AnalysisRing::kMaxTargetCount);
}

// A channel whose queue queries keep failing is a stream loss once it has failed for a second:
// the recording's file closes whole, the running flag drops and the window is told; the recording
// stays armed and says once that the loss interrupted it. When bytes come again the window hears
// that the stream is back, and the recording goes on in a new file.
TEST(StreamIntake, StreamLossInterruptsTheRecordingUntilTheStreamComesBack) {
    IntakeRig rig;
    int interruptions = 0;
    std::vector<std::string> opened;
    rig.recorder.SetInterruptHandler([&] { ++interruptions; });
    rig.recorder.SetOpenHandler([&](const std::string& path) { opened.push_back(path); });
    rig.recorder.SetRecordArmed(true);
    const Bytes block = MakeStream(7);
    rig.lib.deliver(block);
    rig.state.TSThreadRunning = true;
    rig.lib.status["GetQueueStatus"] = platform::FT_IO_ERROR;
    rig.host.stop = false;

    rig.intake.Turn(rig.host);  // one block, then nothing: the wait's queue polls fail for 3 s

    EXPECT_FALSE(rig.recorder.Recording());
    EXPECT_TRUE(rig.recorder.RecordArmed());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(ReadFile(opened[0]), block);
    EXPECT_EQ(interruptions, 1);
    EXPECT_FALSE(rig.state.TSThreadRunning.load());
    ASSERT_GE(rig.events.log.size(), 2u);
    EXPECT_EQ(rig.events.log[0], "lost io");
    EXPECT_EQ(rig.events.log[1], "timer off");
    EXPECT_EQ(rig.state.StreamLossCount.load(), 1u);

    // The same fault goes on: the window hears of it again, but it is one loss, one interruption.
    rig.intake.Turn(rig.host);
    EXPECT_EQ(rig.state.StreamLossCount.load(), 1u);
    EXPECT_EQ(interruptions, 1);
    EXPECT_TRUE(rig.events.returns.empty());

    // Bytes end it: the stream is back, and its blocks go into a file of their own.
    rig.lib.status.erase("GetQueueStatus");
    const Bytes after = MakeStream(14, 2);
    rig.lib.deliver(after);
    rig.intake.Turn(rig.host);
    ASSERT_EQ(rig.events.returns.size(), 1u);
    EXPECT_EQ(rig.events.returns[0].status, platform::FT_IO_ERROR);
    EXPECT_GE(rig.events.returns[0].durationMs, BlockAssembler::kLossAfterMs);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[1], opened[0]);

    // A new fault is a new loss, and interrupts the recording again.
    rig.events.log.clear();
    rig.lib.status["GetQueueStatus"] = platform::FT_INVALID_HANDLE;
    rig.intake.Turn(rig.host);
    ASSERT_FALSE(rig.events.log.empty());
    EXPECT_EQ(rig.events.log[0], "lost");
    EXPECT_EQ(rig.state.StreamLossCount.load(), 2u);
    EXPECT_EQ(interruptions, 2);
    EXPECT_EQ(ReadFile(opened[0]), block);
    EXPECT_EQ(ReadFile(opened[1]), after);
}

namespace {

// A thread stand-in that queues what it posts to the main thread and counts the calls it would
// wait for.
class PostingHost final : public IntakeHost {
public:
    int waitedCalls = 0;
    std::vector<std::function<void()>> posted;
    bool StopRequested() const override { return false; }
    bool HoldPoint() override { return false; }
    void RunOnMainThread(const std::function<void()>& fn) override {
        ++waitedCalls;
        fn();
    }
    void PostToMainThread(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
    void runPosted() {
        auto calls = std::move(posted);
        posted.clear();
        for (auto& f : calls) f();
    }
};

}  // namespace

// The reading never waits for the main thread: the first block of the ring posts the analysis
// timer (once, however many blocks follow before the main thread gets to it), and a channel
// interruption is posted too.
TEST(StreamIntake, TheAnalysisTimerAndAnInterruptionArePostedNotWaitedFor) {
    IntakeRig rig;
    rig.ring.SetCapture(true);
    PostingHost host;
    for (std::uint8_t i = 0; i < 3; ++i) rig.lib.deliver(MakeStream(7, i));
    rig.intake.Turn(host);
    EXPECT_EQ(rig.ring.Count(), 3);
    EXPECT_EQ(host.waitedCalls, 0);
    EXPECT_TRUE(rig.events.log.empty());
    ASSERT_EQ(host.posted.size(), 1u);
    host.runPosted();
    EXPECT_EQ(rig.events.log, (std::vector<std::string>{"timer on"}));

    rig.lib.failNext("Read", platform::FT_IO_ERROR, 5);
    rig.lib.deliver(MakeStream(7, 9));
    // A turn per failed read (and its wait), then the block.
    for (int turn = 0; turn < 10 && rig.ring.Count() < 4; ++turn) rig.intake.Turn(host);
    EXPECT_EQ(host.waitedCalls, 0);
    ASSERT_EQ(host.posted.size(), 1u);
    host.runPosted();
    ASSERT_EQ(rig.events.interruptions.size(), 1u);
    EXPECT_EQ(rig.events.interruptions[0].failedCalls, 5u);
    EXPECT_EQ(rig.ring.Count(), 4);
}

// Bytes that reach none of the consumers (packets cut short in the stream) are said with their
// count: at once the first time, then at most once every ten seconds with those dropped
// meanwhile, and the rest when the thread ends. The head of a packet before the thread's first
// packet start (it joined the stream in the middle of a packet) is no loss and is not said.
TEST(StreamIntake, BytesDroppedBeforeTheConsumersAreSaidWithTheirCount) {
    IntakeRig rig;
    PostingHost host;
    rig.intake.Begin(host);
    auto cutPacket = [](std::uint8_t seed) {
        Bytes b = MakeStream(7, seed);
        const Bytes head = Slice(MakeStream(1, seed), 0, 88);  // a packet that ends after 88 bytes
        b.insert(b.end(), head.begin(), head.end());
        const Bytes rest = MakeStream(14, static_cast<std::uint8_t>(seed + 1));
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };

    const Bytes joined = MakeStream(15, 1);
    rig.lib.deliver(Slice(joined, 100, joined.size()));
    rig.intake.Turn(host);
    host.runPosted();
    const std::uint64_t joinedAt = rig.state.DroppedByteCount.load();
    EXPECT_EQ(joinedAt, 88u);
    EXPECT_TRUE(rig.events.droppedBytes.empty());

    rig.lib.deliver(cutPacket(2));
    rig.intake.Turn(host);
    host.runPosted();
    ASSERT_EQ(rig.events.droppedBytes.size(), 1u);
    EXPECT_EQ(rig.events.droppedBytes[0], 88u);
    const std::int64_t firstSaid = rig.clock.nowMicros();

    // Another within ten seconds waits; the first turn after them says it.
    rig.lib.deliver(cutPacket(4));
    rig.intake.Turn(host);
    host.runPosted();
    ASSERT_LT(rig.clock.nowMicros() - firstSaid, StreamIntake::kDropReportSpacingMs * 1000);
    EXPECT_EQ(rig.events.droppedBytes.size(), 1u);
    rig.clock.advance(StreamIntake::kDropReportSpacingMs * 1000);
    rig.lib.deliver(MakeStream(7, 6));
    rig.intake.Turn(host);
    host.runPosted();
    ASSERT_EQ(rig.events.droppedBytes.size(), 2u);
    EXPECT_EQ(rig.events.droppedBytes[1], 88u);

    // The thread's end says what is left at once.
    rig.lib.deliver(cutPacket(8));
    rig.intake.Turn(host);
    rig.intake.End(host);
    host.runPosted();
    ASSERT_EQ(rig.events.droppedBytes.size(), 3u);
    EXPECT_EQ(rig.events.droppedBytes[0] + rig.events.droppedBytes[1] + rig.events.droppedBytes[2],
              rig.state.DroppedByteCount.load() - joinedAt);
}

TEST(StreamIntake, ChannelRestartSaysItsFirstFailureAndGoesOn) {
    IntakeRig rig;
    rig.lib.status["PurgeRx"] = platform::FT_IO_ERROR;
    rig.lib.status["RestartInTask"] = platform::FT_OTHER_ERROR;
    rig.lib.status["SetTimeouts"] = platform::FT_IO_ERROR;
    rig.intake.Begin(rig.host);
    // Every step is tried, but only the first failure is said (no cascade of boxes).
    EXPECT_EQ(rig.sink.texts(), (std::vector<std::string>{"no more USB device"}));
    for (const char* step : {"RestartInTask", "SetTimeouts"})
        EXPECT_NE(std::find(rig.lib.calls.begin(), rig.lib.calls.end(), step), rig.lib.calls.end()) << step;
    // A later step's failure is said when it is the first.
    IntakeRig later;
    later.lib.status["SetTimeouts"] = platform::FT_IO_ERROR;
    later.intake.Begin(later.host);
    EXPECT_EQ(later.sink.texts(), (std::vector<std::string>{"pb DeviceB timeout"}));
    EXPECT_EQ(rig.events.log, (std::vector<std::string>{"lost io", "timer off"}));  // the purge failure
    EXPECT_EQ(rig.lib.calls.front(), "StopInTask");
    EXPECT_FALSE(rig.ftdi.errorDisplay());  // the receiver's thread silences the wrapper

    IntakeRig scanner(StreamProfile::Scanner());
    scanner.intake.Begin(scanner.host);
    EXPECT_TRUE(scanner.sink.texts().empty());
    EXPECT_TRUE(scanner.ftdi.errorDisplay());
    EXPECT_TRUE(scanner.state.TSThreadRunning.load());
}

namespace {

// Writes what it is given into a shared log: "<name><first payload byte>" per block, and its hooks
// (the ends of batches only when asked to).
class LoggingSink final : public BlockSink {
public:
    LoggingSink(std::string name, std::vector<std::string>& log, std::function<void()> onBlock = {},
                bool logBatches = false)
        : name_(std::move(name)), log_(log), onBlock_(std::move(onBlock)), logBatches_(logBatches) {}
    void consume(const TsBlock& block) override {
        log_.push_back(name_ + std::to_string(block.data()[4]));
        if (onBlock_) onBlock_();
    }
    void threadStarted() override { log_.push_back(name_ + " start"); }
    void turnStarted() override { log_.push_back(name_ + " turn"); }
    void streamLost() override { log_.push_back(name_ + " lost"); }
    void threadEnding() override { log_.push_back(name_ + " end"); }
    void batchEnded() override {
        if (logBatches_) log_.push_back(name_ + " batch");
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    std::function<void()> onBlock_;
    bool logBatches_;
};

// A scripted stream channel, opened, on virtual time, with a host that runs everything inline.
struct ScriptedChannel {
    ScriptedStreamLibrary lib;
    platform::RecordingMessageSink messages;
    hw::D2XXUnit2devices ftdi{lib, messages};
    platform::VirtualClock clock;
    IntakeState state;
    InlineHost host;
    ScriptedChannel() { ftdi.OpenFTDeviceB(1); }
};

// Blocks told apart by byte 4 of their first packet.
Bytes Numbered(std::uint8_t n) {
    Bytes b = MakeStream(7, n);
    b[4] = n;
    return b;
}

}  // namespace

TEST(StreamIntake, SinksTakeEachBlockInListOrderAndNoneAfterATerminate) {
    ScriptedChannel ch;
    auto& [lib, messages, ftdi, clock, state, host] = ch;
    RecordingEvents events;
    std::vector<std::string> log;
    int blocksSeenByB = 0;
    LoggingSink a("a", log), c("c", log);
    // The thread is asked to end while b takes its third block.
    LoggingSink b("b", log, [&, &host = host] { host.stop = ++blocksSeenByB == 3; });
    StreamIntake intake(ftdi, clock, messages, state, StreamProfile::Receiver(), {&a, &b, &c}, &events);

    intake.Begin(host);
    for (std::uint8_t n = 1; n <= 4; ++n) lib.deliver(Numbered(n));
    intake.Turn(host);
    intake.End(host);
    // The block being handed on when the terminate came reaches every sink; no block is read
    // after it.
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "b start", "c start", "a turn", "b turn", "c turn", "a1", "b1",
                                             "c1", "a2", "b2", "c2", "a3", "b3", "c3", "a end", "b end", "c end"}));
    EXPECT_EQ(state.TotalBytesReceived.load(), 3u * kTSBlockSize);
    // No sink asked for the analysis timer: it is switched off at the end only.
    EXPECT_EQ(events.log, (std::vector<std::string>{"timer off"}));

    // A stream loss reaches every sink before the window hears of it; the fourth block, still in
    // the channel, is read and handed on first.
    log.clear();
    lib.status["GetQueueStatus"] = platform::FT_IO_ERROR;
    host.stop = false;
    intake.Turn(host);
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 9),
              (std::vector<std::string>{"a turn", "b turn", "c turn", "a4", "b4", "c4", "a lost", "b lost", "c lost"}));
    EXPECT_EQ(events.log[1], "lost io");
}

// Blocks that wait in the channel together are read one after the other with no sleep in between
// and make one batch; the sinks hear of its end once, after its last block, before the thread
// waits for the channel again.
TEST(StreamIntake, BlocksWaitingTogetherAreReadAtOnceAsOneBatch) {
    ScriptedChannel ch;
    auto& [lib, messages, ftdi, clock, state, host] = ch;
    state.SymbolRateKs = 2000;  // reading without waiting stays on when a read finds nothing
    std::vector<std::string> log;
    std::vector<std::int64_t> handedAt;
    LoggingSink a("a", log, [&, &clock = clock] { handedAt.push_back(clock.nowMicros()); }, true);
    StreamIntake intake(ftdi, clock, messages, state, StreamProfile::Receiver(), {&a}, nullptr);

    intake.Begin(host);
    for (std::uint8_t n = 1; n <= 3; ++n) lib.deliver(Numbered(n));
    const std::int64_t t0 = clock.nowMicros();
    intake.Turn(host);
    // The last block waits for the byte after it (for one sleep) before it goes as it is.
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a turn", "a1", "a2", "a batch", "a3", "a batch"}));
    EXPECT_EQ(handedAt, (std::vector<std::int64_t>{t0, t0, t0 + BlockAssembler::kBatchMicros}));

    // Half a block waiting: one sleep lets the stream gather before the read, then the block is
    // completed by the reads that follow.
    log.clear();
    handedAt.clear();
    const Bytes four = Numbered(4);
    lib.deliver(Slice(four, 0, 600));
    lib.deliver(Slice(four, 600, four.size()));
    lib.queueOverride = 600;
    const std::int64_t t1 = clock.nowMicros();
    host.stop = false;
    intake.Turn(host);
    lib.queueOverride = -1;
    EXPECT_EQ(log, (std::vector<std::string>{"a turn", "a4", "a batch"}));
    EXPECT_EQ(handedAt, (std::vector<std::int64_t>{t1 + BlockAssembler::kBatchMicros}));
}

namespace {

class TestThread final : public GetTSThreadBase {
public:
    using GetTSThreadBase::GetTSThreadBase;
};

}  // namespace

TEST(GetTSThreadBase, RestartsItsChannelHeldThenReadsWhatCameMeanwhileAndSwitchesTheTimerOffAtItsEnd) {
    vortle::MainThreadCalls calls;
    IntakeRig rig;
    rig.ring.SetCapture(true);

    TestThread thread(rig.intake, calls);
    thread.start(true);
    // Created held, the thread empties its channel at once and then waits, reading nothing.
    const std::vector<std::string> restart{"StopInTask", "PurgeRx", "RestartInTask", "SetTimeouts"};
    const auto restarted = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rig.lib.callLog().size() < restart.size() && std::chrono::steady_clock::now() < restarted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rig.lib.callLog(), restart);
    EXPECT_FALSE(rig.state.TSThreadRunning.load());

    // What the box sends from the lock on, before the thread is released, waits in the channel
    // and is read once it is: the release empties nothing.
    for (int i = 0; i < 3; ++i) rig.lib.deliver(MakeStream(7, static_cast<std::uint8_t>(i)));
    thread.Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The blocks reach the ring on the stream thread; the timer's switching on is posted to this
    // thread, so both are waited for before the thread is ended.
    const auto timerOn = [&] { return !rig.events.log.empty() && rig.events.log.front() == "timer on"; };
    while ((rig.ring.Count() < 3 || !timerOn()) && std::chrono::steady_clock::now() < deadline) {
        calls.serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rig.ring.Count(), 3);
    EXPECT_TRUE(rig.state.TSThreadRunning.load());
    const std::vector<std::string> log = rig.lib.callLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "PurgeRx"), 1);

    thread.Terminate();
    EXPECT_TRUE(thread.WaitFor(5000000));
    EXPECT_FALSE(rig.state.TSThreadRunning.load());
    EXPECT_EQ(rig.events.log, (std::vector<std::string>{"timer on", "timer off"}));
}
