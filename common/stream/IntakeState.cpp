/*
 * Fills the two program profiles with their fixed flags and UDP log texts. It also implements the
 * two writes to the shared state that depend on a profile: the main thread's symbol-rate reset and
 * the stream thread's counter increment with its wrap rule.
 */
#include "common/stream/IntakeState.h"

namespace vortle::stream {

// Receiver: with no local address it sends to and binds loopback, and frames its UDP set-up log
// with 70-character rows.
UdpProfile UdpProfile::Receiver() {
    UdpProfile p;
    p.loopbackFallback = true;
    p.bindLoopbackDestination = false;
    p.headerLine = std::string(70, 'x');
    p.titleLine = "            ------TS  IP and UDP detection ------";
    p.trailerLine = std::string(70, 'x');
    p.socketErrorText = "no Socket, TS_UDP not working!";
    return p;
}

// Scanner: stays unconnected without a local address, binds a loopback destination, and uses rows
// of 35 and 29 characters.
UdpProfile UdpProfile::Scanner() {
    UdpProfile p;
    p.loopbackFallback = false;
    p.bindLoopbackDestination = true;
    p.headerLine = std::string(35, 'x');
    p.titleLine = "-----TS  IP and UDP detection ------";
    p.trailerLine = std::string(29, 'x');
    p.socketErrorText = "pas de Socket, TS_UDP Impossible!";
    return p;
}

StreamProfile StreamProfile::Receiver() {
    StreamProfile p;
    p.errorBoxOffInThread = true;
    p.countersSkipFFFF = false;
    p.symbolRateClearsSyncErrors = false;
    p.udp = UdpProfile::Receiver();
    return p;
}

StreamProfile StreamProfile::Scanner() {
    StreamProfile p;
    p.errorBoxOffInThread = false;
    p.countersSkipFFFF = true;
    p.symbolRateClearsSyncErrors = true;
    p.udp = UdpProfile::Scanner();
    return p;
}

// These are separate atomic stores, not one step, so the thread may see ReadWithoutWait set before
// the counters read zero.
void IntakeState::SymbolRateEntered(const StreamProfile& profile) {
    ReadWithoutWait.store(true);
    IncompleteBlockCount.store(0);
    ShortReadCount.store(0);
    if (profile.symbolRateClearsSyncErrors) SyncErrorCount.store(0);
}

void BumpCounter(std::atomic<std::uint16_t>& counter, const StreamProfile& profile) {
    // Only the stream thread adds; the main thread may zero the counter in between, which at worst
    // loses this one count.
    std::uint16_t next = static_cast<std::uint16_t>(counter.load(std::memory_order_relaxed) + 1);
    // With countersSkipFFFF, 0xFFFE + 1 gives 0xFFFF, which becomes 0, so the counter never shows
    // 0xFFFF. Without it, 0xFFFF + 1 wraps to 0 through the uint16 cast.
    if (profile.countersSkipFFFF && next == 0xFFFF) next = 0;
    counter.store(next, std::memory_order_relaxed);
}

}  // namespace vortle::stream
