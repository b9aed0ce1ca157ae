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
    BlockAssembler assembler{ftdi, clock, state, profile, [this] { ++losses; }};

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

TEST(BlockAssembler, QueueFailureWhileWaitingRunsTheLossHandlerEachPoll) {
    Rig rig;
    rig.lib.status["GetQueueStatus"] = platform::FT_IO_ERROR;
    rig.lib.deliver(kBlock);  // queued, but the failed query must not count it as waiting
    EXPECT_FALSE(rig.assembler.WaitForBytes(376, 80, rig.host));
    EXPECT_EQ(rig.losses, 11);  // polls at 0, 8, ..., 80 ms; the eleventh passes the time-out
    EXPECT_EQ(rig.state.LastChannelStatus.load(), platform::FT_IO_ERROR);
}
