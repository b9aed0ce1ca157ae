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

using vortle::settings::BasebandGainHandler;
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

    if (ReceiverHardware* hw = ctx_.hardware) eeprom_ = std::make_unique<vortle::calibration::FtdiUserArea>(hw->ft);
    fullInit_ = std::make_unique<vortle::settings::ReceiverFullInitialisation>(
        eeprom_.get(), [this](const std::string& line) { ctx_.log(line); });
}

SettingsPresets::~SettingsPresets() = default;

std::string SettingsPresets::Setting(const std::string& key) const { return fullInit_->store().Text(key); }

std::filesystem::path SettingsPresets::programFolder() const {
    if (programFolder_) return *programFolder_;
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

// ---- full initialisation ----

void SettingsPresets::FullInitialisation() {
    const ReceiverState& st = ctx_.state;
    vortle::settings::FullInitialisationContext ctx;
    ctx.programFolder = programFolder();
    // A name that is not one plain file name is refused by the reader (logged, default file read).
    ctx.settingsFileName = st.SettingsFileName;
    ctx.nimType = st.NimState;
    ctx.board.v2Class = st.BoxModel.V2Class;
    ctx.board.v1 = st.BoxModel.V1;
    ctx.board.pro = st.BoxModel.Pro;
    ctx.board.pro2 = st.BoxModel.Pro2;
    ctx.runningInstances = st.InstanceCount;
    ctx.monitorCount = st.MonitorCount;
    ctx.debugPanelVisible = debugShown();
    fullInit_->Run(ctx, *this);
    if (peers_.serviceTables) peers_.serviceTables->FollowLanguage();
}

// 1.
void SettingsPresets::ApplyResets(const ReceiverSettings&) {
    ResetWebReportCounters();
    ResetLayoutCounters();
    DropPendingStationMessage();
    RaiseFirstRateFlag();
    // The service analysis keeps no wait-tick counter of its own: nothing to reset there.
    ctx_.state.RollOffFactor = vortle::settings::kRollOffAtInitialisation;
}

// 3.
void SettingsPresets::ShowPlayerBatch(const ReceiverSettings& s) {
    ctx_.state.Totalbuffers = s.batch.blocks;
    peers_.stream->ShowBatchSize(qs(s.batch.text));
}

// 4.
void SettingsPresets::ShowCallSign(const ReceiverSettings& s) {
    const QString call = qs(s.callSign);
    ILSegmentCALL->setCharCount(std::max(1, static_cast<int>(call.size())));
    ILSegmentCALL->setValue(call);
}

// 5.
void SettingsPresets::ApplyEnglishCaptions(const ReceiverSettings&) { LangueChangeGB(); }
// The constellation ring and its write index; the derotator trace is set up again at its next draw.
void SettingsPresets::ClearConstellationRing() {
    if (peers_.layout) peers_.layout->Ring.Clear();
    ctx_.state.DerotTraceReady = false;
}
void SettingsPresets::LangueChangeGB() {
    if (peers_.layout) peers_.layout->LangueChangeGB();
}

// 6.
void SettingsPresets::ShowStationFieldsAndPresetCaptions(const ReceiverSettings& s) {
    ShowStationFields(s);
    for (std::size_t i = 0; i < 8; ++i) {
        SRBtn[i]->setCaption(qs(s.srPresets[i].text));
        FreqBtn[i]->setCaption(qs(s.freqPresets[i].text));
    }
    for (std::size_t i = 0; i < 9; ++i) QO100SRBtn[i]->setCaption(qs(s.qo100SrPresets[i]));
}

// 7.
void SettingsPresets::ApplyPanelAndPlayerOptions(const ReceiverSettings& s) {
    OscarPanel2->setVisible(s.qo100PanelOn);
    oscarPanelTag = s.qo100PanelOn ? 1 : 0;
    peers_.playback->HardwareAcceleratorChk->setChecked(s.hardwareAccelerator);
    peers_.measurement->refreshModcodChk->setChecked(s.fecRefresh);
    peers_.tuning->DXmodeChk->setChecked(s.dxMode);
    peers_.measurement->RefreshTimingRg->setItemIndex(s.refresh.item);
}

// 8. The tuning requests read the calibration from the shared state.
void SettingsPresets::ShowCalibration(const ReceiverSettings& s) {
    ctx_.state.CalibrationPpm = s.calibration.ppm;
    calibration_ppmTxt->setText(qs(s.calibration.display));
}

// 10.
void SettingsPresets::ApplyTsCrossSwitch(const ReceiverSettings& s) {
    SetTScroiseSwitch(s.tsCrossOn);
    peers_.expert->SetTScroise();
}

void SettingsPresets::ApplyPllCorrection(const ReceiverSettings& s) {
    Tuning& t = *peers_.tuning;
    for (controls::TzcCheckBox* box : {t.autoPllCorrQPSK, t.AutoPllCorrQPSK2, t.Autopllcorr8PSK, t.AutopllcorrAPSK})
        box->setChecked(s.pllCorrection);
}

void SettingsPresets::ApplySRScanMode(const ReceiverSettings& s) { peers_.tuning->WideSRScan->setChecked(s.wideSRScan); }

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
    peers_.expert->ExpertOnOff->setSwitch(s.expertOn, "BoutonOrangeIn", "BoutonOrangeOut");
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

// 11.
void SettingsPresets::SelectFecModeAuto(const ReceiverSettings&) {
    controls::TRadioGroup* g = peers_.tuning->SelectModRg;
    g->setItemIndex(-1);
    g->setItemIndex(1);
    g->setItemIndex(0);
}

// 12.
void SettingsPresets::SelectDvbMode(const ReceiverSettings& s) {
    for (int item : s.dvbModeSelection) peers_.tuning->DVBmodeRg->setItemIndex(item);
}

// 13.
void SettingsPresets::ApplyExternalAutoAndLnbGroup(const ReceiverSettings& s) {
    AutoMsgConfigChk->setChecked(s.externalAuto);
    if (s.enableLnbGroup) peers_.tuning->RgLNB->setEnabled(true);
}

// 14. Only flags (raised, never lowered here): the displays are started by the start-up.
void SettingsPresets::ApplyDisplayRequests(const ReceiverSettings& s) {
    ReceiverState& st = ctx_.state;
    if (!s.externalDisplay) return;
    if (s.oled) st.OledOn = true;
    if (s.digole) {
        st.DigoleOn = true;
        st.DigoleSetting = Setting("Digole");
    }
}

// 16.
void SettingsPresets::ResetConstellationAndTimingLevel(const ReceiverSettings& s) {
    ApplyDisplayRequests(s);  // step 14 left only flags in the settings; they go to the state here
    ClearConstellationRing();
    peers_.measurement->setOscilloScale();
    RaiseTuningAnnouncementFlag();
    GetTimingLockDetectLevel();
}

// 17.
void SettingsPresets::ApplyBasebandGain(const ReceiverSettings& s) {
    if (!s.basebandGain) return;
    const vortle::settings::BasebandGain& g = *s.basebandGain;
    SetAutoBasebandGainBox(g.automatic);
    if (g.automatic) return;
    ExpertPanel& x = *peers_.expert;
    if (g.trackBarPosition) x.TbarBaseBandGain->setValue(*g.trackBarPosition);
    switch (g.handler) {
    case BasebandGainHandler::STV6110:
        x.setSTV6110BaseBandGain();
        break;
    case BasebandGainHandler::STB6100:
        x.setSTB6100BaseBandGain();
        break;
    case BasebandGainHandler::STV6111:
        x.setSTV6111BaseBandGain();
        break;
    case BasebandGainHandler::STV6120:
        x.setSTV6120BaseBandGain();
        break;
    case BasebandGainHandler::None:
        break;
    }
    if (g.thenSetTScroise) x.SetTScroise();
}

// 18.
void SettingsPresets::DisableAutoBasebandGain(const ReceiverSettings&) { DisableAutoBasebandGainBox(); }

// 19.
void SettingsPresets::ApplySymbolRate(const ReceiverSettings& s) {
    if (!s.symbolRate) return;
    peers_.tuning->mskSymbolRate->setText(qs(s.symbolRate->fieldText));
    peers_.tuning->LowSRcheck->setChecked(s.symbolRate->lowSymbolRate);
    peers_.tuning->LowSRonoff();
}

// 20.
void SettingsPresets::ReadDemodulatorSetupBack(const ReceiverSettings&) {
    ExpertPanel& x = *peers_.expert;
    peers_.tuning->DVBmodeRgClick();
    getViterbiConfig();
    x.getSTV0903AGC1betaAndPWM();
    getSTV0903AGC1Ref();
    x.getSTV0903AGC2Coef();
    getAGC1Speed();
    x.getIQCompensationState();
    peers_.measurement->AfficheIQmode();
    x.GetSFRInit();
    x.GetSFRUp();
    x.GetSFRLow();
    x.GetCFRInc();
    GetKDIV78();
    GetVTH78();
}


// 22.
void SettingsPresets::ShowMasterClock(const ReceiverSettings& s) {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    ShowMasterClockHz(s.dualMasterClock ? hw->demod.MasterClockDual : hw->demod.MasterClock);
}

// 23.
void SettingsPresets::ApplyRfInput(const ReceiverSettings&) { peers_.tuning->FplugChoiceRgClick(); }

// 24. Whether the high-resolution counter served or not, the steps after the wait run: the rest
// of the program expects the preset tuned and the read-backs done.
void SettingsPresets::Wait20ms() {
    if (ReceiverHardware* hw = ctx_.hardware) hw->i2c.WaitMicroseconds(20000);
    else ctx_.clock.waitMicroseconds(20000);
}

// 25.
void SettingsPresets::TunePreset1(const ReceiverSettings&) { btnConfigureFreqClick(1); }

// 26.
void SettingsPresets::ReadTunerSetupBack(const ReceiverSettings&) {
    ExpertPanel& x = *peers_.expert;
    x.getBaseBandGainOfNim(ctx_.state.NimState);
    ReadTunerBandWidth();
    getDerotatorSetup();
}

// 27.
void SettingsPresets::ApplyCaptureErrorTypeAndLayout(const ReceiverSettings&) {
    setVitesseCapture();
    peers_.measurement->SetErrorTypeControl();
    peers_.layout->SetAffichage();
}

// 28.
void SettingsPresets::ClearChosenPids(const ReceiverSettings&) {
    ReceiverState& st = ctx_.state;
    st.ChosenVideoPid = 0xFFFF;
    st.ChosenAudioPid = 0xFFFF;
    peers_.playback->mskVideoPid->setText("65535");
    peers_.playback->mskAudioPid->setText("65535");
    peers_.serviceTables->mskPidChange();
}

// 29.
void SettingsPresets::CloseMeasurementLog(const ReceiverSettings&) {
    if (ctx_.state.MeasurementLogOpen) peers_.reports->CloseMeasurementLog();
}

// 30.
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

void SettingsPresets::RaiseFirstRateFlag() { peers_.measurement->RestartLongTermRate(); }

// Checking the box runs its handler when the state changes; the step calls SetTScroise after it.
void SettingsPresets::SetTScroiseSwitch(bool on) { peers_.expert->TScroiseBtn->setChecked(on); }

void SettingsPresets::SelectSRSearchMode(int item) { peers_.expert->tuner().RgSRfix->setItemIndex(item); }

// The group's handler runs once, whether the item changed or not.
void SettingsPresets::SelectTsErrorBit(int item) {
    ExpertPanel& x = *peers_.expert;
    {
        const QSignalBlocker quiet(x.RgTSerrorBit);
        x.RgTSerrorBit->setItemIndex(item);
    }
    x.RgTSerrorBitClick();
}

// The display format is the zoom state; the group's handler (when its item changes) takes it from
// there: "maxi" keeps a state of 1 (the video alone), "x1" and "adapt" set their own.
void SettingsPresets::SelectVideoMode(int zoomItem, int displayFormat) {
    peers_.layout->Z = displayFormat;
    peers_.layout->RgAffichage->setItemIndex(zoomItem);
}

void SettingsPresets::RaiseTuningAnnouncementFlag() { ctx_.state.NewTuningFlag = true; }

void SettingsPresets::GetTimingLockDetectLevel() { peers_.expert->carrier().GetTimingLockDetectLevel(); }

void SettingsPresets::SetAutoBasebandGainBox(bool on) { peers_.measurement->CboxBBgain->setChecked(on); }

void SettingsPresets::DisableAutoBasebandGainBox() {
    peers_.measurement->CboxBBgain->setChecked(false);
    peers_.measurement->CboxBBgain->setEnabled(false);
}

void SettingsPresets::getViterbiConfig() { peers_.expert->getViterbiConfig(); }
void SettingsPresets::getSTV0903AGC1Ref() { peers_.expert->getSTV0903AGC1Ref(); }
void SettingsPresets::getAGC1Speed() { peers_.expert->getAGC1Speed(); }
void SettingsPresets::GetKDIV78() { peers_.expert->carrier().GetKDIV78(); }
void SettingsPresets::GetVTH78() { peers_.expert->carrier().GetVTH78(); }
void SettingsPresets::getDerotatorSetup() { peers_.expert->carrier().getDerotatorSetup(); }

void SettingsPresets::ShowMasterClockHz(std::uint32_t hz) {
    peers_.expert->carrier().MasterClockTxt->setText(QString::fromStdString(FormatRateNumber(hz, 0) + " Hz"));
}

void SettingsPresets::ReadTunerBandWidth() { peers_.expert->getBandWidthOfNim(ctx_.state.NimState); }

// ---- presets ----

void SettingsPresets::btnConfigureFreqClick(int n) {
    if (n < 1 || n > 8) return;
    const std::string f = "Freq" + std::to_string(n);
    Tuning& t = *peers_.tuning;
    // 1.
    ctx_.state.LastFreqPreset = static_cast<std::uint8_t>(n);
    ctx_.state.NewTuningFlag = true;
    // 2. LNB offset and its sign.
    if (!t.KeepItcheckbox->Checked()) {
        if (const auto offset = ParseWholeNumber(Setting(f + "Offset"))) {
            const std::int64_t v = *offset;
            t.SetOffsetSign(v <= 0);
            t.MskLNBOffset->setText(qs(FormatZeroPadded(v > 0 ? v : -v, 8)));
        }
    }
    // 3. An unreadable frequency ends the preset here.
    const auto frequency = ParseWholeNumber(Setting(f + "Value"));
    if (!frequency) return;
    t.mskFrequency->setText(qs(FormatZeroPadded(*frequency, 8)));
    t.mskFrequencyChange();
    // 4.-7. Each control runs its own handler when its value changes.
    t.DopplerCheckbox->setChecked(Setting(f + "Doppler") == "yes");
    t.FplugChoiceRg->setItemIndex(Setting(f + "Fplug") == "B" ? 1 : 0);
    if (t.RgLNB->isEnabled()) {
        const std::string v = Setting(f + "LNBvoltage");
        t.RgLNB->setItemIndex(v == "18" ? 2 : v == "13" ? 1 : 0);
    }
    const std::string tone = Setting(f + "_22kHz");
    t.Rg22kHz->setItemIndex(tone == "TS" ? 2 : tone == "On" ? 1 : 0);
    // 8.
    ReadTunerBandWidth();
}

void SettingsPresets::btnConfigureSRClick(int n) {
    if (n < 1 || n > 8) return;
    Tuning& t = *peers_.tuning;
    if (const auto v = ParseWholeNumber(Setting("SR" + std::to_string(n) + "Value"))) {
        const std::int64_t value = (n == 1 || n == 6) ? vortle::settings::Low16(*v) : *v;
        t.mskSymbolRate->setText(qs(FormatZeroPadded(value, 5)));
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
    peers_.tuning->mskSymbolRate->setText(qs(FormatZeroPadded(vortle::settings::Low16(*v), 5)));
    peers_.tuning->mskSymbolRateChange();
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
