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

// One complete block as the intake hands it on: a view of kTSBlockSize bytes that begin with the
// sync byte. It refers to the thread's block buffer and is valid only during the hand-over.
class TsBlock {
public:
    explicit TsBlock(const std::uint8_t* data) : data_(data) {}
    const std::uint8_t* data() const { return data_; }
    static constexpr std::size_t size() { return kTSBlockSize; }
    const std::uint8_t* packet(std::size_t i) const { return data_ + i * kTsPacketSize; }
    bool allSyncBytesPresent() const { return AllSyncBytesPresent(data_); }

private:
    const std::uint8_t* data_;
};

}  // namespace vortle::stream
