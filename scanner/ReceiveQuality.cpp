/*
 * Turns receive-path readings into numbers and texts: 1-based table lookups for DVB-S code rates
 * and their C/N, and the MODCOD C/N from the shared display table plus a margin. It also gives
 * carrier-loop exponents by symbol-rate band and demodulator column, a scaled timing-lock gauge,
 * derotator-limit texts and per-tick statistics. Only TickPeriod keeps state between calls, and
 * StreamRateBetween writes back the caller's previous byte count.
 */
#include "scanner/ReceiveQuality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/display/SignalQuality.h"
#include "common/settings/Numbers.h"
#include "hwaccess/demod/DemodChipTraits.h"

namespace scanner {

namespace {

long Rounded(double v) { return std::lround(std::nearbyint(v)); }

constexpr const char* kRateTexts[6] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
constexpr std::uint8_t kRateBytes[6] = {0x12, 0x23, 0x34, 0x56, 0x67, 0x78};
constexpr const char* kCnDvbs[6] = {"1.7dB", "3.3dB", "4.2dB", "5.1dB", "5.5dB", "5.8dB"};
constexpr const char* kCnDvbsFallback[6] = {"1.7dB", "3.3dB", "4.4dB", "5.1dB", "5.5dB", "5.8dB"};

// Item 0, a negative item or one above 6 gives an empty string.
std::string ItemText(const char* const (&table)[6], int item) {
    return item >= 1 && item <= 6 ? table[item - 1] : std::string();
}

}  // namespace

std::string FixedCodeRateText(int item) { return ItemText(kRateTexts, item); }
std::string CNNeededDVBS(int item) { return ItemText(kCnDvbs, item); }
std::string CNNeededDVBSModcodFallback(int item) { return ItemText(kCnDvbsFallback, item); }

std::optional<int> CodeRateItemOfByte(std::uint8_t codeRate) {
    for (int i = 0; i < 6; ++i)
        if (kRateBytes[i] == codeRate) return i + 1;
    return std::nullopt;
}

std::optional<double> CNNeededFromText(const std::string& text) {
    if (text.size() < 2) return std::nullopt;
    return vortle::settings::ParseDecimal(std::string_view(text).substr(0, text.size() - 2));
}

double ModcodCNNeeded(int modcod) {
    const double table = vortle::display::RequiredEsN0(modcod).value_or(0.0);
    const double margin = modcod >= 18 ? 1.4 : modcod >= 12 ? 0.8 : 0.0;
    return table + margin;
}

std::string CNNeededText(double db) { return vortle::settings::FormatFixed(db, 2) + "dB"; }

// With cnTenths 65 and 4.2 dB needed, 6.5 - 4.2 = 2.3 rounds to a 2 dB margin.
int MarginDb(std::int32_t cnTenths, double cnNeeded) { return static_cast<int>(Rounded(cnTenths / 10.0 - cnNeeded)); }

ChosenLoopExponents OptimisedLoopExponents(std::uint32_t symbolRate, hw::NimType nimType, bool autoPllCorrQPSK) {
    if (!autoPllCorrQPSK) return {};
    const CarrierLoopExponents e = CarrierLoopExponentsFor(symbolRate, nimType);
    // A serves for both A and the QPSK PLL correction, and without automatic correction the
    // struct's defaults of 9 stand.
    return {e.A, e.B, e.A};
}

CarrierLoopExponents CarrierLoopExponentsFor(std::uint32_t s, hw::NimType t) {
    CarrierLoopExponents e;
    const hw::CarrierLoopColumn column = hw::TraitsOf(hw::ProfileOf(t).demodChip).carrierLoopColumn;
    // Rows in order; a later matching row overrides an earlier one.
    struct Row {
        std::uint32_t from, to;  // inclusive
        CarrierLoopExponents type2, dual, other;
    };
    static constexpr Row kRows[] = {
        {0, 146999, {12, 9}, {13, 11}, {15, 9}},
        {100001, 146999, {12, 9}, {10, 9}, {15, 9}},
        {147000, 159999, {12, 9}, {10, 9}, {15, 9}},
        {160000, 259999, {11, 9}, {10, 9}, {13, 9}},
        {260000, 1999999, {10, 9}, {11, 11}, {12, 9}},
        {2000000, 9999999, {9, 9}, {11, 11}, {10, 9}},
        {10000000, 0xFFFFFFFFu, {9, 9}, {9, 9}, {9, 9}},
    };
    // Every row is checked: for 120000 S/s rows one and two both match, so the STV0910 column ends
    // with {10, 9}, not {13, 11}.
    for (const Row& r : kRows) {
        if (s < r.from || s > r.to) continue;
        e = column == hw::CarrierLoopColumn::STV0913 ? r.type2 : column == hw::CarrierLoopColumn::STV0910 ? r.dual : r.other;
    }
    return e;
}

int TimingLockGaugeP2(std::int32_t v, bool agc2RefAt56) {
    // Integer division truncates: v = 0 gives 32 x 800 / 255 = 100, less 97 = 3, so the gauge is
    // round(7.65) = 8, or with the AGC2 flag round(5.55) = 6, then round(15.3) = 15.
    std::int64_t a = ((static_cast<std::int64_t>(v) + 32768) / 1024) * 800 / 255 - 97;
    if (agc2RefAt56) a = Rounded(static_cast<double>(a) * 1.85);
    a = std::clamp<std::int64_t>(a, 0, 100);
    return static_cast<int>(Rounded(static_cast<double>(a) * 2.55));
}

std::string ErrorCounterLabel(bool s2, int t) {
    if (t == vortle::display::kPacketRateType) return "packet rate";
    return vortle::display::ErrorTypeLabel(s2, t);
}

std::int64_t CarrierLimitKHz(std::int16_t value, std::uint32_t masterClockHz) {
    // The clock is cut to kHz first: a value of 16384 at 135000000 Hz gives 16384 x 135000 / 65536
    // = 33750 kHz.
    return static_cast<std::int64_t>(value) * (masterClockHz / 1000) / 65536;
}

std::string CarrierLimitText(std::int16_t value, std::uint32_t masterClockHz) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "$%x =%dU =%lldkHz", static_cast<unsigned>(static_cast<std::uint16_t>(value)),
                  static_cast<int>(value), static_cast<long long>(CarrierLimitKHz(value, masterClockHz)));
    return buf;
}

TickPeriod::Result TickPeriod::tick(std::uint32_t now) {
    Result r;
    r.period = now >= lastTick_ ? now - lastTick_ : lastTick_ - now;
    lastTick_ = now;
    sum_ += r.period;
    ++count_;
    if (count_ >= 10) {
        // Ten 200 ms ticks sum to 2000, so 200000 / 2000 = 100%. The sum and count restart
        // whichever text is made.
        r.shareText = sum_ > 0 && sum_ < 10000 ? std::to_string(Rounded(200000.0 / sum_)) + "%" : std::string("??%");
        sum_ = 0;
        count_ = 0;
    }
    return r;
}

StreamRate StreamRateBetween(std::uint32_t bytesNow, std::uint32_t& bytesPrev, std::uint32_t periodMs) {
    StreamRate r;
    // Unsigned subtraction copes with a counter wrap, so prev 0xFFFFFF00 and now 0x100 give 512.
    r.delta = bytesNow - bytesPrev;
    bytesPrev = bytesNow;
    // Bytes x 8 per ms is kbit/s: 25000 bytes over 200 ms give 1000 kb/s. The 64-bit widening
    // keeps delta x 8 from overflowing.
    if (periodMs != 0) r.text = std::to_string(static_cast<std::uint64_t>(r.delta) * 8u / periodMs) + " kb/s";
    return r;
}

}  // namespace scanner
