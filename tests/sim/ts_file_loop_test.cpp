// A looped transport-stream file goes out as one continuous broadcast: continuity counters go on
// across each pass, clock references and PES time stamps keep rising at the file's own pace, and
// a decoder finds nothing corrupt in three passes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/stream/TsGenerator.h"
#include "tests/support/ClockJump.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() / ("vortle-ts-loop-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Two seconds of picture (MPEG-2 with B frames, so that DTS differ from PTS) and tone, muxed at a
// constant rate as the demo stream is.
std::string MakeClip(const TempFolder& dir) {
    const std::string path = dir.file("clip.ts");
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i testsrc=size=352x288:rate=25:duration=2 "
        "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 -map 0:v -map 1:a "
        "-c:v mpeg2video -b:v 600k -g 12 -bf 2 -c:a mp2 -b:a 128k -f mpegts -muxrate 1000000 -y " +
        path + " 2>&1";
    const std::string log = Shell(cmd);
    EXPECT_TRUE(std::filesystem::exists(path)) << "ffmpeg could not make the clip: " << log;
    return path;
}

std::uint16_t Pid(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]); }

std::uint64_t Pcr(const std::uint8_t* p, bool& has) {
    has = (p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10);
    if (!has) return 0;
    const std::uint8_t* b = p + 6;
    const std::uint64_t base = std::uint64_t{b[0]} << 25 | std::uint64_t{b[1]} << 17 | std::uint64_t{b[2]} << 9 |
                               std::uint64_t{b[3]} << 1 | b[4] >> 7;
    return base * 300 + ((b[4] & 1u) << 8 | b[5]);
}

// The DTS of a packet that starts a PES packet (its PTS when it has no DTS); false otherwise.
bool DecodeStamp(const std::uint8_t* p, std::uint64_t& out) {
    if (!(p[1] & 0x40) || !(p[3] & 0x10)) return false;
    std::size_t off = 4 + ((p[3] & 0x20) ? 1 + std::size_t{p[4]} : 0);
    if (off + 19 > 188 || p[off] != 0 || p[off + 1] != 0 || p[off + 2] != 1 || p[off + 3] < 0xC0) return false;
    const unsigned flags = p[off + 7] >> 6;
    if (!(flags & 2)) return false;
    const std::uint8_t* b = p + off + (flags == 3 ? 14 : 9);
    out = std::uint64_t{(b[0] >> 1) & 7u} << 30 | std::uint64_t{b[1]} << 22 |
          std::uint64_t{static_cast<std::uint8_t>(b[2] >> 1)} << 15 | std::uint64_t{b[3]} << 7 | b[4] >> 1;
    return true;
}

}  // namespace

TEST(TsFileLoop, ThreePassesAreOneContinuousBroadcast) {
    TempFolder dir;
    const std::string clip = MakeClip(dir);
    const sim::TsFileLoop loop(clip);
    ASSERT_GT(loop.durationTicks(), 0u);
    const std::size_t packets = loop.size() / sim::kTsPacketSize;
    Bytes out(3 * loop.size());
    // Read in odd pieces, as the paced source does, so that packets are cut at pass boundaries too.
    for (std::size_t at = 0; at < out.size(); at += 1000)
        loop.read(at, out.data() + at, std::min<std::size_t>(1000, out.size() - at));

    // The first pass is the file itself.
    std::ifstream in(clip, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    file.resize(loop.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), out.begin()));

    std::map<std::uint16_t, int> lastCc;
    std::map<std::uint16_t, std::uint64_t> lastStamp;
    std::map<std::uint16_t, std::uint64_t> firstStamp[3];  // per pass
    bool havePcr = false;
    std::size_t firstPcrAt = 0;
    std::uint64_t firstPcr = 0;
    long double ticksPerPacket = 0;
    int ccBreaks = 0, stampsBack = 0, pcrsOffPace = 0, pcrs = 0;
    for (std::size_t i = 0; i < 3 * packets; ++i) {
        const std::uint8_t* p = &out[i * sim::kTsPacketSize];
        ASSERT_EQ(p[0], sim::kTsSync) << "packet " << i;
        const std::uint16_t pid = Pid(p);
        if (pid == 0x1FFF) continue;
        const int cc = p[3] & 0x0F;
        if (auto it = lastCc.find(pid); it != lastCc.end()) {
            const int expected = (p[3] & 0x10) ? (it->second + 1) & 0x0F : it->second;
            if (cc != expected) ++ccBreaks;
        }
        lastCc[pid] = cc;

        bool hasPcr = false;
        const std::uint64_t pcr = Pcr(p, hasPcr);
        if (hasPcr) {
            ++pcrs;
            if (!havePcr) {
                havePcr = true;
                firstPcrAt = i;
                firstPcr = pcr;
            } else if (ticksPerPacket == 0 && i >= packets) {
                // The pace of the first pass, then checked against every later clock reference.
                ticksPerPacket = static_cast<long double>(loop.durationTicks()) / packets;
            }
            if (ticksPerPacket > 0) {
                const long double expected = firstPcr + ticksPerPacket * static_cast<long double>(i - firstPcrAt);
                if (std::abs(static_cast<long double>(pcr) - expected) > 27000) ++pcrsOffPace;  // 1 ms
            }
        }
        std::uint64_t stamp = 0;
        if (DecodeStamp(p, stamp)) {
            if (auto it = lastStamp.find(pid); it != lastStamp.end() && stamp <= it->second) ++stampsBack;
            lastStamp[pid] = stamp;
            firstStamp[i / packets].emplace(pid, stamp);
        }
    }
    EXPECT_EQ(ccBreaks, 0);
    EXPECT_EQ(stampsBack, 0);
    EXPECT_GT(pcrs, 20);
    EXPECT_EQ(pcrsOffPace, 0);
    // Each pass's time stamps lie one file duration on from the pass before.
    ASSERT_EQ(firstStamp[0].size(), 2u);  // video and audio
    for (const auto& [pid, stamp] : firstStamp[0]) {
        for (int pass : {1, 2}) {
            const std::uint64_t shift = pass * loop.durationTicks() / 300;
            EXPECT_EQ(firstStamp[pass].at(pid), stamp + shift) << "PID " << pid << ", pass " << pass;
        }
    }

    const std::string three = dir.file("three.ts");
    std::ofstream(three, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    const std::string report = Shell("ffmpeg -hide_banner -nostdin -v warning -i " + three + " -f null - 2>&1");
    EXPECT_EQ(report.find("orrupt"), std::string::npos) << report;
    EXPECT_EQ(report.find("onotonic"), std::string::npos) << report;
}

// A file slower than its carrier: the file's packets keep their own pace (the clock references
// run with the carrier's time), the slots between them carry null packets.
TEST(TsFileLoop, SlowerFileGoesOutAtItsOwnPaceBetweenNullPackets) {
    TempFolder dir;
    auto loop = std::make_shared<const sim::TsFileLoop>(MakeClip(dir));
    const std::uint64_t own = loop->byteRate();
    EXPECT_NEAR(static_cast<double>(own), 1000000.0 / 8, 1000000.0 / 8 / 100);  // the clip's mux rate
    const std::uint64_t carrier = own * 3 / 2;
    const sim::TsNullPadding padded(loop, own, carrier);
    const std::size_t packets = 2 * loop->size() / sim::kTsPacketSize;  // two passes of the file
    const std::size_t slots = packets * 3 / 2;
    Bytes out(slots * sim::kTsPacketSize);
    for (std::size_t at = 0; at < out.size(); at += 1000)
        padded.read(at, out.data() + at, std::min<std::size_t>(1000, out.size() - at));
    Bytes plain(packets * sim::kTsPacketSize);
    loop->read(0, plain.data(), plain.size());

    const auto withoutNulls = [](const Bytes& ts) {
        Bytes kept;
        for (std::size_t i = 0; i + sim::kTsPacketSize <= ts.size(); i += sim::kTsPacketSize)
            if (Pid(&ts[i]) != 0x1FFF) kept.insert(kept.end(), ts.begin() + std::ptrdiff_t(i), ts.begin() + std::ptrdiff_t(i + sim::kTsPacketSize));
        return kept;
    };
    const Bytes a = withoutNulls(out), b = withoutNulls(plain);
    ASSERT_GT(a.size(), b.size() * 95 / 100);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "the file's packets, in order and intact";

    int pcrs = 0, offPace = 0;
    bool first = true;
    std::uint64_t firstPcr = 0;
    std::size_t firstAt = 0;
    for (std::size_t i = 0; i < slots; ++i) {
        const std::uint8_t* p = &out[i * sim::kTsPacketSize];
        ASSERT_EQ(p[0], sim::kTsSync) << "slot " << i;
        bool has = false;
        const std::uint64_t pcr = Pcr(p, has);
        if (!has) continue;
        ++pcrs;
        if (first) {
            first = false;
            firstPcr = pcr;
            firstAt = i;
            continue;
        }
        const long double expected =
            firstPcr + static_cast<long double>(i - firstAt) * sim::kTsPacketSize * 27000000.0L / carrier;
        if (std::abs(static_cast<long double>(pcr) - expected) > 27000) ++offPace;  // 1 ms
    }
    EXPECT_GT(pcrs, 20);
    EXPECT_EQ(offPace, 0);
}

// A recording of a station whose encoder restarted (the clip, then its copy with the clock moved
// back 30 s over the 33-bit wrap, on 20 s, or back by the clip's length so that the copy runs
// across the wrap): the box sends it at the clip's own rate, and each pass lies one duration on
// from the one before, so that the receiver meets the file's jump in each pass, and its undoing
// where the loop turns, and no other.
TEST(TsFileLoop, FileWithAClockJumpGoesOutAtItsOwnRate) {
    TempFolder dir;
    const std::string clip = MakeClip(dir);
    const sim::TsFileLoop plain(clip);
    ASSERT_GT(plain.durationTicks(), 0u);
    std::ifstream in(clip, std::ios::binary);
    const Bytes clipBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long double passTicks = 2.0L * plain.durationTicks();
    struct Case {
        const char* what;
        std::uint64_t shift;
    } cases[] = {{"back 30 s", testsupport::ClockShift(-30)},
                 {"on 20 s", testsupport::ClockShift(20)},
                 {"across the wrap", sim::kPcrWrap - plain.durationTicks()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.file("jump.ts");
        const Bytes jump = testsupport::WithClockJump(clipBytes, c.shift);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(jump.data()), std::streamsize(jump.size()));
        const sim::TsFileLoop loop(file);
        EXPECT_NEAR(static_cast<double>(loop.byteRate()), static_cast<double>(plain.byteRate()),
                    static_cast<double>(plain.byteRate()) / 1000);
        EXPECT_NEAR(static_cast<double>(loop.durationTicks()), static_cast<double>(passTicks), 27000.0);

        // Three passes: the clock references step on at the clip's pace, but where the copy
        // begins (the clock moved by the shift) and where the loop turns (moved back).
        const std::size_t packets = loop.size() / sim::kTsPacketSize;
        Bytes out(3 * loop.size());
        for (std::size_t at = 0; at < out.size(); at += 1000)
            loop.read(at, out.data() + at, std::min<std::size_t>(1000, out.size() - at));
        const long double perPacket = passTicks / packets;
        const long double wrap = static_cast<long double>(sim::kPcrWrap);
        const long double moved = static_cast<long double>(c.shift) - static_cast<long double>(plain.durationTicks());
        std::vector<std::size_t> copyAt, turnAt;
        bool have = false;
        std::uint64_t last = 0;
        std::size_t lastAt = 0;
        int offPace = 0, ccBreaks = 0;
        std::map<std::uint16_t, int> lastCc;
        for (std::size_t i = 0; i < 3 * packets; ++i) {
            const std::uint8_t* p = &out[i * sim::kTsPacketSize];
            const std::uint16_t pid = Pid(p);
            if (pid != 0x1FFF) {
                if (auto it = lastCc.find(pid); it != lastCc.end() && (p[3] & 0x0F) != ((it->second + ((p[3] & 0x10) ? 1 : 0)) & 0x0F))
                    ++ccBreaks;
                lastCc[pid] = p[3] & 0x0F;
            }
            bool has = false;
            const std::uint64_t pcr = Pcr(p, has);
            if (!has) continue;
            if (have) {
                const long double expected = static_cast<long double>(i - lastAt) * perPacket;
                const long double step = static_cast<long double>((pcr + sim::kPcrWrap - last) % sim::kPcrWrap);
                const auto near = [&](long double d) { return std::abs(step - std::fmod(expected + d + 2 * wrap, wrap)) <= 27000; };
                if (near(moved)) copyAt.push_back(i % packets);
                else if (near(-moved)) turnAt.push_back(i % packets);
                else if (!near(0)) ++offPace;
            }
            have = true;
            last = pcr;
            lastAt = i;
        }
        EXPECT_EQ(offPace, 0);
        EXPECT_EQ(ccBreaks, 0);
        ASSERT_EQ(copyAt.size(), 3u) << "the jump once per pass";
        for (std::size_t at : copyAt) EXPECT_NEAR(static_cast<double>(at), packets / 2.0, 100.0);
        ASSERT_EQ(turnAt.size(), 2u) << "undone where the loop turns";
        for (std::size_t at : turnAt) EXPECT_LT(at, 100u);
    }
}
