// A stand-in FTDI device layer for the engine's byte-stream tests: it records every write,
// decodes the MPSSE commands written (also across writes) and queues the replies a bridge would
// give, with the acknowledge bits and data bytes chosen by the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "platform/Clock.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace i2ctest {

using Bytes = std::vector<std::uint8_t>;

// Implements the FtdiLibrary interface without hardware. Write hands the accepted bytes to
// decode(), which appends the answers a bridge would give to rx, and Read and GetQueueStatus serve
// rx, so a test sees the replies to exactly the commands it sent. The public fields are the test's
// controls and records; the device-list, EEPROM and set-up calls answer FT_OK with zeroed outputs.
class FakeMpsseLibrary : public platform::FtdiLibrary {
public:
    // The clock is read only to stamp writeTimes, so tests on a virtual clock can measure the gaps
    // between writes.
    explicit FakeMpsseLibrary(platform::Clock& clock) : clock_(clock) {}

    // Every Write call, in order, with the virtual time it happened at.
    std::vector<Bytes> writes;
    // Runs parallel to writes: entry i is clock_.nowMicros() at the time writes[i] was recorded.
    std::vector<std::int64_t> writeTimes;
    // Bytes waiting to be read.
    std::deque<std::uint8_t> rx;
    // No replies at all (a silent engine).
    bool mute = false;
    // Most bytes one Write accepts (partial writes); 0 = all.
    std::uint32_t maxPerWrite = 0;
    // After this many more bytes, writes fail with FT_IO_ERROR; -1 = never.
    long failAfterBytes = -1;
    // Answer to a one-bit clock-in (the acknowledge bit; 0 = acknowledged).
    std::function<std::uint8_t()> ackBit = [] { return 0x00; };
    // Answer to a data-byte clock-in or a GPIO read.
    std::function<std::uint8_t(std::uint8_t opcode)> dataByte = [](std::uint8_t) { return 0x5A; };
    // Extra bytes appended after each data reply (to test clamping of long replies).
    std::uint32_t padReplies = 0;

    // Joins every recorded write in order, so a test can compare the whole stream however partial
    // writes split it.
    Bytes allWritten() const {
        Bytes out;
        for (const auto& w : writes) out.insert(out.end(), w.begin(), w.end());
        return out;
    }

    platform::FT_STATUS ListDevicesCount(std::uint32_t* count) override {
        *count = 2;
        return platform::FT_OK;
    }
    platform::FT_STATUS ListDeviceByIndex(std::uint32_t, platform::ListField, char* buf, std::size_t size) override {
        if (size) buf[0] = '\0';
        return platform::FT_OK;
    }
    platform::FT_STATUS CreateDeviceInfoList(std::uint32_t* count) override { return ListDevicesCount(count); }
    platform::FT_STATUS GetDeviceInfoDetail(std::uint32_t, platform::FT_DEVICE_LIST_INFO_NODE*) override {
        return platform::FT_OK;
    }
    // Hands out index + 1, so index 0 still gets a nonzero handle.
    platform::FT_STATUS Open(std::uint32_t index, platform::FT_HANDLE* h) override {
        *h = index + 1;
        return platform::FT_OK;
    }
    platform::FT_STATUS Close(platform::FT_HANDLE) override {
        ++closes;
        return platform::FT_OK;
    }
    platform::FT_STATUS ResetDevice(platform::FT_HANDLE) override { return platform::FT_OK; }
    platform::FT_STATUS Purge(platform::FT_HANDLE, std::uint32_t) override { return platform::FT_OK; }
    platform::FT_STATUS SetTimeouts(platform::FT_HANDLE, std::uint32_t, std::uint32_t) override { return platform::FT_OK; }
    // Returns latencyStatus, which lets a test make only this call fail.
    platform::FT_STATUS SetLatencyTimer(platform::FT_HANDLE, std::uint8_t) override { return latencyStatus; }
    platform::FT_STATUS SetBitMode(platform::FT_HANDLE, std::uint8_t, std::uint8_t) override { return platform::FT_OK; }
    platform::FT_STATUS SetUSBParameters(platform::FT_HANDLE, std::uint32_t, std::uint32_t) override {
        return platform::FT_OK;
    }
    // Never waits: it takes at most n bytes from the front of rx, and on an empty rx it returns
    // FT_OK with *got = 0, the way a silent bridge looks.
    platform::FT_STATUS Read(platform::FT_HANDLE, void* buf, std::uint32_t n, std::uint32_t* got) override {
        std::uint32_t k = 0;
        auto* out = static_cast<std::uint8_t*>(buf);
        while (k < n && !rx.empty()) {
            out[k++] = rx.front();
            rx.pop_front();
        }
        *got = k;
        return platform::FT_OK;
    }
    // maxPerWrite caps the bytes taken first, then failAfterBytes limits them and makes the call
    // fail. Example: failAfterBytes 7 and n 27 gives take 7, FT_IO_ERROR and a budget of 0, so
    // every later write fails with nothing taken.
    platform::FT_STATUS Write(platform::FT_HANDLE, const void* buf, std::uint32_t n, std::uint32_t* written) override {
        std::uint32_t take = maxPerWrite ? std::min(n, maxPerWrite) : n;
        platform::FT_STATUS st = platform::FT_OK;
        if (failAfterBytes >= 0 && take > static_cast<std::uint32_t>(failAfterBytes)) {
            take = static_cast<std::uint32_t>(failAfterBytes);
            st = platform::FT_IO_ERROR;
        }
        if (failAfterBytes >= 0) failAfterBytes -= take;
        const auto* in = static_cast<const std::uint8_t*>(buf);
        Bytes w(in, in + take);
        // A failed write that took no bytes leaves no entry, so writes shows only bytes that
        // reached the bridge.
        if (!w.empty() || st == platform::FT_OK) {
            writes.push_back(w);
            writeTimes.push_back(clock_.nowMicros());
        }
        // Accepted bytes pile up in pending_ until they form a whole command, so a command split
        // by partial writes is still answered once.
        pending_.insert(pending_.end(), w.begin(), w.end());
        decode();
        *written = take;
        return st;
    }
    platform::FT_STATUS GetQueueStatus(platform::FT_HANDLE, std::uint32_t* n) override {
        *n = static_cast<std::uint32_t>(rx.size());
        return platform::FT_OK;
    }
    platform::FT_STATUS StopInTask(platform::FT_HANDLE) override { return platform::FT_OK; }
    platform::FT_STATUS RestartInTask(platform::FT_HANDLE) override { return platform::FT_OK; }
    platform::FT_STATUS GetDriverVersion(platform::FT_HANDLE, std::uint32_t* v) override {
        *v = 0;
        return platform::FT_OK;
    }
    platform::FT_STATUS GetLibraryVersion(std::uint32_t* v) override {
        *v = 0;
        return platform::FT_OK;
    }
    platform::FT_STATUS EE_UASize(platform::FT_HANDLE, std::uint32_t* s) override {
        *s = 0;
        return platform::FT_OK;
    }
    platform::FT_STATUS EE_UARead(platform::FT_HANDLE, std::uint8_t*, std::uint32_t, std::uint32_t* got) override {
        *got = 0;
        return platform::FT_OK;
    }
    platform::FT_STATUS EE_UAWrite(platform::FT_HANDLE, const std::uint8_t*, std::uint32_t) override {
        return platform::FT_OK;
    }
    platform::FT_STATUS ReadEE(platform::FT_HANDLE, std::uint32_t, std::uint16_t* v) override {
        *v = 0;
        return platform::FT_OK;
    }

    int closes = 0;
    platform::FT_STATUS latencyStatus = platform::FT_OK;

private:
    // A mute fake still records and decodes writes but answers nothing.
    void reply(std::uint8_t b) {
        if (!mute) rx.push_back(b);
    }
    // Length of the command at the front of pending_, or 0 when it is not complete yet.
    std::size_t commandLength() const {
        // The length includes the opcode. For 0x11 the two bytes after it are a little-endian
        // count plus one: 0x11 0x00 0x00 0xD0 is 3 + 0 + 1 = 4 bytes. Opcodes not listed count as
        // one byte.
        const std::uint8_t op = pending_[0];
        auto need = [&](std::size_t n) { return pending_.size() >= n ? n : 0; };
        switch (op) {
            case 0x80: case 0x82: case 0x86: return need(3);
            case 0x13: return need(3);
            case 0x20: case 0x25: return need(3);
            case 0x22: case 0x27: return need(2);
            case 0x11: {
                if (pending_.size() < 3) return 0;
                return need(3 + (pending_[1] | pending_[2] << 8) + 1);
            }
            default: return 1;
        }
    }
    // Handles whole commands from the front of pending_. An incomplete one stays for the next
    // Write, because a length of 0 ends the loop.
    void decode() {
        while (!pending_.empty()) {
            const std::size_t len = commandLength();
            if (len == 0) return;
            const std::uint8_t op = pending_[0];
            switch (op) {
                // These commands are consumed without an answer.
                case 0x80: case 0x82: case 0x86: case 0x11: case 0x13: case 0x87:
                case 0x8A: case 0x8C: case 0x8D: case 0x97: case 0x85:
                    break;
                case 0x81: case 0x83:
                    reply(dataByte(op));
                    for (std::uint32_t i = 0; i < padReplies; ++i) reply(0xEE);
                    break;
                // A second byte of 0 is a one-bit clock-in, answered by ackBit. Any other bit
                // count is answered by dataByte and the padding.
                case 0x22: case 0x27:
                    if (pending_[1] == 0) {
                        reply(ackBit());
                    } else {
                        reply(dataByte(op));
                        for (std::uint32_t i = 0; i < padReplies; ++i) reply(0xEE);
                    }
                    break;
                // Replies count + 1 data bytes, with the same two-byte count as 0x11.
                case 0x20: case 0x25: {
                    const int n = (pending_[1] | pending_[2] << 8) + 1;
                    for (int i = 0; i < n; ++i) reply(dataByte(op));
                    for (std::uint32_t i = 0; i < padReplies; ++i) reply(0xEE);
                    break;
                }
                // Any unknown opcode gets 0xFA followed by the opcode itself.
                default:  // bad command
                    reply(0xFA);
                    reply(op);
                    break;
            }
            // The command is removed only after it has been answered, so pending_[1] and
            // pending_[2] above still belong to it.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(len));
        }
    }

    platform::Clock& clock_;
    Bytes pending_;
};

}  // namespace i2ctest
