/*
 * Tells each simulated board's demodulator its crystal and its measured AGC curve, and turns a
 * carrier's level at the RF input into the AGCIQIN word. AgcIqInForInputLevel takes the curve from
 * AgcCurveOf and interpolates along it, so each table must run from the strongest level to the
 * weakest with no two points at the same level.
 */
#include "sim/signal/NimFrontEnd.h"

#include <array>
#include <cmath>

namespace sim {

namespace {

// Measured curves (dBm at the RF input, AGCIQIN word).
constexpr AgcPoint kStv6110Or6111[] = {{4, 50500},   {-2, 49773},  {-12, 46850}, {-22, 43550},
                                       {-42, 35503}, {-52, 29375}, {-62, 3220},  {-63, 0}};
constexpr AgcPoint kStb6100[] = {{10, 50500},  {3, 47000},   {-7, 42992},  {-17, 37135}, {-27, 33520},
                                 {-37, 30168}, {-47, 18684}, {-57, 11746}, {-64, 0}};
// The STV0910 boards share the demodulator's input stage; what stands before it shifts the curve:
// the amplifiers by 10 dB, the FTS-4339's tuners by 20 dB.
constexpr AgcPoint kStv6120[] = {{6, 47000},   {-1, 41900},  {-21, 36395}, {-31, 34192},
                                 {-41, 31952}, {-51, 28720}, {-60, 19100}, {-61, 0}};
constexpr AgcPoint kStv6120Amplified[] = {{-4, 47000},  {-11, 41900}, {-31, 36395}, {-41, 34192},
                                          {-51, 31952}, {-61, 28720}, {-70, 19100}, {-71, 0}};
constexpr AgcPoint kTwoStv6111[] = {{-14, 47000}, {-21, 41900}, {-41, 36395}, {-51, 34192},
                                    {-61, 31952}, {-71, 28720}, {-80, 19100}, {-81, 0}};

}  // namespace

// The three STV0910 boards leave the switch and share the 30 MHz return below it.
std::uint32_t CrystalOf(NimFrontEnd frontEnd) {
    switch (frontEnd) {
    case NimFrontEnd::STV0903WithSTV6110:
    case NimFrontEnd::STV0913WithSTV6111: return 16000000;
    case NimFrontEnd::STV0903WithSTB6100: return 27000000;
    case NimFrontEnd::STV0910WithSTV6120:
    case NimFrontEnd::STV0910WithAmplifiers:
    case NimFrontEnd::STV0910WithTwoSTV6111: break;
    }
    return 30000000;
}

bool SeesSpectrumInverted(DemodFamily family) { return family == DemodFamily::STV0903; }

// Both the STV0903WithSTV6110 and STV0913WithSTV6111 boards use one table, and
// STV0910WithTwoSTV6111 falls through to kTwoStv6111.
std::span<const AgcPoint> AgcCurveOf(NimFrontEnd frontEnd) {
    switch (frontEnd) {
    case NimFrontEnd::STV0903WithSTV6110:
    case NimFrontEnd::STV0913WithSTV6111: return kStv6110Or6111;
    case NimFrontEnd::STV0903WithSTB6100: return kStb6100;
    case NimFrontEnd::STV0910WithSTV6120: return kStv6120;
    case NimFrontEnd::STV0910WithAmplifiers: return kStv6120Amplified;
    case NimFrontEnd::STV0910WithTwoSTV6111: break;
    }
    return kTwoStv6111;
}

// For example, on kStv6110Or6111 at -7 dBm the loop stops at (-2, 49773) and (-12, 46850). t =
// 5/10 = 0.5, which gives 49773 - 1461.5 = 48311.5, and rounding gives 48312.
std::uint16_t AgcIqInForInputLevel(NimFrontEnd frontEnd, double levelDbm) {
    const std::span<const AgcPoint> curve = AgcCurveOf(frontEnd);
    // A level at or above the first point returns its word, so 10 dBm on kStv6110Or6111 gives
    // 50500.
    if (levelDbm >= curve.front().levelDbm) return curve.front().agcIqIn;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const AgcPoint& a = curve[i - 1];
        const AgcPoint& b = curve[i];
        // Skips each segment whose weaker end still lies above the level.
        if (levelDbm < b.levelDbm) continue;
        const double t = (a.levelDbm - levelDbm) / (a.levelDbm - b.levelDbm);
        return static_cast<std::uint16_t>(std::nearbyint(a.agcIqIn + t * (b.agcIqIn - a.agcIqIn)));
    }
    // Reached only below the weakest point. A level exactly at that point takes its word through t
    // = 1.
    return 0;
}

}  // namespace sim
