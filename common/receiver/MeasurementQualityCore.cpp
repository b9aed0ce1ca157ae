// Signal quality of the measurement tick (C/N, noise trace, error gauge and counters, code rate or
// MODCOD with the C/N it needs and the bit rate it allows) and the DVB-S2 MODCOD filter with the
// switching of the LDPC decoder.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/display/NumberText.h"
#include "common/display/SignalQuality.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "common/settings/Numbers.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace vd = vortle::display;
using vs_standard = vortle::session::Standard;

namespace {

// Works out the signal-quality read-outs of the measurement tick: C/N with its margin to the
// needed C/N, the noise trace, the error gauge and counters, and the code rate or MODCOD with the
// transport bit rate it allows. It also writes the DVB-S2 MODCOD filter and switches the LDPC
// decoder on and off. Each display half takes a TickReading (or a direct register read), fills
// snap_ and state_, and usually ends in publish(). The bus-facing operations come in two forms:
// one reads or writes hw_->demod on the calling thread, the other builds a BusStep. A BusStep's
// bus half touches only the hardware, and its show half updates snap_ when its result is the
// latest one.
std::string hex(std::uint32_t v) { return "$" + vd::HexUpper(v); }
long rounded(double v) { return std::lround(std::nearbyint(v)); }

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kOrange = 0x007FFF;
constexpr std::uint32_t kAqua = 0xFFFF00;

}  // namespace

// ------------------------------------------------------------------ helpers

// The standard the demodulator reports (what the state text shows) or the operator's choice.
bool MeasurementCore::s2Applies() const {
    // Either the reported standard or the operator's item can make this true, so s2Applies and
    // sApplies can both hold at once, for example a DVB-S2 lock while item 0 is chosen.
    const session::LockMonitor* m = lockMonitor_;
    return (m && m->standard() == vs_standard::DvbS2) || lastChoices_.lock.dvbModeItem == 1;
}
bool MeasurementCore::sApplies() const {
    const session::LockMonitor* m = lockMonitor_;
    return (m && m->standard() == vs_standard::DvbS) || lastChoices_.lock.dvbModeItem == 0;
}

void MeasurementCore::showGaugeText() {
    // A gauge without a position shows as "0%"; the percentage is rounded the same way as
    // rounded() above.
    snap_.vberText = std::to_string(rounded(snap_.vberGauge.position.value_or(0))) + "%";
    snap_.vberTextShown = true;
}

bool MeasurementCore::takeCnNeeded(const std::string& t) {
    // Drops the last two characters before parsing, so "6.8dB" parses as 6.8; a text shorter than
    // two characters gives an empty view to parse.
    const auto value =
        vortle::settings::ParseDecimal(t.size() >= 2 ? std::string_view(t).substr(0, t.size() - 2) : std::string_view());
    if (!value) {
        log("error CNneeded");
        return false;
    }
    // CnNeeded changes only on a successful parse; a text that fails to parse leaves the previous
    // needed C/N in force.
    state_.CnNeeded = *value;
    return true;
}

// ------------------------------------------------------------------ C/N

void MeasurementCore::AfficheMER() { showCn(readNow([](TickReadParams& p) { p.cn = true; })); }

void MeasurementCore::showCn(const TickReading& r) {
    // A reading that did not cover the hardware (no box) leaves every C/N output untouched,
    // including the front panel.
    if (!r.asked.hardware) return;
    ReceiverState& st = state_;
    const bool dual = r.asked.dual;
    const vd::CnChip chip = dual ? vd::CnChip::Dual : vd::CnChip::SinglePath;
    const std::uint16_t mean = r.cn.mean;
    // An estimate that failed leaves the C/N texts and the needle as they were (a lost box shows
    // nothing measured, nothingMeasuredOnEvents); an estimate without a C/N (an AGC2 reference the
    // tables do not know) keeps the last one.
    std::int32_t c = r.cn.tenths;
    const bool read = r.cn.read;
    if (r.asked.s2) {
        if (read) {
            // Only a single-path chip's DVB-S2 estimate is corrected, using the AGC2 reference,
            // the last MODCOD and the symbol rate; a dual chip's value is used as it comes.
            if (!dual) c = vd::CorrectedS2Cn(c, agc2Reference(), st.MeasuredModcod, st.SymbolRate);
            snap_.cnrTenths = c;
            snap_.noiseText = vd::NoiseText(true, mean, c);
            if (dual)
                if (const auto max = vd::MeterMaximumFor(c)) snap_.noiseMeter.max = *max;
            snap_.cn = vd::CnText(true, chip, c);
            // The DVB-S2 needle moves in 0.1 dB steps, while the DVB-S one below is rounded to
            // whole dB: 87 tenths gives 8.7 here and 9 there.
            snap_.noiseMeter.position = c / 10.0;
        }
        // The margin is recomputed even when the read failed, from the C/N kept in
        // snap_.cnrTenths.
        marginDisplay(true);
    } else {
        if (read) {
            snap_.cnrTenths = c;
            snap_.noiseText = vd::NoiseText(false, mean, c);
            snap_.cn = vd::CnText(false, chip, c);
            snap_.noiseMeter.position = static_cast<double>(rounded(c / 10.0));
        }
        // Unlike the DVB-S2 branch, this runs on every tick from the kept C/N, read or not.
        if (const auto max = vd::MeterMaximumFor(snap_.cnrTenths)) snap_.noiseMeter.max = *max;
        marginDisplay(false);
    }
    // The C/N is shown bold once both carrier and timing lamps are on, or once the definitive-lock
    // lamp alone is on.
    snap_.cnBold = (lampOn(session::Lamp::Carrier) && lampOn(session::Lamp::Timing)) ||
                   lampOn(session::Lamp::Definitive);
    // The front panel gets the C/N text even when nothing new was read, so it repeats the last
    // value.
    frontPanel_.mer(snap_.cn);
}

// Hides the needed/margin texts until a code rate is known; then compares the kept C/N with
// state_.CnNeeded. Below it, the "bad" text and the gauge percentage are shown for both standards.
// Otherwise the margin text is shown, and the gauge percentage only on DVB-S2.
void MeasurementCore::marginDisplay(bool s2) {
    const std::int32_t c = snap_.cnrTenths;
    if (!CodeRateKnown()) {
        snap_.cnNeededShown = snap_.cnMustBeShown = snap_.reportShown = snap_.cnBadShown = false;
        if (s2) {
            snap_.vberTextShown = false;
            // Parks the gauge at its full position while there is no code rate to judge errors
            // against.
            snap_.vberGauge.position = 100;
        }
        return;
    }
    const double needed = state_.CnNeeded;
    snap_.cnNeededShown = snap_.cnMustBeShown = true;
    if (vd::CnBelowNeeded(c, needed)) {
        snap_.reportShown = false;
        snap_.cnBadShown = true;
        showGaugeText();
    } else {
        snap_.cnBadShown = false;
        snap_.report = vd::MarginText(c, needed);
        snap_.reportShown = true;
        if (s2) showGaugeText();
    }
}

// ------------------------------------------------------------------ noise trace and errors

void MeasurementCore::AfficheNoise() { showNoise(readNow([](TickReadParams& p) { p.noise = true; })); }

void MeasurementCore::showNoise(const TickReading& r) {
    // A tick without a noise sample keeps the last one on the trace.
    if (r.noiseSample) snap_.noiseSample = *r.noiseSample;
}

void MeasurementCore::AfficheVber() { showVber(readNow([](TickReadParams& p) { p.vber = true; })); }

void MeasurementCore::showVber(const TickReading& r) {
    // With neither Viterbi nor LDPC in the reading, the gauge is parked at 100 and every error
    // counter reads "----".
    if (!r.asked.viterbiOrLdpc) {
        snap_.vberGauge.position = 100;
        for (ColouredText& t : snap_.errorCounts) t.text = "----";
        return;
    }
    // The first two counters go back to their normal colours before each reading; showErrors turns
    // the second one red again while it counts errors.
    snap_.errorCounts[0].colours(kWhite, kBlack);
    snap_.errorCounts[1].colours(kWhite, kBlack);
    if (r.vberPercent) {
        snap_.vberGauge.position = *r.vberPercent;
        showGaugeText();
    } else {
        snap_.vberGauge.position = 100;
        log("vber mal lu");
        snap_.vberTextShown = false;
    }
}

void MeasurementCore::AfficheErreurs() {
    TickReadParams p = tickParams();
    p.errors = true;
    // The demodulator's own error counters are only read when the chosen rate source lies below
    // kDemodRateSource.
    p.errorCounters = choices_.rateSource < kDemodRateSource;
    showErrors(readNow(p));
}

void MeasurementCore::showErrors(const TickReading& r) {
    if (!r.asked.hardware) return;
    const bool debug = r.asked.debug;
    if (r.asked.s2) {
        std::uint32_t count = 0;
        if (const TickReading::Ldpc& l = r.ldpc; l.read) {
            // The LDPC count is derived from both error registers, in a way that depends on
            // whether the chip is dual or single-path; it is shown before the clear is checked.
            count = vd::LdpcErrorCount(r.asked.dual ? vd::CnChip::Dual : vd::CnChip::SinglePath, l.err1, l.err0);
            snap_.errorCounts[2].text = std::to_string(count);
            // When clearing the LDPC counters failed, this tick stops here: no BCH text, gauge
            // update or Viterbi counters.
            if (l.clearFailed) return;
            if (debug) snap_.ldpcErrors = " " + hex(l.err1) + "-" + hex(l.err0);
        }
        // Only the low five bits of the BCH read-back are shown.
        if (r.ldpc.bch) snap_.bchErrors = " " + hex(*r.ldpc.bch & 0x1F);
        if (!CodeRateKnown()) {
            snap_.errorCounts[2].text = "----";
            snap_.errorCounts[0].text = "----";
        } else {
            // The gauge takes its percentage from the LDPC count; the count stays 0 when no LDPC
            // registers were read.
            snap_.vberGauge.position = vd::LdpcGaugePercent(count);
            showGaugeText();
            snap_.errorCount3Shown = true;
        }
    }
    // The two counters are used only when they were both asked for and read.
    if (!r.asked.errorCounters || !r.errorCounters) return;
    const auto [c1, c2] = *r.errorCounters;
    if (debug) {
        snap_.countErr1 = std::to_string(c1);
        snap_.countErr2 = std::to_string(c2);
    }
    if (!CodeRateKnown()) {
        snap_.errorCounts[0].text = "----";
        snap_.errorCounts[1].text = "----";
        return;
    }
    if (choices_.dvbsErrorType == vd::kPacketRateType || choices_.dvbs2ErrorType == vd::kPacketRateType) {
        // When no packet rate can be derived from this tick, the last one (packetRate_) is shown
        // again.
        if (const auto v = vd::PacketRateValue(c1, meanTickMs_, lastChoices_.lowSymbolRate)) packetRate_ = *v;
        snap_.errorCounts[0].text = vd::FormatThousands(packetRate_, 0);
    } else {
        snap_.errorCounts[0].text = std::to_string(c1);
    }
    snap_.errorCounts[1].text = std::to_string(c2);
    // Any non-zero second count shows the counter in the alert colours; zero restores the normal
    // ones.
    if (c2 > 0) snap_.errorCounts[1].colours(kRed, kWhite);
    else snap_.errorCounts[1].colours(kWhite, kBlack);
}

// Returns the error type of the standard that applies, or -1 when neither does. If both apply, the
// DVB-S2 type is checked last and therefore wins, for the label as well as for the returned value.
int MeasurementCore::errorTypeLabel() {
    tuningChoices();
    int t = -1;
    if (sApplies()) {
        t = choices_.dvbsErrorType;
        snap_.error1Label = vd::ErrorTypeLabel(false, t);
    }
    if (s2Applies()) {
        t = choices_.dvbs2ErrorType;
        snap_.error1Label = vd::ErrorTypeLabel(true, t);
    }
    publish();
    return t;
}

ErrorTypeParams MeasurementCore::errorTypeParams() const {
    ErrorTypeParams p;
    p.path = path();
    p.debug = debugShown();
    p.dvbsType = choices_.dvbsErrorType;
    p.dvbs2Type = choices_.dvbs2ErrorType;
    p.eventCount = choices_.eventCount;
    return p;
}

void MeasurementCore::SetErrorTypeControl(bool inTurn) {
    const int t = errorTypeLabel();
    // Neither standard applies ("Auto" before a lock): the counter keeps its type.
    if (t < 0 || !hw_) return;
    // A step of the tuning's handler under way, if one gathers its steps (else made now, or in
    // turn on the bus thread).
    BusStep step = [this, p = errorTypeParams(), t](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        const ErrorTypeWritten w = WriteErrorType(hw->demod, p, t);
        return {true, [this, w](bool latest) {
                    if (latest) showErrorTypeWritten(w);
                }};
    };
    // With inTurn set, the step joins the tuning handler's steps in order; otherwise it goes to
    // the bus on its own.
    if (inTurn) steps_.stepInTurn(std::move(step));
    else steps_.busStep(std::move(step));
}

void MeasurementCore::showErrorTypeWritten(const ErrorTypeWritten& w) {
    // Shows the second control register only after the first, and publishes only when both were
    // read back.
    if (!w.errCtrl1) return;
    snap_.errCtrl1 = hex(*w.errCtrl1);
    if (!w.errCtrl2) return;
    snap_.errCtrl2 = hex(*w.errCtrl2);
    publish();
}

// ------------------------------------------------------------------ code rate and MODCOD

void MeasurementCore::AfficheFec() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    std::uint8_t codeRate = 0;
    // A failed puncture read shows nothing measured rather than an old rate.
    if (!hw::GetViterbiPuncture(hw->demod, codeRate, path())) return showFec(std::nullopt);
    showFec(codeRate);
}

void MeasurementCore::showFec(std::optional<std::uint8_t> puncture) {
    ReceiverState& st = state_;
    tuningChoices();
    if (!puncture) {
        snap_.codeRate = kNothingMeasured;
        return;
    }
    const std::uint8_t codeRate = *puncture;
    if (lampOn(session::Lamp::Fec)) {
        snap_.codeRate = vd::PunctureText(codeRate);
        if (codeRate != 0) {
            static const char* const kRates[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
            // The displayed rate text chooses the settings key for its needed C/N. A text that
            // matches none of the six leaves snap_.cnNeeded as it was, and that old text is parsed
            // again below.
            static const char* const kKeys[] = {"CNRmini_S_12", "CNRmini_S_23", "CNRmini_S_34",
                                                "CNRmini_S_56", "CNRmini_S_67", "CNRmini_S_78"};
            for (int i = 0; i < 6; ++i)
                if (snap_.codeRate == kRates[i]) snap_.cnNeeded = setting(kKeys[i]);
            if (takeCnNeeded(snap_.cnNeeded)) snap_.cnNeededShown = snap_.cnMustBeShown = true;
        }
    } else {
        noDefinitiveLockTexts();
    }
    const std::string& fec = snap_.codeRate;
    // The bit rate is only worked out for a three-character rate such as "3/4"; any other text,
    // such as the no-lock texts, leaves the expected bit rate unchanged.
    if (fec.size() != 3) return;
    // Measured rate plus its deviation, divided by 1000, rounded and clamped to 16 bits:
    // 27,500,000 + 1,200 gives 27501.2, which becomes 27501.
    const auto sr = static_cast<std::uint16_t>(std::clamp<long>(
        rounded((static_cast<double>(st.MeasuredSymbolRate) + st.SymbolRateDeviation) / 1000), 0, 0xFFFF));
    // This is the same call as in the MODCOD path, but with fixed arguments: mode 1, normal
    // frames, the Viterbi rate text, 2 bits per symbol and no pilots.
    st.ExpectedTSBitrate = bitrate_.ComputedTSBitrate(sr, 1, false, fec, 2, false);
    bitrateDisplay(false);
}

TickBusParams::Modcod MeasurementCore::modcodParams() {
    TickBusParams::Modcod m;
    m.read.path = path();
    m.read.fecLamp = lampOn(session::Lamp::Fec);
    m.read.optimize = choices_.optimize;
    // The reading is made conditional on FEC lock only while the FEC lamp is off.
    m.ifFecLocks = !m.read.fecLamp;
    // The packet window about to start (its third tick with an input rate), or "R_Modcod" with
    // the rates about to be refreshed (every fourth one).
    if (readCounters().countEnabled) {
        const std::uint64_t positive = stats_.PositiveRateTicks();
        // Once the window has started, the MODCOD is read when refreshing is on and the count of
        // positive ticks is 3, 7, 11 and so on; before that, from the second positive tick on.
        // With counting disabled, m.always keeps its default.
        m.always = stats_.WindowStarted() ? choices_.refreshModcod && (positive + 1) % 4 == 0 : positive >= 2;
    }
    return m;
}

void MeasurementCore::AfficheAndOptimiseModCod() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    // A DVB-S lock has no MODCOD (the registers read as the dummy frame): its code rate, needed
    // C/N and bit rate are the Viterbi display's, whatever asks for the MODCOD here (the packet
    // window starting, "R_Modcod").
    if (const auto* m = lockMonitor_; m && m->standard() == vs_standard::DvbS) return;
    tuningChoices();
    logDebug("affichage du FEC, modcod et roll off");
    // Read with the tick's reading when it knew what this needs; else now.
    const ModcodReadParams now{path(), lampOn(session::Lamp::Fec), choices_.optimize};
    // The tick's reading is reused only if it was made for the same path, FEC-lamp state and
    // optimise choice; otherwise its fields could describe a different set-up.
    if (const ModcodReading* r = modcodRead_;
        r && r->asked.path == now.path && r->asked.fecLamp == now.fecLamp && r->asked.optimize == now.optimize)
        return showModcod(*r);
    // Read in its turn on the bus thread when one runs (at once without one), shown after.
    steps_.stepInTurn([this, now](box::BoxHardware* bus) -> BusStepDone {
        if (!bus) return {};
        auto r = std::make_shared<ModcodReading>(ReadModcod(bus->demod, now));
        // The reading is held by a shared pointer so it outlives the bus half; it is shown whether
        // or not it is the latest result.
        return {true, [this, r](bool) { showModcod(*r); }};
    });
}

void MeasurementCore::showModcod(const ModcodReading& r) {
    ReceiverState& st = state_;
    if (r.read) {
        const std::uint8_t frame = r.frame, modcod = r.modcod;
        st.MeasuredModcod = modcod;
        st.MeasuredFrameType = frame;
        if (r.asked.fecLamp) {
            // Frame types 2 and 3 mean short frames, and 1 and 3 mean pilots, so the four values
            // cover every combination of the two.
            shortFrame_ = frame >= 2;
            pilots_ = frame == 1 || frame == 3;
            std::string rollOff;
            if (r.tmgobs)
                if (const auto ro = vd::RollOffFromTmgobs(*r.tmgobs)) {
                    rollOff = ro->text;
                    st.RollOffFactor = ro->factor;
                }
            snap_.codeRate = r.modulation + " " + r.codeRate + vd::FrameSuffix(frame) + rollOff;
            s2CodeRate_ = r.codeRate;
            bitsPerSymbol_ = vd::ModcodBitsPerSymbol(modcod);
            // MODCOD 0 (dummy frame) and 29..31 have no required C/N: shown as unknown.
            if (const auto needed = vd::RequiredCnForModcod(modcod, settings_.settings().s2Adjust)) {
                st.CnNeeded = *needed;
                snap_.cnNeeded = vd::FormatThousands(*needed, 1) + " dB";
            } else {
                snap_.cnNeeded = kNothingMeasured;
            }
        } else {
            noDefinitiveLockTexts();
            shortFrame_ = pilots_ = false;
            bitsPerSymbol_ = 0;
            s2CodeRate_.clear();
        }
        // The carrier-loop presets are applied only for normal-frame types (0 or 1), and only when
        // optimising and the loop register was read.
        if (r.asked.optimize && r.aclc && frame <= 1) carrierLoopPresets(*r.aclc);
    } else {
        // A failed read keeps the last MeasuredModcod and frame type in state_, since only the
        // text is replaced.
        snap_.codeRate = kNothingMeasured;
    }
    // Until a needed C/N has been made visible, no bit rate is worked out; the snapshot is still
    // published.
    if (!snap_.cnMustBeShown) {
        publish();
        return;
    }
    const auto sr = static_cast<std::uint16_t>(std::clamp<long>(
        rounded((static_cast<double>(st.MeasuredSymbolRate) + st.SymbolRateDeviation) / 1000), 0, 0xFFFF));
    st.ExpectedTSBitrate =
        bitrate_.ComputedTSBitrate(sr, static_cast<std::uint8_t>(st.LockedDvbMode.load()), shortFrame_, s2CodeRate_,
                                   static_cast<std::uint8_t>(bitsPerSymbol_), pilots_);
    bitrateDisplay(true);
    publish();
}

void MeasurementCore::carrierLoopPresets(std::uint8_t aclc) {
    const ReceiverState& st = state_;
    const vd::CarrierLoopPresets p = vd::CarrierLoopPresetsFor(aclc, st.MeasuredModcod, st.SymbolRate);
    expert_.SetPllCorrectionBars(p.qpsk, p.qpsk2, p.psk8, p.apsk16, p.apsk32);
    // Queues a delineator read so that the debug bars show the presets the chip now holds.
    steps_.stepInTurn(DelineatorStatusStep());
}

void MeasurementCore::bitrateDisplay(bool withScope) {
    ReceiverState& st = state_;
    const vd::BitrateDisplay b = vd::ComputeBitrateDisplay(st.ExpectedTSBitrate);
    // The expected rate is stored back as ComputeBitrateDisplay returns it, so later comparisons
    // use that value.
    st.ExpectedTSBitrate = b.expected;
    snap_.computedRate = b.text;
    snap_.bitrateMean = std::to_string(b.mean);
    if (!withScope) {
        // The under-limit check runs only below 110; at or above it, the previous colours stay.
        // For example, expected 50 against a stream of 51.5: 50 × 1.02 = 51 < 51.5, so the rate is
        // flagged.
        if (b.expected < 110) {
            const bool under = b.expected * 1.02 < stats_.StreamBitrate();
            snap_.underLimitShown = under;
            snap_.measuredRate.colours(under ? kOrange : kWhite, kBlack);
            snap_.tsBitrate.colours(under ? kOrange : kAqua, kBlack);
        }
        return;
    }
    MeasurementSnapshot::RateScope scope;
    scope.max = b.scopeMax;
    scope.min = b.scopeMin;
    scope.gridStep = b.gridStep;
    // While the MODCOD is being refreshed, the scope is left without a fill level.
    if (!choices_.refreshModcod) scope.fill = static_cast<int>(b.mean);
    snap_.rateScope = scope;
    snap_.bitrateMax = std::to_string(b.scopeMax);
    snap_.bitrateMin = std::to_string(b.scopeMin);
}

// ------------------------------------------------------------------ MODCOD filter

void MeasurementCore::Stop_modcod() {
    if (box::BoxHardware* hw = hw_) hw::Stop_modcod(hw->demod, path());
}

LdpcParams MeasurementCore::ldpcParams() {
    // Snapshots the tuning choices at call time; callers then override manual as needed.
    const TuningChoicesForMeasurement c = tuningChoices();
    LdpcParams p;
    p.path = path();
    p.dual = dualChip();
    p.debug = debugShown();
    p.manual = c.fecManual;
    p.shortFrame = c.shortFrame;
    p.pilotsItem = c.pilotsItem;
    p.modulationItem = c.modulationItem;
    p.s2RateItem = c.s2RateItem;
    return p;
}

void MeasurementCore::showModcodList(const ModcodListWritten& w) {
    for (const std::string& line : w.log) log(line);
    // The hook fires only when the list write reports that FEC values were written and a hook is
    // set.
    if (w.fecValuesWritten && hooks.fecValuesWritten) hooks.fecValuesWritten();
}

void MeasurementCore::Activate_modcod_Full() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    LdpcParams p = ldpcParams();
    p.manual = false;
    WriteModcodList(hw->demod, p, [this](const ModcodListWritten& w) { showModcodList(w); });
}

void MeasurementCore::Activate_modcod_Single() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    LdpcParams p = ldpcParams();
    p.manual = true;
    WriteModcodList(hw->demod, p, [this](const ModcodListWritten& w) { showModcodList(w); });
}

void MeasurementCore::SetLDPCmode() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    // The list is shown where it stands in the switch (its read-back with it).
    LdpcSwitched s = SwitchLdpcOn(hw->demod, ldpcParams(), [this](const ModcodListWritten& w) { showModcodList(w); });
    // The list was already shown by the callback at its place in the switch; clearing it keeps
    // showLdpcSwitched from logging it twice.
    s.list.reset();
    showLdpcSwitched(s);
}

void MeasurementCore::showLdpcSwitched(const LdpcSwitched& s) {
    if (s.list) showModcodList(*s.list);
    if (s.result.stopClk2) snap_.stopClk2 = hex(*s.result.stopClk2);
    publish();
}

void MeasurementCore::StopLDPCmode() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    showLdpcStopped(hw::StopLdpcMode(hw->demod, dualChip(), path()));
}

namespace {
// The list's write as a step's bus half sees it: the FEC values read back where it stands.
struct ListWrittenHere {
    // Filled by the callback from readFecWhereWritten during the bus half, and read later by the
    // show half.
    std::optional<ModcodListWritten> list;
    std::optional<FecValuesReading> fec;
};
std::function<void(const ModcodListWritten&)> readFecWhereWritten(hw::StvDemod& demod,
                                                                  const std::optional<MeasurementCore::FecReadBack>& fec,
                                                                  ListWrittenHere& here) {
    // Holds demod, fec and here by reference, so all three must outlive every call of the returned
    // function; in the steps below, here lives in a shared pointer and fec in the step's own
    // capture.
    return [&demod, &fec, &here](const ModcodListWritten& w) {
        here.list = w;
        // FEC values are read back right after the list write that produced them, and only when a
        // read-back was requested.
        if (fec && w.fecValuesWritten) here.fec = ReadFecValues(demod, fec->path, fec->withList);
    };
}
}  // namespace

void MeasurementCore::showListWrittenHere(const std::optional<ModcodListWritten>& list,
                                          const std::optional<FecValuesReading>& read,
                                          const std::optional<FecReadBack>& fec) {
    if (!list) return;
    ModcodListWritten shown = *list;
    // The hook is suppressed for the copy because the read-back made on the bus already stands in
    // for it and goes to fec->shown.
    shown.fecValuesWritten = false;
    showModcodList(shown);
    if (read && fec && fec->shown) fec->shown(*read);
}

BusStep MeasurementCore::SetLdpcModeStep(std::optional<FecReadBack> fec) {
    return [this, p = ldpcParams(), fec = std::move(fec)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto here = std::make_shared<ListWrittenHere>();
        auto s = std::make_shared<LdpcSwitched>(SwitchLdpcOn(hw->demod, p, readFecWhereWritten(hw->demod, fec, *here)));
        // As in SetLDPCmode, the list is dropped from the switch result because here->list already
        // holds it.
        s->list.reset();
        return {true, [this, here, s, fec](bool latest) {
                    if (!latest) return;
                    // The list and its read-back are shown before the switch's own register
                    // results, matching the order in which the bus half produced them.
                    showListWrittenHere(here->list, here->fec, fec);
                    showLdpcSwitched(*s);
                }};
    };
}

BusStep MeasurementCore::StopLdpcModeStep() {
    // The chip layout and path are fixed when the step is built, not when it runs.
    return [this, dual = dualChip(), path = path()](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        const hw::LdpcSwitchResult r = hw::StopLdpcMode(hw->demod, dual, path);
        return {true, [this, r](bool latest) {
                    if (latest) showLdpcStopped(r);
                }};
    };
}

BusStep MeasurementCore::ActivateModcodStep(bool manual, std::optional<FecReadBack> fec) {
    LdpcParams p = ldpcParams();
    p.manual = manual;
    return [this, p, fec = std::move(fec)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto here = std::make_shared<ListWrittenHere>();
        WriteModcodList(hw->demod, p, readFecWhereWritten(hw->demod, fec, *here));
        return {true, [this, here, fec](bool latest) {
                    if (latest) showListWrittenHere(here->list, here->fec, fec);
                }};
    };
}

void MeasurementCore::showLdpcStopped(const hw::LdpcSwitchResult& r) {
    // Each clock register is shown on its own; a missing one keeps its last text.
    if (r.stopClk2) snap_.stopClk2 = hex(*r.stopClk2);
    if (r.stopClk1) snap_.stopClk1 = hex(*r.stopClk1);
    publish();
}

}  // namespace vortle::rx
