// Block assembly over the simulated box: a generated stream that loses bytes in the middle of a
// packet reaches the blocks as whole packets, with the continuity of each PID broken only where
// bytes were lost, and the fragments around the loss counted as dropped.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/stream/BlockAssembler.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/Clock.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;

TEST(BlockAssemblerOnSimulatedBox, LostBytesInsideAPacketLeaveOnlyWholePacketsInTheBlocks) {
    // 1000 bytes lost at 300 ms: a multiple of 188 plus 60, so the stream leaves the packet grid.
    const std::uint64_t lost = 1000;
    platform::VirtualClock clock;
    auto box = std::make_shared<sim::SimBox>(
        sim::Scenario::parse("[box]\nmodel = v2\nstate_folder = /nonexistent-vortle-sim\n"
                             "[stream]\ntype = generated\nchannel = B\nrate = 250000\n"
                             "drop_at_ms = 300\ndrop_bytes = " + std::to_string(lost) + "\n",
                             "<t>"),
        clock, sim::SimBox::Options{.paceClock = &clock});
    sim::SimFtdiLibrary lib(box);
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi{lib, sink};
    ASSERT_EQ(ftdi.OpenFTDeviceB(1), platform::FT_OK);
    IntakeState state;
    const StreamProfile profile = StreamProfile::Receiver();
    streamtest::InlineHost host;
    BlockAssembler assembler{ftdi, clock, state, profile, [] {}};
    assembler.RestartChannelB(sink);

    std::map<std::uint16_t, int> lastCc;
    int blocks = 0, ccBreaks = 0;
    while (clock.nowMicros() < 1000000) {
        if (!assembler.ReadBlock(host)) continue;
        ++blocks;
        const std::uint8_t* b = assembler.block();
        ASSERT_TRUE(AllSyncBytesPresent(b)) << "block " << blocks;
        for (std::size_t p = 0; p < kPacketsPerBlock; ++p) {
            const std::uint8_t* pk = b + p * kTsPacketSize;
            const std::uint16_t pid = PacketPid(pk);
            if (pid == 0x1FFF) continue;
            const int cc = pk[3] & 0x0F;
            // A packet without payload (adaptation field only) keeps the counter.
            const int step = (pk[3] & 0x10) ? 1 : 0;
            if (auto it = lastCc.find(pid); it != lastCc.end() && cc != ((it->second + step) & 0x0F)) ++ccBreaks;
            lastCc[pid] = cc;
        }
    }
    // A second of stream at 250000 bytes/s, less what was lost.
    EXPECT_GE(blocks, 180);
    // The loss shows in the counters of the PIDs that had packets in it, and nowhere else.
    EXPECT_GE(ccBreaks, 1);
    EXPECT_LE(ccBreaks, 4);
    // The head of the cut packet and the tail of the one the stream resumes in.
    const std::uint64_t dropped = state.DroppedByteCount.load();
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(dropped, 2 * kTsPacketSize);
    EXPECT_EQ((dropped + lost) % kTsPacketSize, 0u);
}
