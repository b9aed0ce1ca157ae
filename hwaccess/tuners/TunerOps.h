// Tuner and amplifier operations of the demodulator unit under the names the windows call:
// detection, start values, synthesiser programming with calibration, baseband filter and gain,
// frequency read-back, register blocks for display, and the variable-gain amplifiers. Each
// operation is the chip object's (one class per chip, TunerChip.h); this class owns them, one
// per way a chip is reached, and picks the one a NIM type carries. All traffic goes through the demodulator's I2C
// repeater (hw::ChipBus); every operation returns true when each transfer and each wait
// succeeded and stops at the first one that failed.
//
// Frequencies in kHz, bandwidths in MHz, gains in dB. The arithmetic is in TunerMath.h.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/Stb6100.h"
#include "hwaccess/tuners/Stv6110.h"
#include "hwaccess/tuners/Stv6111.h"
#include "hwaccess/tuners/Stv6120.h"
#include "hwaccess/tuners/Stvvglna.h"
#include "hwaccess/tuners/TunerAccess.h"

namespace hw {

// Default tuner and amplifier addresses.
constexpr std::uint8_t kTunerAddressA = 0xC0;
constexpr std::uint8_t kTunerAddressB = 0xC6;
constexpr std::uint8_t kLNAAddress1 = 0xC8;
constexpr std::uint8_t kLNAAddress2 = 0xCE;

class TunerOps {
public:
    explicit TunerOps(StvDemod& demod)
        : access_(demod),
          stv6110_(access_),
          stv6111D0_(access_, Stv6111Tuner::Reach::BehindSinglePathChip),
          stv6111_(access_, Stv6111Tuner::Reach::BehindDualPathChip),
          stv6120_(access_),
          stb6100_(access_),
          amplifier_(access_) {}
    TunerOps(const TunerOps&) = delete;
    TunerOps& operator=(const TunerOps&) = delete;

    // Reads per calibration poll before giving up (not an error).
    static constexpr int kCalibrationReads = TunerAccess::kCalibrationReads;

    // The chip objects.
    Stv6110Tuner& stv6110() { return stv6110_; }
    Stv6111Tuner& stv6111(Stv6111Tuner::Reach reach) {
        return reach == Stv6111Tuner::Reach::BehindSinglePathChip ? stv6111D0_ : stv6111_;
    }
    Stv6120Tuner& stv6120() { return stv6120_; }
    Stb6100Tuner& stb6100() { return stb6100_; }
    StvvglnaAmplifier& amplifier() { return amplifier_; }
    // The tuner a NIM type carries, reached the way the type reaches it; nullptr for no tuner.
    TunerChip* TunerOf(NimType nimType);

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
    bool DumpSTV6120(std::uint8_t tuner, std::array<std::uint8_t, 25>& regs);
    bool DumpSTB6100(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs);

    // ---- amplifiers ----
    bool ReadLNARegisters1(std::uint8_t amplifier, std::uint8_t regs[4]);
    bool ReadLNARegisters2(std::uint8_t amplifier, double& gainDb);

private:
    TunerAccess access_;
    Stv6110Tuner stv6110_;
    Stv6111Tuner stv6111D0_;
    Stv6111Tuner stv6111_;
    Stv6120Tuner stv6120_;
    Stb6100Tuner stb6100_;
    StvvglnaAmplifier amplifier_;
};

}  // namespace hw
