// The demodulator on the NIM bus as a register chip: a 16-bit register pointer sent high byte
// first, auto-increment on every data byte written or read, the pointer kept across STOP and
// START, the chip identity at hw::reg::MID (read-only), plain read/write registers elsewhere, the I2C
// repeater in register hw::reg::I2CRPT (bit 7 connects the tuner bus until it is cleared again), and the
// power-on register values restored when the NIM reset line is released. A named chip (STV0903,
// STV0913, STV0910) powers on with the values its default register list gives (its synthesiser
// running, its repeater closed); a plain one with every register 0.
//
// For tests: a log of the registers written through the bus, and a write that is refused (data
// byte not acknowledged) at the k-th register written from now on.
//
// The signal model derives its demodulators from this class through the two hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hwaccess/regmaps/RegisterMaps.h"
#include "hwaccess/regmaps/Registers.h"
#include "sim/I2cSlave.h"

namespace sim {

class SimDemodulator : public I2cSlave {
public:
    static constexpr std::uint16_t kIdentityRegister = hw::reg::MID;
    static constexpr std::uint16_t kRepeaterRegister = hw::reg::I2CRPT;
    static constexpr std::uint8_t kRepeaterBit = 0x80;

    // address: 8-bit write address (0xD0, 0xD2, 0xD4 or 0xD6); chip: the named chip whose reset
    // values it powers on with.
    SimDemodulator(std::uint8_t address, std::uint8_t identity, std::optional<hw::DemodChip> chip = std::nullopt);

    // I2cSlave
    bool addressed(std::uint8_t addressByte) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override;
    void stop() override;
    bool repeaterOpen() const override { return (regs_[kRepeaterRegister] & kRepeaterBit) != 0; }

    // The gate of the chips behind the repeater, for I2cBus::attach.
    std::function<bool()> repeaterGate() const {
        return [this] { return repeaterOpen(); };
    }

    std::uint8_t address() const { return address_; }
    std::uint16_t pointer() const { return pointer_; }

    // Register contents without side effects.
    std::uint8_t reg(std::uint16_t r) const { return regs_[r]; }
    void setReg(std::uint16_t r, std::uint8_t value) { regs_[r] = value; }
    // Power-on value of a register (also applied at once).
    void setPowerOnValue(std::uint16_t r, std::uint8_t value);
    std::uint8_t powerOnValue(std::uint16_t r) const { return powerOn_[r]; }
    // Every register back to its power-on value.
    void powerOn();
    // Level of the NIM reset line (asserted = low): the chip does not answer while it is held in
    // reset and restarts from its power-on values when it is released.
    void nimReset(bool asserted);
    int resetCount() const { return resets_; }

    struct Write {
        std::uint16_t reg;
        std::uint8_t value;
        bool operator==(const Write&) const = default;
    };
    // Registers written through the bus, in order (refused writes are not in it).
    const std::vector<Write>& writeLog() const { return log_; }
    void clearWriteLog() { log_.clear(); }
    // The k-th register written from now on (k >= 1) is refused `times` times (-1: always).
    void failWriteAt(int k, int times = -1);
    void clearWriteFailure() { failAt_ = 0; }
    // Reads of a register are refused (the chip does not answer its read address) while set.
    void failReadsOf(std::uint16_t r, bool fail = true);
    void clearReadFailures() { readFaults_.clear(); }

protected:
    // A register was written through the bus (after it was stored).
    virtual void registerWritten(std::uint16_t /*reg*/, std::uint8_t /*value*/) {}
    // The value a bus read of a register gives; by default what is stored.
    virtual std::uint8_t registerRead(std::uint16_t reg) { return regs_[reg]; }

    std::vector<std::uint8_t> regs_;

private:
    std::uint8_t address_;
    std::vector<std::uint8_t> powerOn_;
    std::vector<Write> log_;
    std::uint16_t pointer_ = 0;
    bool selected_ = false;
    bool reading_ = false;
    int pointerBytes_ = 0;  // pointer bytes received in this write transaction (0, 1, 2)
    bool resetAsserted_ = false;
    int resets_ = 0;
    long accepted_ = 0;  // data bytes written and stored since power-on
    long failAt_ = 0;    // 0: none; else the value of accepted_ + 1 that is refused
    int failTimes_ = 0;
    std::vector<std::uint16_t> readFaults_;
};

}  // namespace sim
