// Path 1 made ready for the band sweep and the sweep over it: the scan tuner on the band centre,
// the sweep geometry of a width and step, the scan symbol rate, the demodulator set-up and the AGC2
// settings of the width. Used by the window, and by the tools that run sweeps without one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/box/BoxHardware.h"
#include "scanner/ScanPath.h"
#include "scanner/Sweep.h"

namespace scanner {

struct SweepPlan {
    std::uint32_t CentreKHz = 10496500;      // band centre as the frequency field shows it
    std::int64_t LnbOffsetKHz = 9750000;     // magnitude of the LNB offset field
    bool OffsetMinus = true;                 // the offset sign shows "-"
    std::uint32_t WidthKHz = 6000;
    int ScanStep = 2;
    double PixelScale = 1.0;
    double CalibrationPPM = 0;
    // "Low SR" by the rule of width button 1 when not given.
    std::optional<bool> LowSr;
    // The AGC2 coefficient and reference of the width written; off where an AGC mode of its own
    // (the window's) sets them.
    bool WriteAgc2 = true;
    // The scan tuner tuned to the centre of the fields; off: the band around the centre last
    // tuned (a width change on the dual-path NIMs).
    bool Retune = true;
    // The scan symbol rate and the demodulator's sweep set-up written; off where the window's own
    // handlers (the low-rate switch, the scan mode) write them.
    bool ProgramPath = true;
};

class SweepSession {
public:
    using Log = std::function<void(const std::string&)>;
    SweepSession(vortle::box::BoxHardware& hw, hw::NimType nimType, platform::Clock& clock, Log log);

    // Tunes and programs path 1 and resets the sweep; false when the band cannot be swept (bad
    // field, outside the tuner, tuner write failed, band edges outside the tuner limits).
    // Program then Take, here.
    bool Prepare(const SweepPlan& plan);

    // What Program found, for the sweep to take.
    struct Prepared {
        std::uint32_t WidthKHz = 0;  // the width asked
        bool Tuned = false;          // the centre tuned: it and the band's place are taken
        bool Ready = false;          // the band can be swept: the rest is taken and the sweep restarts
        ScanCentre Centre;
        SweepGeometry Geometry;
        bool LowSr = false;
        Agc2Setting Agc2;
        double CalibrationPPM = 0;
    };
    // The register work of Prepare (any thread, one at a time): path 1 tuned and programmed for
    // the plan, over `base` (the sweep's geometry as its owner sees it). Changes nothing of the
    // sweep, the centre or the settings it reads.
    Prepared Program(const SweepPlan& plan, SweepGeometry base);
    // The sweep takes what Program found, on the thread that owns it; Ready.
    bool Take(const Prepared& p);

    // The bus work a pass of the sweep starts with, before its first sample (any thread): on the
    // NIMs whose one tuner and path also serve the receive path, the path programmed for the
    // sweep again, its symbol-rate window the scan symbol rate's again and the tuner put back on
    // the band's centre (the receive path may have taken them since); on the dual-tuner board the
    // tuner of plug A put back alone (its paths are apart); nothing on the STV6120 board, nor
    // before a band is taken. lowSr: "Low SR".
    std::function<void()> PassStart(bool lowSr);

    BandSweep& Sweep() { return sweep_; }
    const ScanCentre& Centre() const { return centre_; }
    ScanPathTuning& Tuning() { return tuning_; }
    ScanPathAccess& Path() { return path_; }
    bool LowSr() const { return lowSr_; }
    int Agc2Ref() const { return agc2Ref_; }
    int Agc2Coef() const { return agc2Coef_; }

private:
    hw::NimType nim_;
    Log log_;
    DemodScanPath path_;
    ScanPathTuning tuning_;
    BandSweep sweep_;
    ScanCentre centre_;
    ScanCentre programmed_;  // the centre as Program last tuned it (Program's own)
    bool lowSr_ = false;
    int agc2Ref_ = 0, agc2Coef_ = 0;
};

// The text of a frequency field: eight digits, zero-padded.
std::string FrequencyField(std::int64_t kHz);

}  // namespace scanner
