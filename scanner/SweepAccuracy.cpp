/*
 * Scores detections against a list of known carriers. Each report of each sweep goes to the
 * nearest known carrier within reach. A report with no carrier in reach, or a second report for a
 * carrier already matched in that sweep, goes to FalseDetections. Centres and symbol rates are
 * summed per carrier and then turned into means.
 */
#include "scanner/SweepAccuracy.h"

#include <algorithm>
#include <cmath>

namespace scanner {

SweepAccuracy ScoreSweeps(const std::vector<KnownCarrier>& known,
                          const std::vector<std::vector<DetectedCarrier>>& sweeps, double stepkHz) {
    SweepAccuracy out;
    out.SweepCount = static_cast<int>(sweeps.size());
    for (const KnownCarrier& k : known) out.Carriers.push_back({k, 0, 0, 0, 0, 0});
    for (const auto& sweep : sweeps) {
        // Matching is reset per sweep, so a carrier can be matched once in each sweep.
        std::vector<bool> seen(known.size(), false);
        for (const DetectedCarrier& d : sweep) {
            int best = -1;
            double bestDist = 0;
            for (std::size_t i = 0; i < known.size(); ++i) {
                const double dist = std::fabs(static_cast<double>(d.FreqSupposed) - known[i].FreqKHz);
                // With 27500 kS/s and a 45 kHz step, the reach is 13750 kHz. With 66 kS/s it is 90
                // kHz, set by the step.
                const double reach = std::max(known[i].SymbolRateKs / 2.0, 2 * stepkHz);
                // Strict less-than means the lower index wins when two carriers are equally close.
                if (dist <= reach && (best < 0 || dist < bestDist)) {
                    best = static_cast<int>(i);
                    bestDist = dist;
                }
            }
            if (best < 0 || seen[static_cast<std::size_t>(best)]) {
                out.FalseDetections.push_back(d);
                continue;
            }
            seen[static_cast<std::size_t>(best)] = true;
            CarrierScore& s = out.Carriers[static_cast<std::size_t>(best)];
            const double ce = static_cast<double>(d.FreqSupposed) - s.Carrier.FreqKHz;
            const double se = static_cast<double>(d.SRComputed) - s.Carrier.SymbolRateKs;
            s.MeanCentre += d.FreqSupposed;
            s.MeanSymbolRate += d.SRComputed;
            // Keeps the sign of the error that is largest in magnitude, starting from 0.
            if (std::fabs(ce) > std::fabs(s.WorstCentreError)) s.WorstCentreError = ce;
            if (std::fabs(se) > std::fabs(s.WorstSymbolRateError)) s.WorstSymbolRateError = se;
            ++s.Sweeps;
        }
    }
    for (CarrierScore& s : out.Carriers) {
        // Carriers never matched keep zero means, and no division by zero occurs.
        if (s.Sweeps == 0) continue;
        s.MeanCentre /= s.Sweeps;
        s.MeanSymbolRate /= s.Sweeps;
    }
    return out;
}

}  // namespace scanner
