/*
 * Turns a satellite carrier's symbol rate and coding into the bit rate of the transport stream it
 * carries, and a bit rate into bytes per second. A coding the tables do not cover yields no rate.
 */
#include "sim/stream/TsRate.h"

#include <cmath>

namespace sim {

std::optional<double> DvbSTsBitRate(double symbolRate, int numerator, int denominator) {
    static constexpr int kRates[][2] = {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}};
    for (const auto& r : kRates)
        if (r[0] == numerator && r[1] == denominator)
            return symbolRate * 2 * numerator / denominator * 188.0 / 204.0;
    return std::nullopt;
}

std::optional<double> DvbS2TsBitRate(double symbolRate, int modcod, bool shortFrame, bool pilots) {
    if (modcod < 1 || modcod > 28) return std::nullopt;
    // Code rate index by MODCOD: 0 1/4, 1 1/3, 2 2/5, 3 1/2, 4 3/5, 5 2/3, 6 3/4, 7 4/5, 8 5/6,
    // 9 8/9, 10 9/10.
    static constexpr int kRateOf[28] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,  // QPSK
                                        4, 5, 6, 8, 9, 10,                 // 8PSK
                                        5, 6, 7, 8, 9, 10,                 // 16APSK
                                        6, 7, 8, 9, 10};                   // 32APSK
    // LDPC information length and BCH parity, normal and short frames.
    static constexpr int kNormalK[11] = {16200, 21600, 25920, 32400, 38880, 43200, 48600, 51840, 54000, 57600, 58320};
    static constexpr int kNormalB[11] = {192, 192, 192, 192, 192, 160, 192, 192, 160, 128, 128};
    static constexpr int kShortK[11] = {3240, 5400, 6480, 7200, 9720, 10800, 11880, 12600, 13320, 14400, 0};
    // Bits per symbol are 2 for MODCOD 1..11 (QPSK), 3 for 12..17 (8PSK), 4 for 18..23 (16APSK)
    // and 5 for 24..28 (32APSK).
    const int bits = modcod <= 11 ? 2 : modcod <= 17 ? 3 : modcod <= 23 ? 4 : 5;
    const int rate = kRateOf[modcod - 1];
    const int n = shortFrame ? 16200 : 64800;
    const int k = shortFrame ? kShortK[rate] : kNormalK[rate];
    // Short frames have no 9/10 entry, and its 0 marks that.
    if (k == 0) return std::nullopt;
    const int parity = shortFrame ? 168 : kNormalB[rate];
    const int slots = n / (bits * 90);
    // A normal QPSK frame has 64800/180 = 360 slots and 359/16 = 22 pilot blocks, so frameBits =
    // 64800 + 2 x (90 + 792) = 66564.
    const int pilotBlocks = pilots ? (slots - 1) / 16 : 0;
    const double frameBits = n + bits * (90.0 + 36.0 * pilotBlocks);
    const double dfl = k - parity - 80;
    return symbolRate * bits * dfl / frameBits;
}

std::uint64_t TsByteRate(double bitsPerSecond) {
    // A rate of zero or below gives 0, and 38014706 bit/s gives 4751838 bytes/s.
    return bitsPerSecond <= 0 ? 0 : static_cast<std::uint64_t>(std::nearbyint(bitsPerSecond / 8));
}

}  // namespace sim
