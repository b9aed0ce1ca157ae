// Tuner and amplifier operations of the demodulator unit: detection, start values, synthesiser
// programming with calibration, baseband filter and gain, frequency read-back, register blocks
// for display, and the variable-gain amplifiers. All traffic goes through the demodulator's I2C
// repeater (hw::ChipBus); every operation returns true when each transfer and each wait
// succeeded and stops at the first one that failed.
//
// Frequencies in kHz, bandwidths in MHz, gains in dB. The arithmetic is in TunerMath.h.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/StvDemod.h"

namespace hw {

// Register offset of the STV6120's synthesisers: the second uses the register numbers of the
// first plus 10 (2..8 -> 12..18, gain register 1 -> 11).
constexpr int kSTV6120Tuner1 = 0;
constexpr int kSTV6120Tuner2 = 10;

// Default tuner and amplifier addresses.
constexpr std::uint8_t kTunerAddressA = 0xC0;
constexpr std::uint8_t kTunerAddressB = 0xC6;
constexpr std::uint8_t kLNAAddress1 = 0xC8;
constexpr std::uint8_t kLNAAddress2 = 0xCE;

// Start values.
extern const std::array<std::uint8_t, 5> kSTV6110StartValues;   // registers 0-4
extern const std::array<std::uint8_t, 11> kSTV6111StartValues;  // registers 0-10
extern const std::array<std::uint8_t, 25> kSTV6120StartValues;  // registers 0-24
extern const std::array<std::uint8_t, 11> kSTB6100StartValues;  // registers 1-11

class TunerOps {
public:
    explicit TunerOps(StvDemod& demod) : demod_(demod), bus_(demod.bus()) {}

    // Reads per calibration poll before giving up (not an error).
    static constexpr int kCalibrationReads = 10;

    // ---- detection ----
    // First of registers 0-3 that reads as something other than 0xFF, read the way the NIM
    // type reaches its tuner; 0xFF when none does.
    std::uint8_t DetectTuner(NimType nimType, std::uint8_t tuner);
    // Amplifier probe; only for the types that carry amplifiers (5 and 6), else 0xFF.
    std::uint8_t DetectLNA(NimType nimType, std::uint8_t amplifier);

    // ---- start values ----
    bool InitSTV6110(std::uint8_t tuner);
    bool InitSTV6111(std::uint8_t tuner);
    bool InitSTV6120(std::uint8_t tuner);
    bool InitSTB6100(std::uint8_t tuner);
    bool InitLNA(std::uint8_t amplifier, const std::uint8_t values[4]);

    // ---- synthesisers ----
    bool WriteSTV6110Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz);
    bool WriteSTV6111FrequencyD0(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz);
    bool WriteSTV6111Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz);
    // Always the tuner at 0xC0 behind the demodulator at 0xD2 (the address passed is not used);
    // regOffset selects the synthesiser (kSTV6120Tuner1 / kSTV6120Tuner2).
    bool WriteSTV6120Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz,
                               int regOffset = kSTV6120Tuner1);
    bool WriteSTB6100Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz);

    // ---- baseband filter ----
    bool WriteSTV6110BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz);
    bool WriteSTV6120BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz,
                               int regOffset = kSTV6120Tuner1);
    bool WriteSTB6100BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz);
    bool WriteSTV6111BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz);
    bool ReadSTV6110BandWidth(std::uint8_t tuner, std::uint8_t& mhz);
    bool ReadSTV6120BandWidth(std::uint8_t tuner, std::uint8_t& mhz, int regOffset = kSTV6120Tuner1);
    bool ReadSTB6100BandWidth(std::uint8_t tuner, std::uint8_t& mhz);
    bool ReadSTV6111BandWidth(std::uint8_t tuner, std::uint8_t& mhz);

    // ---- baseband gain ----
    bool ReadSTV6110BaseBandGain(std::uint8_t tuner, int& db);
    bool WriteSTV6110BaseBandGain(std::uint8_t tuner, int db, int& setDb);
    bool ReadSTV6120BaseBandGain(std::uint8_t tuner, int& db, int regOffset = kSTV6120Tuner1);
    bool WriteSTV6120BaseBandGain(std::uint8_t tuner, int db, int& setDb,
                                  int regOffset = kSTV6120Tuner1);
    // pushPull: register 5 is 32 or more.
    bool ReadSTB6100BaseBandGain(std::uint8_t tuner, int& db, bool& pushPull);
    bool WriteSTB6100BaseBandGain(std::uint8_t tuner, int db, int& setDb);

    // STV6120 input selection: register 1 bit 5 = syn1, bit 6 = sd1off; register 11 bit 6 =
    // sd2off, bit 5 = syn2.
    bool WriteSTV6120LNAandBandPath(std::uint8_t tuner, bool syn1, bool sd1off, bool sd2off,
                                    bool syn2);

    // ---- frequency readers (out 99999 until computed) ----
    bool ReadSTV6110Frequency(std::uint8_t tuner, std::uint32_t& freqKHz);
    // zeroFails: N = 0 with F = 0 is a failure (the receiver's readers) or frequency 0 (the
    // scanner's).
    bool ReadSTV6111Frequency(std::uint8_t tuner, std::uint32_t& freqKHz, bool zeroFails = true);
    bool ReadSTV6120Frequency1(std::uint8_t tuner, std::uint32_t& freqKHz);
    bool ReadSTV6120Frequency2(std::uint8_t tuner, std::uint32_t& freqKHz);
    // Either synthesiser; calRegister receives register 8 (18), read after the frequency
    // registers (bit 0 reports the synthesiser locked).
    bool ReadSTV6120Frequency(int regOffset, std::uint32_t& freqKHz, std::uint8_t* calRegister,
                              bool zeroFails = true);
    bool ReadSTB6100Frequency(std::uint8_t tuner, std::uint32_t& freqKHz);

    // ---- register blocks for display (stop at the first failed read) ----
    bool DumpSTV6110(std::uint8_t tuner, std::array<std::uint8_t, 8>& regs);
    bool DumpSTV6111(std::uint8_t tuner, std::array<std::uint8_t, 11>& regs);
    bool DumpSTV6120(std::uint8_t tuner, std::array<std::uint8_t, 25>& regs);
    bool DumpSTB6100(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs);

    // ---- amplifiers ----
    bool ReadLNARegisters1(std::uint8_t amplifier, std::uint8_t regs[4]);
    bool ReadLNARegisters2(std::uint8_t amplifier, double& gainDb);

private:
    enum class Path { STV6110, STV6120, Via };
    bool readReg(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value);
    bool write(std::uint8_t tuner, std::uint8_t reg, std::uint8_t value);  // via DemodAddress
    bool writeAt(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value);
    bool waitUs(std::int64_t us) { return bus_.WaitMicroseconds(us); }
    bool waitMs(std::int64_t ms) { return bus_.WaitMicroseconds(ms * 1000); }
    // Reads the register until the bits of mask are clear, at most kCalibrationReads times, with
    // intervalUs before each read. A bit that never clears is not an error.
    bool pollClear(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t mask,
                   std::int64_t intervalUs);
    std::uint8_t probe(Path path, std::uint8_t tuner);
    bool initTable(std::uint8_t tuner, const std::uint8_t* values, int count);
    bool writeSTV6111(Path path, std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t refKHz,
                      bool setsRegister0, std::uint32_t& actualKHz);
    bool dump(Path path, std::uint8_t tuner, std::uint8_t* regs, int count);

    StvDemod& demod_;
    ChipBus& bus_;
};

}  // namespace hw
