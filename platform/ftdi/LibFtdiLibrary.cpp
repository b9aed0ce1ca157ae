// libftdi1 back-end of the FTDI device layer, for a real box.
//
// Device list: one entry per interface of every dual or quad FTDI bridge on the bus, ordered by
// bus, port path and interface. Description = USB product string + " A" / " B" / ...;
// serial = USB serial string + "A" / "B" / ...; ID = vendor << 16 | product; LocID = bus number,
// then up to five port numbers one nibble each, then the interface number (1 for A) in the low
// nibble; Flags = 1 when this process has the interface open, | 2 on a high-speed bus;
// DeviceHandle = the handle while this process has the interface open, else 0.
//
// Channels: each open interface has its own libftdi1 context. A channel in MPSSE mode reads
// straight through libftdi1; any other channel has a reader thread that moves the bulk-in data
// (status bytes removed) into a bounded queue of 4 MiB, which gives queue status, reads with the
// read time-out and stopping/restarting of the receive task. A full queue makes the reader wait;
// the bridge's own buffer then holds (or drops) what comes.
//
// Time-outs: a read time-out of 0 returns what is there at once (after one poll of the bridge);
// no call waits without a bound. A write time-out of 0 means 5 s per USB transfer.
#include "platform/ftdi/LibFtdiLibrary.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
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

namespace {
std::uint16_t wordAt(const std::uint8_t* image, std::size_t byteOffset) {
    return static_cast<std::uint16_t>(image[byteOffset] | (image[byteOffset + 1] << 8));
}
bool validChipSize(int chipSize) { return chipSize == 64 || chipSize == 128 || chipSize == 256; }
}  // namespace

std::uint16_t eepromChecksum(const std::uint8_t* image, std::size_t size) {
    std::uint16_t sum = 0xAAAA;
    for (std::size_t i = 0; i + 2 < size; i += 2) {
        sum = static_cast<std::uint16_t>(sum ^ wordAt(image, i));
        sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
    }
    return sum;
}

bool eepromChecksumValid(const std::uint8_t* image, std::size_t size) {
    if (size < 4 || size % 2 != 0) return false;
    return eepromChecksum(image, size) == wordAt(image, size - 2);
}

FT_STATUS locateUserArea(const std::uint8_t* image, int chipSize, UserArea* area) {
    *area = UserArea{};
    if (!validChipSize(chipSize)) return FT_EEPROM_NOT_PROGRAMMED;
    const std::size_t size = static_cast<std::size_t>(chipSize);
    const std::size_t checksumAt = size - 2;
    const std::size_t mask = size - 1;
    std::size_t start = kEepromHeaderEnd;
    for (std::size_t ptr : {std::size_t{0x0E}, std::size_t{0x10}, std::size_t{0x12}}) {
        const std::size_t length = image[ptr + 1];
        if (length == 0) continue;
        const std::size_t offset = image[ptr] & mask;
        start = std::max(start, offset + length);
    }
    area->start = std::min(start, checksumAt);
    area->end = checksumAt;
    return FT_OK;
}

FT_STATUS readUserArea(const std::vector<std::uint8_t>& image, int chipSize, std::uint8_t* buf,
                       std::uint32_t len, std::uint32_t* bytesRead) {
    *bytesRead = 0;
    if (!validChipSize(chipSize) || image.size() < static_cast<std::size_t>(chipSize)) return FT_EEPROM_NOT_PROGRAMMED;
    UserArea ua;
    FT_STATUS st = locateUserArea(image.data(), chipSize, &ua);
    if (st != FT_OK) return st;
    const std::size_t n = std::min<std::size_t>(len, ua.size());
    std::memcpy(buf, image.data() + ua.start, n);
    *bytesRead = static_cast<std::uint32_t>(n);
    return FT_OK;
}

FT_STATUS writeUserArea(EepromWordAccess& eeprom, const std::vector<std::uint8_t>& image, int chipSize,
                        const std::uint8_t* data, std::uint32_t len) {
    if (!validChipSize(chipSize) || image.size() < static_cast<std::size_t>(chipSize)) return FT_EEPROM_NOT_PROGRAMMED;
    const std::size_t size = static_cast<std::size_t>(chipSize);
    // A bridge whose checksum does not match runs on its built-in defaults; giving it a valid
    // checksum now would switch on whatever the rest of the image holds.
    if (!eepromChecksumValid(image.data(), size)) return FT_EEPROM_NOT_PROGRAMMED;
    UserArea ua;
    FT_STATUS st = locateUserArea(image.data(), chipSize, &ua);
    if (st != FT_OK) return st;
    if (len > ua.size()) return FT_INVALID_PARAMETER;

    std::vector<std::uint8_t> wanted(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
    if (len > 0) std::memcpy(wanted.data() + ua.start, data, len);
    const std::uint16_t sum = eepromChecksum(wanted.data(), size);
    wanted[size - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    wanted[size - 1] = static_cast<std::uint8_t>(sum >> 8);

    // User-area words first, the checksum word last, so an interrupted write leaves a checksum
    // that does not match rather than a valid image with half-written contents.
    for (std::size_t w = 0; w < size / 2; ++w) {
        const std::size_t at = w * 2;
        if (at == size - 2) continue;
        if (wordAt(wanted.data(), at) == wordAt(image.data(), at)) continue;
        if (eeprom.writeWord(static_cast<std::uint32_t>(w), wordAt(wanted.data(), at)) != FT_OK)
            return FT_EEPROM_WRITE_FAILED;
    }
    if (wordAt(wanted.data(), size - 2) != wordAt(image.data(), size - 2) &&
        eeprom.writeWord(static_cast<std::uint32_t>(size / 2 - 1), sum) != FT_OK)
        return FT_EEPROM_WRITE_FAILED;

    for (std::size_t w = 0; w < size / 2; ++w) {
        std::uint16_t value = 0;
        if (eeprom.readWord(static_cast<std::uint32_t>(w), &value) != FT_OK) return FT_EEPROM_READ_FAILED;
        if (value != wordAt(wanted.data(), w * 2)) return FT_EEPROM_WRITE_FAILED;
    }
    return FT_OK;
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


StreamReader::StreamReader(Transfer transfer, std::size_t packetSize, std::size_t capacity, std::size_t transferBytes)
    : transfer_(std::move(transfer)),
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

bool StreamReader::transferring() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !paused_ && holds_ == 0 && queue_.freeSpace() >= transferBytes_;
}

void StreamReader::loop() {
    std::vector<std::uint8_t> raw(transferBytes_);
    std::vector<std::uint8_t> payload(transferBytes_);
    int failures = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!quit_ && (paused_ || holds_ > 0 || queue_.freeSpace() < transferBytes_)) {
            idle_ = true;
            cv_.notify_all();
            cv_.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (quit_) break;
        idle_ = false;
        lock.unlock();
        std::size_t got = 0;
        const TransferResult result = transfer_(raw.data(), raw.size(), &got);
        const std::size_t n = result == TransferResult::Ok
                                  ? stripStatusBytes(raw.data(), std::min(got, raw.size()), packetSize_, payload.data())
                                  : 0;
        lock.lock();
        idle_ = true;
        cv_.notify_all();
        if (result == TransferResult::Ok) {
            failures = 0;
            queue_.push(payload.data(), n);  // room was checked before the transfer
        } else if (result == TransferResult::Lost || ++failures >= kFailureLimit) {
            lost_ = true;
            break;
        } else {
            cv_.wait_for(lock, std::chrono::milliseconds(20));  // a stall may pass
        }
    }
    idle_ = true;
    running_ = false;
    cv_.notify_all();
}

}  // namespace libftdi

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPollBytes = 4096;
constexpr std::size_t kPendingLimit = 4u << 20;        // MPSSE read-ahead
constexpr int kDefaultWriteTimeoutMs = 5000;

// Where an interface sits on the bus; identifies a list entry across enumerations.
struct Location {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    int interfaceIndex = 0;  // 0 = A
    auto key() const { return std::tie(bus, ports, interfaceIndex); }
    bool operator<(const Location& o) const { return key() < o.key(); }
    bool operator==(const Location& o) const { return key() == o.key(); }
};

struct Entry {
    Location where;
    std::uint8_t address = 0;
    std::uint16_t vendor = 0, product = 0, release = 0;
    bool highSpeed = false;
    std::string description;  // product string + " A"
    std::string serial;       // serial string + "A"
};

// One open interface.
struct ChannelState {
    FT_HANDLE handle = 0;
    Location where;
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

    // Receive task outside MPSSE mode.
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

    FT_STATUS ListDevicesCount(std::uint32_t* count) override {
        if (!count) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        enumerate();
        *count = static_cast<std::uint32_t>(entries_.size());
        return FT_OK;
    }

    FT_STATUS ListDeviceByIndex(std::uint32_t index, ListField field, char* buf, std::size_t bufSize) override {
        if (!buf || bufSize == 0) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enumerated_) enumerate();
        if (index >= entries_.size()) return FT_DEVICE_NOT_FOUND;
        const std::string& text = field == ListField::SerialNumber ? entries_[index].serial : entries_[index].description;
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
        ch->ctx = ftdi_new();
        if (!ch->ctx) return FT_DEVICE_NOT_FOUND;
        ch->ctx->usb_read_timeout = 1000;
        ch->ctx->usb_write_timeout = kDefaultWriteTimeoutMs;
        ftdi_set_interface(ch->ctx, static_cast<ftdi_interface>(INTERFACE_A + e.where.interfaceIndex));
        const int rc = ftdi_usb_open_bus_addr(ch->ctx, e.where.bus, e.address);
        if (rc < 0) {
            ftdi_free(ch->ctx);
            return rc == -3 ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
        }
        // libftdi1 names the endpoints from the host's side of the write; take the one that reads.
        ch->inEndpoint = static_cast<std::uint8_t>((ch->ctx->out_ep & 0x80) ? ch->ctx->out_ep : ch->ctx->in_ep);
        ch->packetSize = ch->ctx->max_packet_size ? ch->ctx->max_packet_size : 64;
        unsigned char latency = 16;
        if (ftdi_get_latency_timer(ch->ctx, &latency) == 0) ch->latencyMs = latency;
        applyReadTimeout(*ch);
        ChannelState* raw = ch.get();
        ch->stream = std::make_unique<libftdi::StreamReader>(
            [raw](std::uint8_t* buf, std::size_t size, std::size_t* got) { return bulkIn(*raw, buf, size, got); },
            ch->packetSize);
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
        if (toMpsse) ch->stream->stop();  // from here reads go straight through libftdi1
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
                // Bytes polled in MPSSE mode, then what libftdi1 still holds, stay first in line.
                ch->stream->clear();
                ch->stream->append(ch->pending.data(), ch->pending.size());
                ch->pending.clear();
                if (ch->ctx->readbuffer_remaining > 0 && ch->ctx->readbuffer)
                    ch->stream->append(ch->ctx->readbuffer + ch->ctx->readbuffer_offset, ch->ctx->readbuffer_remaining);
                ch->ctx->readbuffer_offset = 0;
                ch->ctx->readbuffer_remaining = 0;
            }
            mpsse = ch->mpsse;
        }
        if (!mpsse) ch->stream->start();
        return fromLibftdi(rc);
    }

    FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t outSize) override {
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        // libftdi1 reads whole packets: the read chunk is a multiple of the packet size.
        const std::size_t pk = ch->packetSize;
        const std::size_t in = std::max<std::size_t>(pk, (std::max<std::uint32_t>(inSize, 1) + pk - 1) / pk * pk);
        const std::uint32_t out = std::max<std::uint32_t>(outSize, 64);
        int rc = ftdi_read_data_set_chunksize(ch->ctx, static_cast<unsigned>(std::min<std::size_t>(in, 65536)));
        if (rc >= 0) rc = ftdi_write_data_set_chunksize(ch->ctx, std::min<std::uint32_t>(out, 65536));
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
                if (ch->pending.size() < kPendingLimit) {
                    std::uint8_t tmp[kPollBytes];
                    const int rc = ftdi_read_data(ch->ctx, tmp, sizeof tmp);
                    if (rc < 0) return FT_IO_ERROR;
                    ch->pending.insert(ch->pending.end(), tmp, tmp + rc);
                }
                *rxBytes = static_cast<std::uint32_t>(ch->pending.size() + ch->ctx->readbuffer_remaining);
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
        ch->stream->pause();  // returns once the reader has finished the transfer it was in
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
        *version = libftdi::kDriverVersionWord;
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
        std::vector<std::uint8_t> image;
        int chipSize = 0;
        FT_STATUS st = readImage(*ch, &image, &chipSize);
        if (st != FT_OK) return st;
        libftdi::UserArea ua;
        st = libftdi::locateUserArea(image.data(), chipSize, &ua);
        if (st == FT_OK) *size = static_cast<std::uint32_t>(ua.size());
        return st;
    }

    FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) override {
        if (!bytesRead || (!buf && len)) return FT_INVALID_PARAMETER;
        *bytesRead = 0;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        std::vector<std::uint8_t> image;
        int chipSize = 0;
        FT_STATUS st = readImage(*ch, &image, &chipSize);
        if (st != FT_OK) return st;
        return libftdi::readUserArea(image, chipSize, buf, len, bytesRead);
    }

    FT_STATUS EE_UAWrite(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t len) override {
        if (!buf && len) return FT_INVALID_PARAMETER;
        auto ch = find(handle);
        if (!ch) return FT_INVALID_HANDLE;
        std::lock_guard<std::mutex> io(ch->io);
        std::vector<std::uint8_t> image;
        int chipSize = 0;
        FT_STATUS st = readImage(*ch, &image, &chipSize);
        if (st != FT_OK) return st;
        WordAccess access(*ch);
        return libftdi::writeUserArea(access, image, chipSize, buf, len);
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
            int interfaces = desc.idProduct == libftdi::kProductIdQuad ? 4 : 2;
            libusb_config_descriptor* cfg = nullptr;
            if (libusb_get_config_descriptor(dev, 0, &cfg) == 0 && cfg) {
                interfaces = std::clamp<int>(cfg->bNumInterfaces, 1, 4);
                libusb_free_config_descriptor(cfg);
            }
            // Strings are read once per plugged bridge (bus position and address).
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
                }
            }
            seen[where] = strings;
            for (int k = 0; k < interfaces; ++k) {
                Entry e;
                e.where = where;
                e.where.interfaceIndex = k;
                e.address = address;
                e.vendor = desc.idVendor;
                e.product = desc.idProduct;
                e.release = desc.bcdDevice;
                e.highSpeed = libusb_get_device_speed(dev) >= LIBUSB_SPEED_HIGH;
                const char letter = static_cast<char>('A' + k);
                e.description = strings.product + " " + letter;
                e.serial = strings.serial + letter;
                entries_.push_back(std::move(e));
            }
        }
        libusb_free_device_list(list, 1);
        stringCache_ = std::move(seen);
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.where < b.where; });
    }

    // USB read time-out of one libftdi1 transfer: longer than the latency timer, so that a
    // transfer always ends with the bridge's answer rather than a time-out (caller holds io).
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

    // MPSSE read: what was polled first, then libftdi1 until n bytes or the read time-out
    // (caller holds io).
    static FT_STATUS readDirect(ChannelState& ch, std::uint8_t* out, std::uint32_t n, std::uint32_t* bytesRead) {
        std::uint32_t have = static_cast<std::uint32_t>(std::min<std::size_t>(n, ch.pending.size()));
        std::memcpy(out, ch.pending.data(), have);
        ch.pending.erase(ch.pending.begin(), ch.pending.begin() + have);
        const auto deadline = Clock::now() + std::chrono::milliseconds(ch.readTimeoutMs);
        FT_STATUS st = FT_OK;
        while (have < n) {
            const int rc = ftdi_read_data(ch.ctx, out + have, static_cast<int>(std::min<std::uint32_t>(n - have, 0x7FFFFFFF)));
            if (rc < 0) {
                st = FT_IO_ERROR;
                break;
            }
            have += static_cast<std::uint32_t>(rc);
            if (Clock::now() >= deadline) break;
        }
        *bytesRead = have;
        return st;
    }

    // One bulk-in transfer of a stream channel, bounded by a time-out longer than the latency
    // timer (the bridge answers every latency period, with status bytes at least).
    static libftdi::StreamReader::TransferResult bulkIn(ChannelState& ch, std::uint8_t* buf, std::size_t size,
                                                        std::size_t* got) {
        using R = libftdi::StreamReader::TransferResult;
        int n = 0;
        const unsigned timeoutMs = 200u + 2u * ch.latencyMs.load();
        const int rc = libusb_bulk_transfer(ch.ctx->usb_dev, ch.inEndpoint, buf, static_cast<int>(size), &n, timeoutMs);
        *got = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT) return R::Ok;
        return rc == LIBUSB_ERROR_NO_DEVICE ? R::Lost : R::Failed;
    }

    static void closeChannel(ChannelState& ch) {
        if (ch.stream) ch.stream->stop();
        std::lock_guard<std::mutex> io(ch.io);
        if (ch.ctx) {
            ftdi_usb_close(ch.ctx);
            ftdi_free(ch.ctx);
            ch.ctx = nullptr;
        }
    }

    // Reads the whole EEPROM through libftdi1 and the size it decoded (caller holds io).
    static FT_STATUS readImage(ChannelState& ch, std::vector<std::uint8_t>* image, int* chipSize) {
        if (ftdi_read_eeprom(ch.ctx) < 0) return FT_EEPROM_READ_FAILED;
        int size = 0;
        if (ftdi_get_eeprom_value(ch.ctx, CHIP_SIZE, &size) < 0) return FT_EEPROM_READ_FAILED;
        if (size != 64 && size != 128 && size != 256) return FT_EEPROM_NOT_PROGRAMMED;
        image->assign(256, 0);
        if (ftdi_get_eeprom_buf(ch.ctx, image->data(), 256) < 0) return FT_EEPROM_READ_FAILED;
        *chipSize = size;
        return FT_OK;
    }

    struct StringCache {
        std::uint8_t address = 0;
        std::string product;
        std::string serial;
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
