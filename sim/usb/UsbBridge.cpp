/*
 * Models one FT2232H as the USB bus sees it: its fixed descriptors, control requests answered from
 * the shared SimBox, bulk OUT forwarded to channel A, and bulk IN transfers filled packet by
 * packet. Channel A's replies come from the box's MPSSE engine, and channel B's come from its
 * stream queue. Every packet written into a transfer restarts that interface's latency timer.
 * serviceIn and nextEventMicros read that timer to decide when a short packet is due. Each entry
 * point locks the box's recursive mutex before touching the engine, queue or EEPROM.
 */
#include "sim/usb/UsbBridge.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/ftdi/Eeprom.h"

namespace sim::usb {

namespace {

namespace ee = platform::libftdi;

constexpr std::uint8_t kReqReset = 0x00, kReqPollModem = 0x05, kReqSetLatency = 0x09, kReqGetLatency = 0x0A,
                       kReqSetBitMode = 0x0B, kReqReadPins = 0x0C, kReqReadEeprom = 0x90, kReqWriteEeprom = 0x91,
                       kReqEraseEeprom = 0x92;
constexpr std::uint16_t kFlushToChip = 1;    // what the host sent and the chip has not taken
constexpr std::uint16_t kFlushFromChip = 2;  // what the chip holds for the host

const std::uint8_t kDeviceDescriptor[18] = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x03, 0x04, 0x10, 0x60, 0x00, 0x07, 1, 2, 3, 1};
const std::uint8_t kConfigDescriptor[55] = {
    9, 2, 55, 0, 2, 1, 0, 0x80, 0x32,
    9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2, 7, 5, 0x81, 2, 0x00, 0x02, 0, 7, 5, 0x02, 2, 0x00, 0x02, 0,
    9, 4, 1, 0, 2, 0xFF, 0xFF, 0xFF, 2, 7, 5, 0x83, 2, 0x00, 0x02, 0, 7, 5, 0x04, 2, 0x00, 0x02, 0};

// Truncates to the host's wLength and returns the count copied: a GET_DESCRIPTOR for the device
// descriptor with wLength 8 copies 8 of its 18 bytes and returns 8.
int copyOut(std::uint8_t* data, std::uint16_t wLength, const std::uint8_t* src, std::size_t n) {
    const std::size_t k = std::min<std::size_t>(n, wLength);
    if (k > 0) std::memcpy(data, src, k);
    return static_cast<int>(k);
}

}  // namespace

UsbBridge::UsbBridge(std::shared_ptr<SimBox> box, int bridge, std::size_t fifoBytes)
    : box_(std::move(box)), bridge_(bridge), fifoBytes_(fifoBytes) {
    // Sizes channel B's queue and switches the MPSSE engine to timed replies, so reply bytes
    // become readable only once clocked. Both latency timers start at construction time, so the
    // first expiry with the default 16 ms comes 16000 µs later.
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());
    box_->streamQueue(bridge_).setCapacity(fifoBytes_);
    box_->mpsse(bridge_).setTimed(true);
    const std::int64_t now = box_->clock().nowMicros();
    lastPacketMicros_[0] = lastPacketMicros_[1] = now;
}

std::vector<std::uint8_t> UsbBridge::descriptors() const {
    // The two tables are concatenated, 18 + 55 = 73 bytes.
    std::vector<std::uint8_t> d(sizeof kDeviceDescriptor + sizeof kConfigDescriptor);
    std::memcpy(d.data(), kDeviceDescriptor, sizeof kDeviceDescriptor);
    std::memcpy(d.data() + sizeof kDeviceDescriptor, kConfigDescriptor, sizeof kConfigDescriptor);
    return d;
}

bool UsbBridge::configured() const {
    const auto& image = box_->eeprom(bridge_).image();
    // An EEPROM is only in use when its checksum holds; the string getters and channel B's stream
    // both depend on this.
    return ee::eepromChecksumValid(image.data(), image.size());
}

std::string UsbBridge::eepromString(std::size_t pointer) const {
    const auto& image = box_->eeprom(bridge_).image();
    // The byte at `pointer` gives the string's offset, limited by the mask to the smaller of the
    // image and the config area. The byte after it gives the length in bytes of a USB string
    // descriptor stored there.
    const std::size_t mask = std::min(image.size(), ee::kEepromConfigBytes) - 1;
    const std::size_t at = image[pointer] & mask;
    const std::size_t len = image[pointer + 1];
    std::string s;
    // A string is only returned when its descriptor fits in the image and its type byte is 3
    // (string); otherwise the result is empty.
    if (len < 2 || at + len > image.size() || image[at + 1] != 0x03) return s;
    // Takes the low byte of each UTF-16 unit after the two header bytes: a length of 10 yields the
    // characters at at+2, at+4, at+6 and at+8.
    for (std::size_t i = at + 2; i + 1 < at + len; i += 2) s.push_back(static_cast<char>(image[i]));
    return s;
}

// Each getter checks the checksum again on every call, so EEPROM writes show in the next string
// descriptor read.
std::string UsbBridge::manufacturer() const { return configured() ? eepromString(0x0E) : "FTDI"; }
std::string UsbBridge::product() const { return configured() ? eepromString(0x10) : "Dual RS232-HS"; }
std::string UsbBridge::serial() const { return configured() ? eepromString(0x12) : std::string(); }

int UsbBridge::control(const std::uint8_t* setup, std::uint8_t* data) {
    // Bits 5 and 6 of bmRequestType give the request type: 0x00 is standard, 0x40 is vendor, and
    // any other type stalls.
    const std::uint8_t type = setup[0] & 0x60;
    const std::uint8_t request = setup[1];
    // The setup fields are little-endian 16-bit values.
    const auto wValue = static_cast<std::uint16_t>(setup[2] | (setup[3] << 8));
    const auto wIndex = static_cast<std::uint16_t>(setup[4] | (setup[5] << 8));
    const auto wLength = static_cast<std::uint16_t>(setup[6] | (setup[7] << 8));
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());

    if (type == 0x00) {  // standard
        switch (request) {
            case 0x06: {  // GET_DESCRIPTOR
                const int kind = wValue >> 8;
                if (kind == 1) return copyOut(data, wLength, kDeviceDescriptor, sizeof kDeviceDescriptor);
                if (kind == 2) return copyOut(data, wLength, kConfigDescriptor, sizeof kConfigDescriptor);
                if (kind != 3) return -1;
                std::vector<std::uint8_t> d;
                const int index = wValue & 0xFF;
                if (index == 0) {
                    // Index 0 is the list of supported languages, holding a single language ID.
                    d = {4, 3, 0x09, 0x04};
                } else if (index <= 3) {
                    const std::string s = index == 1 ? manufacturer() : index == 2 ? product() : serial();
                    // The descriptor length is 2 plus two bytes per character, each character
                    // followed by a zero high byte: "FTDI" gives a 10-byte descriptor.
                    d = {static_cast<std::uint8_t>(2 + 2 * s.size()), 3};
                    for (char c : s) {
                        d.push_back(static_cast<std::uint8_t>(c));
                        d.push_back(0);
                    }
                } else {
                    return -1;
                }
                return copyOut(data, wLength, d.data(), d.size());
            }
            case 0x00: {  // GET_STATUS
                const std::uint8_t status[2] = {0, 0};
                return copyOut(data, wLength, status, 2);
            }
            case 0x08: {  // GET_CONFIGURATION
                const std::uint8_t config = 1;
                return copyOut(data, wLength, &config, 1);
            }
            // These set requests are acknowledged with no data stage and change nothing.
            case 0x01: case 0x03: case 0x09: case 0x0B:  // features, configuration, interface
                return 0;
            default:
                return -1;
        }
    }
    if (type != 0x40) return -1;

    // The EEPROM requests are handled before any interface is decoded, because for them wIndex is
    // the word address.
    Eeprom& eeprom = box_->eeprom(bridge_);
    switch (request) {
        case kReqReadEeprom: {
            std::uint16_t v = 0;
            eeprom.readWord(wIndex, &v);
            // The word goes out low byte first.
            const std::uint8_t w[2] = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
            return copyOut(data, wLength, w, 2);
        }
        case kReqWriteEeprom:
            return eeprom.writeWord(wIndex, wValue) == platform::FT_OK ? 0 : -1;
        case kReqEraseEeprom:
            // Writes 0xFFFF to each word in turn; at the first failure it stalls, leaving the
            // words already written erased.
            for (std::uint32_t w = 0; w < eeprom.wordCount(); ++w)
                if (eeprom.writeWord(w, 0xFFFF) != platform::FT_OK) return -1;
            return 0;
        default:
            break;
    }
    // The interface comes from the low byte of wIndex minus one, clamped: 1 selects A (0), 2
    // selects B (1), and 0 also falls to A.
    const int iface = std::clamp((wIndex & 0xFF) - 1, 0, 1);
    // The box numbers channels two per bridge, so bridge 1 with interface B is channel 3.
    const int ch = channel(iface);
    switch (request) {
        case kReqReset:
            // wValue 0 resets the whole channel, while 1 and 2 purge a single direction.
            if (wValue == 0) box_->resetChannel(ch);
            else if (wValue == kFlushToChip) box_->purge(ch, platform::FT_PURGE_TX);
            else if (wValue == kFlushFromChip) box_->purge(ch, platform::FT_PURGE_RX);
            return 0;
        case kReqPollModem: {
            const std::uint8_t status[2] = {kModemStatus, kLineStatus};
            return copyOut(data, wLength, status, 2);
        }
        case kReqSetLatency: {
            const auto ms = static_cast<std::uint8_t>(wValue & 0xFF);
            // A zero latency stalls and leaves the previous value in place.
            if (ms == 0) return -1;
            latencyMs_[iface] = ms;
            box_->setLatency(ch, ms);
            return 0;
        }
        case kReqGetLatency:
            return copyOut(data, wLength, &latencyMs_[iface], 1);
        case kReqSetBitMode:
            box_->setBitMode(ch, static_cast<std::uint8_t>(wValue & 0xFF), static_cast<std::uint8_t>(wValue >> 8));
            return 0;
        case kReqReadPins: {
            // Only interface A reports pin levels, taken from the MPSSE engine's low byte; B
            // always reads 0xFF.
            const std::uint8_t pins = iface == 0 ? box_->mpsse(bridge_).lowLevels() : 0xFF;
            return copyOut(data, wLength, &pins, 1);
        }
        default:
            return 0;  // line settings, flow control, event characters: taken, nothing to do here
    }
}

void UsbBridge::bulkOut(int iface, const std::uint8_t* data, std::size_t n, std::int64_t /*nowMicros*/) {
    // Channel A takes MPSSE commands (SimBox::write passes them on in MPSSE mode only); what the
    // host writes to the FIFO channel goes nowhere on this box.
    if (iface == 0) box_->write(channel(0), data, static_cast<std::uint32_t>(n));
}

bool UsbBridge::latencyRanOut(int iface, std::int64_t nowMicros) const {
    // With a 16 ms latency and a last packet at 1000000 µs, this holds from 1016000 µs on.
    return nowMicros - lastPacketMicros_[iface] >= static_cast<std::int64_t>(latencyMs_[iface]) * 1000;
}

void UsbBridge::putPacket(int iface, InTransfer& t, const std::uint8_t* src, std::size_t n, std::int64_t nowMicros) {
    // Callers make sure t has room for 2 + n bytes; the status pair always leads the payload.
    t.buf[t.filled] = kModemStatus;
    t.buf[t.filled + 1] = kLineStatus;
    if (n > 0) std::memcpy(t.buf + t.filled + 2, src, n);
    t.filled += 2 + n;
    // Any packet, even one carrying only status bytes, restarts this interface's latency timer.
    lastPacketMicros_[iface] = nowMicros;
}

void UsbBridge::serviceIn(int iface, std::deque<InTransfer*>& waiting, std::int64_t nowMicros) {
    // The box stays locked for the whole service, so the readiness figures read and the bytes
    // consumed refer to the same state.
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());
    if (iface == 0) serviceMpsse(waiting, nowMicros);
    else serviceFifo(waiting, nowMicros);
}

void UsbBridge::serviceMpsse(std::deque<InTransfer*>& waiting, std::int64_t now) {
    MpsseEngine& m = box_->mpsse(bridge_);
    std::uint8_t packet[kPacketPayload];
    while (!waiting.empty()) {
        InTransfer& t = *waiting.front();
        // ready counts reply bytes already clocked by `now`; full packets are only taken while the
        // transfer still has room for a whole 512-byte packet.
        std::size_t ready = m.clocked(now);
        const bool released = m.released(now);
        // Full packets as soon as the replies clocked fill them.
        while (ready >= kPacketPayload && t.capacity - t.filled >= kPacketSize) {
            m.read(packet, kPacketPayload, now);
            putPacket(0, t, packet, kPacketPayload, now);
            ready -= kPacketPayload;
        }
        // The rest in a short packet, which ends the transfer: at once when a send-immediate
        // released it, else when the latency timer runs out (then only the status bytes when
        // nothing is clocked yet).
        if (t.capacity - t.filled >= 2 && (released || latencyRanOut(0, now))) {
            // The short packet carries whatever is ready, up to one payload and the room left
            // minus the status pair: 100 ready bytes in a roomy transfer give a 102-byte packet.
            const std::size_t n = std::min({ready, kPacketPayload, t.capacity - t.filled - 2});
            m.read(packet, n, now);
            putPacket(0, t, packet, n, now);
            t.complete = true;
        } else if (t.capacity - t.filled < kPacketSize) {
            t.complete = true;
        }
        // An unfinished transfer stays at the front for the next call, and the transfers behind it
        // wait.
        if (!t.complete) return;
        waiting.pop_front();
    }
}

void UsbBridge::serviceFifo(std::deque<InTransfer*>& waiting, std::int64_t now) {
    StreamQueue& fifo = box_->streamQueue(bridge_);
    std::uint8_t packet[kPacketPayload];
    // Full packets from the FIFO into the waiting transfers; a transfer ends when it is full.
    auto moveFullPackets = [&] {
        // Runs both before and during production, so waiting transfers drain the queue and make
        // room before more stream bytes are pushed.
        while (!waiting.empty() && fifo.size() >= kPacketPayload) {
            InTransfer& t = *waiting.front();
            fifo.pop(packet, kPacketPayload);
            putPacket(1, t, packet, kPacketPayload, now);
            if (t.capacity - t.filled < kPacketSize) {
                t.complete = true;
                waiting.pop_front();
            }
        }
    };
    moveFullPackets();
    // With an unconfigured EEPROM the stream is not produced at all, so channel B only ever sends
    // what is already queued or status-only packets.
    if (configured()) {
        // What the stream brought since the last call reaches the transfers that were waiting,
        // through the FIFO a buffer-full at a time; what finds neither is lost.
        struct Through final : StreamSink {
            StreamQueue& fifo;
            const std::function<void()>& move;
            Through(StreamQueue& f, const std::function<void()>& m) : fifo(f), move(m) {}
            std::size_t push(const std::uint8_t* data, std::size_t n) override {
                const std::size_t offered = n;
                // Alternates between emptying full packets into transfers and filling the queue's
                // free space, so one large offer can pass more than a queue's worth of bytes to
                // waiting transfers.
                while (n > 0) {
                    move();
                    const std::size_t k = std::min(n, fifo.space());
                    if (k == 0) break;
                    fifo.push(data, k);
                    data += k;
                    n -= k;
                }
                move();
                if (n > 0) fifo.push(data, n);  // does not fit: counted as lost
                // The result counts only what found a place; the remainder pushed past capacity is
                // left for the queue to count as lost.
                return offered - n;
            }
            // Reports nearly unbounded space, half of size_t's range, so how much fits is decided
            // in push and not by the producer.
            std::size_t space() const override { return static_cast<std::size_t>(-1) / 2; }
        };
        // The lambda is wrapped in a std::function that outlives `sink` within this block, because
        // Through keeps only a reference.
        const std::function<void()> move = moveFullPackets;
        Through sink(fifo, move);
        box_->produceStream(bridge_, sink);
    }
    // Channel B has no release path: a short packet goes only when the timer runs out, with up to
    // one payload of queued bytes or just the status pair.
    if (!waiting.empty() && latencyRanOut(1, now)) {
        InTransfer& t = *waiting.front();
        const std::size_t n = std::min({fifo.size(), kPacketPayload, t.capacity - t.filled - 2});
        fifo.pop(packet, n);
        putPacket(1, t, packet, n, now);
        t.complete = true;
        waiting.pop_front();
    }
}

std::int64_t UsbBridge::nextEventMicros(int iface, std::int64_t nowMicros) const {
    // The latency deadline applies to both interfaces; for A it is brought forward to the time the
    // engine expects a full payload of replies.
    std::int64_t next = lastPacketMicros_[iface] + static_cast<std::int64_t>(latencyMs_[iface]) * 1000;
    if (iface == 0) {
        std::lock_guard<std::recursive_mutex> lock(box_->mutex());
        next = std::min(next, box_->mpsse(bridge_).nextReplyMicros(nowMicros, kPacketPayload));
    }
    // The result never lies before nowMicros, even when the deadline has already passed.
    return std::max(nowMicros, next);
}

}  // namespace sim::usb
