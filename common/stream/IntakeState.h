// What the stream thread and the main thread share about the intake, and the parameters in which
// the receiver's and the scanner's intakes differ.
//
// No lock: every value is one atomic word that one side writes and the other reads. The thread
// writes the counters, the read length, the running flag and the channel status; the main thread
// writes the symbol rate, the DVB mode, the read mode and the statistics switch, and zeroes the
// counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ftdi/FtdiLibrary.h"

namespace vortle::stream {

// Parameters of the UDP output client that differ between the programs.
struct UdpProfile {
    // Receiver: with no local address, send to and bind "127.0.0.1". Scanner: stay unconnected.
    bool loopbackFallback = true;
    // Scanner: a destination of "127.0.0.1" is also the bound address.
    bool bindLoopbackDestination = false;
    // Log lines around the set-up and the text appended on a socket error.
    std::string headerLine;
    std::string titleLine;
    std::string trailerLine;
    std::string socketErrorText;

    static UdpProfile Receiver();
    static UdpProfile Scanner();
};

struct StreamProfile {
    // The thread switches the channel wrapper's error box off when it starts (receiver).
    bool errorBoxOffInThread = true;
    // The fault counters go from 0xFFFE back to 0 instead of wrapping at 0xFFFF (scanner).
    bool countersSkipFFFF = false;
    // A symbol-rate entry zeroes the sync-error counter too (scanner), not only the read counters.
    bool symbolRateClearsSyncErrors = false;
    UdpProfile udp;

    static StreamProfile Receiver();
    static StreamProfile Scanner();
};

constexpr int kDvbModeNone = 0;
constexpr int kDvbModeS = 1;
constexpr int kDvbModeS2 = 2;

struct IntakeState {
    // Set while the thread's loop runs (`TSThreadRunning`, the scanner's `TSThreadReleased`).
    std::atomic<bool> TSThreadRunning{false};
    // Read channel B at once rather than waiting for two packets first (`TSResyncRequest`).
    std::atomic<bool> ReadWithoutWait{true};
    // Count packets by PID ("Stop Stat" unchecked).
    std::atomic<bool> CountPacketsEnabled{true};
    std::atomic<std::uint16_t> SyncErrorCount{0};
    std::atomic<std::uint16_t> IncompleteBlockCount{0};
    std::atomic<std::uint16_t> ShortReadCount{0};
    // Bytes of complete blocks since the thread started (the scanner shows its low 32 bits).
    std::atomic<std::uint64_t> TotalBytesReceived{0};
    // Bytes the block assembly dropped: before the first packet start, packets cut short and
    // bytes off the packet grid. Zeroed when the thread starts.
    std::atomic<std::uint64_t> DroppedByteCount{0};
    // Bytes of the last read or of the block being assembled; 1316 for a complete block.
    std::atomic<std::uint32_t> LastReadLength{0};
    // Status of the last channel call that failed or of the last queue-status call (or of the
    // channel restart).
    std::atomic<platform::FT_STATUS> LastChannelStatus{platform::FT_OK};
    // Faults of the channel that ended before they became a stream loss, and every channel call
    // that failed, since the thread started.
    std::atomic<std::uint32_t> ChannelInterruptionCount{0};
    std::atomic<std::uint64_t> FailedChannelCallCount{0};
    // Stream losses declared since the thread started.
    std::atomic<std::uint32_t> StreamLossCount{0};
    // Written by the main thread: symbol rate in kS/s and the locked DVB mode (0, 1 DVB-S,
    // 2 DVB-S2; the receiver's `LockedDvbMode`, the scanner's `StandardFlag`).
    std::atomic<int> SymbolRateKs{0};
    std::atomic<int> DvbMode{kDvbModeNone};

    // Main thread, when the operator enters a symbol rate: back to reading at once, read
    // counters zeroed.
    void SymbolRateEntered(const StreamProfile& profile);
};

// Adds one to a fault counter with the program's wrap rule.
void BumpCounter(std::atomic<std::uint16_t>& counter, const StreamProfile& profile);

}  // namespace vortle::stream
