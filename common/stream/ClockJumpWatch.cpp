#include "common/stream/ClockJumpWatch.h"

#include <algorithm>

namespace vortle::stream {

namespace {

constexpr std::uint64_t kPcrWrap = (std::uint64_t{1} << 33) * 300;
constexpr std::int64_t kTicksPerMicro = 27;
// How far a reference may move on beyond the time that passed (arrival in bursts).
constexpr std::int64_t kAheadTicks = 27000000;
// How far back a reference may lie (none does in a sound stream; a little rounding).
constexpr std::int64_t kBackTicks = 2700000;
// More PIDs with references than any multiplex carries: the rest are not followed.
constexpr std::size_t kMostPids = 64;

// The PCR of the packet (27 MHz), or false when it carries none.
bool ReadPcr(const std::uint8_t* p, std::uint64_t& pcr) {
    if (p[0] != kTsSyncByte || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return false;
    const std::uint8_t* b = p + 6;
    const std::uint64_t base = std::uint64_t{b[0]} << 25 | std::uint64_t{b[1]} << 17 | std::uint64_t{b[2]} << 9 |
                               std::uint64_t{b[3]} << 1 | b[4] >> 7;
    pcr = base * 300 + ((b[4] & 1u) << 8 | b[5]);
    return true;
}

}  // namespace

bool ClockJumpWatch::packet(const std::uint8_t* packet, std::int64_t nowMicros) {
    std::uint64_t pcr = 0;
    if (!ReadPcr(packet, pcr)) return false;
    const std::uint16_t pid = PacketPid(packet);
    auto it = std::find_if(pids_.begin(), pids_.end(), [pid](const Followed& f) { return f.pid == pid; });
    if (it == pids_.end()) {
        if (pids_.size() < kMostPids) pids_.push_back({pid, pcr, nowMicros});
        return false;
    }
    // The step as the shorter way round the wrap.
    std::int64_t step = static_cast<std::int64_t>((pcr + kPcrWrap - it->pcr) % kPcrWrap);
    if (step > static_cast<std::int64_t>(kPcrWrap / 2)) step -= static_cast<std::int64_t>(kPcrWrap);
    const std::int64_t passed = std::max<std::int64_t>(0, nowMicros - it->arrivedMicros) * kTicksPerMicro;
    it->pcr = pcr;
    it->arrivedMicros = nowMicros;
    return step < -kBackTicks || step > passed + kAheadTicks;
}

void ClockJumpSink::consume(const TsBlock& block) {
    const std::int64_t now = clock_.nowMicros();
    bool jumped = false;
    for (std::size_t i = 0; i < kPacketsPerBlock; ++i) jumped = watch_.packet(block.packet(i), now) || jumped;
    if (jumped && jumped_) jumped_();
}

}  // namespace vortle::stream
