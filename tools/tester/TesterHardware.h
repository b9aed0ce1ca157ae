// The tester's hardware access: the four channels of a two-bridge box, the NIM bus on channel A and
// the external bus on channel C (two instances of the one I2C engine sharing the channel flags and
// the clock divisor), their GPIO lines, and the demodulator and tuner access on the NIM bus.
#pragma once

#include <cstdint>

#include "hwaccess/D2XXUnit2devices.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "hwaccess/tuners/TunerOps.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace tester {

// Clock divisors stored before each bus set-up: 400 kHz on the NIM bus, 200 kHz on the external bus.
constexpr std::uint16_t kNimBusDivisor = 74;
constexpr std::uint16_t kExtBusDivisor = 149;

// The tester's variants of the demodulators' default register lists.
const hw::RegisterSequence& TesterSequence(hw::DemodChip chip);

// The chip transactions of one bus as the tester makes them: the tuner, amplifier and display
// transfers first clear bit 4 of the bus's kept low-byte value (the line then goes low with the
// next low-byte command); demodulator registers, the reset pulse and waits go through unchanged.
class TesterBus final : public hw::ChipBus {
public:
    explicit TesterBus(hw::I2cTransactions& tx) : tx_(tx) {}

    bool ReadDemodRegister(std::uint8_t d, std::uint16_t r, std::uint8_t& v) override {
        return tx_.ReadDemodRegister(d, r, v);
    }
    bool ReadDemodRegister16(std::uint8_t d, std::uint16_t r, std::uint16_t& v) override {
        return tx_.ReadDemodRegister16(d, r, v);
    }
    bool ReadDemodRegister24(std::uint8_t d, std::uint16_t r, std::uint8_t& a, std::uint8_t& b,
                             std::uint8_t& c) override {
        return tx_.ReadDemodRegister24(d, r, a, b, c);
    }
    bool ReadDemodRegister32(std::uint8_t d, std::uint16_t r, std::uint32_t& v) override {
        return tx_.ReadDemodRegister32(d, r, v);
    }
    bool WriteDemodRegister(std::uint8_t d, std::uint16_t r, std::uint8_t v) override {
        return tx_.WriteDemodRegister(d, r, v);
    }
    bool WriteTunerRegister(std::uint8_t d, std::uint8_t t, std::uint8_t r, std::uint8_t v) override {
        clearBit4();
        return tx_.WriteTunerRegister(d, t, r, v);
    }
    // The tester opens the STV6110 read's repeater with the unit's repeater byte and bit 7 (0xB8),
    // not 0xC8.
    bool ReadTunerRegister(const hw::RepeaterRead& via, std::uint8_t t, std::uint8_t r, std::uint8_t& v) override {
        clearBit4();
        hw::RepeaterRead route = via;
        if (route == hw::tunerbus::Stv6110Read(route.closeAt)) route.openByte = hw::repeater::kOpen;
        return tx_.ReadTunerRegister(route, t, r, v);
    }
    bool ReadTunerBlock(const hw::RepeaterRead& via, std::uint8_t t, std::uint8_t* values, int count) override {
        clearBit4();
        return tx_.ReadTunerBlock(via, t, values, count);
    }
    bool WriteI2CByte(std::uint8_t device, std::uint8_t value) override {
        clearBit4();
        return tx_.WriteI2CByte(device, value);
    }
    bool WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) override {
        clearBit4();
        return tx_.WriteI2CByte2(device, control, data);
    }
    bool PulseNIMReset() override { return tx_.PulseNIMReset(); }
    bool WaitMicroseconds(std::int64_t us) override { return tx_.WaitMicroseconds(us); }

private:
    void clearBit4() { tx_.engine().clearLowByteBits(0x10); }
    hw::I2cTransactions& tx_;
};

class TesterHardware {
public:
    TesterHardware(platform::FtdiLibrary& library, platform::MessageSink& sink, platform::Clock& clock);
    TesterHardware(const TesterHardware&) = delete;
    TesterHardware& operator=(const TesterHardware&) = delete;

    hw::D2XXUnit2devices ft;
    hw::I2cBridgeState bridge;
    hw::D2xxI2C nim;
    hw::D2xxI2C ext;
    hw::I2cTransactions nimBus;
    hw::I2cTransactions extBus;
    // Tuner, amplifier and display transfers of each bus.
    TesterBus nimChips;
    TesterBus extChips;
    hw::StvDemod demod;
    hw::TunerOps tuners;

    platform::Clock& clock() { return clock_; }
    platform::MessageSink& sink() { return sink_; }

    // Channel open flags, set by the window's open and close handlers.
    void setOpen(hw::Channel ch, bool open) { nim.setChannelOpen(ch, open); }
    bool isOpen(hw::Channel ch) const { return nim.channelOpen(ch); }
    // Closes the channel when a handle is held; does nothing (and reports nothing) otherwise.
    platform::FT_STATUS CloseChannel(hw::Channel ch);

    // ---- Bus set-ups (the caller stores the divisor first) ----
    bool InitNIMI2CMaster();
    bool InitExtI2CMaster();

    // ---- NIM bus GPIO ----
    bool PulseNIMResetTester() { return nim.PulseNIMReset(); }
    bool ReadGPIOHigh(std::uint8_t& v) { return nim.ReadGPIOHigh(v); }
    bool ReadMasterGPIOLow(std::uint8_t& v) { return nim.ReadGPIOLow(v); }
    // Bits 4 and 7 of the high byte (LNB A supply) from value; the other lines kept.
    bool SetLNBA(std::uint8_t value) { return nim.SetGPIOHighBits(value, false, true); }
    // Upper nibble of the low byte (LNB B) from the nibble given in the upper half of state.
    bool SetLNBVoltage1(std::uint8_t& state);
    bool SetTSLeds(bool ts1, bool ts2);

    // ---- External bus GPIO ----
    // All eight high-byte lines outputs, driven low; waits 10 ms.
    bool SetExtGPIOHigh() { return writeAuxHigh(0x00, 10000); }
    // The eight auxiliary outputs (bit k-1 = line k), all lines outputs; waits 10 ms.
    bool SetAuxOutputs(std::uint8_t value) { return writeAuxHigh(value, 10000); }
    bool ReadAuxGPIOHigh(std::uint8_t& v);
    // Low byte with bit 4 made an input.
    bool ReadAuxGPIOLow(std::uint8_t& v);

    // ---- Demodulator ----
    // The tester's list for the chip at the given address; stops at the first failed write.
    bool InitRegistersTester(hw::DemodChip chip, std::uint8_t demodAddress);

private:
    bool writeAuxHigh(std::uint8_t value, std::int64_t waitMicros);

    platform::MessageSink& sink_;
    platform::Clock& clock_;
};

}  // namespace tester
