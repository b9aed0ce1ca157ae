// The unit of the transport-stream intake: a block of seven 188-byte packets, each of which
// should begin with the sync byte 0x47. Blocks are read, recorded, sent over UDP and handed to
// the player and the service-table analysis whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vortle::stream {

constexpr std::size_t kTsPacketSize = 188;
constexpr std::size_t kPacketsPerBlock = 7;
constexpr std::size_t kTSBlockSize = kTsPacketSize * kPacketsPerBlock;  // 1316
constexpr std::uint8_t kTsSyncByte = 0x47;
// A read shorter than this (two packets) is not worth a sync search.
constexpr std::uint32_t kMinUsefulRead = 376;
// The sync search looks for a packet start below this position of a read.
constexpr std::uint32_t kSyncSearchLimit = 1128;

// True when all seven packets of the block begin with the sync byte.
inline bool AllSyncBytesPresent(const std::uint8_t* block) {
    for (std::size_t p = 0; p < kPacketsPerBlock; ++p)
        if (block[p * kTsPacketSize] != kTsSyncByte) return false;
    return true;
}

// The 13-bit PID of a packet.
inline std::uint16_t PacketPid(const std::uint8_t* packet) {
    return static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
}

}  // namespace vortle::stream
