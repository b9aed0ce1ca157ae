// Packet counts by PID for the stream statistics: null packets (8191), PID 8190, the chosen
// video PID and the chosen audio PID (0xFFFF: none chosen). The stream thread adds; the main
// thread reads and zeroes.
#pragma once

#include <atomic>
#include <cstdint>

namespace vortle::stream {

constexpr std::uint16_t kNoPid = 0xFFFF;

class PidCounter {
public:
    // Counts the packets of one complete block that begin with the sync byte.
    void CountPIDs(const std::uint8_t* block);
    // Zeroes the four counters.
    void Reset();

    std::atomic<std::uint16_t> VideoPid{kNoPid};
    std::atomic<std::uint16_t> AudioPid{kNoPid};
    std::atomic<std::uint64_t> NullPacketCount{0};
    std::atomic<std::uint64_t> Pid8190Count{0};
    std::atomic<std::uint64_t> VideoPacketCount{0};
    std::atomic<std::uint64_t> AudioPacketCount{0};
};

}  // namespace vortle::stream
