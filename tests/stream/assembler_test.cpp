// Block assembly from scripted reads of the stream channel: where a block starts, what it holds,
// what is counted, and that only bytes that arrived reach it.
#include <gtest/gtest.h>

#include "common/stream/BlockAssembler.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;
using namespace streamtest;

namespace {

struct Rig {
    ScriptedStreamLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi{lib, sink};
    platform::VirtualClock clock;
    IntakeState state;
    StreamProfile profile = StreamProfile::Receiver();
    InlineHost host;
    int losses = 0;
    platform::FT_STATUS lossStatus = platform::FT_OK;  // the channel status as the loss handler saw it
    BlockAssembler assembler{ftdi, clock, state, profile, [this] {
                                 ++losses;
                                 lossStatus = state.LastChannelStatus.load();
                             }};

    Rig() { ftdi.OpenFTDeviceB(1); }
    // Leaves a whole block of another stream in the channel's read buffer, so that any byte a
    // later block takes from beyond what its own reads delivered shows up.
    void primeWithStaleBlock() {
        lib.deliver(MakeStream(7, 99));
        EXPECT_TRUE(assembler.ReadBlock(host));
        lib.readRequests.clear();
    }
    Bytes block() const { return Bytes(assembler.block(), assembler.block() + assembler.blockLength()); }
};

struct Case {
    const char* name;
    std::vector<Bytes> reads;
    int symbolRateKs;
    bool complete;
    Bytes block;  // expected block when complete
    int syncErrors, incomplete, shortReads;
    bool readWithoutWaitAfter;
};

const Bytes kStream = MakeStream(14, 5);
const Bytes kBlock = Slice(kStream, 0, 1316);

// 376 bytes whose only sync byte sits at 188: its partner would be byte 376, just past the read.
Bytes PairBeyondRead() {
    Bytes b = Filler(376);
    b[188] = 0x47;
    return b;
}

std::vector<Case> Cases() {
    return {
        {"aligned full read", {kBlock}, 2000, true, kBlock, 0, 0, 0, true},
        {"first sync at an odd offset", {Cat(Filler(101), Slice(kStream, 0, 1215)), Slice(kStream, 1215, 1400)}, 2000, true,
         kBlock, 0, 0, 0, true},
        {"short first read completed by later reads",
         {Slice(kStream, 0, 600), Slice(kStream, 600, 1000), Slice(kStream, 1000, 1316)}, 2000, true, kBlock, 0, 0, 0, true},
        {"odd offset in a short first read", {Cat(Filler(101), Slice(kStream, 0, 499)), Slice(kStream, 499, 1316)}, 2000, true,
         kBlock, 0, 0, 0, true},
        {"sync partner only beyond the bytes read", {PairBeyondRead()}, 2000, false, {}, 1, 0, 0, true},
        {"no sync at all", {Filler(1316)}, 2000, false, {}, 1, 0, 0, true},
        {"short read at a low symbol rate", {Slice(kStream, 0, 375)}, 300, false, {}, 0, 0, 1, false},
        {"short read at a higher symbol rate", {Slice(kStream, 0, 375)}, 500, false, {}, 0, 0, 1, true},
        {"misaligned short read", {Filler(200)}, 2000, false, {}, 1, 0, 1, true},
        {"block never completed", {Slice(kStream, 0, 1000)}, 2000, false, {}, 0, 1, 0, true},
    };
}

}  // namespace

TEST(BlockAssembler, Table) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.primeWithStaleBlock();
        rig.state.SymbolRateKs = c.symbolRateKs;
        for (const Bytes& r : c.reads) rig.lib.deliver(r);
        EXPECT_EQ(rig.assembler.ReadBlock(rig.host), c.complete);
        if (c.complete) {
            EXPECT_EQ(rig.block(), c.block);
        }
        EXPECT_EQ(rig.state.SyncErrorCount.load(), c.syncErrors);
        EXPECT_EQ(rig.state.IncompleteBlockCount.load(), c.incomplete);
        EXPECT_EQ(rig.state.ShortReadCount.load(), c.shortReads);
        EXPECT_EQ(rig.state.ReadWithoutWait.load(), c.readWithoutWaitAfter);
        EXPECT_EQ(rig.state.LastReadLength.load(), rig.assembler.blockLength());
    }
}

TEST(BlockAssembler, CompletionAsksForTheMissingBytesAndGivesUpAfter200Reads) {
    Rig rig;
    rig.lib.deliver(Cat(Filler(101), Slice(kStream, 0, 1215)));
    rig.lib.deliver(Slice(kStream, 1215, 1316));
    ASSERT_TRUE(rig.assembler.ReadBlock(rig.host));
    EXPECT_EQ(rig.lib.readRequests, (std::vector<std::uint32_t>{1316, 101}));

    rig.lib.readRequests.clear();
    rig.lib.deliver(Slice(kStream, 0, 1000));
    EXPECT_FALSE(rig.assembler.ReadBlock(rig.host));
    ASSERT_EQ(rig.lib.readRequests.size(), 201u);
    EXPECT_EQ(rig.lib.readRequests.back(), 316u);
    EXPECT_EQ(rig.assembler.blockLength(), 1000u);
}

TEST(BlockAssembler, FaultCountersWrapByProgram) {
    for (bool scanner : {false, true}) {
        Rig rig;
        rig.profile = scanner ? StreamProfile::Scanner() : StreamProfile::Receiver();
        rig.state.SyncErrorCount = 0xFFFE;
        rig.lib.deliver(Filler(1316));
        rig.assembler.ReadBlock(rig.host);
        EXPECT_EQ(rig.state.SyncErrorCount.load(), scanner ? 0 : 0xFFFF) << (scanner ? "scanner" : "receiver");
    }
}

TEST(BlockAssembler, SlowModeWaitsForTwoPacketsBeforeReading) {
    Rig rig;
    rig.state.ReadWithoutWait = false;
    rig.lib.queueOverride = 0;  // nothing ever queued: the wait runs into its 1000 ms time-out
    const std::int64_t t0 = rig.clock.nowMicros();
    EXPECT_FALSE(rig.assembler.ReadBlock(rig.host));
    const std::int64_t waited = rig.clock.nowMicros() - t0;
    EXPECT_GT(waited, 1000000);
    EXPECT_LE(waited, 1000000 + 2 * BlockAssembler::kPollMicros);
    EXPECT_EQ(rig.lib.readRequests.size(), 1u);  // one read after the wait

    rig.lib.queueOverride = -1;
    rig.lib.deliver(kBlock);
    const std::int64_t t1 = rig.clock.nowMicros();
    EXPECT_TRUE(rig.assembler.ReadBlock(rig.host));
    EXPECT_EQ(rig.clock.nowMicros() - t1, BlockAssembler::kPollMicros);  // one poll found the bytes
}

// A failing channel is a stream loss only once it has failed for a second with no bytes read in
// between; a shorter fault is an interruption, said once with its count, and the blocks that were
// waiting when it began are read whole after it.
TEST(BlockAssembler, ChannelFaultsBecomeALossOnlyAfterASecond) {
    struct Case {
        const char* name;
        const char* call;
        int failures;  // 0: for ever
        bool stream;   // two blocks wait in the channel
        int losses;
        int interruptions;
    } cases[] = {
        {"reads fail 20 times", "Read", 20, true, 0, 1},
        {"one failed queue query", "GetQueueStatus", 1, true, 0, 1},
        {"queue queries fail for ever", "GetQueueStatus", 0, false, 1, 0},
        {"reads fail for ever", "Read", 0, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<ChannelInterruption> said;
        rig.assembler.SetInterruptionHandler([&](const ChannelInterruption& i) { said.push_back(i); });
        rig.lib.failNext(c.call, platform::FT_IO_ERROR, c.failures);
        if (c.stream) rig.lib.deliver(kStream);
        // The thread's turns as it runs them: a block, else a wait for one (up to 3 s each).
        Bytes got;
        for (int turn = 0; turn < 400 && got.size() < kStream.size(); ++turn) {
            if (rig.assembler.ReadBlock(rig.host)) {
                const Bytes b = rig.block();
                got.insert(got.end(), b.begin(), b.end());
            } else if (rig.assembler.blockLength() == 0) {
                rig.assembler.WaitForBytes(kTSBlockSize, 3000, rig.host);
            }
        }
        EXPECT_EQ(rig.state.StreamLossCount.load(), static_cast<std::uint32_t>(c.losses));
        EXPECT_EQ(rig.losses > 0, c.losses > 0);
        EXPECT_EQ(rig.lossStatus, c.losses ? platform::FT_IO_ERROR : platform::FT_OK);
        EXPECT_EQ(got, c.losses == 0 ? kStream : Bytes());
        ASSERT_EQ(said.size(), static_cast<std::size_t>(c.interruptions));
        EXPECT_EQ(rig.state.ChannelInterruptionCount.load(), static_cast<std::uint32_t>(c.interruptions));
        if (!said.empty()) {
            EXPECT_EQ(said[0].status, platform::FT_IO_ERROR);
            EXPECT_EQ(said[0].failedCalls, static_cast<std::uint32_t>(c.failures));
            EXPECT_LT(said[0].durationMs, BlockAssembler::kLossAfterMs);
            EXPECT_EQ(said[0].droppedBytes, 0u);
        }
        EXPECT_GE(rig.state.FailedChannelCallCount.load(), static_cast<std::uint64_t>(c.failures));
    }
}

// A fault is declared a loss once; while it goes on, each further failure runs the loss handler
// again (it says nothing twice). Once bytes came back, a new fault is a new loss.
TEST(BlockAssembler, ALossIsDeclaredOncePerFault) {
    Rig rig;
    rig.lib.failNext("GetQueueStatus", platform::FT_IO_ERROR);
    EXPECT_FALSE(rig.assembler.WaitForBytes(376, 3000, rig.host));
    const int handled = rig.losses;
    EXPECT_GT(handled, 1);
    EXPECT_FALSE(rig.assembler.WaitForBytes(376, 3000, rig.host));
    EXPECT_GT(rig.losses, handled);
    EXPECT_EQ(rig.state.StreamLossCount.load(), 1u);
    rig.lib.failNext("GetQueueStatus", platform::FT_OK);
    rig.lib.deliver(kBlock);
    EXPECT_TRUE(rig.assembler.ReadBlock(rig.host));
    rig.lib.failNext("GetQueueStatus", platform::FT_INVALID_HANDLE);
    EXPECT_FALSE(rig.assembler.WaitForBytes(376, 3000, rig.host));
    EXPECT_EQ(rig.state.StreamLossCount.load(), 2u);
    EXPECT_EQ(rig.lossStatus, platform::FT_INVALID_HANDLE);
}

// Faults that come one after the other while the stream flows are said together, not each.
TEST(BlockAssembler, InterruptionsCloseTogetherAreSaidOnce) {
    Rig rig;
    std::vector<ChannelInterruption> said;
    rig.assembler.SetInterruptionHandler([&](const ChannelInterruption& i) { said.push_back(i); });
    const Bytes stream = MakeStream(7 * 20, 3);
    for (int b = 0; b < 20; ++b) {
        rig.lib.failNext("Read", platform::FT_IO_ERROR, 2);
        rig.lib.deliver(Slice(stream, b * kTSBlockSize, (b + 1) * kTSBlockSize));
        bool got = false;
        for (int turn = 0; turn < 10 && !got; ++turn) {
            got = rig.assembler.ReadBlock(rig.host);
            if (!got && rig.assembler.blockLength() == 0) rig.assembler.WaitForBytes(kTSBlockSize, 3000, rig.host);
        }
        ASSERT_TRUE(got) << b;
        EXPECT_EQ(rig.block(), Slice(stream, b * kTSBlockSize, (b + 1) * kTSBlockSize)) << b;
    }
    EXPECT_EQ(rig.losses, 0);
    EXPECT_EQ(rig.state.ChannelInterruptionCount.load(), 20u);
    ASSERT_EQ(said.size(), 1u);  // the first; the others wait for a quiet channel
    EXPECT_EQ(said[0].failedCalls, 2u);
    // Once the channel has been quiet long enough, the next block says the rest at once.
    rig.clock.advance(BlockAssembler::kReportSpacingMs * 1000);
    rig.lib.deliver(MakeStream(7, 4));
    ASSERT_TRUE(rig.assembler.ReadBlock(rig.host));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].failedCalls, 38u);
}
