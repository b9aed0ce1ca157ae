// The UDP output of the received stream: one datagram per complete block (1316 bytes, no header
// of its own) to a multicast group and port, from a chosen local interface. None is sent while
// the symbol rate is 27500 kS/s or more in DVB-S2.
//
// Blocks handed over in a burst are gathered (QueueBlock, at most kBatchDatagrams) and go out
// together, in their order and each as its own datagram, with one system call (Flush).
//
// A datagram is never dropped unsaid: a full send buffer is waited for briefly (at most
// kFullWaitMs, once per fault), a datagram that still cannot go out is counted, and the drop
// handler hears once when datagrams start to be dropped and once, with their count, when they go
// out again.
//
// InitTS_UDP and Disconnect run on the main thread; QueueBlock, Flush and SendBlock on the stream
// thread. A mutex keeps
// a send from meeting a socket being replaced.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/settings/MemoLog.h"
#include "common/stream/IntakeState.h"
#include "common/stream/TsBlock.h"

namespace vortle::stream {

// The machine's local IPv4 addresses, in the order the system lists its interfaces. Tests give
// their own list.
using LocalAddressList = std::function<std::vector<std::string>()>;

// IPv4 addresses of the interfaces that are up, loopback left out.
std::vector<std::string> SystemLocalIPv4Addresses();
// 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& address);

// The address decision of the set-up, without sockets.
struct UdpEndpoint {
    std::string localAddress;  // the chosen local interface (TS_LocalIP / Conf_LocalIP as used)
    std::string destination;   // where datagrams go
    std::string bindAddress;   // what the client is bound to
    bool tryConnect = false;
};
// localAddresses: the machine's list with loopback already left out.
UdpEndpoint ChooseUdpEndpoint(const UdpProfile& profile, const std::vector<std::string>& localAddresses,
                              const std::string& configuredLocal, const std::string& destination);

// Datagrams are held back at 27500 kS/s and above in DVB-S2.
inline bool UdpBlockedByRate(int symbolRateKs, int dvbMode) {
    return symbolRateKs >= 27500 && dvbMode == kDvbModeS2;
}

struct UdpInitResult {
    bool connected = false;
    UdpEndpoint endpoint;
    int port = 0;
    std::vector<std::string> localAddresses;  // as listed in the log (loopback left out)
    std::string statusText;   // the line logged before the trailer
    std::string displayText;  // address + ":" + port, or " **** NO UDP ****"
};

// Datagrams that could not be sent: said when the first of a run is dropped (with why) and when
// datagrams go out again (with how many of the run were dropped).
struct UdpDropReport {
    enum class Kind { Started, Ended } kind = Kind::Started;
    std::uint64_t dropped = 0;  // Ended: datagrams of the run not sent
    std::string error;          // Started: why the first one could not go
};

class UdpOutput {
public:
    // Longest wait for room in a full send buffer; a run of drops waits no more until a datagram
    // goes out again.
    static constexpr int kFullWaitMs = 20;
    // A run of drops ends once datagrams went out for this long without a drop.
    static constexpr int kQuietMsToEndDrops = 1000;
    // Datagrams gathered at most before they go out.
    static constexpr std::size_t kBatchDatagrams = 16;

    UdpOutput() = default;
    ~UdpOutput();
    UdpOutput(const UdpOutput&) = delete;
    UdpOutput& operator=(const UdpOutput&) = delete;

    // Main thread: lists the local addresses, chooses the interface, creates and connects the
    // client. The log gets the header, the address list, the status text and the trailer.
    UdpInitResult InitTS_UDP(const UdpProfile& profile, const std::string& configuredLocal,
                             const std::string& destination, int port, const LocalAddressList& addresses,
                             const MemoLog& log);
    // Main thread: closes the client.
    void Disconnect();
    // Main thread: sends on a datagram socket the caller opened and connected (closed with the
    // output, as a client of InitTS_UDP).
    void Attach(int fd);
    // Called on the stream thread when a run of drops starts and when it ends. Set before the
    // stream thread starts.
    void SetDropHandler(std::function<void(const UdpDropReport&)> handler) { onDrop_ = std::move(handler); }

    // The UDP switch (`UdpOutputOn`, the scanner's `UDPSendEnabled`).
    void SetOutputOn(bool on) { on_.store(on); }
    bool OutputOn() const { return on_.load(); }
    bool Connected() const { return fd_.load() >= 0; }

    // Stream thread: takes one block (at most one block long) for a datagram when the switch is
    // on, the client is connected and the rate allows it; it goes out with the next Flush, or at
    // once when kBatchDatagrams are waiting. True when it was taken.
    bool QueueBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode);
    // Stream thread: sends the datagrams taken, in their order. One that cannot go out is counted
    // as dropped. True when all went out (or none was waiting).
    bool Flush();
    // QueueBlock and Flush: one block sent at once. True when the datagram went out.
    bool SendBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode);
    // Datagrams taken and not sent yet.
    std::size_t Pending() const { return pending_; }

    // Datagrams sent and dropped since the set-up.
    std::uint64_t Sent() const { return sent_.load(); }
    std::uint64_t Dropped() const { return dropped_.load(); }

private:
    // Sends on fd, waiting for room as allowed; 0 when sent, else the error number.
    int sendOne(int fd, const std::uint8_t* block, std::size_t n, bool mayWait);
    void dropped(int error);
    void wentOut();

    std::mutex mutex_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> on_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::function<void(const UdpDropReport&)> onDrop_;
    // Stream thread only: the run of drops going on.
    bool dropping_ = false;
    bool lastFailed_ = false;
    std::uint64_t runDropped_ = 0;
    std::int64_t lastDropMs_ = 0;
    // Stream thread only: the datagrams taken and not sent yet.
    std::array<std::array<std::uint8_t, kTSBlockSize>, kBatchDatagrams> batch_{};
    std::array<std::size_t, kBatchDatagrams> batchLength_{};
    std::size_t pending_ = 0;
};

}  // namespace vortle::stream
