// A station whose encoder restarted, as a recording: a transport stream followed by a copy of
// itself whose clock references and time stamps (PCR, PTS, DTS) are moved by a shift, modulo
// their 33-bit wrap; the continuity counters go on across the two, so that only the clock jumps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/stream/TsTimeStamps.h"

namespace testsupport {

// 27 MHz ticks of a number of seconds, forward (positive) or back, as a shift modulo the wrap.
inline std::uint64_t ClockShift(double seconds) {
    const auto ticks = static_cast<std::int64_t>(seconds * 27e6);
    const auto wrap = static_cast<std::int64_t>(sim::kPcrWrap);
    return static_cast<std::uint64_t>(((ticks % wrap) + wrap) % wrap);
}

// `ts` (its whole packets), then its copy with every time field moved on by `shift27` ticks of
// 27 MHz modulo the wrap.
inline std::vector<std::uint8_t> WithClockJump(std::vector<std::uint8_t> ts, std::uint64_t shift27) {
    constexpr std::size_t kPacket = 188;
    ts.resize(ts.size() / kPacket * kPacket);
    // Packets with payload per PID: how far the copy's counters go on.
    std::map<std::uint16_t, unsigned> payloads;
    for (std::size_t at = 0; at < ts.size(); at += kPacket)
        if (sim::TsHasPayload(&ts[at])) ++payloads[sim::TsPidOf(&ts[at])];
    const std::size_t half = ts.size();
    ts.resize(2 * half);
    std::copy(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(half), ts.begin() + static_cast<std::ptrdiff_t>(half));
    for (std::size_t at = half; at < ts.size(); at += kPacket) {
        std::uint8_t* p = &ts[at];
        if (p[0] != 0x47) continue;
        const unsigned step = payloads[sim::TsPidOf(p)];
        p[3] = static_cast<std::uint8_t>((p[3] & 0xF0) | ((p[3] + step) & 0x0F));
        sim::ShiftPacketTime(p, shift27);
    }
    return ts;
}

}  // namespace testsupport
