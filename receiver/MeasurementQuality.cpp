// Signal-quality display of the measurement tick (C/N, noise trace, error gauge and counters,
// code rate or MODCOD with the C/N it needs and the bit rate it allows) and the DVB-S2 MODCOD
// filter with the switching of the LDPC decoder.
#include <cmath>

#include "common/display/NumberText.h"
#include "common/display/SignalQuality.h"
#include "common/settings/Numbers.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Measurement.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/ReceiverState.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupShutdown.h"
#include "receiver/settings/ReceiverSettings.h"

namespace receiver {

namespace vd = vortle::display;
using vs_standard = vortle::session::Standard;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// Formats a value as upper-case hex with a leading $.
QString hex(std::uint32_t v) { return q("$" + vd::HexUpper(v)); }
// Rounds in the current floating-point mode. Under the default mode, halves go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
long rounded(double v) { return std::lround(std::nearbyint(v)); }

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kOrange = 0x007FFF;
constexpr std::uint32_t kAqua = 0xFFFF00;

// A colour of the window system (0x00BBGGRR) as a style colour.
QString styleColour(std::uint32_t bgr) {
    // Reorders the BGR value into #RRGGBB with lower-case digits. For example, kOrange 0x007FFF
    // becomes "#ff7f00".
    return QString("#%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QChar('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}
void colours(QLabel* l, std::uint32_t background, std::uint32_t font) {
    // A null label is ignored, since rate_.measured may never have been set.
    if (!l) return;
    l->setStyleSheet(QString("background-color: %1; color: %2;").arg(styleColour(background), styleColour(font)));
}

}  // namespace

// ------------------------------------------------------------------ helpers

// NIM types 5 to 7: the STV0910 family.
bool Measurement::dualChip() const { return hw::NimNumber(st_.NimState) >= 5; }

// The standard the demodulator reports (what DemodStateTxt shows) or the operator's choice.
bool Measurement::s2Applies() const {
    // The monitored standard and the operator's choice are ORed, so s2Applies and sApplies can
    // both be true at once, for example when the chip reports DVB-S while choice item 1 is set.
    return (monitor_ && monitor_->standard() == vs_standard::DvbS2) || lastChoices_.lock.dvbModeItem == 1;
}
bool Measurement::sApplies() const {
    return (monitor_ && monitor_->standard() == vs_standard::DvbS) || lastChoices_.lock.dvbModeItem == 0;
}
bool Measurement::codeRateUnknown() const { return !codeRateKnown_; }

void Measurement::logDebug(const std::string& line) const {
    if (debugShown()) log(line);
}

void Measurement::showGaugeText() {
    // Shows the gauge position rounded to a whole percent, for example 37.6 as "38%", and makes
    // the text visible.
    GvberTxt->setText(QString::number(rounded(GgVber->Position())) + "%");
    GvberTxt->setVisible(true);
}

bool Measurement::takeCnNeeded(const QString& text) {
    const std::string t = text.toStdString();
    // Drops the last two characters before parsing; a text shorter than two characters parses as
    // empty, which logs an error and leaves CnNeeded unchanged.
    const auto value =
        vortle::settings::ParseDecimal(t.size() >= 2 ? std::string_view(t).substr(0, t.size() - 2) : std::string_view());
    if (!value) {
        log("error CNneeded");
        return false;
    }
    st_.CnNeeded = *value;
    return true;
}

// ------------------------------------------------------------------ C/N

void Measurement::AfficheMER() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    // Choices are refreshed first so that s2Applies and sApplies see the operator's current
    // standard.
    if (choices_) lastChoices_ = choices_();
    const bool dual = dualChip();
    const vd::CnChip chip = dual ? vd::CnChip::Dual : vd::CnChip::SinglePath;
    std::uint16_t mean = 0;
    // An estimate without a C/N (an AGC2 reference the tables do not know) keeps the last one.
    std::int32_t c = CnrTenths;
    if (s2Applies()) {
        const bool read = dual ? hw::GetMERFromNNOSPLHT2(hw->demod, mean, c, path())
                               : hw::GetMERFromNNOSPLHT(hw->demod, mean, c, path());
        if (read) {
            // Only the single-path result is corrected, using the AGC2 reference, the measured
            // MODCOD and the symbol rate.
            if (!dual) c = vd::CorrectedS2Cn(c, pending_.Agc2Reference(), st_.MeasuredModcod, st_.SymbolRate);
            CnrTenths = c;
            NoiseTxt->setText(q(vd::NoiseText(true, mean, c)));
            if (dual)
                if (const auto max = vd::MeterMaximumFor(c)) MeterNoise->setPositionMax(*max);
            StNoise->setText(q(vd::CnText(true, chip, c)));
            // c is in tenths of a dB: 123 puts the needle at 12.3. The DVB-S branch rounds it
            // first, so 123 gives 12.
            MeterNoise->setPosition(c / 10.0);
        } else {
            nothingMeasuredCn();
        }
        marginDisplay(true);
    } else {
        const bool read = dual ? hw::GetMERFromNNOSDATAT(hw->demod, mean, c, path())
                               : hw::GetMERFromNOSDATAT(hw->demod, mean, c, path());
        if (read) {
            CnrTenths = c;
            NoiseTxt->setText(q(vd::NoiseText(false, mean, c)));
            StNoise->setText(q(vd::CnText(false, chip, c)));
            MeterNoise->setPosition(static_cast<double>(rounded(c / 10.0)));
        } else {
            nothingMeasuredCn();
        }
        // Uses CnrTenths, so after a failed read the maximum still follows the last good C/N.
        if (const auto max = vd::MeterMaximumFor(CnrTenths)) MeterNoise->setPositionMax(*max);
        marginDisplay(false);
    }
    QFont f = StNoise->font();
    // Bold when both the carrier and timing lamps are lit, or when the definitive lamp is lit;
    // italic otherwise.
    const bool locked = (lampOn(vortle::session::Lamp::Carrier) && lampOn(vortle::session::Lamp::Timing)) ||
                        lampOn(vortle::session::Lamp::Definitive);
    f.setBold(locked);
    f.setItalic(!locked);
    StNoise->setFont(f);
    // The front panels copy StNoise's text, so they show the not-measured mark after a failed
    // read.
    frontPanelMer();
}

void Measurement::nothingMeasuredCn() {
    NoiseTxt->setText(kNothingMeasured);
    StNoise->setText(kNothingMeasured);
    MeterNoise->setPosition(MeterNoise->PositionMin());
}

void Measurement::marginDisplay(bool s2) {
    const std::int32_t c = CnrTenths;
    // With no known code rate, the margin texts are hidden. In DVB-S2 the gauge text is also
    // hidden and the gauge is pinned at 100.
    if (codeRateUnknown()) {
        for (QWidget* w : {static_cast<QWidget*>(CNmustbeTxt), static_cast<QWidget*>(CNneededTxt),
                           static_cast<QWidget*>(ReportTxt), static_cast<QWidget*>(CNbadIcon)})
            w->setVisible(false);
        if (s2) {
            GvberTxt->setVisible(false);
            GgVber->setPosition(100);
        }
        return;
    }
    CNmustbeTxt->setVisible(true);
    CNneededTxt->setVisible(true);
    // Below the needed C/N, the bad icon replaces the margin text and the gauge text is shown.
    // Otherwise the margin is shown, with the gauge text in DVB-S2 only.
    if (vd::CnBelowNeeded(c, st_.CnNeeded)) {
        ReportTxt->setVisible(false);
        CNbadIcon->setVisible(true);
        showGaugeText();
    } else {
        CNbadIcon->setVisible(false);
        ReportTxt->setText(q(vd::MarginText(c, st_.CnNeeded)));
        ReportTxt->setVisible(true);
        if (s2) showGaugeText();
    }
}

void Measurement::frontPanelMer() {
    ReceiverHardware* hw = ctx_.hardware;
    const std::string t = StNoise->text().toStdString();
    if (st_.DigoleOn) {
        const int column = StartupShutdown::DigoleLayoutFor(st_.DigoleSetting).mer;
        hw->digole.DigoleSetTextPosition(static_cast<std::uint8_t>(column), 6);
        // Trailing spaces overwrite any longer text left from an earlier tick; the text goes on
        // row 6 at the column the Digole layout gives for MER.
        hw->digole.DigolePrintText(t + "   ");
    }
    if (st_.OledOn) hw->oled.SSD1306WriteText(0, 7, "MER:        " + t + "  ", 1);
}

void Measurement::CNchangeClick() {
    // The tag toggles between 0 and 1. Tag 1 gives the up arrow and a 15 dB meter maximum; tag 0
    // gives the down arrow and 45 dB.
    cnChangeTag_ = cnChangeTag_ == 0 ? 1 : 0;
    CNchange->setTag(cnChangeTag_);
    MeterNoise->setPositionMax(cnChangeTag_ == 1 ? 15.0 : 45.0);
    CNchange->AssignPicture(cnChangeTag_ == 1 ? arrowUp_ : arrowDown_);
}

// ------------------------------------------------------------------ noise trace and errors

void Measurement::AfficheNoise() {
    ReceiverHardware* hw = ctx_.hardware;
    std::uint8_t high = 0, low = 0;
    if (!hw || !hw::GetNoiseData(hw->demod, high, low, path())) return;
    // Traces low + 4 * high; for example, high 3 and low 2 give 14. Push then advances the trace.
    zScope3->setChannel1(static_cast<std::uint16_t>(low + 4 * high));
    zScope3->Push();
}

void Measurement::AfficheVber() {
    // Without the Viterbi/LDPC lamp, the gauge is pinned at 100 and all three counters show
    // dashes.
    if (!lampOn(vortle::session::Lamp::ViterbiOrLdpc)) {
        GgVber->setPosition(100);
        for (QLabel* l : {NbErr1Txt, NbErr2Txt, NbErr3Txt}) l->setText("----");
        return;
    }
    GgVber->setEnabled(true);
    // Both counters are reset to black on white here; AfficheErreurs turns NbErr2Txt red while its
    // count is above zero.
    colours(NbErr1Txt, kWhite, kBlack);
    colours(NbErr2Txt, kWhite, kBlack);
    ReceiverHardware* hw = ctx_.hardware;
    std::uint8_t percent = 0;
    if (hw && hw::GetVError(hw->demod, percent, path())) {
        GgVber->setPosition(percent);
        showGaugeText();
    } else {
        GgVber->setPosition(100);
        log("vber mal lu");
        GvberTxt->setVisible(false);
    }
}

void Measurement::AfficheErreurs() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    hw::StvDemod& d = hw->demod;
    const bool debug = debugShown();
    if (s2Applies()) {
        std::uint32_t count = 0;
        std::uint8_t e1 = 0, e0 = 0;
        if (d.ReadSTVRegister(hw::modcodreg::LDPCERR1, e1) && d.ReadSTVRegister(hw::modcodreg::LDPCERR0, e0)) {
            const bool dual = dualChip();
            // The count is built from the two error bytes, in the way that depends on the chip
            // variant.
            count = vd::LdpcErrorCount(dual ? vd::CnChip::Dual : vd::CnChip::SinglePath, e1, e0);
            NbErr3Txt->setText(QString::number(count));
            // On the single-path chip the counter is cleared after each read, so each tick counts
            // afresh. A failed clear abandons the rest, including the DVB-S counters.
            if (!dual && (!d.WriteSTVRegister(hw::modcodreg::LDPCERR1, 0) ||
                          !d.WriteSTVRegister(hw::modcodreg::LDPCERR0, 0)))
                return;
            if (debug) LDPCERRtxt->setText(" " + hex(e1) + "-" + hex(e0));
        }
        std::uint8_t bch = 0;
        if (debug && d.ReadSTVRegister(hw::modcodreg::BCHERR, bch)) BCHerrTxt->setText(" " + hex(bch & 0x1F));
        if (codeRateUnknown()) {
            NbErr3Txt->setText("----");
            NbErr1Txt->setText("----");
        } else {
            // count stays 0 when the LDPC registers could not be read, so the gauge then shows the
            // percentage for zero errors.
            GgVber->setPosition(vd::LdpcGaugePercent(count));
            showGaugeText();
            NbErr3Txt->setVisible(true);
        }
    }
    // A stream-rate source item of 3 or higher skips the error counters entirely.
    if (rate_.source && rate_.source->ItemIndex() >= 3) return;
    std::uint32_t c1 = 0, c2 = 0;
    if (!hw::GetErrorCounters(d, c1, c2, path())) return;
    if (debug) {
        CountErr1txt->setText(QString::number(c1));
        CountErr2Txt->setText(QString::number(c2));
    }
    if (codeRateUnknown()) {
        NbErr1Txt->setText("----");
        NbErr2Txt->setText("----");
        return;
    }
    if (ErrTypeGroupDVBS->ItemIndex() == vd::kPacketRateType || ErrTypeGroupDVBS2->ItemIndex() == vd::kPacketRateType) {
        // When PacketRateValue yields nothing, the last packet rate is shown again.
        if (const auto v = vd::PacketRateValue(c1, meanTickMs_, lastChoices_.lowSymbolRate)) packetRate_ = *v;
        NbErr1Txt->setText(q(vd::FormatThousands(packetRate_, 0)));
    } else {
        NbErr1Txt->setText(QString::number(c1));
    }
    NbErr2Txt->setText(QString::number(c2));
    // A non-zero second counter is shown white on red.
    if (c2 > 0) colours(NbErr2Txt, kRed, kWhite);
    else colours(NbErr2Txt, kWhite, kBlack);
}

void Measurement::SetErrorTypeControl() {
    ReceiverHardware* hw = ctx_.hardware;
    if (choices_) lastChoices_ = choices_();
    int t = -1;
    if (sApplies()) {
        t = ErrTypeGroupDVBS->ItemIndex();
        Error1Text->setText(vd::ErrorTypeLabel(false, t));
    }
    // Runs after the DVB-S check, so when both standards apply the DVB-S2 group and label win.
    if (s2Applies()) {
        t = ErrTypeGroupDVBS2->ItemIndex();
        Error1Text->setText(vd::ErrorTypeLabel(true, t));
    }
    // Neither standard applies ("Auto" before a lock): the counter keeps its type.
    if (t < 0 || !hw) return;
    // The control value combines the error type with the chosen number of events; in debug both
    // control registers are read back and shown.
    const std::uint8_t ctrl1 = vd::ErrorControlValue(t, NbrOfEventGrp->ItemIndex());
    if (!hw::SetErrorCounterType(hw->demod, ctrl1, 0xC0, path())) return;
    if (!debugShown()) return;
    std::uint8_t v = 0;
    if (!hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::ERRCTRL1 - path()), v)) return;
    ErrCtrl1txt->setText(hex(v));
    if (!hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::ERRCTRL2 - path()), v)) return;
    ErrCtrl2txt->setText(hex(v));
}

// ------------------------------------------------------------------ code rate and MODCOD

void Measurement::dvbsChosenRateOrHide() { noDefinitiveLockTexts(); }

void Measurement::AfficheFec() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    if (choices_) lastChoices_ = choices_();
    std::uint8_t codeRate = 0;
    if (!hw::GetViterbiPuncture(hw->demod, codeRate, path())) return;
    if (lampOn(vortle::session::Lamp::Fec)) {
        ShowCodeRate(q(vd::PunctureText(codeRate)));
        // For a known puncture, the needed C/N comes from the setting whose rate matches the shown
        // code-rate text. It is shown only if it parses.
        if (codeRate != 0) {
            static const char* const kRates[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
            static const char* const kKeys[] = {"CNRmini_S_12", "CNRmini_S_23", "CNRmini_S_34",
                                                "CNRmini_S_56", "CNRmini_S_67", "CNRmini_S_78"};
            for (int i = 0; i < 6; ++i)
                if (codeRateText_ == kRates[i]) ShowCnNeeded(q(settings().Setting(kKeys[i])));
            if (takeCnNeeded(cnNeededText_)) ShowCnNeededVisible(true);
        }
    } else {
        dvbsChosenRateOrHide();
    }
    const QString fec = codeRateText_;
    // Only a three-character rate text such as "3/4" leads to a bit rate.
    if (fec.size() != 3) return;
    // Symbol rate in kS/s, clamped to 0..65535. For example, 27500000 with a deviation of -500
    // gives 27499.5, which rounds to even as 27500.
    const auto sr = static_cast<std::uint16_t>(
        std::clamp<long>(rounded((static_cast<double>(st_.MeasuredSymbolRate) + st_.SymbolRateDeviation) / 1000), 0,
                         0xFFFF));
    st_.ExpectedTSBitrate = bitrate_.ComputedTSBitrate(sr, 1, false, fec.toStdString(), 2, false);
    bitrateDisplay(false);
}

void Measurement::AfficheAndOptimiseModCod() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    // A DVB-S lock has no MODCOD (the registers read as the dummy frame): its code rate, needed
    // C/N and bit rate are the Viterbi display's, whatever asks for the MODCOD here (the packet
    // window starting, "R_Modcod").
    if (monitor_ && monitor_->standard() == vs_standard::DvbS) return;
    if (choices_) lastChoices_ = choices_();
    logDebug("affichage du FEC, modcod et roll off");
    std::uint8_t frame = 0, modcod = 0;
    std::string modulation, codeRate;
    const bool read = hw::GetModcodNames(hw->demod, frame, modcod, modulation, codeRate, path());
    if (read) {
        st_.MeasuredModcod = modcod;
        st_.MeasuredFrameType = frame;
        if (lampOn(vortle::session::Lamp::Fec)) {
            // Frame 2 or 3 is short; frame 1 or 3 has pilots. Frame 0 therefore has neither and
            // frame 3 has both.
            shortFrame_ = frame >= 2;
            pilots_ = frame == 1 || frame == 3;
            std::string rollOff;
            std::uint8_t tmgobs = 0;
            // The roll-off text and factor change only when TMGOBS is read and recognised;
            // otherwise no roll-off is appended and RollOffFactor keeps its value.
            if (hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::TMGOBS - path()), tmgobs))
                if (const auto r = vd::RollOffFromTmgobs(tmgobs)) {
                    rollOff = r->text;
                    st_.RollOffFactor = r->factor;
                }
            ShowCodeRate(q(modulation + " " + codeRate + vd::FrameSuffix(frame) + rollOff));
            s2CodeRate_ = codeRate;
            bitsPerSymbol_ = vd::ModcodBitsPerSymbol(modcod);
            // MODCOD 0 (dummy frame) and 29..31 have no required C/N: shown as unknown.
            if (const auto needed = vd::RequiredCnForModcod(modcod, settings().Values().s2Adjust)) {
                st_.CnNeeded = *needed;
                ShowCnNeeded(q(vd::FormatThousands(*needed, 1) + " dB"));
            } else {
                ShowCnNeeded("????");
            }
        } else {
            // Without the FEC lamp, the frame, pilot, bits-per-symbol and rate values are cleared,
            // so a later bit-rate computation does not reuse stale ones.
            dvbsChosenRateOrHide();
            shortFrame_ = pilots_ = false;
            bitsPerSymbol_ = 0;
            s2CodeRate_.clear();
        }
        std::uint8_t aclc = 0;
        // Carrier-loop presets apply only when optimizeChk is checked, ACLC was read and the frame
        // type is 0 or 1.
        if (optimizeChk->Checked() &&
            hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::modcodreg::ACLC - path()), aclc) && frame <= 1)
            carrierLoopPresets(aclc);
    }
    if (!CNmustbeTxt->isVisibleTo(CNmustbeTxt->parentWidget())) return;  // shown by this display
    const auto sr = static_cast<std::uint16_t>(
        std::clamp<long>(rounded((static_cast<double>(st_.MeasuredSymbolRate) + st_.SymbolRateDeviation) / 1000), 0,
                         0xFFFF));
    // Uses the locked DVB mode and the frame details found above; unlike the DVB-S path, the scope
    // gets updated too.
    st_.ExpectedTSBitrate = bitrate_.ComputedTSBitrate(sr, static_cast<std::uint8_t>(st_.LockedDvbMode.load()),
                                                       shortFrame_, s2CodeRate_,
                                                       static_cast<std::uint8_t>(bitsPerSymbol_), pilots_);
    bitrateDisplay(true);
}

void Measurement::carrierLoopPresets(std::uint8_t aclc) {
    // After the presets are placed on the pending bars, the delineator read-out is refreshed so
    // the bound bars show the chip's values.
    pending_.SetCarrierLoopBars(vd::CarrierLoopPresetsFor(aclc, st_.MeasuredModcod, st_.SymbolRate));
    AfficheDelineatorStatus();
}

void Measurement::bitrateDisplay(bool withScope) {
    const vd::BitrateDisplay b = vd::ComputeBitrateDisplay(st_.ExpectedTSBitrate);
    // The expected bit rate may be adjusted by ComputeBitrateDisplay and is stored back.
    st_.ExpectedTSBitrate = b.expected;
    if (rate_.computed) rate_.computed->setText(q(b.text));
    BitrateMoyenTxt->setText(QString::number(b.mean));
    if (!withScope) {
        // Checked only below 110. The stream counts as under the limit when the measured rate
        // exceeds expected by more than 2%; for example, expected 50 is flagged above 51.
        if (b.expected < 110) {
            const bool under = b.expected * 1.02 < stats_.StreamBitrate();
            UnderLimitTxt->setVisible(under);
            colours(rate_.measured, under ? kOrange : kWhite, kBlack);
            colours(TS_bitrateTxt, under ? kOrange : kAqua, kBlack);
        }
        return;
    }
    if (controls::TzScope* s = rate_.scope) {
        s->setShowBeam2(false);
        s->setMax(b.scopeMax);
        s->setMin(b.scopeMin);
        s->setGridYstep(b.gridStep);
        // The beam is flattened to the mean only while refreshModcodChk is unchecked.
        if (!refreshModcodChk->Checked()) {
            controls::BeamArray beam{};
            beam.fill(static_cast<int>(b.mean));
            s->SetAllChannel1(beam);
        }
    }
    BitrateMaxTxt->setText(QString::number(b.scopeMax));
    BitrateMinTxt->setText(QString::number(b.scopeMin));
}

// ------------------------------------------------------------------ MODCOD filter

void Measurement::Stop_modcod() {
    if (ReceiverHardware* hw = ctx_.hardware) hw::Stop_modcod(hw->demod, path());
}

void Measurement::Activate_modcod_Full() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    if (debugShown()) {
        log(std::string(67, '-'));
        log("Blind Mode for  Frame and Pilots set using Code4bits  $0");
        log(dualChip() ? "Set registres des fec DVBS2 du STV0910 tous \xC3\xA0 ON => MODCOSLST=$00"
                       : "Set registres des fec DVBS2 du STV0903 mode Full");
    }
    // A failed list write or wait stops the sequence before the expert panel re-reads the FEC
    // values.
    if (!hw::WriteFullModcodList(hw->demod, dualChip(), path())) return;
    if (!wait(100000)) return;
    if (peers_.expert) expert().getSTV0903FECvalues();
}

void Measurement::Activate_modcod_Single() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    hw::StvDemod& d = hw->demod;
    hw::Stop_modcod(d, path());
    const hw::ModcodList expected = hw::AllOffModcodList();
    if (choices_) lastChoices_ = choices_();
    const TuningChoices& c = lastChoices_;
    const std::uint8_t n = hw::FramePilotCode(c.shortFrame, c.pilotsItem);
    if (debugShown()) {
        log(std::string(67, '-'));
        log("Mode Solo Frame and Pilots set using Code4bits  " + hex(n).toStdString());
    }
    // Only the dual chip gets a single-MODCOD register write; on a single-path chip just the stop
    // and the frame/pilot code remain.
    if (dualChip())
        if (const auto w = hw::SingleModcodWrite(c.modulationItem, c.s2RateItem, n))
            if (!d.WriteSTVRegister(static_cast<std::uint16_t>(hw::reg::MODCODLST0 + w->index - path()), w->value))
                return;
    if (debugShown()) {
        log(std::string(67, '-'));
        for (int i = 1; i <= 15; ++i) {
            // v starts at the expected all-off value, so a failed read logs that value instead of
            // a chip reading.
            std::uint8_t v = expected[static_cast<std::size_t>(i)];
            d.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::MODCODLST0 + i - path()), v);
            char line[64];
            std::snprintf(line, sizeof line, " modcodlst %x \xC3\xA9" "crit est:  $%.2x", i, v);
            log(line);
        }
    }
    // The wait's result is not checked here.
    wait(100000);
}

void Measurement::SetLDPCmode() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    if (choices_) lastChoices_ = choices_();
    // The operator's manual FEC choice selects the single-MODCOD list; otherwise the full list is
    // written.
    const bool manual = lastChoices_.fecManual;
    // The list writers report no failure of their own; the switch goes on as the chip answers.
    const hw::LdpcSwitchResult r = hw::SetLdpcMode(
        hw->demod, dualChip(),
        [this, manual] {
            if (manual) Activate_modcod_Single();
            else Activate_modcod_Full();
            return true;
        },
        path());
    // The stop-clock text changes only when the switch reports that register.
    if (r.stopClk2) StopClk2txt->setText(hex(*r.stopClk2));
}

void Measurement::StopLDPCmode() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    const hw::LdpcSwitchResult r = hw::StopLdpcMode(hw->demod, dualChip(), path());
    if (r.stopClk2) StopClk2txt->setText(hex(*r.stopClk2));
    // Each stop-clock text updates only when its register was reported.
    if (r.stopClk1) StopClk1txt->setText(hex(*r.stopClk1));
}

}  // namespace receiver
