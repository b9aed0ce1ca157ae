// The signal side of a scenario: the carriers at the box's RF inputs and the settings of the
// signal model (reference-crystal error, noise seed, which input feeds which demodulator path).
//
//   [signal]
//   crystal_ppm = 0           error of the NIM's reference crystal: every local oscillator comes
//                             out this many ppm high (negative: low)
//   seed = 1                  seed of the simulated noise (constellation points, AGC jitter)
//   path1_input = A           RF input that feeds demodulator path 1 (A or B)
//   path2_input = A           ... and path 2 of a dual-path demodulator
//
//   [carrier]                 one section per carrier; an optional label names it: [carrier beacon]
//   input = A                 RF input the carrier is on (A or B)
//   frequency_khz = 1255000   centre frequency at the NIM's RF input (after the LNB), kHz
//   symbol_rate_ks = 1500     symbol rate in kS/s (or symbol_rate in S/s)
//   standard = dvbs           dvbs or dvbs2
//   code_rate = 3/4           DVB-S: 1/2, 2/3, 3/4, 5/6, 6/7, 7/8
//   modcod = 4                DVB-S2: MODCOD 1..28 (or modulation = qpsk / 8psk / 16apsk / 32apsk
//                             with code_rate = 3/5 ...)
//   frame = normal            DVB-S2: normal or short
//   pilots = no               DVB-S2: pilots on or off
//   rolloff = 0.35            0.35, 0.25, 0.20 or 0.15
//   cn_db = 12.0              carrier-to-noise ratio in dB
//   level_dbm = -50           level at the RF input in dBm
//   iq_swap = no              yes: the carrier's spectrum is inverted (I and Q swapped at the
//                             transmitter); the demodulator's spectrum search finds it and FECM
//                             bit 0 (the I/Q swap read-out) reads 1 while locked on it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace sim {

enum class DvbStandard { DvbS, DvbS2 };

struct Carrier {
    std::string name;
    char input = 'A';
    double frequencyKHz = 0;
    std::uint32_t symbolRate = 0;  // S/s
    DvbStandard standard = DvbStandard::DvbS;
    int codeRateNum = 3;  // DVB-S
    int codeRateDen = 4;
    int modcod = 0;       // DVB-S2, 1..28
    bool shortFrames = false;
    bool pilots = false;
    double rollOff = 0.35;
    double cnDb = 10;
    double levelDbm = -50;
    bool iqSwapped = false;

    // Transport-stream bit rate the carrier carries (bit/s).
    double tsBitRate() const;
    // Bits per symbol of the modulation (2 for DVB-S).
    int bitsPerSymbol() const;
    // DVB-S code-rate byte: numerator and denominator as two hexadecimal digits (0x34 for 3/4).
    std::uint8_t dvbsCodeRateByte() const;
    // DVB-S2 frame-type code: bit 1 short frames, bit 0 pilots.
    std::uint8_t frameTypeCode() const { return static_cast<std::uint8_t>((shortFrames ? 2 : 0) | (pilots ? 1 : 0)); }
    // Roll-off code of TMGOBS bits 7..6: 0 for 0.35, 1 for 0.25, 2 for 0.20, 3 for 0.15.
    std::uint8_t rollOffCode() const;
};

struct SignalSettings {
    double crystalPpm = 0;
    std::uint32_t seed = 1;
    char pathInput[2] = {'A', 'A'};
};

// Reads the [signal] section (defaults when there is none). Throws ScenarioError on bad values.
SignalSettings ParseSignalSettings(const Scenario& scenario);
// Reads every [carrier] section. Throws ScenarioError naming the line of a bad value.
std::vector<Carrier> ParseCarriers(const Scenario& scenario);
Carrier ParseCarrier(const ScenarioSection& section);

}  // namespace sim
