// What the receiver's value displays make of the demodulator's readings: RF level with the
// automatic baseband gain, carrier-lock and timing-lock gauges, carrier deviation and received
// frequency, measured symbol rate with its deviation and the occupied width, equaliser bars,
// derotator start values and the small texts around them. No widgets, no registers: the
// measurement tick reads the registers and writes these results to its controls.
#pragma once

#include "hwaccess/demod/DemodFormulas.h"
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vortle::display {

// ------------------------------------------------------------------ RF level
struct Agc1Reading {
    int V = 0;  // AGC1 value
    int L = 0;  // table level, tenths of a dB
};
struct Agc2Reading {
    int A = 0;     // AGC2 value
    int Hmax = 0;
    int Hmin = 0;
    int G = 0;     // gain, tenths of a dB
};

// K of the level formula by NIM type (the demodulator formulas own it).
using hw::RfLevelOffsetK;

struct RfLevel {
    double c = 0;       // dB from AGC1 (0 when AGC1 could not be read)
    int h = 0;          // dB from AGC2 (0 when AGC2 could not be read)
    int level = 0;      // dBm shown
    bool withAgc2 = false;  // the level includes h (V <= 10)
};
// c = -L / 10 - K; h = nearest(G / 10); level = nearest(c + h) while V <= 10, else nearest(c).
// A failed AGC1 read counts as V = 0 and c = 0, a failed AGC2 read as h = 0.
RfLevel ComputeRfLevel(hw::NimType nimType, const std::optional<Agc1Reading>& agc1,
                       const std::optional<Agc2Reading>& agc2);

// Gain texts of the AGC displays: one decimal and "dB" ("52.3dB", "-7.0dB").
std::string AgcGainText(double dB);
// "%d U"
std::string AgcUnitText(int units);
// "%ddBm"
std::string RfLevelText(int level);
// The front panels: Digole level + "dBm ", OLED "RF level:  " + level + " dBm  ".
std::string DigoleRfLevelText(int level);
std::string OledRfLevelText(int level);

// Thresholds of the automatic baseband gain (those of the parameter optimiser).
struct BaseBandGainThresholds {
    int agc2Ceiling = 0;
    int agc1Ceiling = 0;
    int agc1Floor = 0;
};
// The next position of the baseband-gain bar. NIM types 1 and 4 (bounds 0..8) and 3 (bounds
// 2..14): one step up when A is above the AGC2 ceiling or V below the AGC1 floor + 100 and the
// position is below the upper bound; then one step down when V is above the AGC1 ceiling and the
// position is above the lower bound. Other types keep the position. A reading that failed
// (nullopt) takes part in no condition.
int AutoBaseBandGain(hw::NimType nimType, int position, std::optional<int> agc1V, std::optional<int> agc2A,
                     const BaseBandGainThresholds& t);

// --------------------------------------------------------- carrier and timing
// Carrier-lock gauge from the LDI byte: (x + 64) x 100 / 191 with x the signed byte.
double CarrierLockGauge(std::uint8_t ldi);

// Timing-lock gauge from the signed 16-bit timing register t:
// a = ((t + 0x8000) div 1024) x 800 div 255 - 97; with the AGC2 reference at 56 a = nearest(a x 1.85);
// gauge = nearest(a x 2.55) limited to 0..100.
int TimingLockGauge(std::int16_t t, int agc2Ref);

// The carrier offset as the window keeps it: negated for NIM types 2, 5, 6 and 7.
std::int32_t CarrierDeviationKHz(std::int32_t offsetKHz, hw::NimType nimType);
// The frequency actually received, kHz: deviation + tuner read-back - nearest(IF x ppm / 1e6),
// + LNB offset when the offset sign button shows "-", - LNB offset otherwise.
std::int64_t ReceivedFrequencyKHz(std::int32_t deviationKHz, std::int64_t tunerReadKHz, std::int64_t ifAskedKHz,
                                  double ppm, std::int64_t lnbOffsetKHz, bool offsetSignMinus);
// "<value> kHz"
std::string KHzText(std::int64_t kHz);
// The debug deviation text: "<value> kHz", "????" when the read failed.
std::string DeviationFoundText(std::optional<std::int32_t> deviationKHz);

// ----------------------------------------------------------------- symbol rate
struct SymbolRateTexts {
    std::string measured;   // stSRlu: rate + "S"
    std::string found;      // SRtrouveTxt: nearest((rate + deviation) / 1000) + " kS/s"
    std::string width;      // CarrierWidthTxt: "%d Khz" of nearest((1 + roll-off) x nearest(rate / 1000))
    std::string deviation;  // stDeviationSymbolrate: deviation + "S"
};
SymbolRateTexts SymbolRateDisplay(std::int64_t rate, std::int64_t deviation, double rollOff);
// The SFR bytes, SFR3 first: "= %xh-%xh-%xh-%xh".
std::string SfrBytesText(std::uint8_t sfr3, std::uint8_t sfr2, std::uint8_t sfr1, std::uint8_t sfr0);

// --------------------------------------------------------------------- others
// Equaliser tap to the two bar displays: (tap, 0) when positive, (0, tap) otherwise.
std::pair<int, int> EqualizerBars(int tap);

// Derotator start value in kHz (16-bit register value v taken as signed): NIM types below 5
// -v x (MasterClock div 1000) div 65536; types 5 to 7 v x (MasterClockDual div 1000) div 65536;
// 64-bit, division toward zero.
std::int64_t DerotatorOffsetKHz(std::uint16_t raw, hw::NimType nimType, std::uint32_t masterClock,
                                std::uint32_t masterClockDual);
// "$%x*" of a 16-bit register value.
std::string DerotatorRegisterText(std::uint16_t raw);
// "<value>kHz"
std::string DerotatorKHzText(std::int64_t kHz);

// DC offset "%d " and I/Q balance "%.2f " of value / 128.
std::string DcOffsetText(int value);
std::string IqBalanceText(int value);

// A register value as the debug and expert displays show it: "$%x".
std::string RegisterText(std::uint32_t value);

// Debug texts: "$%x => %.0nHz" of the stream speed register and clock, "%.1nb/s" of the FIFO rate.
std::string TsSpeedText(std::uint32_t tsSpeed, double clockHz);
std::string FifoBitrateText(double bitsPerSecond);

}  // namespace vortle::display
