// The UDP output of the received stream: one datagram per complete block (1316 bytes, no header
// of its own) to a multicast group and port, from a chosen local interface. None is sent while
// the symbol rate is 27500 kS/s or more in DVB-S2.
//
// The output never holds the stream thread: QueueBlock copies the block into the output's own
// queue and returns; a sender thread of the output hands the queued datagrams to the system, in
// their order and each as its own datagram, several per system call, and waits for room when the
// network is slower than the stream.
//
// The queue is sized by time: a datagram waits at most kQueueMs for the network, whatever the
// stream's rate, within kQueueBytes (more than a second of the fastest stream the box delivers).
// A stall of a busy machine, of the stream thread or of the sender, is ridden out: the datagrams
// wait and then go. Only a network that takes them slower than the stream comes makes the oldest
// wait longer than kQueueMs (or fills the queue): the blocks that find it so are dropped there,
// which costs the UDP output datagrams and never costs the recording or the other consumers a
// byte.
//
// A datagram is never dropped unsaid: every one is counted, and the drop handler hears when a run
// of drops starts (with why), every kReportSpacingMs while it goes on, and when it ends (the
// output went kQuietMsToEndDrops without a drop, or was disconnected) with the run's count.
//
// InitTS_UDP, Attach and Disconnect run on the main thread; QueueBlock and Flush on the stream
// thread. The drop handler runs on the stream thread, the sender thread or the main thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/settings/MemoLog.h"
#include "common/stream/DatagramQueue.h"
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

// Datagrams that could not be sent: said when the first of a run is dropped (with why), while the
// run goes on (its count so far) and when it ended (its count).
struct UdpDropReport {
    enum class Kind { Started, Going, Ended } kind = Kind::Started;
    std::uint64_t dropped = 0;  // Going, Ended: datagrams of the run not sent
    std::string error;          // Started: why the first one could not go
};

class UdpOutput {
public:
    // The fastest stream the box delivers (DVB-S at 45 MS/s and 7/8 carries about 9.1 MB/s).
    static constexpr std::size_t kTopStreamBytesPerSecond = 10'000'000;
    // A datagram waits at most this long for the network: a block that finds the oldest one
    // waiting longer is dropped.
    static constexpr int kQueueMs = 2000;
    // Bytes waiting at most; a block that finds them taken is dropped.
    static constexpr std::size_t kQueueBytes = std::size_t{16} << 20;
    static constexpr std::size_t kQueueDatagrams = kQueueBytes / kTSBlockSize;
    static_assert(kQueueBytes >= kTopStreamBytesPerSecond, "a second of the fastest stream fits in the queue");
    // A run of drops ends once the output went this long without a drop.
    static constexpr int kQuietMsToEndDrops = 1000;
    // While a run of drops goes on, its count is said at most this often.
    static constexpr int kReportSpacingMs = 10000;
    // Datagrams handed to the system at most in one call; the stream thread wakes the sender at
    // least once per this many blocks.
    static constexpr std::size_t kBatchDatagrams = 16;
    // At the end of a batch of blocks, the sender is woken once the oldest datagram waiting has
    // waited this long: the datagrams of a few batches of a slow stream leave together, so that
    // neither the sender nor a reader of the output wakes for every batch.
    static constexpr int kGatherMs = 40;
    // Longest wait of Disconnect for the datagrams still queued.
    static constexpr int kDrainMs = 500;
    // Why a block was dropped at the queue.
    static constexpr const char* kQueueFullText = "the network takes the datagrams slower than the stream comes";
    // Why the datagrams still queued when the output closed were dropped.
    static constexpr const char* kClosedText = "the output closed before the network took them";

    UdpOutput();
    ~UdpOutput();
    UdpOutput(const UdpOutput&) = delete;
    UdpOutput& operator=(const UdpOutput&) = delete;

    // Main thread: lists the local addresses, chooses the interface, creates and connects the
    // client. The log gets the header, the address list, the status text and the trailer.
    UdpInitResult InitTS_UDP(const UdpProfile& profile, const std::string& configuredLocal,
                             const std::string& destination, int port, const LocalAddressList& addresses,
                             const MemoLog& log);
    // Main thread: takes no more blocks, lets the sender hand what is queued to the system (for at
    // most kDrainMs; what is left then is dropped and counted), stops it, says the end of a run of
    // drops and closes the client.
    void Disconnect();
    // Main thread: sends on a datagram socket the caller opened and connected (closed with the
    // output, as a client of InitTS_UDP).
    void Attach(int fd);
    // The drop reports (see above); the handler may run on any of the output's threads.
    void SetDropHandler(std::function<void(const UdpDropReport&)> handler);

    // The UDP switch (`UdpOutputOn`, the scanner's `UDPSendEnabled`).
    void SetOutputOn(bool on) { on_.store(on); }
    bool OutputOn() const { return on_.load(); }
    bool Connected() const { return fd_.load() >= 0; }

    // Stream thread: queues one block (at most one block long) for a datagram when the switch is
    // on, the client is connected and the rate allows it; never waits. With the queue full the
    // block is dropped (counted and said). True when it was queued.
    bool QueueBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode);
    // Stream thread: the blocks queued go out now (the sender is woken); never waits.
    void Flush();
    // Stream thread, at the end of a batch of blocks: the blocks queued go out when the oldest has
    // waited kGatherMs (else with a later batch, the next kBatchDatagrams blocks or the sender's
    // own look at its queue); never waits.
    void BatchEnded();
    // QueueBlock and Flush.
    bool SendBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode);
    // Datagrams queued and not handed to the system yet.
    std::size_t Pending() const { return queue_.size(); }
    // Waits (real time, at most timeoutMs) until nothing is queued; true when nothing is.
    bool WaitUntilSent(int timeoutMs) const;

    // Datagrams sent and dropped since the set-up.
    std::uint64_t Sent() const { return sent_.load(); }
    std::uint64_t Dropped() const { return dropped_.load(); }

    // Holds the sender thread (it sends nothing until released), as a busy machine may leave it
    // unscheduled for a while.
    void HoldSender(bool held);

private:
    void startSender(int fd);
    void stopSender();
    void senderLoop(int fd);
    // Sender thread: hands the queued datagrams to the system until none is left or the sender
    // stops.
    void sendQueued(int fd);
    // Sender thread: one datagram sent on its own after a call that sent none: 0 when it went
    // out, EAGAIN while there is no room, else the error that drops it.
    int sendOne(int fd, const iovec& datagram, bool& refusalSeen);
    // Sender thread: waits for room in the socket's send buffer (bounded, so that a stop is seen).
    void awaitRoom(int fd, int error);
    // Stream thread: wakes the sender for the blocks queued.
    void wake();
    void notifySender();
    void dropped(const std::string& why, std::uint64_t count = 1);
    // A run of drops that had no drop for kQuietMsToEndDrops (or any, when forced) is said ended.
    void endQuietRun(bool force);

    std::atomic<int> fd_{-1};
    std::atomic<bool> on_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> dropped_{0};

    // The queue: the stream thread puts in, the sender takes out (the main thread once the
    // sender stopped).
    DatagramQueue queue_{kQueueDatagrams};
    std::size_t sinceWake_ = 0;  // stream thread: blocks queued since the sender was last woken

    // The sender thread and its wake-up.
    std::thread sender_;
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool wakeRequested_ = false;
    bool stopRequested_ = false;
    bool held_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holding_{false};

    // The run of drops going on (any thread).
    std::mutex runMutex_;
    std::function<void(const UdpDropReport&)> onDrop_;
    bool dropping_ = false;
    std::uint64_t runDropped_ = 0;
    std::int64_t lastDropMs_ = 0;
    std::int64_t lastSaidMs_ = 0;
};

}  // namespace vortle::stream
