// Block assembly when packets are cut short or bytes fall off the packet grid inside a block:
// every block handed on is seven whole packets in sync, no packet that arrived whole is lost, and
// what was dropped is counted; for chunk boundaries anywhere.
#include <gtest/gtest.h>

#include <string>

#include "common/stream/BlockAssembler.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;
using namespace streamtest;

namespace {

// A channel byte stream built piece by piece, with the packets the blocks should carry and the
// count of bytes that should be dropped.
struct Wire {
    Bytes bytes;
    Bytes kept;  // whole packets in order
    std::size_t dropped = 0;
    std::size_t next = 0;  // packets of the source stream used so far
    Bytes source = MakeStream(200, 9);

    const std::uint8_t* packet() { return &source[(next++) * kTsPacketSize]; }
    Wire& whole(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = packet();
            bytes.insert(bytes.end(), p, p + kTsPacketSize);
            kept.insert(kept.end(), p, p + kTsPacketSize);
        }
        return *this;
    }
    // The head of a packet whose rest was lost.
    Wire& stub(std::size_t len) {
        const std::uint8_t* p = packet();
        bytes.insert(bytes.end(), p, p + len);
        dropped += len;
        return *this;
    }
    // Bytes without a sync byte between two packets.
    Wire& junk(std::size_t len) {
        bytes.insert(bytes.end(), len, 0x00);
        dropped += len;
        return *this;
    }
    // A whole packet whose sync byte was damaged: kept on an intact grid; right after a stub
    // nothing shows where it starts, so it goes with the stub.
    Wire& damagedSync(bool onGrid = true) {
        const std::uint8_t* p = packet();
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), p, p + kTsPacketSize);
        bytes[at] = 0x07;
        if (onGrid)
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
        else
            dropped += kTsPacketSize;
        return *this;
    }
};

struct Fixture {
    const char* name;
    Wire wire;
};

std::vector<Fixture> Fixtures() {
    return {
        // The queue overflow seen on the box: a 72-byte stub with the next packet at 1012.
        {"stub inside a block", Wire().whole(5).stub(72).whole(30)},
        {"stub in the last packet slot of a block", Wire().whole(6).stub(72).whole(30)},
        {"stub in the first packet slot of a later block", Wire().whole(7).stub(100).whole(30)},
        {"one-byte stub", Wire().whole(3).stub(1).whole(30)},
        {"stub one byte short of whole", Wire().whole(9).stub(187).whole(30)},
        {"two stubs in one block", Wire().whole(2).stub(50).whole(1).stub(120).whole(30)},
        {"stub at the very start", Wire().stub(90).whole(30)},
        // Left on the old grid, the five packets after this stub had no sync byte where expected.
        {"stub in the second slot of a block", Wire().whole(1).stub(130).whole(30)},
        {"stub followed by a damaged sync byte", Wire().whole(4).stub(80).damagedSync(false).whole(30)},
        {"stub followed by junk", Wire().whole(8).stub(60).junk(300).whole(30)},
        {"damaged sync byte on an intact grid", Wire().whole(10).damagedSync().whole(20)},
    };
}

struct Rig {
    ScriptedStreamLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi{lib, sink};
    platform::VirtualClock clock;
    IntakeState state;
    StreamProfile profile = StreamProfile::Receiver();
    InlineHost host;
    BlockAssembler assembler{ftdi, clock, state, profile, [] {}};

    Rig() { ftdi.OpenFTDeviceB(1); }

    // Delivers the bytes in chunks of `chunk` and reads blocks until the channel is drained;
    // returns every block handed on, in order.
    Bytes run(const Bytes& bytes, std::size_t chunk) {
        for (std::size_t at = 0; at < bytes.size(); at += chunk) lib.deliver(Slice(bytes, at, std::min(bytes.size(), at + chunk)));
        Bytes out;
        int idle = 0;
        while (idle < 3) {
            if (assembler.ReadBlock(host)) {
                EXPECT_EQ(assembler.blockLength(), kTSBlockSize);
                out.insert(out.end(), assembler.block(), assembler.block() + kTSBlockSize);
                idle = 0;
            } else if (lib.drained()) {
                ++idle;
            }
        }
        return out;
    }
};

void CheckRun(const Fixture& f, std::size_t chunk) {
    Rig rig;
    const Bytes out = rig.run(f.wire.bytes, chunk);
    const std::size_t blocks = f.wire.kept.size() / kTSBlockSize;
    ASSERT_EQ(out.size(), blocks * kTSBlockSize);
    // Every packet that arrived whole, in order, and nothing else.
    for (std::size_t at = 0; at < out.size(); at += kTsPacketSize)
        ASSERT_EQ(Slice(out, at, at + kTsPacketSize), Slice(f.wire.kept, at, at + kTsPacketSize))
            << "packet " << at / kTsPacketSize;
    EXPECT_EQ(rig.state.DroppedByteCount.load(), f.wire.dropped);
}

}  // namespace

TEST(BlockAssemblerResync, BlocksCarryOnlyWholePacketsForAnyChunking) {
    for (const Fixture& f : Fixtures()) {
        for (std::size_t chunk : {1316, 1000, 700, 376, 188, 97, 1}) {
            SCOPED_TRACE(std::string(f.name) + ", chunks of " + std::to_string(chunk));
            CheckRun(f, chunk);
        }
    }
}
