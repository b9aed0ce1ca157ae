// libftdi1 back-end of the FTDI device layer, for a real box.
//
// Device list: one entry per interface of every dual or quad FTDI bridge on the bus, ordered by
// bus, port path and interface. Description = USB product string + " A" / " B" / ...;
// serial = USB serial string + "A" / "B" / ...; ID = vendor << 16 | product; LocID = bus number,
// then up to five port numbers one nibble each, then the interface number (1 for A) in the low
// nibble; Flags = 1 when this process has the interface open, | 2 on a high-speed bus;
// DeviceHandle = the handle while this process has the interface open, else 0. The strings are
// read once per plugged bridge; a bridge whose strings cannot be read (no permission on its
// device file, most often) is listed, but its lookups fail and say why (LastErrorDetail).
//
// Channels: each open interface has its own libftdi1 context. In MPSSE mode every poll and read
// is one bulk-in transfer, which the bridge ends as soon as it has sent what it holds (a reply
// after 0x87 comes at once), so a reply costs one USB round trip and never a wait for the
// latency timer on top. Any other channel has a reader thread that keeps several bulk-in
// transfers in flight, each sized to the stream's rate (TransferSizer: a block is not held back
// at low rates), and moves their payload (status bytes removed) into a bounded queue of
// 4 MiB, which gives queue status, reads with the read time-out and stopping/restarting of the
// receive task. A full queue makes the reader wait; the bridge's own buffer then holds (or
// drops) what comes. A channel another program holds is said as such, with that program.
//
// EEPROM: the chip's size is found from the reads (addresses wrap around beyond it) and all of it
// is read once per open channel; the user area is located and written as platform/ftdi/Eeprom.h
// says.
//
// Time-outs: a read time-out of 0 returns what is there at once (after one poll of the bridge);
// no call waits without a bound. A write time-out of 0 means 5 s per USB transfer.
#include "platform/ftdi/LibFtdiLibrary.h"

#include "platform/ProcessList.h"
#include "platform/ftdi/AsyncBulkIn.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace platform {
namespace libftdi {

std::uint32_t deviceTypeFromRelease(std::uint16_t bcdDevice) {
    switch (bcdDevice & 0xFF00) {
        case 0x0500: return kDeviceType2232C;
        case 0x0700: return kDeviceType2232H;
        case 0x0800: return kDeviceType4232H;
        default: return kDeviceTypeUnknown;
    }
}

std::uint32_t driverVersionWord(const std::string& release) {
    unsigned major = 0, minor = 0, patch = 0;
    if (std::sscanf(release.c_str(), "%u.%u.%u", &major, &minor, &patch) < 2) return 0;
    return (std::min(major, 255u) << 16) | (std::min(minor, 255u) << 8) | std::min(patch, 255u);
}

std::string kernelRelease() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::size_t stripStatusBytes(const std::uint8_t* in, std::size_t n, std::size_t packetSize, std::uint8_t* out) {
    if (packetSize <= 2) return 0;
    std::size_t written = 0;
    for (std::size_t at = 0; at < n; at += packetSize) {
        const std::size_t chunk = std::min(packetSize, n - at);
        if (chunk <= 2) break;
        std::memmove(out + written, in + at + 2, chunk - 2);
        written += chunk - 2;
    }
    return written;
}

std::size_t ByteRing::push(const std::uint8_t* data, std::size_t n) {
    const std::size_t take = std::min(n, freeSpace());
    const std::size_t cap = buf_.size();
    std::size_t tail = (head_ + size_) % (cap ? cap : 1);
    for (std::size_t done = 0; done < take;) {
        const std::size_t run = std::min(take - done, cap - tail);
        std::memcpy(buf_.data() + tail, data + done, run);
        done += run;
        tail = (tail + run) % cap;
    }
    size_ += take;
    return take;
}

std::size_t ByteRing::pop(std::uint8_t* out, std::size_t n) {
    const std::size_t take = std::min(n, size_);
    const std::size_t cap = buf_.size();
    for (std::size_t done = 0; done < take;) {
        const std::size_t run = std::min(take - done, cap - head_);
        std::memcpy(out + done, buf_.data() + head_, run);
        done += run;
        head_ = (head_ + run) % cap;
    }
    size_ -= take;
    if (size_ == 0) head_ = 0;
    return take;
}


TransferSizer::TransferSizer(std::size_t packetSize, std::size_t maxBytes, std::int64_t targetMicros)
    : packetSize_(std::max<std::size_t>(packetSize, 3)),
      maxBytes_(std::max(maxBytes / packetSize_ * packetSize_, packetSize_)),
      targetMicros_(targetMicros),
      bytes_(maxBytes_) {}

bool TransferSizer::completed(std::int64_t nowMicros, std::size_t payload) {
    constexpr std::size_t kKept = 256;
    // No stream for a whole window (status-only packets): the largest transfers, since a stream
    // may start at any rate and small transfers would not keep up with a fast one.
    if (payload == 0 && (lastPayloadAt_ < 0 || nowMicros - lastPayloadAt_ >= kWindowMicros)) {
        bytes_ = maxBytes_;
        restart();
        history_.push_back({nowMicros, 0});  // a stream that starts now is measured from here
        return false;
    }
    if (payload > 0) lastPayloadAt_ = nowMicros;
    history_.push_back({nowMicros, payload});
    historyBytes_ += payload;
    // The window: its latest completions, from the last one before the stream came (status-only
    // packets before that are no part of its rate).
    while (history_.size() > 2 && (nowMicros - history_.front().at > kWindowMicros || history_.size() > kKept)) {
        historyBytes_ -= history_.front().payload;
        history_.pop_front();
    }
    while (history_.size() > 2 && history_[0].payload == 0 && history_[1].payload == 0) history_.pop_front();
    // Only a completion that brought bytes decides: status-only ones mean a stream that pauses or
    // stops, which the rule above takes care of.
    if (payload == 0 || history_.size() < 2) return false;
    const std::int64_t span = nowMicros - history_.front().at;
    if (span < kMinSpanMicros) return false;
    // Decisions that make transfers smaller wait for a rate taken over most of the window: a
    // bursty stream must not end the transfers in flight at every pause.
    const bool settled = span >= kWindowMicros / 2;
    const std::size_t largest = maxBytes_ / packetSize_;
    // What came after the oldest completion, over the time since it.
    const double rate = static_cast<double>(historyBytes_ - history_.front().payload) / static_cast<double>(span);
    const double perPacket = static_cast<double>(packetSize_ - 2);
    const auto packets = std::clamp<std::size_t>(
        static_cast<std::size_t>(rate * static_cast<double>(targetMicros_) / perPacket), 1, largest);
    if (packets * packetSize_ > bytes_ || settled) bytes_ = packets * packetSize_;
    // Transfers in flight twice the size the rate needs, or more, and so slow to fill that each
    // would hold its bytes back for more than twice the target, are ended.
    const double issuedPayload = static_cast<double>(issued_ / packetSize_) * perPacket;
    return settled && rate > 0 && issuedPayload / rate > 2.0 * static_cast<double>(targetMicros_) &&
           issued_ >= 2 * bytes_;
}

StreamReader::StreamReader(Transfer transfer, std::size_t packetSize, std::size_t capacity, std::size_t transferBytes,
                           Drain drain, std::size_t inFlight, Resize resize)
    : transfer_(std::move(transfer)),
      drain_(std::move(drain)),
      resize_(std::move(resize)),
      sizer_(packetSize, std::min(transferBytes, capacity)),
      inFlight_(std::max<std::size_t>(inFlight, 1)),
      packetSize_(packetSize),
      transferBytes_(std::min(transferBytes, capacity)),
      queue_(capacity) {}

StreamReader::~StreamReader() { stop(); }

void StreamReader::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ || lost_) return;
    if (thread_.joinable()) thread_.join();  // a reader that ended on its own
    quit_ = false;
    idle_ = true;
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void StreamReader::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        quit_ = true;
        cv_.notify_all();
    }
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
}

bool StreamReader::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void StreamReader::pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    paused_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(2), [&] { return idle_ || !running_; });
}

void StreamReader::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    cv_.notify_all();
}

bool StreamReader::hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++holds_;
    cv_.notify_all();
    return cv_.wait_for(lock, std::chrono::seconds(2), [&] { return idle_ || !running_; });
}

void StreamReader::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holds_ > 0) --holds_;
    cv_.notify_all();
}

FT_STATUS StreamReader::read(std::uint8_t* out, std::uint32_t n, std::uint32_t timeoutMs, std::uint32_t* bytesRead) {
    *bytesRead = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return queue_.size() >= n || lost_; });
    if (lost_ && queue_.size() == 0) return FT_IO_ERROR;
    *bytesRead = static_cast<std::uint32_t>(queue_.pop(out, n));
    cv_.notify_all();  // room for the reader
    return FT_OK;
}

FT_STATUS StreamReader::queueStatus(std::uint32_t* bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    *bytes = static_cast<std::uint32_t>(queue_.size());
    return lost_ && queue_.size() == 0 ? FT_IO_ERROR : FT_OK;
}

void StreamReader::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    cv_.notify_all();
}

std::size_t StreamReader::append(const std::uint8_t* data, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t taken = queue_.push(data, n);
    cv_.notify_all();
    return taken;
}

std::vector<std::uint8_t> StreamReader::takeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> all(queue_.size());
    queue_.pop(all.data(), all.size());
    cv_.notify_all();
    return all;
}

bool StreamReader::lost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lost_;
}

std::size_t StreamReader::transferBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resize_ ? sizer_.bytes() : transferBytes_;
}

void StreamReader::follow(std::size_t payload) {
    if (!resize_) return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    const std::size_t before = sizer_.bytes();
    const bool tooLarge = sizer_.completed(now, payload);
    if (sizer_.bytes() != before || tooLarge) resize_(sizer_.bytes(), tooLarge);
    if (tooLarge) sizer_.drained();
}

bool StreamReader::transferring() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !paused_ && holds_ == 0 && roomForTransfers();
}

bool StreamReader::roomForTransfers() const {
    // With transfers in flight, room for each of them besides the one being taken, so that a
    // drain never has to drop what they brought (twice as many while transfers are resized).
    const std::size_t inFlight = resize_ ? 2 * inFlight_ : inFlight_;
    const std::size_t need = drain_ ? (inFlight + 1) * transferBytes_ : transferBytes_;
    return queue_.freeSpace() >= std::min(need, queue_.capacity());
}

void StreamReader::drainInFlight(std::unique_lock<std::mutex>& lock) {
    if (!transfersOut_) return;
    transfersOut_ = false;
    lock.unlock();
    auto left = drain_();
    std::vector<std::uint8_t> payload;
    lock.lock();
    for (auto& raw : left) {
        payload.resize(raw.size());
        const std::size_t n = stripStatusBytes(raw.data(), raw.size(), packetSize_, payload.data());
        queue_.push(payload.data(), n);
    }
    cv_.notify_all();
}

void StreamReader::loop() {
    std::vector<std::uint8_t> raw(transferBytes_);
    std::vector<std::uint8_t> payload(transferBytes_);
    int failures = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!quit_ && (paused_ || holds_ > 0 || !roomForTransfers())) {
            drainInFlight(lock);  // nothing is left in flight while the reader rests
            sizer_.restart();
            idle_ = true;
            cv_.notify_all();
            cv_.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (quit_) break;
        idle_ = false;
        transfersOut_ = static_cast<bool>(drain_);
        sizer_.issued();
        lock.unlock();
        std::size_t got = 0;
        const TransferResult result = transfer_(raw.data(), raw.size(), &got);
        const std::size_t n = result == TransferResult::Ok
                                  ? stripStatusBytes(raw.data(), std::min(got, raw.size()), packetSize_, payload.data())
                                  : 0;
        lock.lock();
        if (result == TransferResult::Ok) {
            failures = 0;
            queue_.push(payload.data(), n);  // room was checked before the transfer
            cv_.notify_all();
            // A transfer that ended (a wait that ran out brings nothing, not even status bytes).
            if (got > 0) follow(n);
        } else if (result == TransferResult::Lost || ++failures >= kFailureLimit) {
            lost_ = true;
            break;
        } else {
            drainInFlight(lock);
            cv_.wait_for(lock, std::chrono::milliseconds(20));  // a stall may pass
        }
    }
    drainInFlight(lock);
    idle_ = true;
    running_ = false;
    cv_.notify_all();
}

}  // namespace libftdi

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPendingLimit = 4u << 20;  // MPSSE read-ahead
constexpr int kDefaultWriteTimeoutMs = 5000;
constexpr int kStreamTransfersInFlight = 16;

// The cause of the calling thread's last failure, beyond its status.
thread_local std::string tlsDetail;

std::string deviceNode(std::uint8_t bus, std::uint8_t address) {
    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", static_cast<unsigned>(bus),
                  static_cast<unsigned>(address));
    return node;
}

enum class UsbStep { Open, ReadStrings };

// Why a bridge could not be used: no permission on its device file, or what libftdi1 said.
std::string usbProblem(std::uint8_t bus, std::uint8_t address, UsbStep step, const char* libftdiText) {
    const std::string node = deviceNode(bus, address);
    if (::access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        return "no permission to use the USB bridge " + node +
               " (permission denied): install the udev rule of the README's \"With a real box\" section, "
               "then unplug and plug in the box";
    const std::string what = step == UsbStep::Open ? "open the USB bridge " : "read the strings of the USB bridge ";
    return "cannot " + what + node + ": " + (libftdiText && *libftdiText ? libftdiText : "unknown error");
}

// When an interface of a bridge cannot be claimed because something holds it: what holds it (a
// driver of the kernel, or another program, named where the process list tells). Empty when the
// interface can be claimed now, or the bridge cannot be opened to ask.
std::string interfaceHolder(libusb_context* usb, std::uint8_t bus, std::uint8_t address, int interfaceIndex) {
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(usb, &list);
    if (n < 0) return {};
    libusb_device_handle* h = nullptr;
    for (ssize_t i = 0; i < n && !h; ++i)
        if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address &&
            libusb_open(list[i], &h) != 0)
            h = nullptr;
    libusb_free_device_list(list, 1);
    if (!h) return {};
    const int kernelDriver = libusb_kernel_driver_active(h, interfaceIndex);
    const int rc = libusb_claim_interface(h, interfaceIndex);
    if (rc == 0) libusb_release_interface(h, interfaceIndex);
    libusb_close(h);
    if (rc != LIBUSB_ERROR_BUSY) return {};
    const std::string what = "the USB bridge " + deviceNode(bus, address) + " (channel " +
                             static_cast<char>('A' + interfaceIndex) + ")";
    if (kernelDriver == 1) return what + " is held by a driver of the kernel that could not be detached from it";
    const std::vector<FileHolder> holders = processesHolding(deviceNode(bus, address));
    if (holders.empty())
        return what + " is in use by another program (the process list does not tell which: it may run as "
                      "another user)";
    std::string names;
    for (const FileHolder& p : holders)
        names += (names.empty() ? "" : ", ") + p.name + " (process " + std::to_string(p.pid) + ")";
    return what + " is in use by another program: " + names;
}

// Where an interface sits on the bus; identifies a list entry across enumerations. The address
// keeps the interfaces of one bridge together when libusb cannot tell the port path.
struct Location {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    std::uint8_t address = 0;
    int interfaceIndex = 0;  // 0 = A
    auto key() const { return std::tie(bus, ports, address, interfaceIndex); }
    bool operator<(const Location& o) const { return key() < o.key(); }
    bool operator==(const Location& o) const { return key() == o.key(); }
};

struct Entry {
    Location where;
    std::uint8_t address = 0;
    std::uint16_t vendor = 0, product = 0, release = 0;
    bool highSpeed = false;
    bool stringsRead = false;
    std::string problem;      // why the strings could not be read
    std::string description;  // product string + " A"
    std::string serial;       // serial string + "A"
};

// One open interface.
struct ChannelState {
    FT_HANDLE handle = 0;
    Location where;
    std::uint8_t address = 0;
    ftdi_context* ctx = nullptr;
    std::uint8_t inEndpoint = 0;
    std::size_t packetSize = 64;

    // Serialises libftdi1 calls on ctx and the fields below.
    std::mutex io;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::atomic<std::uint8_t> latencyMs{16};  // also read by the reader
    bool mpsse = false;
    std::vector<std::uint8_t> pending;  // MPSSE bytes polled but not read yet
    std::vector<std::uint8_t> raw;      // one MPSSE bulk-in transfer, status bytes included
    std::size_t inChunk = 512;          // MPSSE bulk-in transfer size (whole packets)

    // The EEPROM as read (chip bytes), once per open channel; dropped after a write.
    std::vector<std::uint8_t> eeprom;
    std::size_t eepromChip = 0;

    // Receive task outside MPSSE mode.
    std::unique_ptr<libftdi::AsyncBulkIn> async;
    std::unique_ptr<libftdi::StreamReader> stream;
};

FT_STATUS fromLibftdi(int rc) { return rc >= 0 ? FT_OK : FT_IO_ERROR; }

class LibFtdiLibrary final : public FtdiLibrary {
public:
    LibFtdiLibrary() = default;
    ~LibFtdiLibrary() override {
        std::vector<std::shared_ptr<ChannelState>> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& [h, ch] : channels_) all.push_back(ch);
            channels_.clear();
        }
        for (auto& ch : all) closeChannel(*ch);
        if (enumCtx_) ftdi_free(enumCtx_);
    }

    std::string LastErrorDetail() override { return tlsDetail; }

    std::string Describe() override {
        const ftdi_version_info v = ftdi_get_library_version();
        const libusb_version* u = libusb_get_version();
        char text[160];
        std::snprintf(text, sizeof text, "FTDI back-end: libftdi1 %s over libusb %u.%u.%u, Linux usbfs (kernel %s)",
                      v.version_str ? v.version_str : "?", u ? u->major : 0u, u ? u->minor : 0u, u ? u->micro : 0u,
                      libftdi::kernelRelease().c_str());
        return text;
    }

    FT_STATUS ListDevicesCount(std::uint32_t* count) override {
        if (!count) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        enumerate();
        *count = static_cast<std::uint32_t>(entries_.size());
        return FT_OK;
    }

    FT_STATUS ListDeviceByIndex(std::uint32_t index, ListField field, char* buf, std::size_t bufSize) override {
        tlsDetail.clear();
        if (!buf || bufSize == 0) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enumerated_) enumerate();
        if (index >= entries_.size()) return FT_DEVICE_NOT_FOUND;
        const Entry& e = entries_[index];
        if (!e.stringsRead) {
            // Not " A": a bridge whose strings are unknown must not pass for a nameless one.
            tlsDetail = e.problem;
            return FT_DEVICE_NOT_OPENED;
        }
        const std::string& text = field == ListField::SerialNumber ? e.serial : e.description;
        const std::size_t n = std::min(text.size(), bufSize);
        std::memcpy(buf, text.data(), n);
        if (n < bufSize) buf[n] = '\0';
        return FT_OK;
    }

    FT_STATUS CreateDeviceInfoList(std::uint32_t* count) override { return ListDevicesCount(count); }

    FT_STATUS GetDeviceInfoDetail(std::uint32_t index, FT_DEVICE_LIST_INFO_NODE* info) override {
        if (!info) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enumerated_) enumerate();
        if (index >= entries_.size()) return FT_DEVICE_NOT_FOUND;
        const Entry& e = entries_[index];
        *info = FT_DEVICE_LIST_INFO_NODE{};
        FT_HANDLE open = 0;
        for (auto& [h, ch] : channels_)
            if (ch->where == e.where) open = h;
        info->Flags = (open ? FT_FLAGS_OPENED : 0u) | (e.highSpeed ? 2u : 0u);
        info->DeviceType = libftdi::deviceTypeFromRelease(e.release);
        info->ID = (static_cast<std::uint32_t>(e.vendor) << 16) | e.product;
        info->LocID = locId(e.where);
        copyField(info->SerialNumber, sizeof info->SerialNumber, e.serial);
        copyField(info->Description, sizeof info->Description, e.description);
        info->ftHandle = open;
        return FT_OK;
    }

    FT_STATUS Open(std::uint32_t index, FT_HANDLE* handle) override {
        tlsDetail.clear();
        if (!handle) return FT_INVALID_PARAMETER;
        Entry e;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!enumerated_) enumerate();
            if (index >= entries_.size()) return FT_DEVICE_NOT_FOUND;
            e = entries_[index];
            for (auto& [h, ch] : channels_)
                if (ch->where == e.where) return FT_DEVICE_NOT_OPENED;  // already open here
        }
        auto ch = std::make_shared<ChannelState>();
        ch->where = e.where;
        ch->address = e.address;
        ch->ctx = ftdi_new();
        if (!ch->ctx) return FT_INSUFFICIENT_RESOURCES;
        ch->ctx->usb_read_timeout = 1000;
        ch->ctx->usb_write_timeout = kDefaultWriteTimeoutMs;
        ftdi_set_interface(ch->ctx, static_cast<ftdi_interface>(INTERFACE_A + e.where.interfaceIndex));
        const int rc = ftdi_usb_open_bus_addr(ch->ctx, e.where.bus, e.address);
        if (rc < 0) {
            // A claim refused (libftdi1's -5, or -8 after a refused detach) because the interface is
            // held, most often by another of the programs on the same box, is said as such;
            // libftdi1's own text blames the kernel's driver.
            constexpr int kClaimFailed = -5, kDetachRefused = -8;
            if (rc == kClaimFailed || rc == kDetachRefused)
                tlsDetail = interfaceHolder(ch->ctx->usb_ctx, e.where.bus, e.address, e.where.interfaceIndex);
            if (tlsDetail.empty())
                tlsDetail = usbProblem(e.where.bus, e.address, UsbStep::Open, ftdi_get_error_string(ch->ctx));
            ftdi_free(ch->ctx);
            return rc == -3 ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
        }
        // libftdi1 names the endpoints from the host's side of the write; take the one that reads.
        ch->inEndpoint = static_cast<std::uint8_t>((ch->ctx->out_ep & 0x80) ? ch->ctx->out_ep : ch->ctx->in_ep);
        ch->packetSize = ch->ctx->max_packet_size ? ch->ctx->max_packet_size : 64;
        ch->inChunk = ch->packetSize;
        unsigned char latency = 16;
        if (ftdi_get_latency_timer(ch->ctx, &latency) == 0) ch->latencyMs = latency;
        applyReadTimeout(*ch);
        // What the stream channel's transfers have to say goes to the log, like the back-end's line.
        const std::string channel = "FTDI back-end, USB bridge " + deviceNode(e.where.bus, e.address) + " (channel " +
                                    static_cast<char>('A' + e.where.interfaceIndex) + "): ";
        ch->async = std::make_unique<libftdi::AsyncBulkIn>(
            ch->ctx->usb_ctx, ch->ctx->usb_dev, ch->inEndpoint, libftdi::StreamReader::kDefaultTransferBytes,
            kStreamTransfersInFlight,
            [channel](const std::string& line) { std::fprintf(stderr, "%s%s\n", channel.c_str(), line.c_str()); });
        ChannelState* raw = ch.get();
        ch->stream = std::make_unique<libftdi::StreamReader>(
            [raw](std::uint8_t* buf, std::size_t size, std::size_t* got) {
                return raw->async->next(buf, size, got, 200u + 2u * raw->latencyMs.load());
            },
            ch->packetSize, libftdi::StreamReader::kDefaultCapacity, libftdi::StreamReader::kDefaultTransferBytes,
            [raw] { return raw->async->drain(); }, kStreamTransfersInFlight,
            [raw](std::size_t bytes, bool replace) {
                raw->async->setTransferBytes(bytes);
                if (replace) raw->async->replaceInFlight();
            });
        ch->stream->start();
        std::lock_guard<std::mutex> lock(mutex_);
        ch->handle = nextHandle_++;
        channels_[ch->handle] = ch;
        *handle = ch->handle;
        return FT_OK;
    }

    FT_STATUS Close(FT_HANDLE handle) override {
        std::shared_ptr<ChannelState> ch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = channels_.find(handle);
            if (it == channels_.end()) return FT_INVALID_HANDLE;
            ch = it->second;
            channels_.erase(it);
        }
        closeChannel(*ch);
        return FT_OK;
    }

    FT_STATUS ResetDevice(FT_HANDLE handle) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        Hold hold(*ch, true);
        if (!hold.ok) return FT_IO_ERROR;
        std::lock_guard<std::mutex> io(ch->io);
        const int rc = ftdi_usb_reset(ch->ctx);
        dropReceived(*ch);
        return fromLibftdi(rc);
    }

    FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        if ((mask & (FT_PURGE_RX | FT_PURGE_TX)) == 0) return FT_OK;
        // Hold the reader so that no transfer begun before the purge delivers after it.
        Hold hold(*ch, (mask & FT_PURGE_RX) != 0);
        if (!hold.ok) return FT_IO_ERROR;
        std::lock_guard<std::mutex> io(ch->io);
        int rc = 0;
        if ((mask & FT_PURGE_RX) && (mask & FT_PURGE_TX))
            rc = ftdi_tcioflush(ch->ctx);
        else if (mask & FT_PURGE_RX)
            rc = ftdi_tciflush(ch->ctx);
        else
            rc = ftdi_tcoflush(ch->ctx);
        if (mask & FT_PURGE_RX) dropReceived(*ch);
        return fromLibftdi(rc);
    }

    FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        ch->readTimeoutMs = readMs;
        ch->writeTimeoutMs = writeMs;
        ch->ctx->usb_write_timeout = writeMs == 0 ? kDefaultWriteTimeoutMs
                                                  : static_cast<int>(std::min<std::uint32_t>(writeMs, 600000));
        applyReadTimeout(*ch);
        return FT_OK;
    }

    FT_STATUS SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        const int rc = ftdi_set_latency_timer(ch->ctx, ms);
        if (rc == -1) return FT_INVALID_PARAMETER;  // out of range
        if (rc < 0) return FT_IO_ERROR;
        ch->latencyMs = ms;
        applyReadTimeout(*ch);
        return FT_OK;
    }

    FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        const bool toMpsse = mode == FT_BITMODE_MPSSE;
        if (toMpsse) ch->stream->stop();  // from here reads go straight to the bridge
        int rc = 0;
        bool mpsse = false;
        {
            std::lock_guard<std::mutex> io(ch->io);
            rc = ftdi_set_bitmode(ch->ctx, mask, mode);
            if (rc < 0) {
                // The bridge stays in the mode it had.
            } else if (toMpsse && !ch->mpsse) {
                ch->mpsse = true;
                // Bytes the reader had queued are read first.
                auto queued = ch->stream->takeAll();
                ch->pending.insert(ch->pending.begin(), queued.begin(), queued.end());
            } else if (!toMpsse && ch->mpsse) {
                ch->mpsse = false;
                // Bytes polled in MPSSE mode stay first in line.
                ch->stream->clear();
                ch->stream->append(ch->pending.data(), ch->pending.size());
                ch->pending.clear();
            }
            mpsse = ch->mpsse;
        }
        if (!mpsse) ch->stream->start();
        return fromLibftdi(rc);
    }

    FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t /*outSize*/) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        // Bulk-in transfers take whole packets. The out size asks for nothing the bridge needs:
        // writes leave in transfers as large as libftdi1 takes them (one per write here).
        const std::size_t pk = ch->packetSize;
        const std::size_t in = std::max<std::size_t>(pk, (std::max<std::uint32_t>(inSize, 1) + pk - 1) / pk * pk);
        ch->inChunk = std::min<std::size_t>(in, 65536);
        const int rc = ftdi_read_data_set_chunksize(ch->ctx, static_cast<unsigned>(ch->inChunk));
        return rc < 0 ? FT_INSUFFICIENT_RESOURCES : FT_OK;
    }

    FT_STATUS Read(FT_HANDLE handle, void* buf, std::uint32_t n, std::uint32_t* bytesRead) override {
        if (!bytesRead) return FT_INVALID_PARAMETER;
        *bytesRead = 0;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        if (n == 0) return FT_OK;
        if (!buf) return FT_INVALID_PARAMETER;
        auto* out = static_cast<std::uint8_t*>(buf);
        std::uint32_t timeoutMs = 0;
        {
            std::lock_guard<std::mutex> io(ch->io);
            if (ch->mpsse) return readDirect(*ch, out, n, bytesRead);
            timeoutMs = ch->readTimeoutMs;
        }
        return ch->stream->read(out, n, timeoutMs, bytesRead);
    }

    FT_STATUS Write(FT_HANDLE handle, const void* buf, std::uint32_t n, std::uint32_t* bytesWritten) override {
        if (!bytesWritten) return FT_INVALID_PARAMETER;
        *bytesWritten = 0;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        if (n == 0) return FT_OK;
        if (!buf) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> io(ch->io);
        const int rc = ftdi_write_data(ch->ctx, static_cast<const unsigned char*>(buf),
                                       static_cast<int>(std::min<std::uint32_t>(n, 0x7FFFFFFF)));
        if (rc < 0) return FT_IO_ERROR;
        *bytesWritten = static_cast<std::uint32_t>(rc);
        return FT_OK;
    }

    FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) override {
        if (!rxBytes) return FT_INVALID_PARAMETER;
        *rxBytes = 0;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        {
            std::lock_guard<std::mutex> io(ch->io);
            if (ch->mpsse) {
                // One bulk-in transfer when nothing is held yet: it brings the reply at once when
                // the bridge has one, or ends with the latency timer.
                if (ch->pending.empty() && pollOnce(*ch) != FT_OK) return FT_IO_ERROR;
                *rxBytes = static_cast<std::uint32_t>(ch->pending.size());
                return FT_OK;
            }
        }
        const FT_STATUS st = ch->stream->queueStatus(rxBytes);
        if (st != FT_OK || ch->stream->transferring()) return st;
        // With the receive task stopped or its queue full nothing reads from the bridge, so ask
        // the bridge itself whether it is still there.
        std::lock_guard<std::mutex> io(ch->io);
        unsigned short modem = 0;
        return ftdi_poll_modem_status(ch->ctx, &modem) < 0 ? FT_IO_ERROR : FT_OK;
    }

    FT_STATUS StopInTask(FT_HANDLE handle) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        ch->stream->pause();  // returns once no transfer is in flight
        return FT_OK;
    }

    FT_STATUS RestartInTask(FT_HANDLE handle) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        ch->stream->resume();
        return FT_OK;
    }

    FT_STATUS GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) override {
        if (!version) return FT_INVALID_PARAMETER;
        if (!find(handle)) return FT_INVALID_HANDLE;
        *version = libftdi::driverVersionWord(libftdi::kernelRelease());
        return FT_OK;
    }

    FT_STATUS GetLibraryVersion(std::uint32_t* version) override {
        if (!version) return FT_INVALID_PARAMETER;
        const ftdi_version_info v = ftdi_get_library_version();
        *version = (static_cast<std::uint32_t>(v.major & 0xFF) << 16) |
                   (static_cast<std::uint32_t>(v.minor & 0xFF) << 8) | static_cast<std::uint32_t>(v.micro & 0xFF);
        return FT_OK;
    }

    FT_STATUS EE_UASize(FT_HANDLE handle, std::uint32_t* size) override {
        if (!size) return FT_INVALID_PARAMETER;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        FT_STATUS st = loadEeprom(*ch);
        if (st != FT_OK) return st;
        libftdi::UserArea ua;
        st = libftdi::locateUserArea(ch->eeprom.data(), ch->eepromChip, &ua);
        if (st == FT_OK) *size = static_cast<std::uint32_t>(ua.size());
        return st;
    }

    FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) override {
        if (!bytesRead || (!buf && len)) return FT_INVALID_PARAMETER;
        *bytesRead = 0;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        const FT_STATUS st = loadEeprom(*ch);
        if (st != FT_OK) return st;
        return libftdi::readUserArea(ch->eeprom, ch->eepromChip, buf, len, bytesRead);
    }

    FT_STATUS EE_UAWrite(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t len) override {
        tlsDetail.clear();
        if (!buf && len) return FT_INVALID_PARAMETER;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        FT_STATUS st = loadEeprom(*ch);
        if (st != FT_OK) return st;
        WordAccess access(*ch);
        st = libftdi::writeUserArea(access, ch->eeprom, ch->eepromChip, buf, len);
        if (st == FT_NOT_SUPPORTED) tlsDetail = libftdi::userAreaWriteRefusal(ch->eeprom, ch->eepromChip);
        ch->eepromChip = 0;  // read afresh next time
        ch->eeprom.clear();
        return st;
    }

    FT_STATUS ReadEE(FT_HANDLE handle, std::uint32_t wordOffset, std::uint16_t* value) override {
        if (!value) return FT_INVALID_PARAMETER;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        if (wordOffset > 0xFFFF) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> io(ch->io);
        unsigned short v = 0;
        if (ftdi_read_eeprom_location(ch->ctx, static_cast<int>(wordOffset), &v) < 0) return FT_EEPROM_READ_FAILED;
        *value = v;
        return FT_OK;
    }

private:
    // EEPROM words of an open channel's bridge (caller holds ch.io).
    class WordAccess final : public libftdi::EepromWordAccess {
    public:
        explicit WordAccess(ChannelState& ch) : ch_(ch) {}
        FT_STATUS readWord(std::uint32_t address, std::uint16_t* value) override {
            unsigned short v = 0;
            if (ftdi_read_eeprom_location(ch_.ctx, static_cast<int>(address), &v) < 0) return FT_EEPROM_READ_FAILED;
            *value = v;
            return FT_OK;
        }
        FT_STATUS writeWord(std::uint32_t address, std::uint16_t value) override {
            const int rc = libusb_control_transfer(ch_.ctx->usb_dev, FTDI_DEVICE_OUT_REQTYPE, SIO_WRITE_EEPROM_REQUEST,
                                                   value, static_cast<std::uint16_t>(address), nullptr, 0,
                                                   static_cast<unsigned>(ch_.ctx->usb_write_timeout));
            return rc < 0 ? FT_EEPROM_WRITE_FAILED : FT_OK;
        }

    private:
        ChannelState& ch_;
    };

    // Pauses the reader of a stream channel for the life of the object (no-op in MPSSE mode or
    // when `active` is false). ok is false when the reader did not come to rest in time.
    struct Hold {
        Hold(ChannelState& c, bool active) : ch(c), on(active) {
            if (on) ok = ch.stream->hold();
        }
        ~Hold() {
            if (on) ch.stream->release();
        }
        ChannelState& ch;
        bool on;
        bool ok = true;
    };

    static void copyField(char* dst, std::size_t size, const std::string& text) {
        const std::size_t n = std::min(size, text.size());
        std::memcpy(dst, text.data(), n);
        if (n < size) dst[n] = '\0';
    }

    static std::uint32_t locId(const Location& where) {
        std::uint32_t id = where.bus;
        for (std::size_t i = 0; i < where.ports.size() && i < 5; ++i) id = (id << 4) | (where.ports[i] & 0x0F);
        return (id << 4) | static_cast<std::uint32_t>((where.interfaceIndex + 1) & 0x0F);
    }

    std::shared_ptr<ChannelState> find(FT_HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = channels_.find(handle);
        return it == channels_.end() ? nullptr : it->second;
    }

    // Rebuilds the list (caller holds mutex_). Without a USB subsystem there is no bridge: the
    // list is empty and that is no error.
    void enumerate() {
        enumerated_ = true;
        entries_.clear();
        if (!enumCtx_) enumCtx_ = ftdi_new();
        if (!enumCtx_ || !enumCtx_->usb_ctx) return;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(enumCtx_->usb_ctx, &list);
        if (n < 0) return;
        std::map<Location, StringCache> seen;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device* dev = list[i];
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(dev, &desc) != 0) continue;
            if (desc.idVendor != libftdi::kFtdiVendorId) continue;
            if (desc.idProduct != libftdi::kProductIdDual && desc.idProduct != libftdi::kProductIdQuad) continue;
            Location where;
            where.bus = libusb_get_bus_number(dev);
            std::uint8_t ports[8] = {};
            const int depth = libusb_get_port_numbers(dev, ports, sizeof ports);
            if (depth > 0) where.ports.assign(ports, ports + depth);
            const std::uint8_t address = libusb_get_device_address(dev);
            if (depth <= 0) where.address = address;
            int interfaces = desc.idProduct == libftdi::kProductIdQuad ? 4 : 2;
            libusb_config_descriptor* cfg = nullptr;
            if (libusb_get_config_descriptor(dev, 0, &cfg) == 0 && cfg) {
                interfaces = std::clamp<int>(cfg->bNumInterfaces, 1, 4);
                libusb_free_config_descriptor(cfg);
            }
            // Strings are read once per plugged bridge (bus position and address); a read that
            // failed is tried again at the next listing.
            StringCache strings;
            auto cached = stringCache_.find(where);
            if (cached != stringCache_.end() && cached->second.address == address) {
                strings = cached->second;
            } else {
                char product[128] = {};
                char serial[128] = {};
                strings.address = address;
                if (ftdi_usb_get_strings(enumCtx_, dev, nullptr, 0, product, sizeof product, serial, sizeof serial) == 0) {
                    strings.product = product;
                    strings.serial = serial;
                } else {
                    strings.problem =
                        usbProblem(where.bus, address, UsbStep::ReadStrings, ftdi_get_error_string(enumCtx_));
                }
            }
            if (strings.problem.empty()) seen[where] = strings;
            for (int k = 0; k < interfaces; ++k) {
                Entry e;
                e.where = where;
                e.where.interfaceIndex = k;
                e.address = address;
                e.vendor = desc.idVendor;
                e.product = desc.idProduct;
                e.release = desc.bcdDevice;
                e.highSpeed = libusb_get_device_speed(dev) >= LIBUSB_SPEED_HIGH;
                e.stringsRead = strings.problem.empty();
                e.problem = strings.problem;
                if (e.stringsRead) {
                    const char letter = static_cast<char>('A' + k);
                    e.description = strings.product + " " + letter;
                    e.serial = strings.serial + letter;
                }
                entries_.push_back(std::move(e));
            }
        }
        libusb_free_device_list(list, 1);
        stringCache_ = std::move(seen);
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.where < b.where; });
    }

    // USB read time-out of one transfer: longer than the latency timer, so that a transfer always
    // ends with the bridge's answer rather than a time-out (caller holds io).
    static void applyReadTimeout(ChannelState& ch) {
        const std::uint32_t floor = 2u * ch.latencyMs.load() + 100u;
        ch.ctx->usb_read_timeout = static_cast<int>(std::min<std::uint32_t>(std::max(ch.readTimeoutMs, floor), 600000));
    }

    // Forgets every received byte that has not been read (caller holds io).
    static void dropReceived(ChannelState& ch) {
        ch.pending.clear();
        ch.ctx->readbuffer_offset = 0;
        ch.ctx->readbuffer_remaining = 0;
        ch.stream->clear();
    }

    // One bulk-in transfer of an MPSSE channel into `pending` (caller holds io). The bridge ends
    // it with its first short packet: at once when it holds a reply, else when its latency timer
    // runs out (status bytes only).
    static FT_STATUS pollOnce(ChannelState& ch) {
        if (ch.pending.size() >= kPendingLimit) return FT_OK;
        ch.raw.resize(ch.inChunk);
        int n = 0;
        const int rc = libusb_bulk_transfer(ch.ctx->usb_dev, ch.inEndpoint, ch.raw.data(), static_cast<int>(ch.raw.size()),
                                            &n, static_cast<unsigned>(ch.ctx->usb_read_timeout));
        if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) return FT_IO_ERROR;
        if (n <= 0) return FT_OK;
        const std::size_t at = ch.pending.size();
        ch.pending.resize(at + static_cast<std::size_t>(n));
        const std::size_t payload = libftdi::stripStatusBytes(ch.raw.data(), static_cast<std::size_t>(n), ch.packetSize,
                                                              ch.pending.data() + at);
        ch.pending.resize(at + payload);
        return FT_OK;
    }

    // MPSSE read: what was polled first, then one bulk-in transfer at a time until n bytes or
    // the read time-out (at least one transfer; caller holds io).
    static FT_STATUS readDirect(ChannelState& ch, std::uint8_t* out, std::uint32_t n, std::uint32_t* bytesRead) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ch.readTimeoutMs);
        std::uint32_t have = 0;
        FT_STATUS st = FT_OK;
        for (bool first = true;; first = false) {
            const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(n - have, ch.pending.size()));
            if (take > 0) {
                std::memcpy(out + have, ch.pending.data(), take);
                ch.pending.erase(ch.pending.begin(), ch.pending.begin() + take);
                have += take;
            }
            if (have >= n || (!first && Clock::now() >= deadline)) break;
            if ((st = pollOnce(ch)) != FT_OK) break;
        }
        *bytesRead = have;
        return st;
    }

    static void closeChannel(ChannelState& ch) {
        if (ch.stream) ch.stream->stop();
        std::lock_guard<std::mutex> io(ch.io);
        ch.async.reset();  // before the device it belongs to goes
        if (ch.ctx) {
            ftdi_usb_close(ch.ctx);
            ftdi_free(ch.ctx);
            ch.ctx = nullptr;
        }
    }

    // Reads the whole EEPROM once per open channel: every word address a bridge takes, from which
    // the chip's size follows (caller holds io).
    static FT_STATUS loadEeprom(ChannelState& ch) {
        if (ch.eepromChip != 0) return FT_OK;
        std::vector<std::uint8_t> probe(libftdi::kEepromProbeBytes);
        for (std::size_t w = 0; w < probe.size() / 2; ++w) {
            unsigned short v = 0;
            if (ftdi_read_eeprom_location(ch.ctx, static_cast<int>(w), &v) < 0) return FT_EEPROM_READ_FAILED;
            probe[2 * w] = static_cast<std::uint8_t>(v & 0xFF);
            probe[2 * w + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        const std::size_t chip = libftdi::eepromChipBytes(probe.data());
        if (chip == 0) return FT_EEPROM_NOT_PROGRAMMED;
        ch.eeprom.assign(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(chip));
        ch.eepromChip = chip;
        return FT_OK;
    }

    struct StringCache {
        std::uint8_t address = 0;
        std::string product;
        std::string serial;
        std::string problem;  // set when the strings could not be read (never cached)
    };

    std::mutex mutex_;  // list, string cache, channel map
    ftdi_context* enumCtx_ = nullptr;
    bool enumerated_ = false;
    std::vector<Entry> entries_;
    std::map<Location, StringCache> stringCache_;
    std::map<FT_HANDLE, std::shared_ptr<ChannelState>> channels_;
    FT_HANDLE nextHandle_ = 1;
};

}  // namespace

std::unique_ptr<FtdiLibrary> createLibFtdiLibrary() { return std::make_unique<LibFtdiLibrary>(); }

}  // namespace platform
