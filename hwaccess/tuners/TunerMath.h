// Arithmetic of the tuner synthesisers, filters and gains, and of the amplifier: request ->
// register values and registers -> frequency, free of any bus traffic so that the operations and
// the tests share one definition. Frequencies in kHz, bandwidths in MHz, gains in dB.
#pragma once

#include <array>
#include <cstdint>

namespace hw::tuner {

// Round half to even (the rounding of the whole hardware access).
std::int64_t RoundEven(double x);

// ---- STV6110 (16 MHz reference) --------------------------------------------------------------
constexpr std::uint32_t kSTV6110Min = 650000;
constexpr std::uint32_t kSTV6110Max = 2600000;

struct STV6110Synth {
    std::uint32_t freq = 0;  // request after clamping
    int P = 0;               // register 3 bits 6-7
    int D = 0;               // register 3 bit 4
    std::uint16_t N = 0;
    std::uint8_t reg2 = 0;
    std::uint8_t reg3 = 0;
    std::uint32_t actual = 0;  // frequency the registers give
};
STV6110Synth ComputeSTV6110(std::uint32_t freqKHz);
std::uint32_t STV6110FrequencyFromRegs(std::uint8_t reg2, std::uint8_t reg3);

// ---- STV6111 ----------------------------------------------------------------------------------
// The STV0913 board runs it from 16 MHz; the dual-STV6111 board compares at 15 MHz.
constexpr std::uint32_t kSTV6111Min = 650000;
constexpr std::uint32_t kSTV6111Max = 2600000;
constexpr std::uint32_t kSTV6111RefD0 = 16000;
constexpr std::uint32_t kSTV6111RefDual = 15000;

struct STV6111Synth {
    std::uint32_t freq = 0;
    int P = 0;  // 2 or 4
    std::uint32_t N = 0;
    std::uint32_t F = 0;  // 18-bit fraction
    int chargePump = 0;
    bool lowBand = false;  // register 3 bit 7
    std::uint8_t reg4 = 0, reg5 = 0, reg6 = 0;
    std::uint8_t reg7Low = 0;  // F bits 15-17 (register 7 bits 0-2)
    std::uint32_t actual = 0;
};
STV6111Synth ComputeSTV6111(std::uint32_t freqKHz, std::uint32_t refKHz);
int STV6111ChargePump(std::uint32_t m);
// Register 7 from its old value: bits 0-2 = F >> 15, bits 3-4 cleared, charge-pump code ORed
// into bits 5-7 (the old bits 5-7 stay).
std::uint8_t STV6111Reg7(std::uint8_t old7, const STV6111Synth& s);
// reg3..reg7; false (frequency 0) when N and F are both 0.
bool STV6111FrequencyFromRegs(const std::uint8_t regs3to7[5], std::uint32_t refKHz, int divider,
                              std::uint32_t& freqKHz);

// ---- STV6120 (30 MHz reference) ---------------------------------------------------------------
constexpr std::uint32_t kSTV6120Min = 143750;
constexpr std::uint32_t kSTV6120Max = 2450000;
extern const std::array<std::uint16_t, 32> kSTV6120ChargePumpTable;

struct STV6120Synth {
    std::uint32_t freq = 0;
    int P = 0;     // 2, 4, 8, 16
    int band = 0;  // register 6 bits 5-6
    std::uint32_t N = 0;
    std::uint32_t F = 0;
    int vcoCode = 0;  // register 5 bits 4-6
    int icp = 0;      // register 7 bits 0-4
    std::uint8_t reg2 = 0, reg3 = 0, reg4 = 0;
    std::uint32_t actual = 0;
};
STV6120Synth ComputeSTV6120(std::uint32_t freqKHz);
int STV6120VcoCode(std::uint32_t m);
int STV6120ChargePumpIndex(std::uint32_t freqKHz);
std::uint8_t STV6120Reg5(std::uint8_t old5, const STV6120Synth& s);
// reg2..reg6 of one synthesiser; false (frequency 0) when N and F are both 0.
bool STV6120FrequencyFromRegs(const std::uint8_t regs2to6[5], std::uint32_t& freqKHz);

// ---- STB6100 (27 MHz reference) ---------------------------------------------------------------
constexpr std::uint32_t kSTB6100Min = 950000;
constexpr std::uint32_t kSTB6100Max = 2150000;

struct STB6100Synth {
    std::uint32_t freq = 0;
    int odiv = 0;
    int band = 0;
    int R = 0;
    std::uint32_t NI = 0;
    std::uint32_t NF = 0;  // 0..512
    std::uint32_t actual = 0;
};
STB6100Synth ComputeSTB6100(std::uint32_t freqKHz);
int STB6100Band(std::uint32_t freqKHz);
std::uint32_t STB6100FrequencyFromRegs(const std::uint8_t regs[12]);

// ---- Filters and gains ------------------------------------------------------------------------
// Low-pass code of the STV6110, STV6120 and STB6100 (bandwidth = 2 x code + 10 MHz).
int BandwidthCode(int mhz);
// STV6111: bandwidth clamped to 12..100 MHz, code = Round(b / 2) - 6 (bandwidth = 2 x code + 12).
int STV6111BandwidthCode(int mhz);
// STV6110 / STV6120 baseband gain: clamp 0..16, code = gain div 2 (gain = 2 x code).
int BasebandGainCode(int db);
// STB6100 baseband gain code (gain = (code & 0x0F) x 2 - 14).
int STB6100GainCode(int db);

// ---- Amplifier --------------------------------------------------------------------------------
extern const std::array<std::int16_t, 128> kLNAGainTable;  // hundredths of a dB
double LNAGainDb(std::uint8_t reg1, std::uint8_t reg3);

}  // namespace hw::tuner
