#include "scanner/SweepDetector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/display/NumberText.h"
#include "hwaccess/nim/NimProfile.h"

namespace scanner {

namespace {
std::int64_t roundHalfEven(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }
std::string num(std::int64_t v) { return std::to_string(v); }
}  // namespace

std::uint32_t SupposedSymbolRate(std::uint32_t c, int scanStep) {
    if (c > 27000) return 30000;
    if (c > 22000) return 27500;
    if (c > 18000) return 22000;
    if (c > 3000) return 4000;
    if (c > 1800) return 2000;
    if (c > 1200) return 1500;
    if (c > 800) return 1000;
    if (c > 420) return 500;
    if (c > 287) return 333;
    if (c > 190) return 250;
    if (c > 120) return 125;
    if (c > 94 && scanStep == 2) return 125;
    return 66;
}

EdgeDetector::Result EdgeDetector::Feed(std::uint32_t sweepPosition, std::uint16_t power, std::uint32_t sampleFreq,
                                        const DetectorSettings& s) {
    Result out;
    if (sweepPosition == 0) {
        fill(power);
        out.event = Event::FirstSample;
        return out;
    }
    const int step = std::max(s.ScanStep, 1);
    window_[(sweepPosition / static_cast<std::uint32_t>(step)) % 10] = power;
    std::uint32_t min = 65535, max = 0, sum = 0;
    for (std::uint16_t v : window_) {
        if (v < min)
            min = v;
        else if (v > max)
            max = v;
        sum += v;
    }
    const auto mean = static_cast<std::uint32_t>(roundHalfEven(sum / 10.0));
    if (mean == 0) {
        // Nothing to compare with: no edge on this tick, the carrier state goes on.
        out.event = Event::ZeroMean;
        LastMetric = 0;
    } else {
        const std::uint32_t a = InCarrier ? power : max;
        const std::int64_t diff = static_cast<std::int64_t>(a) - static_cast<std::int64_t>(min);
        const std::int64_t m = roundHalfEven(static_cast<double>(diff) * 128.0 / mean);
        LastMetric = static_cast<std::uint32_t>(std::max<std::int64_t>(m, 0));
        if (m > s.Threshold) {
            if (min == power) {
                InCarrier = true;
                fill(power);
                RisingEdgeFreq = sampleFreq;
                out.event = Event::Rising;
                return out;
            }
            if (InCarrier) {
                FallingEdgeFreq = sampleFreq;
                const std::int64_t width = static_cast<std::int64_t>(FallingEdgeFreq) - RisingEdgeFreq;
                std::int64_t computed = width;
                if (computed >= roundHalfEven(2 * s.StepkHz)) computed = roundHalfEven(static_cast<double>(computed) - s.StepkHz);
                if (width <= 0 || computed <= 60) {
                    InCarrier = false;
                    RearmWindow = false;
                    out.event = Event::Rejected;
                } else {
                    DetectedCarrier c;
                    c.RisingEdgeFreq = RisingEdgeFreq;
                    c.FallingEdgeFreq = FallingEdgeFreq;
                    c.SRComputed = static_cast<std::uint32_t>(computed);
                    c.SRSupposed = SupposedSymbolRate(c.SRComputed, s.ScanStep);
                    c.FreqSupposed = static_cast<std::uint32_t>(
                        (static_cast<std::uint64_t>(FallingEdgeFreq) + RisingEdgeFreq) >> 1);
                    c.SRRetained = s.RoundSR ? c.SRSupposed : c.SRComputed;
                    c.Counted = computed >= 2 * static_cast<std::int64_t>(s.StepkHzInt) - 1;
                    out.event = Event::Falling;
                    out.carrier = c;
                }
            }
            // A rise out of a carrier (or outside one) starts the window afresh.
            if (RearmWindow) {
                fill(power);
                RearmWindow = false;
                InCarrier = false;
            }
        }
    }
    if (InCarrier) RearmWindow = true;
    return out;
}

std::uint32_t BarHeight(int nimType, int agc2Offset, std::uint16_t power, std::uint32_t previous, int maxBar) {
    std::uint32_t v = previous;
    const std::optional<hw::NimType> nim = hw::NimTypeFromNumber(nimType);
    const std::optional<hw::SweepBarScale> scale = nim ? hw::ProfileOf(*nim).sweepBar : std::nullopt;
    if (scale)
        v = agc2Offset > power ? static_cast<std::uint32_t>(agc2Offset - power) / static_cast<std::uint32_t>(scale->divisor)
                               : scale->floor;
    return std::min<std::uint32_t>(v, static_cast<std::uint32_t>(std::max(maxBar, 0)));
}

std::vector<BarCell> BarCells(std::uint32_t pos, int scanStep, const int k[3]) {
    std::vector<BarCell> out;
    const auto p = static_cast<std::int64_t>(pos);
    const std::int64_t first[3] = {0, k[0], static_cast<std::int64_t>(k[0]) + k[1]};
    for (int s = 0; s < 3; ++s) {
        if (p >= first[s] + k[s]) continue;
        for (int i = 1; i <= scanStep; ++i) {
            const std::int64_t ch = p - first[s] + i;
            // A step that would run past the spectrum's last channel stops there.
            if (ch > k[s]) break;
            out.push_back({s, static_cast<int>(ch), static_cast<int>(p + i)});
        }
        break;
    }
    return out;
}

ScanAnalysis AnalyseScan(const ScanAnalysisInput& in) {
    ScanAnalysis r;
    r.Lines.push_back("**** Analyse scan *****");
    const double c = in.StepkHz / std::max(in.ScanStep, 1);
    const double correction = static_cast<double>(in.ScanTunerFrequency) * in.CalibrationPPM / 1e6;
    auto bandFreq = [&](double khz) {
        return static_cast<std::int64_t>(in.StartIF) + in.LNBOffset + roundHalfEven(khz - correction);
    };
    // Where a channel's bar was measured, in kHz from the sweep's start: with the offsets the
    // derotator took when the sweep gives them, else from the channel's place (channel i holds the
    // sample of position i - 1, and with a step of two channels a sample fills its channel and the
    // next one).
    const int step = std::max(in.ScanStep, 1);
    auto at = [&](int i) {
        if (in.ChannelkHz) return in.ChannelkHz[i];
        return static_cast<double>((i - 1) - (i - 1) % step) * c;
    };
    const auto line = static_cast<std::uint32_t>(std::max(in.DetectLine, 0));
    std::uint16_t count = 0;
    bool lowSeen = false;
    // The places of the sweep, each with the mean of the bars measured there (a sample's two
    // channels, or the samples of one derotator word, are one measurement: a bar of one of them
    // alone does not start or end a run).
    struct Place {
        double kHz = 0, bar = 0;
    };
    std::vector<Place> places;
    for (int i = 1; i <= in.Channels;) {
        const double kHz = at(i);
        double sum = 0;
        int n = 0;
        for (; i <= in.Channels && at(i) == kHz; ++i, ++n) {
            if (in.BarLevels[i] > line) ++count;
            else lowSeen = true;
            sum += in.BarLevels[i];
        }
        places.push_back({kHz, sum / n});
    }
    // The first run of places above the line: its ends, and its centre, the mean of its places
    // weighted by their bars' height over the line. The run's ends alone would put the centre on
    // the derotator's grid, whose step (2 kHz) is more than 2.5 ppm of the tuner frequency.
    std::size_t first = 0;
    while (first < places.size() && places[first].bar <= line) ++first;
    double centre = 0;
    if (first < places.size()) {
        r.Start = places[first].kHz;
        r.Lines.push_back("freq début: " + num(bandFreq(r.Start)));
        double sum = 0, weight = 0;
        std::size_t k = first;
        for (; k < places.size() && places[k].bar > line; ++k) {
            const double w = places[k].bar - line;
            sum += places[k].kHz * w;
            weight += w;
        }
        // A run that reaches the band's end has no end.
        if (k < places.size()) {
            r.End = places[k - 1].kHz;
            r.Lines.push_back("freq fin: " + num(bandFreq(r.End)));
        }
        centre = sum / weight;
    }
    r.Count = count;
    if (!lowSeen || 8000 / std::max<std::uint32_t>(in.ScanWidth, 1) >= count) return r;
    r.Analysed = true;
    r.WidthkHz = roundHalfEven(count * c);
    r.Lines.push_back("========= Detect PPM============");
    r.Lines.push_back("Nb de pixels au dessus du seuil : " + num(count) + ", soit une largeur de: " + num(r.WidthkHz) +
                      " kHz");
    r.WidthText = num(r.WidthkHz) + " kHz";
    r.Lines.push_back("============================");
    r.Lines.push_back("Fréquence centrale : " + num(bandFreq(centre)));
    const double exact = static_cast<double>(in.StartIF) + in.LNBOffset + centre - correction;
    r.Lines.push_back("Fréquence centrale: " + vortle::display::FormatThousands(exact, 2));
    r.Lines.push_back("============================");
    r.OffsetkHz = centre - in.ScanWidth / 2.0;
    r.Lines.push_back("Décalage " + vortle::display::FormatThousands(r.OffsetkHz, 2) + " kHz");
    r.OffsetText = vortle::display::FormatThousands(r.OffsetkHz, 2) + " kHz";
    r.MeasuredPPM = in.ScanTunerFrequency ? r.OffsetkHz / (in.ScanTunerFrequency / 1e6) : 0;
    r.Lines.push_back("ppm: " + vortle::display::FormatThousands(r.MeasuredPPM, 2));
    r.PpmText = vortle::display::FormatThousands(r.MeasuredPPM, 2);
    return r;
}

void PpmLamp::Update(double d) {
    if (std::fabs(d) < 1.0) {
        if (LampOn)
            WriteEnabled = true;
        else
            LampOn = true;
    } else {
        LampOn = false;
        WriteEnabled = false;
    }
}

}  // namespace scanner
