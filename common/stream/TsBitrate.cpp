/*
 * Computes the expected transport-stream rate from signal parameters, decodes and reads the
 * demodulator's packet counter, checks a measured rate against the expected one, and turns the
 * byte counter into an input rate. The calculator keeps the last code rate and BCH value it
 * matched, and InputRateMeter keeps the previous count.
 */
#include "common/stream/TsBitrate.h"

#include <cmath>
#include <string>

namespace vortle::stream {

namespace {

// One DVB-S2 code: its rate and BCH value for normal frames and its rate for short frames, which
// all share kBchShort.
struct S2Code {
    std::string_view name;
    double normal;
    int bchNormal;
    double shortRate;  // 0: no short frame of this code
};

constexpr S2Code kS2Codes[] = {
    {"1/4", 1.0 / 4, 192, 1.0 / 5},   {"1/3", 1.0 / 3, 192, 1.0 / 3},   {"2/5", 2.0 / 5, 192, 2.0 / 5},
    {"1/2", 1.0 / 2, 192, 4.0 / 9},   {"3/5", 3.0 / 5, 192, 3.0 / 5},   {"2/3", 2.0 / 3, 160, 2.0 / 3},
    {"3/4", 3.0 / 4, 192, 11.0 / 15}, {"4/5", 4.0 / 5, 192, 7.0 / 9},   {"5/6", 5.0 / 6, 160, 37.0 / 45},
    {"8/9", 8.0 / 9, 128, 8.0 / 9},   {"9/10", 9.0 / 10, 128, 0},
};
constexpr int kBchShort = 168;

struct SCode {
    std::string_view name;
    double rate;
};
constexpr SCode kSCodes[] = {{"1/2", 1.0 / 2}, {"2/3", 2.0 / 3}, {"3/4", 3.0 / 4},
                             {"5/6", 5.0 / 6}, {"6/7", 6.0 / 7}, {"7/8", 7.0 / 8}};

}  // namespace

double TsBitrateCalculator::ComputedTSBitrate(std::uint16_t SR, std::uint8_t DVBmode_Type, bool Shortframe,
                                              std::string_view FECcode, std::uint8_t ModulNbBits, bool pilots,
                                              const MemoLog& debugLog) {
    if (DVBmode_Type == 1) {
        for (const auto& c : kSCodes)
            if (c.name == FECcode) sRate_ = c.rate;
        // Two bits per symbol times the code rate, scaled by 188/204. Example: SR 27500, "3/4":
        // 27500 × 2 × 0.75 × 188/204 ≈ 38015 kb/s.
        return SR * 2.0 * sRate_ * 188.0 / 204.0;
    }
    if (DVBmode_Type != 2) return 0;

    const std::int64_t N = Shortframe ? 16200 : 64800;
    const std::int64_t m = ModulNbBits < 2 ? 2 : (ModulNbBits > 5 ? 5 : ModulNbBits);
    // Example, normal frame, m 2: 64800 / 180 = 360, P = 359 / 16 = 22, L = 64800 + 2 × (90 + 792)
    // = 66564.
    const std::int64_t P = pilots ? (N / (m * 90) - 1) / 16 : 0;
    const std::int64_t L = N + m * (90 + 36 * P);
    LogTo(debugLog, "PLFRAME_length= " + std::to_string(L));
    for (const auto& c : kS2Codes) {
        if (c.name != FECcode) continue;
        const double r = Shortframe ? c.shortRate : c.normal;
        // A code without a short-frame rate (9/10 short) leaves the previous rate and BCH in
        // place.
        if (r > 0) {
            s2Rate_ = r;
            s2Bch_ = Shortframe ? kBchShort : c.bchNormal;
        }
    }
    if (s2Rate_ <= 0) return 0;
    // Continuing with "1/2": 32400 − 192 − 80 = 32128, so SR 27500 gives 27500 × 2 × 32128 / 66564
    // ≈ 26547 kb/s.
    const std::int64_t dfl = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(N) * s2Rate_)) - s2Bch_ - 80;
    LogTo(debugLog, "DFL= " + std::to_string(dfl));
    if (dfl <= 0) return 0;
    return static_cast<double>(SR) * static_cast<double>(m) * static_cast<double>(dfl) / static_cast<double>(L);
}

std::uint32_t DemodPacketCount(std::uint8_t errcnt12, std::uint8_t errcnt11, std::uint8_t errcnt10) {
    // Example: 0x01, 0x02, 0x03 give 0x010203 = 66051; 0x81 in the top byte gives 0.
    if (errcnt12 & 0x80) return 0;
    return (static_cast<std::uint32_t>(errcnt12 & 0x7F) << 16) | (static_cast<std::uint32_t>(errcnt11) << 8) | errcnt10;
}

double PacketRateFromCount(std::uint32_t count, bool lowSymbolRate) {
    return count * (lowSymbolRate ? 0.010907 : 0.0314321368932724);
}

std::optional<double> MeasuredTSBitrate(double packetRate, double expectedKbps) {
    // With 1504 bits per 188-byte packet, these bounds put packetRate × 1.504 strictly between 25
    // % and 125 % of expectedKbps.
    if (packetRate > expectedKbps * 250.0 / 1504.0 && packetRate < expectedKbps * 1250.0 / 1504.0)
        return packetRate * 1.504;
    return std::nullopt;
}

std::optional<std::uint32_t> ReadDemodPacketCount(hw::StvDemod& demod, bool lowSymbolRate) {
    // Both register addresses are shifted down by the demodulator path's offset.
    const std::uint16_t errcnt10 = static_cast<std::uint16_t>(0xF59B - demod.PathOffset);
    const std::uint16_t errcnt12 = static_cast<std::uint16_t>(0xF599 - demod.PathOffset);
    if (!demod.WriteSTVRegister(errcnt10, 0xFF)) return std::nullopt;
    demod.WaitMicrosecondsSTV(lowSymbolRate ? 300000 : 250000);
    std::uint8_t v12 = 0, v11 = 0, v10 = 0;
    if (!demod.bus().ReadDemodRegister24(demod.DemodAddress, errcnt12, v12, v11, v10)) return std::nullopt;
    const std::uint32_t count = DemodPacketCount(v12, v11, v10);
    if (count == 0) return std::nullopt;
    return count;
}

InputRateMeter::Sample InputRateMeter::Take(std::uint64_t totalBytes, std::uint32_t elapsedMs) {
    const std::uint32_t now = static_cast<std::uint32_t>(totalBytes);
    // The counter is cut to 32 bits and the difference read signed, so a wrap of the 32-bit value
    // still gives the right delta. Example: previous 9000, counter zeroed and now 4000: diff
    // −5000, delta 0.
    const std::int32_t diff = static_cast<std::int32_t>(now - previous_);
    previous_ = now;
    Sample s;
    s.delta = diff > 0 ? diff : 0;
    // Bytes × 8 per millisecond is kb/s: 125000 bytes in 1000 ms give 1000 kb/s.
    s.inputRateKbps = elapsedMs == 0 ? 0.0 : static_cast<double>(s.delta) * 8.0 / elapsedMs;
    return s;
}

}  // namespace vortle::stream
