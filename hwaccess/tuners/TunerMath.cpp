/*
 * Turns a requested frequency, bandwidth or gain into register values for the STV6110, STV6111,
 * STV6120 and STB6100, and turns register values back into a frequency. Each Compute function
 * clamps the request to the chip's range, picks dividers by band, splits the divider ratio into
 * integer and fractional fields, packs them into register bytes and reports the frequency those
 * bytes give. The FromRegs readers undo the same packing with the same formula, so reading a
 * Compute result back yields its actual field. No function here touches the bus or keeps state.
 */
#include "hwaccess/tuners/TunerMath.h"

#include <algorithm>
#include <cmath>

namespace hw::tuner {

namespace {
// 2^18, the scale of the 18-bit fractional divider F of the STV6111 and STV6120.
constexpr double kTwo18 = 262144.0;

std::uint32_t Clamp(std::uint32_t f, std::uint32_t lo, std::uint32_t hi) {
    return std::clamp(f, lo, hi);
}
}  // namespace

// std::nearbyint follows the current rounding mode; under the default round-to-nearest, ties go to
// the even integer: 2.5 -> 2 and 3.5 -> 4.
std::int64_t RoundEven(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }

// ---- STV6110 ----------------------------------------------------------------------------------

STV6110Synth ComputeSTV6110(std::uint32_t freqKHz) {
    STV6110Synth s;
    const std::uint32_t f = Clamp(freqKHz, kSTV6110Min, kSTV6110Max);
    s.freq = f;
    const bool low = f <= 1300000;
    const int bit4 = low ? 1 : 0;
    const int bit5 = (f < 1023001 || (f > 1300000 && f < 2046001)) ? 0 : 1;
    s.P = ((low && f < 1023750) || (!low && f < 2047500)) ? 3 : 2;
    s.D = low ? 1 : 0;
    // Example 1000000 kHz: low, so D = 1, and below 1023750, so P = 3; step r = 16000000 / (4 x
    // 16) = 250000, N = 4000 (0xFA0), reg3 = 0x10 | 0xC0 | 0x0F = 0xDF, reg2 = 0xA0, actual = 4000
    // x 16000 / 16 / 4 = 1000000.
    const std::int64_t r = 16000000 / ((std::int64_t{1} << (s.D + 1)) * (std::int64_t{1} << (s.P + 1)));
    // f in Hz divided by the step, rounded half up by adding r / 2 before the integer division.
    const std::int64_t n = (std::int64_t{f} * 1000 + r / 2) / r;
    s.N = static_cast<std::uint16_t>(n);
    s.reg3 = static_cast<std::uint8_t>((bit4 << 4) | (bit5 << 5) | (s.P << 6) | ((s.N >> 8) & 0x0F));
    s.reg2 = static_cast<std::uint8_t>(s.N & 0xFF);
    s.actual = static_cast<std::uint32_t>(
        RoundEven(static_cast<double>(s.N) * 16000.0 / (1 << (s.P + 1)) / (1 << (s.D + 1))));
    return s;
}

std::uint32_t STV6110FrequencyFromRegs(std::uint8_t reg2, std::uint8_t reg3) {
    // Bit 4 (written from D) and bits 6-7 (written from P) give the two divisors; only their
    // product matters, so reg2 = 0xA0 and reg3 = 0xDF read back as 1000000.
    const int p = 2 << ((reg3 >> 4) & 1);
    const int d = 2 << ((reg3 >> 6) & 3);
    const std::uint32_t n = (static_cast<std::uint32_t>(reg3 & 0x0F) << 8) | reg2;
    return static_cast<std::uint32_t>(RoundEven(static_cast<double>(n) * 16000.0 / d / p));
}

// ---- STV6111 ----------------------------------------------------------------------------------

int STV6111ChargePump(std::uint32_t m) {
    // m is request x P / 1000; 1000000 kHz with P = 4 gives m = 4000 and code 5.
    if (m < 2700) return 0;
    if (m < 2950) return 1;
    if (m < 3300) return 2;
    if (m < 3700) return 3;
    if (m <= 4199) return 5;
    if (m <= 4799) return 6;
    return 7;
}

STV6111Synth ComputeSTV6111(std::uint32_t freqKHz, std::uint32_t refKHz) {
    STV6111Synth s;
    const std::uint32_t f = Clamp(freqKHz, kSTV6111Min, kSTV6111Max);
    s.freq = f;
    s.lowBand = f <= 1300000;
    s.P = s.lowBand ? 4 : 2;
    // N is f divided by the integer quotient ref / P; ratio keeps the fraction, which F stores
    // scaled by 2^18. Example ref 16000, f = 1000500: P = 4, N = 250, ratio = 250.125, F = 32768,
    // actual = 4000 x 250.125 = 1000500.
    s.N = f / (refKHz / s.P);
    const double ratio = static_cast<double>(f) * s.P / refKHz;
    s.F = static_cast<std::uint32_t>(RoundEven((ratio - s.N) * kTwo18));
    s.chargePump = STV6111ChargePump(static_cast<std::uint32_t>(std::uint64_t{f} * s.P / 1000));
    // N bits 0-7 go to reg4 and bit 8 to reg5 bit 0; F bits 0-6 to reg5 bits 1-7, bits 7-14 to
    // reg6, bits 15-17 to reg7Low. F = 32768 gives reg5 = 0, reg6 = 0, reg7Low = 1.
    s.reg4 = static_cast<std::uint8_t>(s.N & 0xFF);
    s.reg5 = static_cast<std::uint8_t>(((s.F << 1) | ((s.N >> 8) & 1)) & 0xFF);
    s.reg6 = static_cast<std::uint8_t>((s.F >> 7) & 0xFF);
    s.reg7Low = static_cast<std::uint8_t>((s.F >> 15) & 7);
    s.actual = static_cast<std::uint32_t>(
        RoundEven(static_cast<double>(refKHz) / s.P * (s.F / kTwo18 + s.N)));
    return s;
}

std::uint8_t STV6111Reg7(std::uint8_t old7, const STV6111Synth& s) {
    // Example old7 = 0xFF, reg7Low = 1, chargePump = 5: 0xF9, then 0xE1 after clearing bits 3-4,
    // and 0xE1 | 0xA0 stays 0xE1, so old bits 5-7 that were set survive.
    std::uint8_t v = static_cast<std::uint8_t>((old7 & 0xF8) | s.reg7Low);
    v = static_cast<std::uint8_t>(v & ~0x18);
    return static_cast<std::uint8_t>(v | (s.chargePump << 5));
}

bool STV6111FrequencyFromRegs(const std::uint8_t r[5], std::uint32_t refKHz, int divider,
                              std::uint32_t& freqKHz) {
    // r[0] = register 3 ... r[4] = register 7
    const int p = 2 << ((r[0] >> 7) & 1);
    const std::uint32_t n = (static_cast<std::uint32_t>(r[2] & 1) << 8) | r[1];
    const std::uint32_t f = (static_cast<std::uint32_t>(r[2]) >> 1) |
                            (static_cast<std::uint32_t>(r[3]) << 7) |
                            (static_cast<std::uint32_t>(r[4] & 7) << 15);
    // Both fields zero is reported as failure with frequency 0 instead of being computed.
    if (n == 0 && f == 0) {
        freqKHz = 0;
        return false;
    }
    // Register 3 bit 7 (the low band) gives p = 4, else 2; the reference is also divided by
    // divider. With ref 16000, divider 1, p = 4, N = 250 and F = 32768 the result is 1000500.
    freqKHz = static_cast<std::uint32_t>(
        RoundEven(static_cast<double>(refKHz) / divider / p * (f / kTwo18 + n)));
    return true;
}

// ---- STV6120 ----------------------------------------------------------------------------------

const std::array<std::uint16_t, 32> kSTV6120ChargePumpTable = {
    6976, 5828, 4778, 4118, 3513, 3136, 2794, 2562, 2331, 2169, 2006, 1890, 1771, 1680, 1586, 1514,
    1433, 1374, 1310, 1262, 1208, 1167, 1122, 1087, 1049, 1018, 983,  956,  926,  902,  875,  854};

// m is request x P / 1000, as ComputeSTV6120 passes it; 1000000 kHz with P = 4 gives 4000, code 6.
int STV6120VcoCode(std::uint32_t m) {
    if (m < 2473) return 0;
    if (m < 2701) return 1;
    if (m < 3022) return 2;
    if (m < 3389) return 3;
    if (m < 4395) return 6;
    return 7;
}

int STV6120ChargePumpIndex(std::uint32_t freqKHz) {
    // The k-th entry (k = 1..31) that lies below the threshold; the 32nd (the smallest) when
    // none does. The register takes k - 1.
    const std::uint32_t threshold = 3 * (freqKHz / 1000);
    for (int k = 1; k <= 31; ++k)
        if (kSTV6120ChargePumpTable[k - 1] < threshold) return k - 1;
    return 31;
}

STV6120Synth ComputeSTV6120(std::uint32_t freqKHz) {
    STV6120Synth s;
    const std::uint32_t f = Clamp(freqKHz, kSTV6120Min, kSTV6120Max);
    s.freq = f;
    if (f <= 287500) {
        s.P = 16;
        s.band = 3;
    } else if (f <= 575000) {
        s.P = 8;
        s.band = 2;
    } else if (f <= 1150000) {
        s.P = 4;
        s.band = 1;
    } else {
        s.P = 2;
        s.band = 0;
    }
    // v / 30000 is the ratio 2 x f x P / 30000. Example 1000000 kHz: P = 4, v = 8000000, N = 266,
    // fraction 0.6667, F = 174763, actual = 30000 / 8 x 266.66667 = 1000000.
    const std::uint64_t v = std::uint64_t{2} * f * s.P;
    s.N = static_cast<std::uint32_t>(v / 30000);
    std::int64_t frac = RoundEven((static_cast<double>(v) / 30000.0 - s.N) * kTwo18);
    // A fraction that rounds up to 2^18 does not fit the 18-bit field and is written as 0.
    if (frac > 0x3FFFF) frac = 0;
    s.F = static_cast<std::uint32_t>(frac);
    s.vcoCode = STV6120VcoCode(static_cast<std::uint32_t>(std::uint64_t{f} * s.P / 1000));
    s.icp = STV6120ChargePumpIndex(f);
    s.reg2 = static_cast<std::uint8_t>(s.N & 0xFF);
    // Same split as the STV6111, with F bits 15-17 going into register 5 through STV6120Reg5.
    s.reg3 = static_cast<std::uint8_t>(((s.F << 1) | ((s.N & 0x100) >> 8)) & 0xFF);
    s.reg4 = static_cast<std::uint8_t>((s.F >> 7) & 0xFF);
    s.actual = static_cast<std::uint32_t>(
        RoundEven(30000.0 / (2.0 * s.P) * (s.F / kTwo18 + s.N)));
    return s;
}

std::uint8_t STV6120Reg5(std::uint8_t old5, const STV6120Synth& s) {
    // Keeps old bits 3 and 7, puts vcoCode in bits 4-6 and adds F >> 15 (0..7) into bits 0-2,
    // which the mask cleared, so the addition cannot carry.
    return static_cast<std::uint8_t>(((old5 & 0x88) | (s.vcoCode << 4)) + (s.F >> 15));
}

bool STV6120FrequencyFromRegs(const std::uint8_t r[5], std::uint32_t& freqKHz) {
    // r[0] = register 2 ... r[4] = register 6 (or 12 ... 16)
    const int p = 2 << ((r[4] >> 5) & 3);
    const std::uint32_t n = (static_cast<std::uint32_t>(r[1] & 1) << 8) | r[0];
    const std::uint32_t f = (static_cast<std::uint32_t>(r[1]) >> 1) |
                            (static_cast<std::uint32_t>(r[2]) << 7) |
                            (static_cast<std::uint32_t>(r[3] & 7) << 15);
    if (n == 0 && f == 0) {
        freqKHz = 0;
        return false;
    }
    freqKHz = static_cast<std::uint32_t>(RoundEven(15000.0 / p * (f / kTwo18 + n)));
    return true;
}

// ---- STB6100 ----------------------------------------------------------------------------------

int STB6100Band(std::uint32_t f) {
    if (f < 1000000) return 0x0A;
    if (f < 1075000) return 0x0C;
    if (f < 1200000) return 0x00;
    if (f < 1300000) return 0x01;
    if (f < 1370000) return 0x02;
    if (f < 1470000) return 0x04;
    if (f < 1530000) return 0x05;
    if (f < 1650000) return 0x06;
    if (f < 1800000) return 0x08;
    if (f < 1950000) return 0x0A;
    return 0x0C;  // up to and including the top of the range
}

STB6100Synth ComputeSTB6100(std::uint32_t freqKHz) {
    STB6100Synth s;
    const std::uint32_t f = Clamp(freqKHz, kSTB6100Min, kSTB6100Max);
    s.freq = f;
    // Example 1000000 kHz: odiv = 1, R = 1, ratio = 4000000 / 54000 = 74.074, NI = 74, NF =
    // RoundEven(37.93) = 38, base = RoundEven(74.07421875 x 27000) = 2000004, actual = 4000008 >>
    // 2 = 1000002.
    s.odiv = f <= 1075000 ? 1 : 0;
    s.band = STB6100Band(f);
    s.R = (f > 1075000 && f <= 1325000) ? 0 : 1;
    const std::uint64_t v = std::uint64_t{f} << (s.odiv + 1);
    const double ratio = static_cast<double>(v) / static_cast<double>(27000u << s.R);
    s.NI = static_cast<std::uint32_t>(ratio) & 0xFF;
    std::int64_t nf = RoundEven((ratio - static_cast<std::uint32_t>(ratio)) * 512.0);
    // A fraction just below 1 can round to 512, the cap.
    s.NF = static_cast<std::uint32_t>(std::min<std::int64_t>(nf, 512));
    const std::int64_t base = RoundEven((s.NF / 512.0 + s.NI) * 27000.0);
    s.actual = static_cast<std::uint32_t>((base << s.R) >> (s.odiv + 1));
    return s;
}

std::uint32_t STB6100FrequencyFromRegs(const std::uint8_t regs[12]) {
    const std::uint32_t ni = regs[2];
    // NF is register 4 bits 0-1 above register 3; register 1 bit 4 set means odiv = 1 (shift 2).
    const std::uint32_t nf = (static_cast<std::uint32_t>(regs[4] & 3) << 8) | regs[3];
    const int r = (regs[4] >> 2) & 1;
    const int shift = (regs[1] & 0x10) ? 2 : 1;
    const std::int64_t base = RoundEven((nf / 512.0 + ni) * 27000.0);
    return static_cast<std::uint32_t>((base << r) >> shift);
}

// ---- Filters and gains ------------------------------------------------------------------------

int BandwidthCode(int mhz) {
    // 25 MHz gives RoundEven(12.5) = 12, code 7 (24 MHz); 27 MHz gives 14, code 9 (28 MHz).
    if (mhz <= 10) return 0;
    if (mhz >= 72) return 31;
    return static_cast<int>(RoundEven(mhz / 2.0)) - 5;
}

int STV6111BandwidthCode(int mhz) {
    const int b = std::clamp(mhz, 12, 100);
    return static_cast<int>(RoundEven(b / 2.0)) - 6;
}

int BasebandGainCode(int db) { return std::clamp(db, 0, 16) / 2; }

int STB6100GainCode(int db) {
    // -9 gives -4 + 7 = 3; anything below -9 gets 2, and 5 gives 2 + 7 = 9 (4 dB).
    if (db < -9) return 2;
    if (db >= 14) return 14;
    return db / 2 + 7;  // C++ division truncates toward zero
}

// ---- Amplifier --------------------------------------------------------------------------------

const std::array<std::int16_t, 128> kLNAGainTable = {
    -2020, -1510, -900, -115, -2020, -1510, -900, -115, -2010, -1500, -890, -100,
    -2000, -1480, -870, -85,  -1970, -1450, -835, -50,  -1940, -1405, -795, -10,
    -1900, -1355, -740, 40,   -1860, -1305, -690, 95,   -1810, -1245, -625, 160,
    -1765, -1190, -570, 210,  -1725, -1140, -520, 260,  -1685, -1090, -470, 310,
    -1645, -1050, -425, 360,  -1610, -1010, -380, 400,  -1570, -965,  -335, 450,
    -1535, -930,  -295, 490,  -1500, -890,  -255, 530,  -1470, -855,  -215, 570,
    -1435, -820,  -180, 610,  -1405, -785,  -145, 645,  -1375, -755,  -110, 680,
    -1350, -725,  -80,  710,  -1320, -690,  -50,  745,  -1295, -660,  -20,  780,
    -1265, -630,  15,   820,  -1240, -600,  40,   850,  -1215, -575,  70,   880,
    -1190, -550,  95,   910,  -1170, -530,  120,  935,  -1150, -505,  140,  960,
    -1130, -480,  160,  980,  -1110, -460,  185,  1000};

double LNAGainDb(std::uint8_t reg1, std::uint8_t reg3) {
    // reg1 bits 0-4 pick a row of four and reg3 bits 0-1 a column, so the index stays in 0..127;
    // reg1 = 0x21, reg3 = 2 give index 6.
    return kLNAGainTable[(reg1 & 0x1F) * 4 + (reg3 & 3)] / 100.0;
}

}  // namespace hw::tuner
