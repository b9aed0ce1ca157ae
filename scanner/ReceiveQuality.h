// What the scanner's receive path makes of its quality readings, free of widgets and registers:
// the C/N needed for a DVB-S code rate or a DVB-S2 MODCOD, the carrier-loop exponents by symbol
// rate, the timing-lock gauge, the error-counter labels and control word, the carrier-limit texts,
// and the tick's own period and stream-rate statistics. The receiver's formulas (common/display)
// are used where the scanner shows the same thing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hwaccess/nim/NimProfile.h"

namespace scanner {

// The texts of the fixed DVB-S code rates, items 1..6 of the code-rate choice ("1/2" .. "7/8");
// empty for any other item.
std::string FixedCodeRateText(int item);
// C/N needed per DVB-S code rate as the code-rate display shows it ("1.7dB" for 1/2 .. "5.8dB"
// for 7/8), by item 1..6; empty for any other item.
std::string CNNeededDVBS(int item);
// The same for the fallback of the MODCOD display, which asks 4.4 dB for 3/4.
std::string CNNeededDVBSModcodFallback(int item);
// The code-rate item (1..6) of a code-rate byte from the Viterbi puncture (0x12 .. 0x78); none for
// another byte.
std::optional<int> CodeRateItemOfByte(std::uint8_t codeRate);
// The needed C/N taken back from its text: the text less its last two characters as a decimal.
std::optional<double> CNNeededFromText(const std::string& text);

// The C/N needed by a DVB-S2 MODCOD: the table's value (0 for entry 0 and outside 1..28) plus
// the modulation's margin (+0 up to MODCOD 11, +0.8 for 12..17, +1.4 from 18).
double ModcodCNNeeded(int modcod);
// "%.2fdB"
std::string CNNeededText(double db);
// The margin in whole dB, round(C/N - needed) with the C/N in tenths of a dB.
int MarginDb(std::int32_t cnTenths, double cnNeeded);

// The carrier-loop exponents A and B for a symbol rate (S/s) and NIM type.
struct CarrierLoopExponents {
    int A = 0;
    int B = 9;
    bool operator==(const CarrierLoopExponents&) const = default;
};
CarrierLoopExponents CarrierLoopExponentsFor(std::uint32_t symbolRate, hw::NimType nimType);
// The exponents OptimiseParametresP2 sets (A, B, then the QPSK PLL correction): those of the symbol
// rate when the QPSK PLL correction follows it, 9 for all three otherwise.
struct ChosenLoopExponents {
    int a = 9, b = 9, pllQpsk = 9;
};
ChosenLoopExponents OptimisedLoopExponents(std::uint32_t symbolRate, hw::NimType nimType, bool autoPllCorrQPSK);

// Timing-lock gauge of the receive path from the signed timing value v:
// a = ((v + 32768) div 1024) x 800 div 255 - 97; a = round(a x 1.85) with the AGC2 reference at 56;
// a limited to 0..100; the gauge is round(a x 2.55).
int TimingLockGaugeP2(std::int32_t v, bool agc2RefAt56);

// The error-counter label of type t (0..15) in DVB-S or DVB-S2 ("packet rate" for 15).
std::string ErrorCounterLabel(bool s2, int t);
// A derotator limit as the debug texts show it: "$%x =%dU =%dkHz" of the low 16 bits, the value
// and value x (master clock div 1000) div 65536.
std::int64_t CarrierLimitKHz(std::int16_t value, std::uint32_t masterClockHz);
std::string CarrierLimitText(std::int16_t value, std::uint32_t masterClockHz);

// The tick's period statistics: the period since the last tick, and every tenth tick the share
// of the 200 ms period the ten ticks kept ("100%" for 2000 ms, "??%" outside 1..9999 ms).
class TickPeriod {
public:
    struct Result {
        std::uint32_t period = 0;
        std::optional<std::string> shareText;  // every tenth tick
    };
    Result tick(std::uint32_t nowMs);

private:
    std::uint32_t lastTick_ = 0;
    std::uint32_t sum_ = 0;
    std::uint8_t count_ = 0;
};

// The stream rate between two ticks: bytes since the last tick (unsigned 32-bit difference) and
// its text in kb/s ("<delta x 8 / period> kb/s"); no text for a zero period.
struct StreamRate {
    std::uint32_t delta = 0;
    std::optional<std::string> text;
};
StreamRate StreamRateBetween(std::uint32_t bytesNow, std::uint32_t& bytesPrev, std::uint32_t periodMs);

}  // namespace scanner
