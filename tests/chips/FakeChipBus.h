// A ChipBus for chip tests: tuner and display transactions go straight to simulated chips at
// byte level (no MPSSE engine, no demodulator). Every transaction is logged; any of them can be
// made to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "hwaccess/ChipBus.h"
#include "platform/Clock.h"
#include "sim/I2cSlave.h"

namespace chiptest {

// One logged bus transaction. The methods fill it by position as {kind, demod, device, reg, value}
// and then set ok from the simulated chip's answers.
struct Txn {
    enum Kind { TunerWrite, TunerRead, BlockRead, Display1, Display2, Demod } kind;
    std::uint8_t demod = 0;   // repeater used (tuner transactions)
    std::uint8_t device = 0;  // tuner, amplifier or display address
    std::uint8_t reg = 0;     // register (display: control byte)
    std::uint8_t value = 0;
    bool ok = false;
    // Only single-register tuner reads set this field. Block reads leave it at 0.
    std::uint8_t opened = 0;  // reads: the repeater byte that opened them
};

class FakeChipBus final : public hw::ChipBus {
public:
    // Addresses are stored with the read bit cleared, so 0xC0 and 0xC1 attach the same chip.
    // Attaching again at the same address replaces the earlier chip.
    void attachTuner(sim::I2cSlave& chip, std::uint8_t address) { tuners_[address & 0xFE] = &chip; }
    void attachDisplay(sim::I2cSlave& chip, std::uint8_t address) { displays_[address & 0xFE] = &chip; }

    std::vector<Txn> log;
    platform::VirtualClock clock;
    // Returns true to make the transaction fail (before it reaches the chip).
    std::function<bool(const Txn&)> failWhen;
    // Every WaitMicroseconds returns this value. Setting it to false makes waits report failure
    // while the virtual clock still advances.
    bool waitsServed = true;

    // Returns the logged transactions of one kind, in the order they happened.
    std::vector<Txn> of(Txn::Kind kind) const {
        std::vector<Txn> out;
        for (const Txn& t : log)
            if (t.kind == kind) out.push_back(t);
        return out;
    }
    // Counts single-register tuner reads, failed ones included. Block reads are not counted.
    int readsOf(std::uint8_t device, std::uint8_t reg) const {
        int n = 0;
        for (const Txn& t : log)
            if (t.kind == Txn::TunerRead && t.device == device && t.reg == reg) ++n;
        return n;
    }

    // ---- demodulator registers: not under test here ----
    bool ReadDemodRegister(std::uint8_t, std::uint16_t, std::uint8_t& v) override { v = 0; return true; }
    // Demodulator calls succeed with zeros and are never logged, so the log holds only tuner and
    // display traffic.
    bool ReadDemodRegister16(std::uint8_t, std::uint16_t, std::uint16_t& v) override { v = 0; return true; }
    bool ReadDemodRegister24(std::uint8_t, std::uint16_t, std::uint8_t& a, std::uint8_t& b,
                             std::uint8_t& c) override {
        a = b = c = 0;
        return true;
    }
    bool ReadDemodRegister32(std::uint8_t, std::uint16_t, std::uint32_t& v) override { v = 0; return true; }
    bool WriteDemodRegister(std::uint8_t, std::uint16_t, std::uint8_t) override { return true; }

    // ---- tuner bus ----
    bool WriteTunerRegister(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                            std::uint8_t value) override {
        Txn t{Txn::TunerWrite, demod, tuner, reg, value};
        sim::I2cSlave* chip = find(tuners_, tuner);
        // The failure hook is checked before the chip is touched. The && chain then stops at the
        // first address or byte the chip refuses.
        t.ok = !failing(t) && chip && chip->addressed(tuner & 0xFE) && chip->writeByte(reg) &&
               chip->writeByte(value);
        // Stop is sent whenever the chip exists, even after a failure, so the simulated chip is
        // idle for the next transaction.
        if (chip) chip->stop();
        return record(t);
    }
    // Logged with the demodulator whose repeater closes the read.
    bool ReadTunerRegister(const hw::RepeaterRead& via, std::uint8_t tuner, std::uint8_t reg,
                           std::uint8_t& value) override {
        // The read is logged under closeAt, and openByte is kept as opened.
        return read(via.closeAt, tuner, reg, value, via.openByte);
    }
    bool ReadTunerBlock(const hw::RepeaterRead& via, std::uint8_t tuner, std::uint8_t* values, int count) override {
        // The register is 0 because a block read writes no register pointer and reads from
        // wherever the chip already points.
        Txn t{Txn::BlockRead, via.closeAt, tuner, 0, 0};
        sim::I2cSlave* chip = find(tuners_, tuner);
        // Addresses the chip with the read bit set and, if that works, reads count bytes,
        // acknowledging each one, the last included. A count of 0 reads nothing but is still
        // logged as ok.
        t.ok = !failing(t) && chip && chip->addressed(static_cast<std::uint8_t>(tuner | 1));
        if (t.ok)
            for (int i = 0; i < count; ++i) {
                values[i] = chip->readByte();
                chip->masterAck(true);
            }
        if (chip) chip->stop();
        return record(t);
    }

    // ---- displays ----
    bool WriteI2CByte(std::uint8_t device, std::uint8_t value) override {
        Txn t{Txn::Display1, 0, device, 0, value};
        sim::I2cSlave* chip = find(displays_, device);
        t.ok = !failing(t) && chip && chip->addressed(device & 0xFE) && chip->writeByte(value);
        if (chip) chip->stop();
        return record(t);
    }
    bool WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) override {
        Txn t{Txn::Display2, 0, device, control, data};
        sim::I2cSlave* chip = find(displays_, device);
        t.ok = !failing(t) && chip && chip->addressed(device & 0xFE) && chip->writeByte(control) &&
               chip->writeByte(data);
        if (chip) chip->stop();
        return record(t);
    }

    // The reset pulse touches nothing and always succeeds.
    bool PulseNIMReset() override { return true; }
    bool WaitMicroseconds(std::int64_t us) override {
        // Sleeps on the virtual clock, so tests can check elapsed time without any real delay.
        clock.sleepMicros(us);
        return waitsServed;
    }

private:
    // Masks the read bit the same way attach does, so callers may pass either form of an address.
    static sim::I2cSlave* find(std::map<std::uint8_t, sim::I2cSlave*>& m, std::uint8_t address) {
        auto it = m.find(address & 0xFE);
        return it == m.end() ? nullptr : it->second;
    }
    // With no hook set, nothing fails.
    bool failing(const Txn& t) const { return failWhen && failWhen(t); }
    // Every transaction is logged whether it failed or not, and its ok flag is the result.
    bool record(const Txn& t) {
        log.push_back(t);
        return t.ok;
    }
    // A two-phase read: write the register pointer and stop, then address again with the read bit,
    // read one byte and NACK it. If the first phase fails, the second is skipped and value is left
    // unchanged.
    bool read(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value, std::uint8_t opened) {
        Txn t{Txn::TunerRead, demod, tuner, reg, 0};
        t.opened = opened;
        sim::I2cSlave* chip = find(tuners_, tuner);
        t.ok = !failing(t) && chip && chip->addressed(tuner & 0xFE) && chip->writeByte(reg);
        if (chip) chip->stop();
        if (t.ok) {
            t.ok = chip->addressed(static_cast<std::uint8_t>(tuner | 1));
            if (t.ok) {
                t.value = chip->readByte();
                chip->masterAck(false);
                value = t.value;
            }
            chip->stop();
        }
        return record(t);
    }

    // Both maps are keyed by the even address. The pointers are not owned, so attached chips must
    // outlive the bus.
    std::map<std::uint8_t, sim::I2cSlave*> tuners_;
    std::map<std::uint8_t, sim::I2cSlave*> displays_;
};

}  // namespace chiptest
