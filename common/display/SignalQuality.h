// What the signal-quality display makes of the demodulator's quality readings: C/N texts and the
// needle meter's range, the margin over the C/N the code rate needs, the DVB-S2 required C/N per
// MODCOD, the LDPC error count and gauge, the error-counter types and their labels, the packet
// rate conversion and the expected-bit-rate texts. No widgets, no registers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vortle::display {

// The code-rate text while no code rate is known, and while its register could not be read.
inline constexpr const char* kUnknownCodeRateText = "   ??????   ";
inline constexpr const char* kUnreadCodeRateText = "????";
// Whether a code-rate text names a rate (neither of the two texts above): the margin, the needed
// C/N, the error counters and a memory's FEC go by it.
bool CodeRateTextKnown(const std::string& text);

// Ideal Es/N0 in dB of DVB-S2 MODCOD 1..28; none for MODCOD 0 (dummy frame) and 29..31.
std::optional<double> RequiredEsN0(int modcod);
// Bits per symbol of a DVB-S2 MODCOD: 2 (1..11), 3 (12..17), 4 (18..23), 5 (24 and above).
int ModcodBitsPerSymbol(int modcod);
// C/N needed by a MODCOD: the Es/N0 plus the adjustment of its modulation (QPSK, 8PSK, 16APSK,
// 32APSK), rounded to a tenth of a dB; none where the MODCOD has no required Es/N0.
std::optional<double> RequiredCnForModcod(int modcod, const std::array<double, 4>& adjustments);

// The C/N estimate of the single-path chips in DVB-S2 corrected for the AGC2 reference 87.
std::int32_t CorrectedS2Cn(std::int32_t cnTenths, int agc2Reference, int modcod, std::uint32_t symbolRate);

enum class CnChip { SinglePath, Dual };
// StNoise's text for a C/N in tenths of a dB.
std::string CnText(bool s2, CnChip chip, std::int32_t cnTenths);
// NoiseTxt's text: mean noise and the C/N in whole dB (truncated).
std::string NoiseText(bool s2, std::uint32_t mean, std::int32_t cnTenths);
// The meter's maximum for a C/N: 45 from 16.0 dB, 15 below 15.0 dB, unchanged between.
std::optional<double> MeterMaximumFor(std::int32_t cnTenths);
// "D" and the margin over the needed C/N in whole dB.
std::string MarginText(std::int32_t cnTenths, double cnNeeded);
// Whether the C/N lies below the needed C/N.
bool CnBelowNeeded(std::int32_t cnTenths, double cnNeeded);

// The LDPC error count of one tick: single-path chips count LDPCERR0 × 20, the STV0910 the 16-bit
// value; the gauge is the count over 6480 in percent, at most 100.
std::uint32_t LdpcErrorCount(CnChip chip, std::uint8_t ldpcErr1, std::uint8_t ldpcErr0);
int LdpcGaugePercent(std::uint32_t count);

// The label of an error-counter type (0..15) of either standard.
const char* ErrorTypeLabel(bool s2, int type);
// ERRCTRL1 for a counter type and an event count item.
std::uint8_t ErrorControlValue(int type, int eventsItem);
// The item that converts counter 1 to a packet rate.
inline constexpr int kPacketRateType = 15;
// Counter 1 as a packet rate; none while the mean tick duration is 100 ms or below.
std::optional<double> PacketRateValue(std::uint32_t counter1, double meanTickMs, bool lowSymbolRate);

// The common bit-rate display of an expected rate E in kb/s.
struct BitrateDisplay {
    double expected = 0;      // E, at least 40
    std::string text;         // ComputedTSBitrateTxt
    std::uint32_t mean = 0;   // rounded(E / 10) × 10
    int scopeMax = 0;
    int scopeMin = 0;
    int gridStep = 0;
};
BitrateDisplay ComputeBitrateDisplay(double expectedKbps);

// The frame suffix of a frame-type code: "_L", "_LP", "_S", "_SP".
const char* FrameSuffix(int frameType);
struct RollOff {
    const char* text;
    double factor;
};
// The roll-off that TMGOBS reports; none unless its bits 5..0 read 0x12.
std::optional<RollOff> RollOffFromTmgobs(std::uint8_t tmgobs);

// Carrier-loop bar positions for a MODCOD from ACLC's low four bits a and the asked symbol rate
// S: QPSK always a; QPSK2, 8PSK, 16APSK, 32APSK as the MODCOD's modulation needs (unset: kept).
struct CarrierLoopPresets {
    int qpsk = 0;
    std::optional<int> qpsk2, psk8, apsk16, apsk32;
    bool operator==(const CarrierLoopPresets&) const = default;
};
CarrierLoopPresets CarrierLoopPresetsFor(std::uint8_t aclc, int modcod, std::uint32_t symbolRate);

// The DVB-S code-rate text from GetViterbiPuncture's byte ("    ERR" for 0).
std::string PunctureText(std::uint8_t codeRate);

}  // namespace vortle::display
