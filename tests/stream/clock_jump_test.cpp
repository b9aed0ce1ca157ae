// The watch on the stream's clock: which steps of the clock references are jumps (an encoder that
// restarted) and which are a stream that merely arrived late, in a burst, after a pause, or went
// over the 33-bit wrap.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/stream/ClockJumpWatch.h"
#include "platform/Clock.h"
#include "sim/stream/TsTimeStamps.h"

using namespace vortle::stream;

namespace {

constexpr double kWrapSeconds = static_cast<double>(sim::kPtsWrap) / 90000.0;

// A packet of `pid` that carries the clock reference `seconds` (modulo the wrap).
std::array<std::uint8_t, 188> PcrPacket(std::uint16_t pid, double seconds) {
    std::array<std::uint8_t, 188> p{};
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = static_cast<std::uint8_t>(pid >> 8);
    p[2] = static_cast<std::uint8_t>(pid);
    p[3] = 0x30;  // adaptation field and payload
    p[4] = 7;
    p[5] = 0x10;  // PCR flag
    const auto ticks = static_cast<std::int64_t>(seconds * 27e6);
    const auto wrap = static_cast<std::int64_t>(sim::kPcrWrap);
    sim::WritePcr(&p[6], static_cast<std::uint64_t>(((ticks % wrap) + wrap) % wrap));
    return p;
}

struct Reference {
    std::uint16_t pid;
    double clock;    // the reference, seconds
    double arrived;  // its arrival, seconds
};

// References every 40 ms arriving as they are due, from `clock` at `arrived`.
std::vector<Reference> Steady(std::uint16_t pid, double clock, double arrived, int count) {
    std::vector<Reference> out;
    for (int i = 0; i < count; ++i) out.push_back({pid, clock + 0.04 * i, arrived + 0.04 * i});
    return out;
}

std::vector<Reference> operator+(std::vector<Reference> a, const std::vector<Reference>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(ClockJumpWatch, JumpsAreTheClockMovingOtherwiseThanTime) {
    struct Case {
        const char* what;
        std::vector<Reference> refs;
        std::vector<std::size_t> jumps;  // the references that jumped
    } cases[] = {
        {"a steady stream across the 33-bit wrap", Steady(0x100, kWrapSeconds - 2, 5, 100), {}},
        {"late, then in a burst", Steady(0x100, 10, 5, 20) + std::vector<Reference>{{0x100, 10.8, 7.5}, {0x100, 10.84, 7.5}, {0x100, 10.88, 7.51}},
         {}},
        {"stopped for 3 s, back with its clock moved on by that while", Steady(0x100, 10, 5, 20) + Steady(0x100, 13.8, 8.8, 5),
         {}},
        {"on half a second", Steady(0x100, 10, 5, 20) + Steady(0x100, 11.3, 5.8, 5), {}},
        {"back 30 s, over the wrap", Steady(0x100, 1.4, 5, 20) + Steady(0x100, 1.4 + 0.8 - 30, 5.8, 5), {20}},
        {"on 20 s", Steady(0x100, 10, 5, 20) + Steady(0x100, 30.8, 5.8, 5), {20}},
        {"back to just before the wrap, which it then crosses", Steady(0x100, 4, 5, 20) + Steady(0x100, kWrapSeconds - 1, 5.8, 50),
         {20}},
        {"one programme's clock of two", Steady(0x100, 10, 5, 20) + Steady(0x200, 500, 5, 20) + Steady(0x100, 10.8, 5.8, 5) +
                                              Steady(0x200, 100, 5.8, 5),
         {45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClockJumpWatch watch;
        std::vector<std::size_t> jumps;
        for (std::size_t i = 0; i < c.refs.size(); ++i) {
            const auto p = PcrPacket(c.refs[i].pid, c.refs[i].clock);
            if (watch.packet(p.data(), static_cast<std::int64_t>(c.refs[i].arrived * 1e6))) jumps.push_back(i);
        }
        EXPECT_EQ(jumps, c.jumps);
    }
}

// In the intake: told once for a block that holds a jump, and a stream lost and back (its clock
// from anywhere) is no jump.
TEST(ClockJumpWatch, SinkTellsOncePerBlockAndForgetsALostStream) {
    platform::VirtualClock clock(5000000);
    int told = 0;
    ClockJumpSink sink(clock, [&] { ++told; });
    auto block = [](std::initializer_list<double> clocks) {
        std::vector<std::uint8_t> b;
        for (double c : clocks) {
            const auto p = PcrPacket(0x100, c);
            b.insert(b.end(), p.begin(), p.end());
        }
        b.resize(kTSBlockSize, 0);
        for (std::size_t i = clocks.size(); i < kPacketsPerBlock; ++i) b[i * kTsPacketSize] = 0x47;
        return b;
    };
    sink.threadStarted();
    sink.consume(TsBlock(block({10.0, 10.01}).data()));
    clock.advance(40000);
    sink.consume(TsBlock(block({10.05, 40.0, 2.0, 70.0}).data()));
    EXPECT_EQ(told, 1);
    sink.streamLost();
    clock.advance(40000);
    sink.consume(TsBlock(block({500.0, 500.01}).data()));
    EXPECT_EQ(told, 1);
}
