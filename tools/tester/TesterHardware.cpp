/*
 * Builds the tester's demodulator register lists by patching each chip's default list, and runs
 * the tester box's channel close, bus set-ups and GPIO operations on the NIM and external I2C
 * engines. TesterSequence builds the patched lists once in function-local statics, and
 * InitRegistersTester writes the chosen one over the NIM bus. The auxiliary GPIO methods hold a
 * bus transaction on the external engine, queue raw MPSSE bytes, flush, then read or wait.
 */
#include "tools/tester/TesterHardware.h"

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regmaps/Registers.h"

#include <stdexcept>

namespace tester {

namespace {

hw::RegisterSequence withDelta(hw::DemodChip chip, const hw::SequenceDelta& delta) {
    hw::RegisterSequence s = hw::DefaultRegisterSequence(chip);
    // A true result from applying the delta is treated as a mismatch with the base list, so a bad
    // tester list throws on the first TesterSequence call.
    if (hw::ApplySequenceDelta(s, delta)) throw std::logic_error("tester register list does not match its base list");
    return s;
}

}  // namespace

const hw::RegisterSequence& TesterSequence(hw::DemodChip chip) {
    // All three lists are built on the first call, whatever the chip, and live for the whole
    // program, so the returned references stay valid.
    static const hw::RegisterSequence stv0903 = withDelta(hw::DemodChip::STV0903, {{{hw::reg::TMGTHRISE, 0x20}}, {}});
    static const hw::RegisterSequence stv0913 = withDelta(hw::DemodChip::STV0913, {{{hw::reg::TMGTHRISE, 0x1E}}, {}});
    static const hw::RegisterSequence stv0910 = withDelta(
        hw::DemodChip::STV0910,
        {{{hw::reg::OUTCFG, 0xFF},
          {0xF241, 0xF9},
          {hw::reg::OnPath(hw::reg::TMGCFG, hw::reg::kPath2Offset), 0xD2},
          {hw::reg::OnPath(hw::reg::TMGTHRISE, hw::reg::kPath2Offset), 0x1E},
          {hw::reg::GENCFG, 0x1E},
          {hw::reg::TMGTHRISE, 0x1E},
          {0xF551, 0x20}},
         {0xF23B, 0xF23C, 0xF43B, 0xF43C}});
    switch (chip) {
    case hw::DemodChip::STV0903:
        return stv0903;
    case hw::DemodChip::STV0913:
        return stv0913;
    case hw::DemodChip::STV0910:
        // STV0910, and any value not matched above, falls through to the final return.
        break;
    }
    return stv0910;
}

TesterHardware::TesterHardware(platform::FtdiLibrary& library, platform::MessageSink& sink, platform::Clock& clock)
    : ft(library, sink),
      nim(ft, clock, hw::I2cProfile::TesterNim(), bridge),
      ext(ft, clock, hw::I2cProfile::TesterExternal(), bridge),
      nimBus(nim),
      extBus(ext),
      nimChips(nimBus),
      extChips(extBus),
      demod(nimChips),
      tuners(demod),
      sink_(sink),
      clock_(clock) {}

platform::FT_STATUS TesterHardware::CloseChannel(hw::Channel ch) {
    // A zero handle means nothing is held, so FT_OK is reported without calling close.
    if (ft.handle(ch) == 0) return platform::FT_OK;
    return ft.CloseFTDevice(ch);
}

bool TesterHardware::InitNIMI2CMaster() { return nim.InitI2CMaster(); }

bool TesterHardware::InitExtI2CMaster() { return ext.InitI2CMaster(); }

bool TesterHardware::SetLNBVoltage1(std::uint8_t& state) {
    std::uint8_t pins = 0;
    if (!nim.ReadGPIOLow(pins)) return false;
    // The upper nibble comes from the caller and the lower keeps the pins as read; state 0xA5 with
    // pins 0x3C writes 0xAC and leaves state as 0xAC.
    state = static_cast<std::uint8_t>((state & 0xF0) | (pins & 0x0F));
    return nim.SetGPIOLowNibble(state);
}

bool TesterHardware::SetTSLeds(bool ts1, bool ts2) { return hw::SetTSLeds(nim, ts1, ts2); }

bool TesterHardware::writeAuxHigh(std::uint8_t value, std::int64_t waitMicros) {
    hw::D2xxI2C::BusTransaction tx(ext);
    if (!ext.busOpen()) return false;
    ext.ClearMPSSEQueue();
    // MPSSE set-high-byte command: value on the pins, direction 0xFF makes all eight outputs.
    ext.QueueMPSSEByte(0x82);
    ext.QueueMPSSEByte(value);
    ext.QueueMPSSEByte(0xFF);
    const bool ok = ext.FlushMPSSECommands();
    // The wait runs even when the flush failed.
    ext.WaitMicroseconds(waitMicros);
    return ok;
}

bool TesterHardware::ReadAuxGPIOHigh(std::uint8_t& v) { return ext.ReadGPIOHigh(v); }

bool TesterHardware::ReadAuxGPIOLow(std::uint8_t& v) {
    hw::D2xxI2C::BusTransaction tx(ext);
    if (!ext.busOpen()) return false;
    ext.ClearMPSSEQueue();
    ext.QueueMPSSEByte(0x80);
    // Direction 0x03 leaves only bits 0 and 1 as outputs, so bit 4 becomes an input; 0x81 then
    // reads the low byte.
    ext.QueueMPSSEByte(static_cast<std::uint8_t>(ext.lowByteState() | 0x10));
    ext.QueueMPSSEByte(0x03);
    ext.QueueMPSSEByte(0x81);
    if (!ext.FlushMPSSECommands()) return false;
    if (!ext.ReadMPSSEReply(8)) return false;
    v = ext.reply()[0];
    return true;
}

bool TesterHardware::InitRegistersTester(hw::DemodChip chip, std::uint8_t demodAddress) {
    const hw::RegisterSequence& s = TesterSequence(chip);
    return hw::WriteRegisterSequence(nimBus, demodAddress, s);
}

}  // namespace tester
