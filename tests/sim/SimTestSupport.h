// Helpers of the simulated-box tests: a register chip with an 8-bit pointer, an open MPSSE channel
// over SimFtdiLibrary, and the master's byte streams (three-phase and two-phase) built command by
// command the way the hardware access sends them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// A chip with 256 registers behind an 8-bit pointer that auto-increments on reads and writes.
class RegisterChip : public sim::I2cSlave {
public:
    explicit RegisterChip(std::uint8_t address) : address_(address) {}
    bool addressed(std::uint8_t a) override {
        if ((a & 0xFE) != address_) return false;
        first_ = (a & 1) == 0;
        return true;
    }
    bool writeByte(std::uint8_t v) override {
        if (first_) {
            pointer_ = v;
            first_ = false;
        } else {
            regs[pointer_++] = v;
        }
        return true;
    }
    std::uint8_t readByte() override { return regs[pointer_++]; }
    void masterAck(bool ack) override { acks.push_back(ack); }
    void stop() override { ++stops; }
    bool repeaterOpen() const override { return regs[0xFF] & 0x80; }

    std::array<std::uint8_t, 256> regs{};
    std::vector<bool> acks;
    int stops = 0;

private:
    std::uint8_t address_;
    bool first_ = false;
    std::uint8_t pointer_ = 0;
};

// A unique empty folder under the test temp dir.
inline std::string freshFolder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("vortle-sim-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

inline sim::Scenario scenarioText(const std::string& body, const std::string& stateFolder) {
    return sim::Scenario::parse(body + "\n[box]\nstate_folder = " + stateFolder + "\n" , "<test>");
}

// Channel A of bridge 0 opened and put into MPSSE mode through the FTDI layer.
struct MpsseFixture {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> lib;
    platform::FT_HANDLE h = 0;

    explicit MpsseFixture(const std::string& scenario = "[box]\nmodel = v2\nstate_folder = /nonexistent-vortle-sim")
        : box(std::make_shared<sim::SimBox>(sim::Scenario::parse(scenario, "<test>"), clock)),
          lib(std::make_unique<sim::SimFtdiLibrary>(box)) {
        EXPECT_EQ(lib->Open(0, &h), platform::FT_OK);
        EXPECT_EQ(lib->SetLatencyTimer(h, 1), platform::FT_OK);
        EXPECT_EQ(lib->SetBitMode(h, 0, platform::FT_BITMODE_MPSSE), platform::FT_OK);
    }
    void send(const Bytes& b) {
        std::uint32_t written = 0;
        ASSERT_EQ(lib->Write(h, b.data(), static_cast<std::uint32_t>(b.size()), &written), platform::FT_OK);
        ASSERT_EQ(written, b.size());
    }
    std::uint32_t queued() {
        std::uint32_t n = 0;
        EXPECT_EQ(lib->GetQueueStatus(h, &n), platform::FT_OK);
        return n;
    }
    Bytes receive() {
        Bytes out(queued());
        std::uint32_t got = 0;
        if (!out.empty()) {
            EXPECT_EQ(lib->Read(h, out.data(), static_cast<std::uint32_t>(out.size()), &got), platform::FT_OK);
        }
        out.resize(got);
        return out;
    }
    Bytes exchange(const Bytes& b) {
        send(b);
        return receive();
    }
};

// Builds the master's command bytes, keeping the low-byte state the way the I2C master does.
class MasterStream {
public:
    explicit MasterStream(bool twoPhase) : twoPhase_(twoPhase) {}
    Bytes bytes;
    std::uint8_t state = 0x03;

    void pins(std::uint8_t dir) {
        flushPending();
        bytes.insert(bytes.end(), {0x80, state, dir});
    }
    // START and STOP empty the master's queue: a command left pending is dropped.
    void start() {
        pending_.clear();
        state |= 0x03;
        for (int i = 0; i < 4; ++i) pins(0x33);
        state &= static_cast<std::uint8_t>(~0x02);
        for (int i = 0; i < 4; ++i) pins(0x33);
        state &= static_cast<std::uint8_t>(~0x03);
        pins(0x33);
    }
    void stop() {
        pending_.clear();
        state = static_cast<std::uint8_t>((state | 0x01) & ~0x02);
        for (int i = 0; i < 4; ++i) pins(0x33);
        state |= 0x02;
        for (int i = 0; i < 4; ++i) pins(0x33);
        pins(0x30);
    }
    // The byte out and the acknowledge bit in; one reply byte (bit 0 = 0 when acknowledged).
    void writeByte(std::uint8_t b) {
        flushPending();
        bytes.insert(bytes.end(), {0x11, 0x00, 0x00, b});
        pins(0x31);
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(twoPhase_ ? 0x27 : 0x22), 0x00, 0x87});
        leavePending();
    }
    // Eight bits in with the master's acknowledge clocked out (the three-phase byte read).
    void readByteAcked() {
        pins(0x31);
        bytes.insert(bytes.end(), {0x22, 0x07, 0x87});
        pins(0x33);
        bytes.insert(bytes.end(), {0x13, 0x00, 0x00});
        pins(0x31);
        leavePending();
    }
    // One whole byte in, acknowledge slot left to the STOP (the byte read of the repeater reads).
    void readByteWhole() {
        pins(0x31);
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(twoPhase_ ? 0x25 : 0x20), 0x00, 0x00, 0x87});
        leavePending();
    }

private:
    // SDA driven again after a byte: sent with the next command, dropped by START or STOP.
    void leavePending() { pending_ = {0x80, state, 0x33}; }
    void flushPending() {
        bytes.insert(bytes.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }
    bool twoPhase_;
    Bytes pending_;
};

}  // namespace simtest
