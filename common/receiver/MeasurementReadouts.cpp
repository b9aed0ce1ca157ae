// The value read-outs of the measurement tick: RF level with the automatic baseband gain, carrier
// lock, carrier deviation and received frequency, symbol rate and width, timing lock, equaliser,
// derotator start values, I/Q mode, DC offsets and I/Q balance, and the debug mirrors. A read that
// fails leaves its read-out showing that nothing was measured.
#include <cmath>

#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverCore.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace vd = vortle::display;

void MeasurementCore::AfficheRFlevelSTV0903() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    ReceiverState& st = core_.state();
    const hw::NimType nim = st.NimState;
    std::optional<vd::Agc1Reading> agc1;
    std::uint16_t v = 0;
    std::int32_t l = 0;
    if (hw::GetAGCIQIn(hw->demod, nim, v, l, path())) {
        agc1 = vd::Agc1Reading{v, l};
        snap_.agc1 = std::to_string(v);
    } else {
        snap_.agc1 = kNothingMeasured;
    }
    std::optional<vd::Agc2Reading> agc2;
    std::uint16_t a = 0;
    std::uint32_t hmax = 0;
    std::int32_t hmin = 0, g = 0;
    if (hw::GetAGC2Level(hw->demod, nim, st.SymbolRateKs, agc2Reference(), a, hmax, hmin, g, path()))
        agc2 = vd::Agc2Reading{a, static_cast<int>(hmax), hmin, g};
    if (!agc1 && !agc2) {
        // Nothing was read: no level is shown (a level computed from nothing would read 0dBm).
        snap_.level = snap_.gainAgc2 = kNothingMeasured;
        snap_.levelMeter.position.reset();
        return;
    }
    const vd::RfLevel rf = vd::ComputeRfLevel(nim, agc1, agc2);
    if (agc2) {
        if (debugShown()) {
            snap_.gainAgc1 = vd::AgcGainText(rf.c);
            snap_.agc2Unit = vd::AgcUnitText(a);
            snap_.maxAgc2Unit = vd::AgcUnitText(static_cast<int>(hmax));
            snap_.minAgc2Unit = vd::AgcUnitText(hmin);
        }
        snap_.gainAgc2 = vd::AgcGainText(rf.h);
    } else {
        snap_.gainAgc2 = kNothingMeasured;
    }
    snap_.level = vd::RfLevelText(rf.level);
    snap_.levelMeter.position = rf.level;
    core_.frontPanel().rfLevel(rf.level);

    // Automatic baseband gain: the gain bar's own operation writes the gain.
    if (choices_.autoGain) {
        ExpertCore& x = core_.expert();
        const vd::BaseBandGainThresholds t{st.Agc2Ceiling, st.Agc1Ceiling, st.Agc1Floor};
        x.SetBaseBandGain(vd::AutoBaseBandGain(nim, x.BaseBandGain(), agc1 ? std::optional<int>(v) : std::nullopt,
                                               agc2 ? std::optional<int>(a) : std::nullopt, t));
    }
}

void MeasurementCore::AfficheCarrierLockSTV0903() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    std::uint8_t ldi = 0;
    if (hw::GetLDI(hw->demod, ldi, path())) snap_.carrierLock.position = vd::CarrierLockGauge(ldi);
    else snap_.carrierLock.position.reset();
}

void MeasurementCore::AfficheCarrierDeviation() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    ReceiverState& st = core_.state();
    std::int32_t offset = 0;
    if (hw::GetCarrierOffset(hw->demod, st.NimState, offset, path())) {
        st.CarrierDeviation = vd::CarrierDeviationKHz(offset, st.NimState);
        snap_.deviationFound = vd::DeviationFoundText(st.CarrierDeviation);
        const std::int64_t f =
            vd::ReceivedFrequencyKHz(st.CarrierDeviation, st.TunerReadFrequency, static_cast<std::int64_t>(st.IFAsked),
                                     st.CalibrationPpm, st.LNBOffset, st.LnbOffsetMinus);
        snap_.receivedFrequency = vd::KHzText(f);
    } else {
        snap_.deviationFound = vd::DeviationFoundText(std::nullopt);
        snap_.receivedFrequency = kNothingMeasured;
    }
    if (debugShown()) {
        core_.expert().AfficheDerotatorConfig();
        core_.expert().AfficheCarrierDeviationLimit();
    }
}

void MeasurementCore::AfficheSymbolrateDeviationAndCarrierWidth() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    ReceiverState& st = core_.state();
    std::uint32_t rate = 0;
    std::int32_t deviation = 0;
    std::array<std::uint8_t, 4> sfr{};
    const bool dual = dualChip();
    const bool ok = dual ? hw::GetSymbolRateP2(hw->demod, rate, deviation)
                         : hw::GetSymbolRate(hw->demod, rate, deviation, sfr);
    if (!ok) {
        for (std::string* t : {&snap_.symbolRateRead, &snap_.symbolRateFound, &snap_.carrierWidth,
                               &snap_.symbolRateDeviation})
            *t = kNothingMeasured;
        publish();
        return;
    }
    st.MeasuredSymbolRate = rate;
    st.SymbolRateDeviation = deviation;
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(rate, deviation, st.RollOffFactor);
    snap_.symbolRateRead = t.measured;
    snap_.symbolRateFound = t.found;
    if (debugShown()) (dual ? snap_.sfrBytesPath2 : snap_.sfrBytes) = vd::SfrBytesText(sfr[0], sfr[1], sfr[2], sfr[3]);
    snap_.carrierWidth = t.width;
    snap_.symbolRateDeviation = t.deviation;
    publish();
}

void MeasurementCore::AfficheTimingLock() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    std::int16_t t = 0;
    if (!hw::GetTimingLock(hw->demod, t, path())) {
        snap_.timingLock.position.reset();
        if (debugShown()) snap_.timingLockText = kNothingMeasured;
        return;
    }
    snap_.timingLock.position = vd::TimingLockGauge(t, agc2Reference());
    if (debugShown()) snap_.timingLockText = std::to_string(t);
}

void MeasurementCore::AfficheEqualizer() {
    box::BoxHardware* hw = core_.hardware();
    std::array<std::int32_t, 8> taps{};
    if (!hw || !hw::GetEqualizerTaps(hw->demod, taps, path())) return;
    std::array<std::array<int, 2>, 8> bars{};
    for (std::size_t n = 0; n < 8; ++n) {
        const auto [up, down] = vd::EqualizerBars(taps[n]);
        bars[n] = {up, down};
    }
    snap_.equaliser = bars;
}

void MeasurementCore::AfficheDCOffsetAndIQBalance() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    std::int32_t i = 0, qv = 0;
    if (hw::GetDCOffsetIQ(hw->demod, i, qv, path())) {
        snap_.dcOffsetI = vd::DcOffsetText(i);
        snap_.dcOffsetQ = vd::DcOffsetText(qv);
    } else {
        snap_.dcOffsetI = snap_.dcOffsetQ = kNothingMeasured;
    }
    std::uint8_t v = 0;
    snap_.iqAmplitude = hw::GetAGC1AMM(hw->demod, v, path()) ? vd::IqBalanceText(v) : kNothingMeasured;
    snap_.iqQuadrature = hw::GetAGC1QUAD(hw->demod, v, path()) ? vd::IqBalanceText(v) : kNothingMeasured;
}

void MeasurementCore::AfficheDerotCarrierOffsetInit() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    const ReceiverState& st = core_.state();
    hw::StvDemod& d = hw->demod;
    auto read16 = [&](std::uint16_t high, std::uint16_t& value) {
        std::uint8_t h = 0, l = 0;
        if (!d.ReadSTVRegister(static_cast<std::uint16_t>(high - path()), h) ||
            !d.ReadSTVRegister(static_cast<std::uint16_t>(high + 1 - path()), l))
            return false;
        value = static_cast<std::uint16_t>(h << 8 | l);
        return true;
    };
    auto show = [&](std::uint16_t raw, std::string& reg, std::string& khz) {
        reg = vd::DerotatorRegisterText(raw);
        khz = vd::DerotatorKHzText(vd::DerotatorOffsetKHz(raw, st.NimState, d.MasterClock, d.MasterClockDual));
    };
    std::uint16_t init = 0, base = 0;
    if (read16(hw::reg::CFRINIT1, init)) show(init, snap_.cfrInit, snap_.cfrInitKHz);
    else snap_.cfrInit = snap_.cfrInitKHz = snap_.cfrBase = snap_.cfrBaseKHz = kNothingMeasured;
    if (snap_.cfrInit != kNothingMeasured) {
        if (read16(hw::reg::CFRIBASE1, base)) show(base, snap_.cfrBase, snap_.cfrBaseKHz);
        else snap_.cfrBase = snap_.cfrBaseKHz = kNothingMeasured;
    }
    publish();
}

void MeasurementCore::AfficheIQmode() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    std::uint8_t v = 0;
    if (!hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::DEMOD - path()), v)) {
        snap_.demod = kNothingMeasured;
        publish();
        return;
    }
    snap_.demod = "$" + vd::HexUpper(v);
    snap_.iqMode = (v >> 4) & 3;
    publish();
}

void MeasurementCore::bindDelineatorStatus() {
    namespace rf = hw::regfields;
    delineator_ = std::make_unique<rf::StatusReadout>(rf::DelineatorStatusRows());
    rf::StatusReadout& r = *delineator_;
    // The debug panel's texts, by their names.
    for (const char* name : {"PdelStatus1Txt", "PdelStatus2Txt", "DMDPlhStatTxt", "PLHMODCODtxt", "DMDmodcodTxt",
                             "TMGOBStxt", "HYSTTHRESHtxt", "RTCS2txt", "CorrelMantTxt", "DSTATUS4txt",
                             "GENCFGtxt"})
        r.BindText(name, [this, n = std::string(name)](const std::string& s) { snap_.delineator[n] = s; });
    r.BindText("BCHerrTxt", [this](const std::string& s) { snap_.bchErrors = s; });
    // The expert side's bars and the texts beside them, shown without running their operations.
    ExpertControls& c = core_.expert().controls();
    auto bar = [&r, &c](const std::string& name) {
        if (c.find(name)) r.BindPosition(name, [&c, name](int v) { c.show(name, v); });
    };
    auto text = [&r, &c](const std::string& name) {
        if (c.find(name)) r.BindText(name, [&c, name](const std::string& s) { c.showText(name, s); });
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
}

void MeasurementCore::AfficheDelineatorStatus() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw || !delineator_) return;
    const auto chip = hw::DemodChipOfNimType(core_.state().NimState);
    if (!chip) return;
    hw::StvDemod* d = &hw->demod;
    delineator_->Show([d](std::uint16_t a, std::uint8_t& v) { return d->ReadSTVRegister(a, v); }, *chip, path());
    publish();
}

void MeasurementCore::AfficheViterbiStatus() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    hw::StvDemod& d = hw->demod;
    const auto reg = static_cast<std::uint16_t>(hw::reg::VSTATUSVIT - path());
    std::uint8_t v = 0;
    if (!d.WriteSTVRegister(reg, 0) || !d.WaitMicrosecondsSTV(5000) || !d.ReadSTVRegister(reg, v)) {
        snap_.viterbiStatus = kNothingMeasured;
        return;
    }
    snap_.viterbiStatus = "$" + vd::HexUpper(v & 0x18u);
}

void MeasurementCore::AfficheTsSpeed() {
    box::BoxHardware* hw = core_.hardware();
    std::uint8_t speed = 0;
    std::optional<std::uint32_t> clockHz;
    if (!hw) return;
    if (!hw::GetTSSpeed(hw->demod, core_.state().NimState, speed, clockHz, path())) {
        snap_.tsSpeed = kNothingMeasured;
        return;
    }
    snap_.tsSpeed = vd::TsSpeedText(speed, clockHz ? static_cast<double>(*clockHz) : 0.0);
}

void MeasurementCore::AfficheFIFOTsBitrate() {
    box::BoxHardware* hw = core_.hardware();
    double rate = 0;
    if (!hw) return;
    if (!hw::GetTSBitrate(hw->demod, core_.state().NimState, rate, path())) {
        snap_.fifoBitrate = kNothingMeasured;
        return;
    }
    snap_.fifoBitrate = vd::FifoBitrateText(rate);
}

}  // namespace vortle::rx
