// A scripted register file behind hw::ChipBus for the demodulator operation tests: registers
// per chip address, a log of every transfer, and transfers made to fail on chosen registers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "hwaccess/ChipBus.h"

namespace demodtest {

// One transfer as the bus saw it; reads log value 0, and the defaulted == lets a test compare the
// log, or writes(), with an expected list.
struct Transfer {
    char kind;  // 'r' single read, 'R' multi-register read, 'w' write
    std::uint8_t chip;
    std::uint16_t reg;
    std::uint8_t value;  // written value (writes only)
    bool operator==(const Transfer&) const = default;
};

// Registers are keyed by (chip, register) and read as 0 until set; tests fill and inspect the
// public fields directly.
class FakeChipBus : public hw::ChipBus {
public:
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t> regs;
    // Values a single read of a register returns first, one per read, before the register file.
    std::map<std::uint16_t, std::deque<std::uint8_t>> queued;
    // Every transfer is logged before this set is checked, so a failed transfer still shows in the
    // log.
    std::set<std::uint16_t> failing;  // any transfer touching these registers fails
    std::vector<Transfer> log;
    bool highResolution = true;
    // The sum of every wait asked for; nothing sleeps, and WaitMicroseconds returns
    // highResolution, so a test picks the result.
    std::int64_t waitedUs = 0;

    // set and get default to chip 0xD0, so a test on that chip need not name it.
    void set(std::uint16_t reg, std::uint8_t v, std::uint8_t chip = 0xD0) { regs[{chip, reg}] = v; }
    std::uint8_t get(std::uint16_t reg, std::uint8_t chip = 0xD0) const {
        const auto it = regs.find({chip, reg});
        return it == regs.end() ? 0 : it->second;
    }
    std::vector<Transfer> writes() const {
        std::vector<Transfer> w;
        for (const auto& t : log)
            if (t.kind == 'w') w.push_back(t);
        return w;
    }

    // queued is keyed by register only, so it serves any chip; with queued[0x10] = {1, 2}, reads
    // give 1, then 2, then the register file's value. A failing read leaves value at 0.
    bool ReadDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) override {
        log.push_back({'r', demod, reg, 0});
        value = 0;
        if (failing.count(reg)) return false;
        auto q = queued.find(reg);
        if (q != queued.end() && !q->second.empty()) {
            value = q->second.front();
            q->second.pop_front();
        } else {
            value = get(reg, demod);
        }
        return true;
    }
    bool ReadDemodRegister16(std::uint8_t demod, std::uint16_t reg, std::uint16_t& value) override {
        std::uint8_t b[2];
        if (!multi(demod, reg, b, 2)) return false;
        // The first register is the high byte: 0x12 at reg and 0x34 at reg+1 give 0x1234.
        value = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        return true;
    }
    bool ReadDemodRegister24(std::uint8_t demod, std::uint16_t reg, std::uint8_t& v1, std::uint8_t& v2,
                             std::uint8_t& v3) override {
        std::uint8_t b[3];
        if (!multi(demod, reg, b, 3)) return false;
        v1 = b[0];
        v2 = b[1];
        v3 = b[2];
        return true;
    }
    bool ReadDemodRegister32(std::uint8_t demod, std::uint16_t reg, std::uint32_t& value) override {
        std::uint8_t b[4];
        if (!multi(demod, reg, b, 4)) return false;
        // Only the first byte is widened before its 24-bit shift; the others shift as int.
        value = static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        return true;
    }
    // A failing write is logged but leaves the register unchanged.
    bool WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) override {
        log.push_back({'w', demod, reg, value});
        if (failing.count(reg)) return false;
        regs[{demod, reg}] = value;
        return true;
    }
    bool WaitMicroseconds(std::int64_t us) override {
        waitedUs += us;
        return highResolution;
    }

    // Not used by the demodulator operations.
    bool WriteTunerRegister(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return false; }
    bool ReadTunerRegister(const hw::RepeaterRead&, std::uint8_t, std::uint8_t, std::uint8_t&) override { return false; }
    bool ReadTunerBlock(const hw::RepeaterRead&, std::uint8_t, std::uint8_t*, int) override { return false; }
    bool WriteI2CByte(std::uint8_t, std::uint8_t) override { return false; }
    bool WriteI2CByte2(std::uint8_t, std::uint8_t, std::uint8_t) override { return false; }
    // The NIM reset succeeds, unlike the other tuner and I2C calls.
    bool PulseNIMReset() override { return true; }

private:
    // One 'R' entry covers the whole read, logged at its first register. It reads reg, reg+1 and
    // on, wrapping at 16 bits, and fails if any of them is failing. queued is not consulted.
    bool multi(std::uint8_t demod, std::uint16_t reg, std::uint8_t* b, int n) {
        log.push_back({'R', demod, reg, 0});
        for (int i = 0; i < n; ++i) {
            const auto r = static_cast<std::uint16_t>(reg + i);
            if (failing.count(r)) return false;
            b[i] = get(r, demod);
        }
        return true;
    }
};

}  // namespace demodtest
