// The listener of station messages: a datagram socket on the messages' port (any address) that
// joins the multicast group on one interface only and keeps only datagrams that can be a station
// message from the interface's own network. Non-blocking: the owner watches Fd() and calls
// ReadPending when it is readable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vortle::stations {

inline constexpr std::size_t kMaxDatagramBytes = 512;
inline constexpr int kMaxDatagramsPerRead = 64;

// The IPv4 netmask of the interface that carries `address` (host order); nullopt when no
// interface has it.
std::optional<std::uint32_t> InterfaceNetmask(const std::string& address);

struct ListenerConfig {
    std::string group;             // multicast group
    int port = 0;
    std::string interfaceAddress;  // the interface the group is joined on
    // The interface's netmask (host order); looked up from the interface when absent.
    std::optional<std::uint32_t> netmask;
};

// Why a datagram was not handed over.
enum class Refusal {
    Oversized,  // over kMaxDatagramBytes
    Control,    // control characters in the text (a line end, say)
    Foreign,    // sent from outside the interface's network
};

struct ListenerCounts {
    std::uint64_t accepted = 0;
    std::uint64_t oversized = 0;  // over kMaxDatagramBytes
    std::uint64_t control = 0;    // control characters in the text
    std::uint64_t foreign = 0;    // sender outside the interface's network
};

class StationListener {
public:
    StationListener() = default;
    ~StationListener();
    StationListener(const StationListener&) = delete;
    StationListener& operator=(const StationListener&) = delete;

    // Opens the socket; false on any socket error (Error() says which step).
    bool Open(const ListenerConfig& config);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Error() const { return error_; }

    // Reads the datagrams waiting (at most kMaxDatagramsPerRead); each one kept is handed over as
    // text, each one refused to onRefused, in the order they came. Returns how many were read
    // (kept or refused).
    int ReadPending(const std::function<void(const std::string&)>& onMessage,
                    const std::function<void(Refusal)>& onRefused = {});
    const ListenerCounts& Counts() const { return counts_; }

private:
    int fd_ = -1;
    std::uint32_t network_ = 0;  // host order
    std::uint32_t netmask_ = 0;
    std::string error_;
    ListenerCounts counts_;
};

// Whether a datagram's text may be a station message (printable, no control characters).
bool IsPlainText(const std::string& text);

}  // namespace vortle::stations
