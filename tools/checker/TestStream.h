// What the checker needs to know of a test transport stream before it plays it: the PIDs of its
// first video and first audio stream (from the PAT and the first PMT) and its length in time (from
// the first and last PCR of the PMT's PCR PID).
#pragma once

#include <cstdint>
#include <span>

namespace checker {

struct TestStreamInfo {
    int videoPid = -1;
    int audioPid = -1;
    std::int64_t durationMs = 0;  // 0 when the stream carries fewer than two PCRs
};

// Reads 188-byte packets from the start of data (a trailing partial packet is ignored); every
// length field is checked against the packet and the section.
TestStreamInfo ScanTestStream(std::span<const std::uint8_t> data);

}  // namespace checker
