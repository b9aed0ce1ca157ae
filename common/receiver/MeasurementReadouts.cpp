// The value read-outs of the measurement tick: RF level with the automatic baseband gain, carrier
// lock, carrier deviation and received frequency, symbol rate and width, timing lock, equaliser,
// derotator start values, I/Q mode, DC offsets and I/Q balance, and the debug mirrors. A read that
// fails leaves its read-out showing that nothing was measured.
#include <cmath>

#include "common/box/BoxHardware.h"
#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"
#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace vd = vortle::display;

// Turns the demodulator's level, lock and frequency read-outs into snap_ texts and meters for the
// measurement tick. Each Affiche… method builds TickReadParams, reads at once with readNow and
// hands the TickReading to a show… method. That same show method can take the tick's own reading,
// and a read that failed becomes kNothingMeasured or an empty gauge. Register reads that may run
// on the bus thread are split into a BusStep, whose bus half reads and whose show half writes
// snap_ and publishes. The delineator status uses two readouts built from the same rows in
// bindDelineatorStatus. The one bound to the display replays bytes that the unbound one recorded
// off this thread.
void MeasurementCore::AfficheRFlevelSTV0903() { levelsAndCarrierLock(true, false); }
void MeasurementCore::AfficheCarrierLockSTV0903() { levelsAndCarrierLock(false, true); }

// Level and carrier lock share one readNow call, so asking for both in one TickReadParams costs a
// single read.
void MeasurementCore::levelsAndCarrierLock(bool level, bool carrierLock) {
    if (!hw_) return;
    TickReadParams p = tickParams();
    p.level = level;
    p.carrierLock = carrierLock;
    showLevels(readNow(p));
}

void MeasurementCore::showLevels(const TickReading& r) {
    if (!r.asked.hardware) return;
    if (r.asked.level) showRfLevel(r.agc1, r.agc2);
    if (r.asked.carrierLock) {
        // A missing indicator empties the gauge instead of leaving the last lock level on it.
        if (r.carrierLockIndicator) snap_.carrierLock.position = vd::CarrierLockGauge(*r.carrierLockIndicator);
        else snap_.carrierLock.position.reset();
    }
}

void MeasurementCore::showRfLevel(const std::optional<display::Agc1Reading>& agc1,
                                  const std::optional<display::Agc2Reading>& agc2) {
    ReceiverState& st = state_;
    const hw::NimType nim = st.NimState;
    // The AGC1 text follows its own read, regardless of AGC2.
    snap_.agc1 = agc1 ? std::to_string(agc1->V) : kNothingMeasured;
    if (!agc1 && !agc2) {
        // Nothing was read: no level is shown (a level computed from nothing would read 0dBm).
        snap_.level = snap_.gainAgc2 = kNothingMeasured;
        snap_.levelMeter.position.reset();
        return;
    }
    // The level is worked out from whichever of the two readings is present, with the NIM type
    // choosing how.
    const vd::RfLevel rf = vd::ComputeRfLevel(nim, agc1, agc2);
    if (agc2) {
        // The raw gain and unit texts are only filled on the debug panel; gainAgc2 is shown either
        // way.
        if (debugShown()) {
            snap_.gainAgc1 = vd::AgcGainText(rf.c);
            snap_.agc2Unit = vd::AgcUnitText(agc2->A);
            snap_.maxAgc2Unit = vd::AgcUnitText(agc2->Hmax);
            snap_.minAgc2Unit = vd::AgcUnitText(agc2->Hmin);
        }
        snap_.gainAgc2 = vd::AgcGainText(rf.h);
    } else {
        snap_.gainAgc2 = kNothingMeasured;
    }
    snap_.level = vd::RfLevelText(rf.level);
    snap_.levelMeter.position = rf.level;
    frontPanel_.rfLevel(rf.level);

    // Automatic baseband gain: the gain bar's own operation writes the gain (on the bus thread
    // when there is one).
    if (choices_.autoGain) {
        ExpertCore& x = expert_;
        const vd::BaseBandGainThresholds t{st.Agc2Ceiling, st.Agc1Ceiling, st.Agc1Floor};
        // The new gain is derived from the current gain, the two raw readings and the state's
        // ceilings and floor. Without a bus-worker hook, nullptr is passed.
        x.SetBaseBandGain(vd::AutoBaseBandGain(nim, x.BaseBandGain(),
                                               agc1 ? std::optional<int>(agc1->V) : std::nullopt,
                                               agc2 ? std::optional<int>(agc2->A) : std::nullopt, t),
                          hooks.busWorker ? hooks.busWorker() : nullptr);
    }
}


void MeasurementCore::AfficheCarrierDeviation() {
    showCarrierDeviation(readNow([](TickReadParams& p) { p.carrierOffset = true; }));
}

void MeasurementCore::showCarrierDeviation(const TickReading& r) {
    if (!r.asked.hardware) return;
    ReceiverState& st = state_;
    if (r.carrierOffsetKHz) {
        // The deviation is kept in state_ so the received frequency and later read-outs use the
        // same corrected value.
        st.CarrierDeviation = vd::CarrierDeviationKHz(*r.carrierOffsetKHz, st.NimState);
        snap_.deviationFound = vd::DeviationFoundText(st.CarrierDeviation);
        const std::int64_t f =
            vd::ReceivedFrequencyKHz(st.CarrierDeviation, st.TunerReadFrequency, static_cast<std::int64_t>(st.IFAsked),
                                     st.CalibrationPpm, st.LNBOffset, st.LnbOffsetMinus);
        snap_.receivedFrequency = vd::KHzText(f);
    } else {
        snap_.deviationFound = vd::DeviationFoundText(std::nullopt);
        snap_.receivedFrequency = kNothingMeasured;
    }
    // The derotator's set-up and limits: from the tick's reading when it read them.
    if (r.expert && r.expert->asked.derotator) {
        expert_.ShowDerotatorReading(*r.expert);
    } else if (debugShown()) {
        // Without a derotator reading from the tick, the debug panel reads the set-up directly on
        // this thread.
        expert_.AfficheDerotatorConfig();
        expert_.AfficheCarrierDeviationLimit();
    }
}

void MeasurementCore::AfficheSymbolrateDeviationAndCarrierWidth() { showSymbolRate(readNow(SymbolRateReadParams())); }

TickReadParams MeasurementCore::SymbolRateReadParams() {
    TickReadParams p = tickParams();
    p.symbolRate = true;
    return p;
}

void MeasurementCore::showSymbolRate(const TickReading& r) {
    if (!r.asked.hardware) return;
    ReceiverState& st = state_;
    const bool dual = r.asked.dual;
    const auto& [ok, rate, deviation, sfr] = r.symbolRate;
    // A failed read blanks the four symbol-rate texts but leaves MeasuredSymbolRate and the
    // deviation as they were.
    if (!ok) {
        for (std::string* t : {&snap_.symbolRateRead, &snap_.symbolRateFound, &snap_.carrierWidth,
                               &snap_.symbolRateDeviation})
            *t = kNothingMeasured;
        publish();
        return;
    }
    // These two values feed the symbol rate used for the expected transport bit rate in showFec
    // and showModcod.
    st.MeasuredSymbolRate = rate;
    st.SymbolRateDeviation = deviation;
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(rate, deviation, st.RollOffFactor);
    snap_.symbolRateRead = t.measured;
    snap_.symbolRateFound = t.found;
    // On a dual chip the SFR bytes go to the second path's debug text.
    if (r.asked.debug) (dual ? snap_.sfrBytesPath2 : snap_.sfrBytes) = vd::SfrBytesText(sfr[0], sfr[1], sfr[2], sfr[3]);
    snap_.carrierWidth = t.width;
    snap_.symbolRateDeviation = t.deviation;
    publish();
}

void MeasurementCore::AfficheTimingLock() {
    showTimingLock(readNow([](TickReadParams& p) { p.timingLock = true; }));
}

void MeasurementCore::showTimingLock(const TickReading& r) {
    if (!r.asked.hardware) return;
    if (!r.timingLock) {
        snap_.timingLock.position.reset();
        if (r.asked.debug) snap_.timingLockText = kNothingMeasured;
        return;
    }
    const std::int16_t t = *r.timingLock;
    // The gauge position depends on the AGC2 reference as well as the raw timing value.
    snap_.timingLock.position = vd::TimingLockGauge(t, agc2Reference());
    if (r.asked.debug) snap_.timingLockText = std::to_string(t);
}

void MeasurementCore::AfficheEqualizer() {
    showEqualiser(readNow([](TickReadParams& p) { p.extra = true; }));
}

void MeasurementCore::showEqualiser(const TickReading& r) {
    // There is no hardware check here: a reading without taps simply keeps the last bars.
    if (!r.equaliserTaps) return;
    std::array<std::array<int, 2>, 8> bars{};
    for (std::size_t n = 0; n < 8; ++n) {
        const auto [up, down] = vd::EqualizerBars((*r.equaliserTaps)[n]);
        bars[n] = {up, down};
    }
    snap_.equaliser = bars;
}

void MeasurementCore::AfficheDCOffsetAndIQBalance() {
    showDcOffsetAndIqBalance(readNow([](TickReadParams& p) { p.extra = true; }));
}

void MeasurementCore::showDcOffsetAndIqBalance(const TickReading& r) {
    if (!r.asked.hardware) return;
    // The DC offsets and the two I/Q balance values are each shown or blanked independently.
    if (r.dcOffset) {
        snap_.dcOffsetI = vd::DcOffsetText((*r.dcOffset)[0]);
        snap_.dcOffsetQ = vd::DcOffsetText((*r.dcOffset)[1]);
    } else {
        snap_.dcOffsetI = snap_.dcOffsetQ = kNothingMeasured;
    }
    snap_.iqAmplitude = r.iqAmplitude ? vd::IqBalanceText(*r.iqAmplitude) : kNothingMeasured;
    snap_.iqQuadrature = r.iqQuadrature ? vd::IqBalanceText(*r.iqQuadrature) : kNothingMeasured;
}

void MeasurementCore::AfficheDerotCarrierOffsetInit() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    ShowDerotCarrierOffsetInit(ReadDerotCarrierOffsetInit(hw->demod, path()));
}

hw::regfields::RegisterBytes MeasurementCore::ReadDerotCarrierOffsetInit(hw::StvDemod& d, std::uint16_t path) {
    hw::regfields::RegisterBytes read;
    // Reads the high and low bytes of CFRINIT and then of CFRIBASE, each address offset by the
    // path. The first failed read returns what was gathered so far, so a failure on the base
    // registers still leaves the init value usable.
    for (std::uint16_t high : {hw::reg::CFRINIT1, hw::reg::CFRIBASE1})
        for (std::uint16_t r : {high, static_cast<std::uint16_t>(high + 1)}) {
            const auto address = static_cast<std::uint16_t>(r - path);
            std::uint8_t v = 0;
            if (!d.ReadSTVRegister(address, v)) return read;
            read[address] = v;
        }
    return read;
}

void MeasurementCore::ShowDerotCarrierOffsetInit(const hw::regfields::RegisterBytes& read) {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    const ReceiverState& st = state_;
    const hw::StvDemod& d = hw->demod;
    auto read16 = [&](std::uint16_t high, std::uint16_t& value) {
        const auto h = read.find(static_cast<std::uint16_t>(high - path()));
        const auto l = read.find(static_cast<std::uint16_t>(high + 1 - path()));
        if (h == read.end() || l == read.end()) return false;
        // The high byte goes above the low one: 0x12 and 0x34 give 0x1234.
        value = static_cast<std::uint16_t>(h->second << 8 | l->second);
        return true;
    };
    auto show = [&](std::uint16_t raw, std::string& reg, std::string& khz) {
        reg = vd::DerotatorRegisterText(raw);
        khz = vd::DerotatorKHzText(vd::DerotatorOffsetKHz(raw, st.NimState, d.MasterClock, d.MasterClockDual));
    };
    std::uint16_t init = 0, base = 0;
    if (read16(hw::reg::CFRINIT1, init)) show(init, snap_.cfrInit, snap_.cfrInitKHz);
    else snap_.cfrInit = snap_.cfrInitKHz = snap_.cfrBase = snap_.cfrBaseKHz = kNothingMeasured;
    // The base is only looked at once the init value was shown; otherwise all four texts were
    // already set to nothing measured.
    if (snap_.cfrInit != kNothingMeasured) {
        if (read16(hw::reg::CFRIBASE1, base)) show(base, snap_.cfrBase, snap_.cfrBaseKHz);
        else snap_.cfrBase = snap_.cfrBaseKHz = kNothingMeasured;
    }
    publish();
}

void MeasurementCore::AfficheIQmode() {
    // Runs both halves of the step at once on the calling thread; with no hardware the step
    // returns nothing to show.
    const BusStepDone done = IQmodeStep()(hw_);
    if (done.show) done.show(true);
}

BusStep MeasurementCore::IQmodeStep() {
    return [this, reg = static_cast<std::uint16_t>(hw::reg::DEMOD - path())](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        std::uint8_t v = 0;
        const bool read = hw->demod.ReadSTVRegister(reg, v);
        return {true, [this, read, v](bool) {
                    if (!read) {
                        snap_.demod = kNothingMeasured;
                    } else {
                        snap_.demod = "$" + vd::HexUpper(v);
                        // The I/Q mode is bits 4–5 of the register, and it is only updated when
                        // the read succeeded.
                        snap_.iqMode = (v >> 4) & 3;
                    }
                    publish();
                }};
    };
}

void MeasurementCore::bindDelineatorStatus() {
    namespace rf = hw::regfields;
    // The displayed readout is rebuilt on each call, and its controls are bound below.
    delineator_ = std::make_unique<rf::StatusReadout>(rf::DelineatorStatusRows());
    // The same controls bound to nothing: it reads what the display reads, off this thread.
    auto reads = std::make_shared<rf::StatusReadout>(rf::DelineatorStatusRows());
    rf::StatusReadout& r = *delineator_;
    auto bindText = [&](const std::string& name, std::function<void(const std::string&)> show) {
        r.BindText(name, std::move(show));
        reads->BindText(name, [](const std::string&) {});
    };
    auto bindPosition = [&](const std::string& name, std::function<void(int)> show) {
        r.BindPosition(name, std::move(show));
        reads->BindPosition(name, [](int) {});
    };
    // The debug panel's texts, by their names.
    for (const char* name : {"PdelStatus1Txt", "PdelStatus2Txt", "DMDPlhStatTxt", "PLHMODCODtxt", "DMDmodcodTxt",
                             "TMGOBStxt", "HYSTTHRESHtxt", "RTCS2txt", "CorrelMantTxt", "DSTATUS4txt",
                             "GENCFGtxt"})
        bindText(name, [this, n = std::string(name)](const std::string& s) { snap_.delineator[n] = s; });
    bindText("BCHerrTxt", [this](const std::string& s) { snap_.bchErrors = s; });
    // The expert side's bars and the texts beside them, shown without running their operations.
    ExpertControls& c = expert_.controls();
    auto bar = [&](const std::string& name) {
        // A name absent from the expert controls is left unbound, so its rows update nothing on
        // the display.
        if (c.find(name)) bindPosition(name, [&c, name](int v) { c.show(name, v); });
    };
    auto text = [&](const std::string& name) {
        if (c.find(name)) bindText(name, [&c, name](const std::string& s) { c.showText(name, s); });
    };
    for (const char* n : {"DelinThreshUnlockbar", "RTCS2alphabar", "RTCS2betabar", "CorrelMantBar",
                          "NBITER_NF_QPSK_56TBar", "GAINLLR_NF_QPSK_56TBar", "NBITER_NF_8PSK_56TBar",
                          "GAINLLR_NF_8PSK_56TBar", "NBITER_NF_16APSK_34TBar", "GAINLLR_NF_16APSK_34TBar",
                          "NBITER_NF_16APSK_56TBar", "GAINLLR_NF_16APSK_56TBar"})
        bar(n);
    for (const char* reg : {"ACLC2S2Q", "BCLC2S2Q", "ACLC2S28", "BCLC2S28", "ACLCS2", "BCLCS2", "ACLC2S216A",
                            "BCLC2S216A", "ACLC2S232A", "BCLC2S232A"}) {
        const std::string n = reg;
        bar(n + "mbar");
        text(n + "mTxt");
        bar(n + "ebar");
        text(n + "eTxt");
    }
    // Stored last, so DelineatorStatusStep only finds a recording readout whose rows are all
    // bound.
    delineatorReads_ = std::move(reads);
}

void MeasurementCore::AfficheDelineatorStatus() {
    box::BoxHardware* hw = hw_;
    if (!hw || !delineator_) return;
    const auto chip = hw::DemodChipOfNimType(state_.NimState);
    if (!chip) return;
    hw::StvDemod* d = &hw->demod;
    // Reads the registers directly on the calling thread, unlike DelineatorStatusStep.
    delineator_->Show([d](std::uint16_t a, std::uint8_t& v) { return d->ReadSTVRegister(a, v); }, *chip, path());
    publish();
}

BusStep MeasurementCore::DelineatorStatusStep() {
    const auto chip = hw::DemodChipOfNimType(state_.NimState);
    // Without hardware, readouts or a known chip, the step does nothing and has nothing to show.
    if (!hw_ || !delineator_ || !delineatorReads_ || !chip)
        return [](box::BoxHardware*) { return BusStepDone{}; };
    return [this, reads = delineatorReads_, chip = *chip, path = path()](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto bytes = std::make_shared<hw::regfields::RegisterBytes>();
        hw::StvDemod& d = hw->demod;
        // Every byte read is recorded into bytes while the unbound readout drives the reads, so
        // the show half can replay them later.
        reads->Show(hw::regfields::RecordingIo([&d](std::uint16_t a, std::uint8_t& v) { return d.ReadSTVRegister(a, v); },
                                               *bytes)
                        .read,
                    chip, path);
        // The shared pointer keeps the recorded bytes alive from the bus half to the show half.
        return {true, [this, bytes](bool) { showDelineatorStatus(*bytes); }};
    };
}

void MeasurementCore::showDelineatorStatus(const std::map<std::uint16_t, std::uint8_t>& bytes) {
    const auto chip = hw::DemodChipOfNimType(state_.NimState);
    if (!delineator_ || !chip) return;
    // What the tick read, register by register; one it could not read leaves its controls.
    delineator_->Show(hw::regfields::ReplayIo(bytes).read, *chip, path());
    publish();
}

void MeasurementCore::AfficheViterbiStatus() { showViterbiStatus(readNow([](TickReadParams& p) { p.debugReads = true; })); }
void MeasurementCore::AfficheTsSpeed() { showTsSpeed(readNow([](TickReadParams& p) { p.debugReads = true; })); }
void MeasurementCore::AfficheFIFOTsBitrate() {
    showFifoBitrate(readNow([](TickReadParams& p) { p.debugReads = true; }));
}

void MeasurementCore::showViterbiStatus(const TickReading& r) {
    if (!r.asked.hardware) return;
    // Only bits 3 and 4 (mask 0x18) of the Viterbi status are shown.
    snap_.viterbiStatus = r.viterbiStatus ? "$" + vd::HexUpper(*r.viterbiStatus & 0x18u) : kNothingMeasured;
}

void MeasurementCore::showTsSpeed(const TickReading& r) {
    if (!r.asked.hardware) return;
    const TickReading::TsSpeed& t = r.tsSpeed;
    // A speed read without a clock is converted using a clock of 0.0.
    snap_.tsSpeed = t.ok ? vd::TsSpeedText(t.speed, t.clockHz ? static_cast<double>(*t.clockHz) : 0.0) : kNothingMeasured;
}

void MeasurementCore::showFifoBitrate(const TickReading& r) {
    if (!r.asked.hardware) return;
    snap_.fifoBitrate = r.fifoBitrate ? vd::FifoBitrateText(*r.fifoBitrate) : kNothingMeasured;
}

}  // namespace vortle::rx
