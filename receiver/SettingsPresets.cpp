#include "common/display/NumberText.h"
#include "receiver/SettingsPresets.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

#include "controls/WindowPlacement.h"
#include "receiver/ExpertPanel.h"
#include "receiver/HandedOverView.h"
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
    // The operator's choice goes to the state, which the station messages read; the box shows it,
    // whoever made it.
    QObject::connect(AutoMsgConfigChk, &controls::TzcCheckBox::OnClick,
                     [this] { ctx_.state.Stations.setAutoApplyMessages(AutoMsgConfigChk->Checked()); });
    shown_.listen(ctx_.state.Stations.autoApplyMessagesChanged,
                  [this] { AutoMsgConfigChk->setChecked(ctx_.state.Stations.autoApplyMessages()); });
    for (int n = 1; n <= 8; ++n) {
        FreqBtn[n - 1] = makeButton(panel, "Freq" + QString::number(n) + "Btn", "");
        SRBtn[n - 1] = makeButton(panel, "SR" + QString::number(n) + "Btn", "");
        QObject::connect(FreqBtn[n - 1], &controls::TzGradBtn::OnClick, [this, n] { btnConfigureFreqClick(n); });
        QObject::connect(SRBtn[n - 1], &controls::TzGradBtn::OnClick, [this, n] { btnConfigureSRClick(n); });
    }
    OscarPanel2 = makePanel(panel, "OscarPanel2", new QHBoxLayout);
    OscarPanel2->setVisible(false);
    // The panel lies over the video: it draws its own face, on which its row captions show
    // whatever the picture under it is.
    OscarPanel2->setAutoFillBackground(true);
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
    ctx_.core.FullInitialisationInTurn(this, programFolder(), [this] { FullInitialisationShown(); });
}

void SettingsPresets::FullInitialisationHandedOver(const std::function<void(const std::function<void()>&)>& hand,
                                                   const std::filesystem::path& programFolder) {
    HandedOverView view(hand, *this);
    ctx_.core.RunFullInitialisation(&view, programFolder);
    hand([this] { FullInitialisationShown(); });
}

void SettingsPresets::FullInitialisationShown() {
    if (peers_.serviceTables) peers_.serviceTables->FollowLanguage();
}

// The window's counters and the pending station message reset before the settings apply.
void SettingsPresets::ApplyResets(const ReceiverSettings&) {
    ResetWebReportCounters();
    ResetLayoutCounters();
    DropPendingStationMessage();
    // The service analysis counts its ticks afresh: an analysis that gave up before does not make
    // the next one give up at its first tick.
    if (peers_.serviceTables) peers_.serviceTables->WaitCounter = 0;
}

// The player's batch size.
void SettingsPresets::ShowPlayerBatch(const ReceiverSettings& s) { peers_.stream->ShowBatchSize(qs(s.batch.text)); }

// The call sign on its segment display.
void SettingsPresets::ShowCallSign(const ReceiverSettings& s) {
    const QString call = qs(s.callSign);
    ILSegmentCALL->setCharCount(std::max(1, static_cast<int>(call.size())));
    ILSegmentCALL->setValue(call);
}

// The English captions.
void SettingsPresets::ApplyEnglishCaptions(const ReceiverSettings&) { LangueChangeGB(); }
// The constellation ring and its write index.
void SettingsPresets::LangueChangeGB() {
    if (peers_.layout) peers_.layout->LangueChangeGB();
}

// The station fields and the presets' captions.
void SettingsPresets::ShowStationFieldsAndPresetCaptions(const ReceiverSettings& s) {
    ShowStationFields(s);
    for (std::size_t i = 0; i < 8; ++i) {
        setButtonCaption(SRBtn[i], qs(s.srPresets[i].text));
        setButtonCaption(FreqBtn[i], qs(s.freqPresets[i].text));
    }
    for (std::size_t i = 0; i < 9; ++i) setButtonCaption(QO100SRBtn[i], qs(s.qo100SrPresets[i]), 200, 30);
}

// The QO-100 panel and the player's options.
void SettingsPresets::ApplyPanelAndPlayerOptions(const ReceiverSettings& s) {
    OscarPanel2->setVisible(s.qo100PanelOn);
    oscarPanelTag = s.qo100PanelOn ? 1 : 0;
    ctx_.core.state().Playback.setHardwareAcceleration(s.hardwareAccelerator);
}

void SettingsPresets::ShowCalibration(const ReceiverSettings& s) { calibration_ppmTxt->setText(qs(s.calibration.display)); }

void SettingsPresets::ApplyWebSwitch(const ReceiverSettings& s) {
    ctx_.state.Reporting.setWebOn(s.webOn);
    if (s.imageChoiceItem) ctx_.state.Playback.chooseReportPicture(*s.imageChoiceItem);
    if (s.webOn) XMLClick();
}

void SettingsPresets::ApplyRecordSwitch(const ReceiverSettings& s) {
    peers_.stream->SetRecordSwitch(s.recordOn);
}

int SettingsPresets::positionMonitor() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return -1;
    if (ctx_.state.MonitorCount <= 1 || screens.size() <= 1)
        return std::max<int>(0, static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen())));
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
    return best;
}

// The free area of that monitor and the window's frame as laid out now. Before the window manager
// has framed the window (the full initialisation at start-up) its frame is not known yet: it is
// given room for one (FrameMarginsOrRoom), so that the place said stays the window's once framed.
std::optional<vortle::settings::WindowRoom> SettingsPresets::PositionRoom() {
    const int k = positionMonitor();
    // While "maxi" places the window its size says nothing of the place it returns to.
    if (k < 0 || placedByZoom()) return std::nullopt;
    QScreen* screen = QGuiApplication::screens()[k];
    const QRect g = screen->geometry();
    const QRect free = screen->availableGeometry();
    const QSize frame = ctx_.window->size().grownBy(controls::FrameMarginsOrRoom(*ctx_.window));
    return vortle::settings::WindowRoom{{free.x() - g.x(), free.y() - g.y(), free.width(), free.height()},
                                        {frame.width(), frame.height()}};
}

// The place the settings give (on the monitor, wholly on it), and that monitor's area for the
// layout.
void SettingsPresets::PlaceWindow(const ReceiverSettings& s) {
    const int k = positionMonitor();
    if (k < 0) {
        ctx_.window->move(s.xPosition, s.yPosition);
        return;
    }
    const QRect g = QGuiApplication::screens()[k]->geometry();
    const QPoint at(g.left() + s.xPosition, g.top() + s.yPosition);
    layoutArea = {g.width(), g.height(), ctx_.state.MonitorCount <= 1 ? 0 : k};
    // "maxi" keeps the window at the monitor's corner: the place is the one it returns to.
    if (placedByZoom() && peers_.layout) {
        peers_.layout->RecordedPosition = at;
        return;
    }
    // By its frame's corner, there once the window manager has framed it.
    controls::PlaceWindow(*ctx_.window, at);
}

bool SettingsPresets::placedByZoom() const {
    return ctx_.core.state().Playback.zoom() == kZoomMaxi && !ctx_.core.expert().expertOn();
}

void SettingsPresets::ApplyVideoMode(const ReceiverSettings& s) {
    if (s.videoMode) SelectVideoMode(s.videoMode->zoomItem, s.videoMode->displayFormat);
}

// The oscilloscope's scale (the core has emptied the constellation's ring).
void SettingsPresets::ResetConstellationAndTimingLevel(const ReceiverSettings&) {
    peers_.measurement->setOscilloScale();
}

// The capture speed, the error type and the layout.
void SettingsPresets::ApplyCaptureErrorTypeAndLayout(const ReceiverSettings&) {
    setVitesseCapture();
    peers_.layout->SetAffichage();
}

// No program chosen: the PID fields show it.
void SettingsPresets::ClearChosenPids(const ReceiverSettings&) {
    ctx_.state.Playback.showPidTexts("65535", "65535");
    peers_.serviceTables->mskPidChange();
}

// A measurement log still open is closed.
void SettingsPresets::CloseMeasurementLog(const ReceiverSettings&) {
    if (ctx_.state.MeasurementLogOpen) peers_.reports->CloseMeasurementLog();
}

// The measurement log switch, and the report thread started or stopped with it.
void SettingsPresets::ApplyMeasurementLogSwitch(const ReceiverSettings& s) {
    ctx_.state.Reporting.setMeasurementLogOn(s.measurementLogOn);
    XMLClick();
}

// ---- the other concerns' controls and read-backs used by the steps above ----

void SettingsPresets::ResetLayoutCounters() {
    Layout& l = *peers_.layout;
    l.Z = 0;
    l.LayoutsDone = 0;
    l.KaffichageTxt->setText("0");
}

// The display format is the zoom state; the group's handler (when its item changes) takes it from
// there: "maxi" keeps a state of 1 (the video alone), "x1" and "adapt" set their own.
void SettingsPresets::SelectVideoMode(int zoomItem, int displayFormat) {
    peers_.layout->Z = displayFormat;
    ctx_.core.state().Playback.chooseZoom(zoomItem);
}

// ---- presets ----

void SettingsPresets::btnConfigureFreqClick(int n) { ctx_.core.tuning().applyFrequencyPreset(n); }

void SettingsPresets::btnConfigureSRClick(int n) { ctx_.core.tuning().applySymbolRatePreset(n); }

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
    // The digit buttons are disabled before the symbol rate is asked (its end enables them).
    if (!ctx_.core.tuning().applyQo100SymbolRatePreset(pressed, [this] { disableQO100FrqBtn(); }) && debugShown())
        ctx_.messages.show("mauvais SR", platform::MessageKind::Plain);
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
