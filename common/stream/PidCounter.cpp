/*
 * Counts, for each complete block, the packets of four PID classes into atomic totals that the
 * main thread reads and zeroes. The stream thread tallies in locals and adds to the atomics once
 * per block, and only for classes that saw packets.
 */
#include "common/stream/PidCounter.h"

#include "common/stream/TsBlock.h"

namespace vortle::stream {

void PidCounter::CountPIDs(const std::uint8_t* block) {
    // The chosen PIDs are read once per block, so a change from the main thread applies from the
    // next block. A packet counts in two classes when a chosen PID equals 8191 or 8190.
    const std::uint16_t video = VideoPid.load(std::memory_order_relaxed);
    const std::uint16_t audio = AudioPid.load(std::memory_order_relaxed);
    std::uint64_t nulls = 0, f = 0, v = 0, a = 0;
    for (std::size_t p = 0; p < kPacketsPerBlock; ++p) {
        const std::uint8_t* packet = block + p * kTsPacketSize;
        // Packets that do not start with the sync byte are skipped and count in no class.
        if (packet[0] != kTsSyncByte) continue;
        const std::uint16_t pid = PacketPid(packet);
        if (pid == 8191) ++nulls;
        if (pid == 8190) ++f;
        if (video != kNoPid && pid == video) ++v;
        if (audio != kNoPid && pid == audio) ++a;
    }
    if (nulls) NullPacketCount.fetch_add(nulls, std::memory_order_relaxed);
    if (f) Pid8190Count.fetch_add(f, std::memory_order_relaxed);
    if (v) VideoPacketCount.fetch_add(v, std::memory_order_relaxed);
    if (a) AudioPacketCount.fetch_add(a, std::memory_order_relaxed);
}

void PidCounter::Reset() {
    NullPacketCount.store(0);
    Pid8190Count.store(0);
    VideoPacketCount.store(0);
    AudioPacketCount.store(0);
}

}  // namespace vortle::stream
