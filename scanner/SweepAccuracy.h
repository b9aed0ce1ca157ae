// How well the sweep finds a known band: the carriers each sweep reported, matched to the true
// carriers (a report within half the symbol rate, or two samples, of a carrier's centre belongs to
// it; any other report is a false detection), with the centre and symbol-rate errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/SweepDetector.h"

namespace scanner {

struct KnownCarrier {
    std::string Name;
    std::uint32_t FreqKHz = 0;  // as the sweep reports it (after the LNB offset)
    std::uint32_t SymbolRateKs = 0;
};

struct CarrierScore {
    KnownCarrier Carrier;
    int Sweeps = 0;                // sweeps that reported it
    double MeanCentre = 0;         // kHz
    double WorstCentreError = 0;   // kHz, signed, the largest in magnitude
    double MeanSymbolRate = 0;     // kS/s
    double WorstSymbolRateError = 0;
};

struct SweepAccuracy {
    std::vector<CarrierScore> Carriers;
    std::vector<DetectedCarrier> FalseDetections;
    int SweepCount = 0;
};

SweepAccuracy ScoreSweeps(const std::vector<KnownCarrier>& known,
                          const std::vector<std::vector<DetectedCarrier>>& sweeps, double stepkHz);

}  // namespace scanner
