/*
 * Converts demodulator quality readings into C/N texts, meter ranges, DVB-S2 required C/N, LDPC
 * error counts, error-counter labels and codes, packet and bit rates, roll-off and carrier-loop
 * presets. Each function is a pure mapping with no shared state. RequiredCnForModcod combines the
 * Es/N0 table with ModcodBitsPerSymbol to select one of four per-modulation adjustments. The
 * margin and below-needed checks then compare a C/N in tenths of a dB with that needed value.
 */
#include "common/display/SignalQuality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/display/NumberText.h"

namespace vortle::display {

bool CodeRateTextKnown(const std::string& text) { return text != kUnknownCodeRateText && text != kUnreadCodeRateText; }

namespace {

// Ideal Es/N0 (dB) of the DVB-S2 MODCODs 1..28, in the standard's order.
constexpr std::array<double, 28> kRequiredEsN0Table = {
    -2.35, -1.24, -0.30, 1.00,  2.23,  3.10,  4.03,  4.68,  5.18,  6.20,  6.42,   // QPSK
    5.50,  6.62,  7.91,  9.35,  10.69, 10.98,                                       // 8PSK
    8.97,  10.21, 11.03, 11.61, 12.89, 13.13,                                       // 16APSK
    12.73, 13.64, 14.28, 15.69, 16.05};                                             // 32APSK

// std::nearbyint rounds halves to even under the default rounding mode, so 2.5 becomes 2.
// std::lround then only converts an integral value.
long Rounded(double v) { return std::lround(std::nearbyint(v)); }

std::string Printf(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

std::optional<double> RequiredEsN0(int modcod) {
    if (modcod < 1 || modcod > static_cast<int>(kRequiredEsN0Table.size())) return std::nullopt;
    // MODCOD m is at index m - 1, so MODCOD 1 reads -2.35.
    return kRequiredEsN0Table[static_cast<std::size_t>(modcod - 1)];
}

int ModcodBitsPerSymbol(int modcod) {
    // Any value up to 11, including 0 and negative ones, counts as QPSK.
    if (modcod <= 11) return 2;
    if (modcod <= 17) return 3;
    if (modcod <= 23) return 4;
    return 5;
}

std::optional<double> RequiredCnForModcod(int modcod, const std::array<double, 4>& adjustments) {
    const auto esn0 = RequiredEsN0(modcod);
    if (!esn0) return std::nullopt;
    // The bits per symbol (2..5) minus 2 selects the adjustment for QPSK, 8PSK, 16APSK or 32APSK.
    // For example, MODCOD 4 (1.00 dB) with a QPSK adjustment of 0.73 gives 17.3, rounded to 17,
    // which is 1.7 dB.
    const double adjust = adjustments[static_cast<std::size_t>(ModcodBitsPerSymbol(modcod) - 2)];
    return static_cast<double>(Rounded((*esn0 + adjust) * 10)) / 10;
}

std::int32_t CorrectedS2Cn(std::int32_t c, int agc2Reference, int modcod, std::uint32_t symbolRate) {
    if (agc2Reference != 87) return c;
    // For example, above MODCOD 17 a C/N of 120 tenths becomes 100. Below 1 MS/s, the divisor 1.07
    // applies instead.
    if (modcod > 17) return static_cast<std::int32_t>(Rounded(c / 1.2));
    if (symbolRate < 1000000) return static_cast<std::int32_t>(Rounded(c / 1.07));
    return c;
}

std::string CnText(bool s2, CnChip chip, std::int32_t c) {
    const double db = c / 10.0;
    const std::string whole = std::to_string(Rounded(db));
    if (s2) {
        if (chip == CnChip::Dual) return Printf("%.1fdB", db);
        // Single-path DVB-S2 shows one decimal only below 15 tenths (1.5 dB). At 15 tenths and
        // above it shows the whole dB with a space.
        return c < 15 ? Printf("%.1f dB", db) : whole + " dB";
    }
    if (chip == CnChip::Dual) return c >= 150 ? whole + "dB" : Printf("%.1fdB", db);
    // For example, in DVB-S on a single-path chip, 87 tenths shows "9 dB" and 8 tenths shows "0.8
    // dB".
    return c >= 10 ? whole + " dB" : Printf("%.1f dB", db);
}

std::string NoiseText(bool s2, std::uint32_t mean, std::int32_t c) {
    // Integer division truncates, so 87 tenths shows 8 dB here, while CnText would round it to 9.
    return std::to_string(mean) + " U,CNR= " + std::to_string(c / 10) + " dB" + (s2 ? " S2" : "");
}

std::optional<double> MeterMaximumFor(std::int32_t c) {
    if (c >= 160) return 45.0;
    if (c < 150) return 15.0;
    // C/N values from 150 to 159 tenths return nothing, so the meter keeps its current maximum and
    // does not toggle near one threshold.
    return std::nullopt;
}

std::string MarginText(std::int32_t c, double cnNeeded) { return "D" + std::to_string(Rounded(c / 10.0 - cnNeeded)); }

bool CnBelowNeeded(std::int32_t c, double cnNeeded) { return c / 10.0 < cnNeeded; }

std::uint32_t LdpcErrorCount(CnChip chip, std::uint8_t e1, std::uint8_t e0) {
    if (chip == CnChip::Dual) return static_cast<std::uint32_t>(e1) * 256 + e0;
    return static_cast<std::uint32_t>(e0) * 20;
}

int LdpcGaugePercent(std::uint32_t count) {
    // The product is taken in 64 bits so that count * 100 cannot overflow. For example, 3240
    // errors give 50 percent, and 6480 or more give 100.
    return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count) * 100 / 6480, 100));
}

const char* ErrorTypeLabel(bool s2, int t) {
    static constexpr const char* kS[16] = {"bit errors",     "Viterbi err",    "Rdsolo bit err", "RdSolo Byte er",
                                           "-------",        "bit ~BER",       "Byte~BER",       "bit BER",
                                           "ByteBER",        "packet errv",    "packet err#",    "-------",
                                           "TS error count", "TS FIFO",        "-------",        "TS packet bitrate"};
    static constexpr const char* kS2[16] = {"------",          "LDPC err",       "BCH errors",   "BCH err flag",
                                            "Frame rate",      "BBH header err", "Packet Errors", "------",
                                            "------",          "------",         "------",        "bad dfm+syncdUP",
                                            "TS error count",  "TS FIFO",        "Frame7 DFL",    "TS packet bitrate"};
    // A type outside 0..15 gets an empty label rather than indexing past either table.
    if (t < 0 || t > 15) return "";
    return s2 ? kS2[t] : kS[t];
}

std::uint8_t ErrorControlValue(int type, int eventsItem) {
    // The type goes in the high nibble and the item in the low nibble. For example, type 15 with
    // item 3 gives 0xF3.
    return static_cast<std::uint8_t>(((type & 0x0F) << 4) + (eventsItem & 0x0F));
}

std::optional<double> PacketRateValue(std::uint32_t counter1, double p, bool lowSymbolRate) {
    if (p <= 100) return std::nullopt;
    // At a mean tick of 125 ms the factor is exactly 1, so the result is counter1 * 37.35 rounded.
    if (lowSymbolRate) return static_cast<double>(Rounded(counter1 * 37.35 * (1 - (p - 125) / (2.7 * p))));
    return static_cast<double>(counter1) * 53;
}

BitrateDisplay ComputeBitrateDisplay(double e) {
    BitrateDisplay d;
    if (e < 40) {
        e = 40;
        d.text = "Limit 40kb/s !!";
    } else {
        d.text = FormatThousands(e, 3) + "kb/s";
    }
    d.expected = e;
    d.mean = static_cast<std::uint32_t>(Rounded(e / 10) * 10);
    // For example, E = 1234.5 gives a mean of 1230, a scope maximum of nearest(153.75) * 10 =
    // 1540, a minimum of nearest(92.25) * 10 = 920 and a grid step of 620 / 20 = 31.
    d.scopeMax = static_cast<int>(Rounded(d.mean * 0.125) * 10);
    d.scopeMin = static_cast<int>(Rounded(d.mean * 0.075) * 10);
    d.gridStep = (d.scopeMax - d.scopeMin) / 20;
    return d;
}

const char* FrameSuffix(int frameType) {
    static constexpr const char* kSuffix[4] = {"_L", "_LP", "_S", "_SP"};
    return frameType >= 0 && frameType <= 3 ? kSuffix[frameType] : "";
}

std::optional<RollOff> RollOffFromTmgobs(std::uint8_t v) {
    if ((v & 0x3F) != 0x12) return std::nullopt;
    static constexpr RollOff kRollOff[4] = {{"35", 0.35}, {"25", 0.25}, {"20", 0.20}, {"15", 0.15}};
    // Once bits 5..0 have matched, bits 7..6 select one of the four roll-offs. v >> 6 of a byte is
    // always 0..3.
    return kRollOff[v >> 6];
}

CarrierLoopPresets CarrierLoopPresetsFor(std::uint8_t aclc, int modcod, std::uint32_t s) {
    CarrierLoopPresets p;
    const int a = aclc & 0x0F;
    p.qpsk = a;
    // A MODCOD of 0 or below matches no branch, so only the QPSK position is set and the other
    // four stay unset.
    if (modcod >= 1 && modcod <= 11) {
        p.qpsk2 = a;
    } else if (modcod >= 12 && modcod <= 17) {
        p.qpsk2 = s > 1000000 ? 10 : 12;
        p.psk8 = s > 4000000 ? a : s > 100000 ? 8 : 11;
    } else if (modcod >= 18 && modcod <= 23) {
        p.psk8 = s > 1000000 ? 10 : 12;
        p.apsk16 = s > 4000000 ? a : 10;
    } else if (modcod >= 24) {
        p.apsk16 = s > 1000000 ? 10 : 12;
        p.apsk32 = s > 4000000 ? a : 10;
    }
    return p;
}

std::string PunctureText(std::uint8_t codeRate) {
    if (codeRate == 0) return "    ERR";
    char buf[8];
    // The high nibble is printed as the numerator and the low nibble as the denominator. For
    // example, 0x34 gives "3/4".
    std::snprintf(buf, sizeof buf, "%x/%x", codeRate >> 4, codeRate & 0xF);
    return buf;
}

}  // namespace vortle::display
