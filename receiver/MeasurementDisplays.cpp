// The value displays of the measurement tick: RF level with the automatic baseband gain, carrier
// lock, carrier deviation and received frequency, symbol rate and width, timing lock, equaliser,
// derotator start values, I/Q mode, DC offsets and I/Q balance, and the debug mirrors.

#include <cmath>

#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "receiver/Measurement.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/ReceiverThreads.h"
#include "receiver/StartupShutdown.h"

namespace receiver {

namespace {

// Wraps a display-library string as a QString for the labels below.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Picks the symbol-rate reader and decides which hex label gets the SFR bytes; true when the NIM
// type's profile has two demodulator paths.
bool dualPath(hw::NimType nim) { return hw::ProfileOf(nim).dualPath; }

}  // namespace

namespace vd = vortle::display;

// Reads the AGC1 input level and the AGC2 level as two independent optionals. The RF level comes
// from whichever of them was read. It is shown as text and on MeterLevel1 and mirrored on the
// front panels that are on. While CboxBBgain is checked, it also sets the baseband gain.
void Measurement::AfficheRFlevelSTV0903() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    ReceiverState& st = st_;
    const hw::NimType nim = st.NimState;
    std::optional<vd::Agc1Reading> agc1;
    std::uint16_t v = 0;
    std::int32_t l = 0;
    // The AGC1 unit text changes only on a good read; a failed read leaves the previous value on
    // screen.
    if (hw::GetAGCIQIn(hw->demod, nim, v, l, path())) {
        agc1 = vd::Agc1Reading{v, l};
        StAGC1Unit->setText(QString::number(v));
    }
    std::optional<vd::Agc2Reading> agc2;
    std::uint16_t a = 0;
    std::uint32_t hmax = 0;
    std::int32_t hmin = 0, g = 0;
    if (hw::GetAGC2Level(hw->demod, nim, st.SymbolRateKs, agc2Reference(), a, hmax, hmin, g, path()))
        agc2 = vd::Agc2Reading{a, static_cast<int>(hmax), hmin, g};
    if (!agc1 && !agc2) {
        // Nothing was read: no level is shown (a level computed from nothing would read 0dBm).
        StNiveaudBm->setText(kNothingMeasured);
        StGainAGC2->setText(kNothingMeasured);
        // The needle drops to its minimum instead of keeping a level from an earlier tick.
        MeterLevel1->setPosition(MeterLevel1->PositionMin());
        return;
    }
    const vd::RfLevel rf = vd::ComputeRfLevel(nim, agc1, agc2);
    if (agc2) {
        // The raw AGC unit and gain texts go only to the debug panel, but the AGC2 gain text is
        // shown whenever AGC2 was read.
        if (debugShown()) {
            StGainAGC1->setText(q(vd::AgcGainText(rf.c)));
            StAGC2Unit->setText(q(vd::AgcUnitText(a)));
            StmaxAGC2unit->setText(q(vd::AgcUnitText(static_cast<int>(hmax))));
            StminiAGC2unit->setText(q(vd::AgcUnitText(hmin)));
        }
        StGainAGC2->setText(q(vd::AgcGainText(rf.h)));
    }
    StNiveaudBm->setText(q(vd::RfLevelText(rf.level)));
    MeterLevel1->setPosition(rf.level);

    // Front panels.
    if (st.DigoleOn) {
        // Text goes to row 5, at the column the start-up layout reserves for the RF level.
        hw->digole.DigoleSetTextPosition(static_cast<std::uint8_t>(startup().digoleColumns.rfLevel), 5);
        hw->digole.DigolePrintText(vd::DigoleRfLevelText(rf.level));
    }
    if (st.OledOn) hw->oled.SSD1306WriteText(0, 6, vd::OledRfLevelText(rf.level), 1);

    // Automatic baseband gain: the bar's own handler writes the gain.
    if (CboxBBgain->Checked()) {
        rx::ExpertCore& x = ctx_.core.expert();
        const vd::BaseBandGainThresholds t{st.Agc2Ceiling, st.Agc1Ceiling, st.Agc1Floor};
        // A reading is passed only if it was actually read, so AutoBaseBandGain can decide from
        // either AGC alone; the thresholds are the two ceilings and the floor kept in the receiver
        // state.
        x.SetBaseBandGain(vd::AutoBaseBandGain(nim, x.BaseBandGain(), agc1 ? std::optional<int>(v) : std::nullopt,
                                               agc2 ? std::optional<int>(a) : std::nullopt, t));
    }
}

void Measurement::AfficheCarrierLockSTV0903() {
    ReceiverHardware* hw = ctx_.hardware;
    std::uint8_t ldi = 0;
    // A failed read, or no hardware, leaves the carrier-lock gauge where it was.
    if (hw && hw::GetLDI(hw->demod, ldi, path())) PanelCarrierLock->setPosition(vd::CarrierLockGauge(ldi));
}

void Measurement::AfficheCarrierDeviation() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    ReceiverState& st = st_;
    std::int32_t offset = 0;
    // On a good read the deviation in kHz is stored in the receiver state. The received frequency
    // is then derived from it, the tuner's read frequency, the IF asked, the calibration ppm and
    // the LNB offset with its sign. On a failed read, StFreqReal keeps its last text.
    if (hw::GetCarrierOffset(hw->demod, st.NimState, offset, path())) {
        st.CarrierDeviation = vd::CarrierDeviationKHz(offset, st.NimState);
        DeviationTrouveeTxt->setText(q(vd::DeviationFoundText(st.CarrierDeviation)));
        const bool minus = st.LnbOffsetMinus;
        const std::int64_t f =
            vd::ReceivedFrequencyKHz(st.CarrierDeviation, st.TunerReadFrequency, static_cast<std::int64_t>(st.IFAsked),
                                     st.CalibrationPpm, st.LNBOffset, minus);
        StFreqReal->setText(q(vd::KHzText(f)));
    } else {
        DeviationTrouveeTxt->setText(q(vd::DeviationFoundText(std::nullopt)));
    }
    // Runs after either branch, so the debug limits refresh even when the offset could not be
    // read.
    if (debugShown()) AfficheCarrierLimitsAndDerotCfg();
}

void Measurement::AfficheSymbolrateDeviationAndCarrierWidth() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    ReceiverState& st = st_;
    std::uint32_t rate = 0;
    std::int32_t deviation = 0;
    std::array<std::uint8_t, 4> sfr{};
    const bool dual = dualPath(st.NimState);
    // Only the single-path reader is handed sfr; on the dual path the bytes keep their zero
    // initial values.
    const bool ok = dual ? hw::GetSymbolRateP2(hw->demod, rate, deviation)
                         : hw::GetSymbolRate(hw->demod, rate, deviation, sfr);
    if (!ok) {
        // The receiver state keeps the previous rate and deviation when the read fails.
        for (QLabel* l : {stSRlu, SRtrouveTxt, CarrierWidthTxt, stDeviationSymbolrate}) l->setText(kNothingMeasured);
        return;
    }
    // Stored before display because the bit-rate computations of the quality displays add these
    // two values and divide by 1000 to get the symbol rate.
    st.MeasuredSymbolRate = rate;
    st.SymbolRateDeviation = deviation;
    // The roll-off factor comes from the receiver state, where the MODCOD display sets it from
    // TMGOBS; it affects the carrier width text.
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(rate, deviation, st.RollOffFactor);
    stSRlu->setText(q(t.measured));
    SRtrouveTxt->setText(q(t.found));
    if (debugShown()) (dual ? SRhexaP2Txt : SRHexatxt)->setText(q(vd::SfrBytesText(sfr[0], sfr[1], sfr[2], sfr[3])));
    CarrierWidthTxt->setText(q(t.width));
    stDeviationSymbolrate->setText(q(t.deviation));
}

void Measurement::AfficheTimingLock() {
    ReceiverHardware* hw = ctx_.hardware;
    std::int16_t t = 0;
    if (!hw || !hw::GetTimingLock(hw->demod, t, path())) return;
    // The gauge position is derived from the raw timing value together with the AGC2 reference;
    // the raw number is shown only in debug.
    TimingLock->setPosition(vd::TimingLockGauge(t, agc2Reference()));
    if (debugShown()) TimingLockTxt->setText(QString::number(t));
}

void Measurement::AfficheEqualizer() {
    ReceiverHardware* hw = ctx_.hardware;
    std::array<std::int32_t, 8> taps{};
    if (!hw || !hw::GetEqualizerTaps(hw->demod, taps, path())) return;
    // Spectrum channels are numbered 1..8 while taps are indexed 0..7; each tap is split into an
    // upper and a lower bar for the two spectrum controls.
    for (int n = 1; n <= 8; ++n) {
        const auto [up, down] = vd::EqualizerBars(taps[static_cast<std::size_t>(n - 1)]);
        zcSpectrum1->SetChannel(n, up);
        zcSpectrum2->SetChannel(n, down);
    }
}

void Measurement::AfficheDCOffsetAndIQBalance() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    std::int32_t i = 0, qv = 0;
    if (hw::GetDCOffsetIQ(hw->demod, i, qv, path())) {
        StIDCoffsetStatus->setText(q(vd::DcOffsetText(i)));
        StQDCOffsetStatus->setText(q(vd::DcOffsetText(qv)));
    }
    std::uint8_t v = 0;
    // v is reused: the quadrature read overwrites the amplitude value only after that value has
    // been displayed.
    if (hw::GetAGC1AMM(hw->demod, v, path())) StIQComp->setText(q(vd::IqBalanceText(v)));
    if (hw::GetAGC1QUAD(hw->demod, v, path())) StIQQuadra->setText(q(vd::IqBalanceText(v)));
}

void Measurement::AfficheDerotCarrierOffsetInit() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    const ReceiverState& st = st_;
    hw::StvDemod& d = hw->demod;
    // Combines a register pair into one 16-bit value, high byte at the given address and low byte
    // at the next one, both offset by path(). For example, h = 0x12 and l = 0x34 give 0x1234.
    // Returns false if either read fails, leaving value untouched.
    auto read16 = [&](std::uint16_t high, std::uint16_t& value) {
        std::uint8_t h = 0, l = 0;
        if (!d.ReadSTVRegister(static_cast<std::uint16_t>(high - path()), h) ||
            !d.ReadSTVRegister(static_cast<std::uint16_t>(high + 1 - path()), l))
            return false;
        value = static_cast<std::uint16_t>(h << 8 | l);
        return true;
    };
    // Shows the raw value and its offset in kHz, converted with the NIM type and both master
    // clocks.
    auto show = [&](std::uint16_t raw, QLabel* reg, QLabel* khz) {
        reg->setText(q(vd::DerotatorRegisterText(raw)));
        khz->setText(q(vd::DerotatorKHzText(vd::DerotatorOffsetKHz(raw, st.NimState, d.MasterClock, d.MasterClockDual))));
    };
    std::uint16_t init = 0, base = 0;
    if (!read16(hw::reg::CFRINIT1, init)) return;
    show(init, CFRinitTxt, DecalCFRTxt);
    // CFRIBASE is read only after CFRINIT succeeded; a failed first read leaves all four texts
    // unchanged.
    if (!read16(hw::reg::CFRIBASE1, base)) return;
    show(base, CFRIBASEtxt, decal2CFRtxt);
}

void Measurement::AfficheIQmode() {
    ReceiverHardware* hw = ctx_.hardware;
    std::uint8_t v = 0;
    if (!hw || !hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::DEMOD - path()), v)) return;
    DemodTxt->setText(q("$" + vd::HexUpper(v)));
    // Bits 5..4 of DEMOD pick the IQmode item; for example, v = 0x25 gives (0x25 >> 4) & 3 = 2.
    IQmode->setItemIndex((v >> 4) & 3);
}

// Each debug label is bound by its object name, so a read-out row with that name writes its text
// there. Expert bars and texts are bound only when the expert controls find the name.
void Measurement::bindDelineatorStatus() {
    namespace rf = hw::regfields;
    delineator_ = std::make_unique<rf::StatusReadout>(rf::DelineatorStatusRows());
    rf::StatusReadout& r = *delineator_;
    for (QLabel* l : {PdelStatus1Txt, PdelStatus2Txt, DMDPlhStatTxt, PLHMODCODtxt, DMDmodcodTxt, TMGOBStxt,
                      HYSTTHRESHtxt, RTCS2txt, CorrelMantTxt, DSTATUS4txt, GENCFGtxt, BCHerrTxt})
        r.BindText(l->objectName().toStdString(), [l](const std::string& s) { l->setText(QString::fromStdString(s)); });
    // The expert side's bars and the texts beside them, shown without running their operations.
    rx::ExpertControls& c = ctx_.core.expert().controls();
    auto bar = [&r, &c](const std::string& name) {
        // name is captured by value because the callback outlives this loop iteration.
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
    // Each register name yields four bindings, for example ACLCS2mbar, ACLCS2mTxt, ACLCS2ebar and
    // ACLCS2eTxt.
    for (const char* reg : {"ACLC2S2Q", "BCLC2S2Q", "ACLC2S28", "BCLC2S28", "ACLCS2", "BCLCS2", "ACLC2S216A",
                            "BCLC2S216A", "ACLC2S232A", "BCLC2S232A"}) {
        const std::string n = reg;
        bar(n + "mbar");
        text(n + "mTxt");
        bar(n + "ebar");
        text(n + "eTxt");
    }
}

void Measurement::AfficheDelineatorStatus() {
    ReceiverHardware* hw = ctx_.hardware;
    // Reads nothing until bindDelineatorStatus has created the read-out, or when the NIM type maps
    // to no known demodulator chip.
    if (!hw || !delineator_) return;
    const auto chip = hw::DemodChipOfNimType(st_.NimState);
    if (!chip) return;
    hw::StvDemod* d = &hw->demod;
    delineator_->Show([d](std::uint16_t a, std::uint8_t& v) { return d->ReadSTVRegister(a, v); }, *chip, path());
}

void Measurement::AfficheViterbiStatus() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    hw::StvDemod& d = hw->demod;
    const auto reg = static_cast<std::uint16_t>(hw::reg::VSTATUSVIT - path());
    std::uint8_t v = 0;
    // The sequence is: write 0 to VSTATUSVIT, wait 5000 µs, then read it back. Any failing step
    // leaves the text unchanged. Only bits 0x18 are shown, so a reading of 0x1F shows $18.
    if (!d.WriteSTVRegister(reg, 0) || !d.WaitMicrosecondsSTV(5000) || !d.ReadSTVRegister(reg, v)) return;
    ViterbiStatusTxt->setText(q("$" + vd::HexUpper(v & 0x18u)));
}

void Measurement::AfficheTsSpeed() {
    ReceiverHardware* hw = ctx_.hardware;
    std::uint8_t speed = 0;
    std::optional<std::uint32_t> clockHz;
    if (!hw || !hw::GetTSSpeed(hw->demod, st_.NimState, speed, clockHz, path())) return;
    // A missing clock is passed to the formatter as 0.0.
    TSspeedTxt->setText(q(vd::TsSpeedText(speed, clockHz ? static_cast<double>(*clockHz) : 0.0)));
}

void Measurement::AfficheFIFOTsBitrate() {
    ReceiverHardware* hw = ctx_.hardware;
    double rate = 0;
    // A failed read keeps the previous FIFO bit-rate text.
    if (!hw || !hw::GetTSBitrate(hw->demod, st_.NimState, rate, path())) return;
    FIFOtsBitRateTxt->setText(q(vd::FifoBitrateText(rate)));
}

}  // namespace receiver
