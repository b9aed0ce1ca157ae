#include "common/display/NumberText.h"
#include "receiver/SettingsPresets.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

#include "common/settings/Numbers.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "receiver/Stations.h"
#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"
#include "receiver/ServiceTables.h"
#include "receiver/Tuning.h"

namespace receiver {

using vortle::settings::FormatZeroPadded;
using vortle::settings::ParseWholeNumber;
using vortle::settings::ReceiverSettings;

namespace {

// End colours of the QO-100 panel's buttons (0x00BBGGRR): the one selected in its row, the others.
constexpr gdi::TColor kSelectedEndColour = 0x00008000;    // red 0, green 128, blue 0
constexpr gdi::TColor kUnselectedEndColour = 0x00A4A0A0;  // red 160, green 160, blue 164

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

SettingsPresets::SettingsPresets(SettingsPresetsContext context, QWidget* panel) : ctx_(std::move(context)) {
    zGradBtn2 = makeButton(panel, "zGradBtn2", "ReInit");
    calibration_ppmTxt = makeLabel(panel, "calibration_ppmTxt");
    ILSegmentCALL = named(new instruments::TSegmentDisplay(panel), "ILSegmentCALL");
    AutoMsgConfigChk = makeCheck(panel, "AutoMsgConfigChk", "auto");
    for (int n = 1; n <= 8; ++n) {
        FreqBtn[n - 1] = makeButton(panel, "Freq" + QString::number(n) + "Btn", "");
        SRBtn[n - 1] = makeButton(panel, "SR" + QString::number(n) + "Btn", "");
        QObject::connect(FreqBtn[n - 1], &controls::TzGradBtn::OnClick, [this, n] { btnConfigureFreqClick(n); });
        QObject::connect(SRBtn[n - 1], &controls::TzGradBtn::OnClick, [this, n] { btnConfigureSRClick(n); });
    }
    OscarPanel2 = makePanel(panel, "OscarPanel2", new QHBoxLayout);
    OscarPanel2->setVisible(false);
    for (int n = 1; n <= 9; ++n) {
        controls::TzGradBtn* b = makeButton(OscarPanel2, "QO100SR" + QString::number(n) + "Btn", "");
        QO100SRBtn[n - 1] = b;
        // A press gives the button the focus before its click.
        QObject::connect(b, &controls::TzGradBtn::OnClick, [this, n, b] {
            lastQo100Sr_ = n;
            b->setFocus();
            btnConfigureSROscarClick();
        });
    }
    QO100SR1Btn = QO100SRBtn[0];
    QObject::connect(zGradBtn2, &controls::TzGradBtn::OnClick, [this] { FullInitialisation(); });

}

SettingsPresets::~SettingsPresets() = default;

std::string SettingsPresets::Setting(const std::string& key) const { return ctx_.core.setting(key); }

std::filesystem::path SettingsPresets::programFolder() const {
    if (programFolder_) return *programFolder_;
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

// ---- full initialisation ----

void SettingsPresets::FullInitialisation() {
    ctx_.core.RunFullInitialisation(this, programFolder());
    if (peers_.serviceTables) peers_.serviceTables->FollowLanguage();
}

// The counters, the pending station message and the roll-off reset before the settings apply.
void SettingsPresets::ApplyResets(const ReceiverSettings&) {
    ResetWebReportCounters();
    ResetLayoutCounters();
    DropPendingStationMessage();
    RaiseFirstRateFlag();
    // The service analysis keeps no wait-tick counter of its own: nothing to reset there.
    ctx_.state.RollOffFactor = vortle::settings::kRollOffAtInitialisation;
}

// The player's batch size.
void SettingsPresets::ShowPlayerBatch(const ReceiverSettings& s) {
    ctx_.state.Totalbuffers = s.batch.blocks;
    peers_.stream->ShowBatchSize(qs(s.batch.text));
}

// The call sign on its segment display.
void SettingsPresets::ShowCallSign(const ReceiverSettings& s) {
    const QString call = qs(s.callSign);
    ILSegmentCALL->setCharCount(std::max(1, static_cast<int>(call.size())));
    ILSegmentCALL->setValue(call);
}

// The English captions.
void SettingsPresets::ApplyEnglishCaptions(const ReceiverSettings&) { LangueChangeGB(); }
// The constellation ring and its write index; the derotator trace is set up again at its next draw.
void SettingsPresets::ClearConstellationRing() {
    if (peers_.layout) peers_.layout->Ring.Clear();
    ctx_.state.DerotTraceReady = false;
}
void SettingsPresets::LangueChangeGB() {
    if (peers_.layout) peers_.layout->LangueChangeGB();
}

// The station fields and the presets' captions.
void SettingsPresets::ShowStationFieldsAndPresetCaptions(const ReceiverSettings& s) {
    ShowStationFields(s);
    for (std::size_t i = 0; i < 8; ++i) {
        SRBtn[i]->setCaption(qs(s.srPresets[i].text));
        FreqBtn[i]->setCaption(qs(s.freqPresets[i].text));
    }
    for (std::size_t i = 0; i < 9; ++i) QO100SRBtn[i]->setCaption(qs(s.qo100SrPresets[i]));
}

// The QO-100 panel and the player's options.
void SettingsPresets::ApplyPanelAndPlayerOptions(const ReceiverSettings& s) {
    OscarPanel2->setVisible(s.qo100PanelOn);
    oscarPanelTag = s.qo100PanelOn ? 1 : 0;
    ctx_.core.state().Playback.setHardwareAcceleration(s.hardwareAccelerator);
    ctx_.core.measurement().setRefreshModcod(s.fecRefresh);
    ctx_.core.tuning().setDxMode(s.dxMode);
    ctx_.core.measurement().chooseRefreshTiming(s.refresh.item);
}

// The tuning requests read the calibration from the shared state.
void SettingsPresets::ShowCalibration(const ReceiverSettings& s) {
    ctx_.state.CalibrationPpm = s.calibration.ppm;
    calibration_ppmTxt->setText(qs(s.calibration.display));
}

// The TS cross switch and its register.
void SettingsPresets::ApplyTsCrossSwitch(const ReceiverSettings& s) {
    SetTScroiseSwitch(s.tsCrossOn);
    ctx_.core.expert().SetTScroise();
}

void SettingsPresets::ApplyPllCorrection(const ReceiverSettings& s) {
    // Each box that changes runs the symbol-rate request, in this order.
    rx::TuningCore& t = ctx_.core.tuning();
    for (int which : {3, 2, 0, 1}) t.setAutoPll(which, s.pllCorrection);
}

void SettingsPresets::ApplySRScanMode(const ReceiverSettings& s) { ctx_.core.tuning().setWideScan(s.wideSRScan); }

void SettingsPresets::ApplySRSearchMode(const ReceiverSettings& s) { SelectSRSearchMode(s.srSearchItem); }

void SettingsPresets::ApplyWebSwitch(const ReceiverSettings& s) {
    ApplyWebSwitchControls(s.webOn, s.imageChoiceItem);
    if (s.webOn) XMLClick();
}

void SettingsPresets::ApplyRecordSwitch(const ReceiverSettings& s) {
    peers_.stream->SetRecordSwitch(s.recordOn);
}

void SettingsPresets::ApplyTsErrorBit(const ReceiverSettings& s) {
    if (s.tsErrorBitItem) SelectTsErrorBit(*s.tsErrorBitItem);
}

void SettingsPresets::ApplyExpertSwitch(const ReceiverSettings& s) {
    ctx_.core.expert().setExpertOn(s.expertOn);
}

void SettingsPresets::ApplyDualScreen(const ReceiverSettings&) {
    // The flag itself is kept with the settings (Values().dualScreen) for the layout.
}

void SettingsPresets::PlaceWindow(const ReceiverSettings& s) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (ctx_.state.MonitorCount <= 1 || screens.size() <= 1) {
        ctx_.window->move(s.xPosition, s.yPosition);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            layoutArea = {screen->geometry().width(), screen->geometry().height(), 0};
        return;
    }
    // The monitor nearest to the window: the largest overlap; without any, the nearest centre.
    const QRect window = ctx_.window->frameGeometry();
    int best = 0;
    long long bestOverlap = 0;
    int bestDistance = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        const QRect overlap = g.intersected(window);
        const long long area = overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
        const int distance = (g.center() - window.center()).manhattanLength();
        if (area > bestOverlap || (bestOverlap == 0 && area == 0 && (bestDistance < 0 || distance < bestDistance))) {
            best = i;
            bestOverlap = area;
            bestDistance = distance;
        }
    }
    const QRect g = screens[best]->geometry();
    ctx_.window->move(g.left() + s.xPosition, g.top() + s.yPosition);
    layoutArea = {g.width(), g.height(), best};
}

void SettingsPresets::ApplyVideoMode(const ReceiverSettings& s) {
    if (s.videoMode) SelectVideoMode(s.videoMode->zoomItem, s.videoMode->displayFormat);
}

// The FEC mode back to automatic.
void SettingsPresets::SelectFecModeAuto(const ReceiverSettings&) {
    rx::TuningCore& t = ctx_.core.tuning();
    t.chooseFecMode(-1);
    t.chooseFecMode(1);
    t.chooseFecMode(0);
}

// The DVB modes the settings choose.
void SettingsPresets::SelectDvbMode(const ReceiverSettings& s) {
    for (int item : s.dvbModeSelection) ctx_.core.tuning().chooseDvbMode(item);
}

// The external automatic mode and the LNB group.
void SettingsPresets::ApplyExternalAutoAndLnbGroup(const ReceiverSettings& s) {
    AutoMsgConfigChk->setChecked(s.externalAuto);
    if (s.enableLnbGroup) ctx_.core.tuning().setLnbEnabled(true);
}

// Only flags (raised, never lowered here): the displays are started by the start-up.
void SettingsPresets::ApplyDisplayRequests(const ReceiverSettings& s) {
    ReceiverState& st = ctx_.state;
    if (!s.externalDisplay) return;
    if (s.oled) st.OledOn = true;
    if (s.digole) {
        st.DigoleOn = true;
        st.DigoleSetting = Setting("Digole");
    }
}

// The display requests, the constellation ring and the timing-lock level.
void SettingsPresets::ResetConstellationAndTimingLevel(const ReceiverSettings& s) {
    ApplyDisplayRequests(s);  // step 14 left only flags in the settings; they go to the state here
    ClearConstellationRing();
    peers_.measurement->setOscilloScale();
    RaiseTuningAnnouncementFlag();
    GetTimingLockDetectLevel();
}

// The baseband gain the settings give.
void SettingsPresets::ApplyBasebandGain(const ReceiverSettings& s) {
    if (!s.basebandGain) return;
    const vortle::settings::BasebandGain& g = *s.basebandGain;
    SetAutoBasebandGainBox(g.automatic);
    if (g.automatic) return;
    rx::ExpertCore& x = ctx_.core.expert();
    if (g.trackBarPosition) x.controls().change("TbarBaseBandGain", *g.trackBarPosition);
    if (g.tuner != hw::TunerKind::None) x.writeBaseBandGain();
    if (g.thenSetTScroise) x.SetTScroise();
}

// Automatic baseband gain off.
void SettingsPresets::DisableAutoBasebandGain(const ReceiverSettings&) { DisableAutoBasebandGainBox(); }

// The symbol rate the settings give.
void SettingsPresets::ApplySymbolRate(const ReceiverSettings& s) {
    if (!s.symbolRate) return;
    rx::TuningCore& t = ctx_.core.tuning();
    t.showSymbolRate(s.symbolRate->fieldText);
    t.setLowSymbolRate(s.symbolRate->lowSymbolRate);
    t.LowSRonoff();
}

// The demodulator's set-up read back into the expert panel.
void SettingsPresets::ReadDemodulatorSetupBack(const ReceiverSettings&) {
    rx::ExpertCore& x = ctx_.core.expert();
    ctx_.core.tuning().DVBmodeRgClick();
    getViterbiConfig();
    x.getSTV0903AGC1betaAndPWM();
    getSTV0903AGC1Ref();
    x.getSTV0903AGC2Coef();
    getAGC1Speed();
    x.getIQCompensationState();
    ctx_.core.measurement().AfficheIQmode();
    x.GetSFRInit();
    x.GetSFRUp();
    x.GetSFRLow();
    x.GetCFRInc();
    GetKDIV78();
    GetVTH78();
}


// The master clock shown.
void SettingsPresets::ShowMasterClock(const ReceiverSettings& s) {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    ShowMasterClockHz(s.dualMasterClock ? hw->demod.MasterClockDual : hw->demod.MasterClock);
}

// The RF input applied.
void SettingsPresets::ApplyRfInput(const ReceiverSettings&) { ctx_.core.tuning().FplugChoiceRgClick(); }

// The 20 ms wait. Whether the high-resolution counter served or not, the steps after the wait run: the rest
// of the program expects the preset tuned and the read-backs done.
void SettingsPresets::Wait20ms() {
    if (ReceiverHardware* hw = ctx_.hardware) hw->i2c.WaitMicroseconds(20000);
    else ctx_.clock.waitMicroseconds(20000);
}

// Preset 1 tuned.
void SettingsPresets::TunePreset1(const ReceiverSettings&) { btnConfigureFreqClick(1); }

// The tuner's set-up read back.
void SettingsPresets::ReadTunerSetupBack(const ReceiverSettings&) {
    rx::ExpertCore& x = ctx_.core.expert();
    x.getBaseBandGainOfNim();
    ReadTunerBandWidth();
    getDerotatorSetup();
}

// The capture speed, the error type and the layout.
void SettingsPresets::ApplyCaptureErrorTypeAndLayout(const ReceiverSettings&) {
    setVitesseCapture();
    ctx_.core.measurement().SetErrorTypeControl();
    peers_.layout->SetAffichage();
}

// No program chosen: both PIDs cleared through the PID fields.
void SettingsPresets::ClearChosenPids(const ReceiverSettings&) {
    ReceiverState& st = ctx_.state;
    st.ChosenVideoPid = 0xFFFF;
    st.ChosenAudioPid = 0xFFFF;
    peers_.playback->mskVideoPid->setText("65535");
    peers_.playback->mskAudioPid->setText("65535");
    peers_.serviceTables->mskPidChange();
}

// A measurement log still open is closed.
void SettingsPresets::CloseMeasurementLog(const ReceiverSettings&) {
    if (ctx_.state.MeasurementLogOpen) peers_.reports->CloseMeasurementLog();
}

// The measurement log switch, and the report thread started or stopped with it.
void SettingsPresets::ApplyMeasurementLogSwitch(const ReceiverSettings& s) {
    peers_.stream->SetMeasurementLogSwitch(s.measurementLogOn);
    XMLClick();
}

// ---- the other concerns' controls and read-backs used by the steps above ----

void SettingsPresets::ResetLayoutCounters() {
    Layout& l = *peers_.layout;
    l.Z = 0;
    l.LayoutsDone = 0;
    l.KaffichageTxt->setText("0");
}

void SettingsPresets::RaiseFirstRateFlag() { ctx_.core.measurement().RestartLongTermRate(); }

// Checking the box runs its handler when the state changes; the step calls SetTScroise after it.
void SettingsPresets::SetTScroiseSwitch(bool on) { ctx_.core.expert().controls().change("TScroiseBtn", on); }

void SettingsPresets::SelectSRSearchMode(int item) { ctx_.core.tuning().chooseSrSearchMode(item); }

// The group's handler runs once, whether the item changed or not.
void SettingsPresets::SelectTsErrorBit(int item) {
    rx::ExpertCore& x = ctx_.core.expert();
    x.controls().show("RgTSerrorBit", item);
    x.setTsErrorBit();
}

// The display format is the zoom state; the group's handler (when its item changes) takes it from
// there: "maxi" keeps a state of 1 (the video alone), "x1" and "adapt" set their own.
void SettingsPresets::SelectVideoMode(int zoomItem, int displayFormat) {
    peers_.layout->Z = displayFormat;
    ctx_.core.state().Playback.chooseZoom(zoomItem);
}

void SettingsPresets::RaiseTuningAnnouncementFlag() { ctx_.state.NewTuningFlag = true; }

void SettingsPresets::GetTimingLockDetectLevel() { ctx_.core.expert().GetTimingLockDetectLevel(); }

void SettingsPresets::SetAutoBasebandGainBox(bool on) { ctx_.core.measurement().setAutoGain(on); }

void SettingsPresets::DisableAutoBasebandGainBox() {
    ctx_.core.measurement().setAutoGain(false);
    ctx_.core.measurement().setAutoGainEnabled(false);
}

void SettingsPresets::getViterbiConfig() { ctx_.core.expert().getViterbiConfig(); }
void SettingsPresets::getSTV0903AGC1Ref() { ctx_.core.expert().getSTV0903AGC1Ref(); }
void SettingsPresets::getAGC1Speed() { ctx_.core.expert().getAGC1Speed(); }
void SettingsPresets::GetKDIV78() { ctx_.core.expert().GetKDIV78(); }
void SettingsPresets::GetVTH78() { ctx_.core.expert().GetVTH78(); }
void SettingsPresets::getDerotatorSetup() { ctx_.core.expert().getDerotatorSetup(); }

void SettingsPresets::ShowMasterClockHz(std::uint32_t hz) {
    ctx_.core.expert().controls().showText("MasterClockTxt", vortle::display::FormatThousands(hz, 0) + " Hz");
}

void SettingsPresets::ReadTunerBandWidth() { ctx_.core.expert().getBandWidthOfNim(); }

// ---- presets ----

void SettingsPresets::btnConfigureFreqClick(int n) {
    if (n < 1 || n > 8) return;
    const std::string f = "Freq" + std::to_string(n);
    rx::TuningCore& t = ctx_.core.tuning();
    // The preset remembered (the web report names it) and a new tuning announced.
    ctx_.state.LastFreqPreset = static_cast<std::uint8_t>(n);
    ctx_.state.NewTuningFlag = true;
    // The LNB offset and its sign, unless the operator keeps them.
    if (!t.panel().keepOffset) {
        if (const auto offset = ParseWholeNumber(Setting(f + "Offset"))) {
            const std::int64_t v = *offset;
            t.setOffsetSign(v <= 0);
            t.showFrequency(t.panel().frequencyText, FormatZeroPadded(v > 0 ? v : -v, 8));
        }
    }
    // An unreadable frequency ends the preset here.
    const auto frequency = ParseWholeNumber(Setting(f + "Value"));
    if (!frequency) return;
    t.showFrequency(FormatZeroPadded(*frequency, 8), t.panel().offsetText);
    t.mskFrequencyChange();
    // Doppler, RF input, LNB supply and tone: each choice that changes runs its work.
    t.setDoppler(Setting(f + "Doppler") == "yes");
    t.chooseRfInput(Setting(f + "Fplug") == "B" ? 1 : 0);
    if (t.panel().lnb.enabled) {
        const std::string v = Setting(f + "LNBvoltage");
        t.chooseLnbSupply(v == "18" ? 2 : v == "13" ? 1 : 0);
    }
    const std::string tone = Setting(f + "_22kHz");
    t.chooseTone(tone == "TS" ? 2 : tone == "On" ? 1 : 0);
    // The tuner's bandwidth read back.
    ReadTunerBandWidth();
}

void SettingsPresets::btnConfigureSRClick(int n) {
    if (n < 1 || n > 8) return;
    rx::TuningCore& t = ctx_.core.tuning();
    if (const auto v = ParseWholeNumber(Setting("SR" + std::to_string(n) + "Value"))) {
        const std::int64_t value = (n == 1 || n == 6) ? vortle::settings::Low16(*v) : *v;
        t.showSymbolRate(FormatZeroPadded(value, 5));
    }
    // Also with an unreadable value: the field as it was.
    t.mskSymbolRateChange();
}

void SettingsPresets::ToggleOscarPanel() {
    OscarPanel2->setVisible(!OscarPanel2->isVisibleTo(ctx_.window));
    oscarPanelTag = 1 - oscarPanelTag;
}

void SettingsPresets::HideOscarPanel() {
    OscarPanel2->setVisible(false);
    oscarPanelTag = 0;
}

void SettingsPresets::markQo100SrButtons(int selected) {
    for (int i = 0; i < 9; ++i) {
        const bool on = i + 1 == selected;
        QO100SRBtn[static_cast<std::size_t>(i)]->setTag(on ? 1 : 0);
        QO100SRBtn[static_cast<std::size_t>(i)]->setEndColor(on ? kSelectedEndColour : kUnselectedEndColour);
    }
}

void SettingsPresets::btnConfigureSROscarClick() {
    int pressed = lastQo100Sr_;
    for (int i = 0; i < 9; ++i)
        if (QO100SRBtn[static_cast<std::size_t>(i)]->hasFocus()) pressed = i + 1;
    lastQo100Sr_ = pressed;
    markQo100SrButtons(pressed);
    const auto v = ParseWholeNumber(Setting("QO100SR" + std::to_string(pressed) + "Value"));
    if (!v) {
        if (debugShown()) ctx_.messages.show("mauvais SR", platform::MessageKind::Plain);
        return;
    }
    disableQO100FrqBtn();
    ctx_.core.tuning().showSymbolRate(FormatZeroPadded(vortle::settings::Low16(*v), 5));
    ctx_.core.tuning().mskSymbolRateChange();
}

// ---- the Stations concern ----

void SettingsPresets::btnConfigureFreqHOscarClick() { peers_.stations->btnConfigureFreqHOscarClick(); }
void SettingsPresets::btnConfigureFreqLOscarClick() { peers_.stations->btnConfigureFreqLOscarClick(); }
void SettingsPresets::Oscar100BtnClick() { peers_.stations->Oscar100BtnClick(); }
void SettingsPresets::CloseOscar100BtnClick() { peers_.stations->CloseOscar100BtnClick(); }
void SettingsPresets::disableQO100FrqBtn() { peers_.stations->disableQO100FrqBtn(); }
void SettingsPresets::enableQO100FrqBtn() { peers_.stations->enableQO100FrqBtn(); }
void SettingsPresets::StationList() { peers_.stations->StationList(); }
void SettingsPresets::SetUDPClientmulticast() { peers_.stations->SetUDPClientmulticast(); }
void SettingsPresets::DropPendingStationMessage() { peers_.stations->DropPendingStationMessage(); }

}  // namespace receiver
