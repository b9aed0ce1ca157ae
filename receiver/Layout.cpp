#include "receiver/Layout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "common/receiver/ReceiverCore.h"
#include "controls/DigitEdit.h"
#include "controls/WindowPlacement.h"
#include "controls/zcMemo.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "receiver/Measurement.h"
#include "controls/MovablePanel.h"
#include "receiver/PanelFlowLayout.h"
#include "receiver/PanelSizes.h"
#include "receiver/Playback.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/ReceiverThreads.h"

namespace receiver {

namespace {

// Window-system colour values: blue, green, red from the high byte down.
QColor bgr(std::uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
constexpr std::uint32_t kGrey = 0xA4A0A0;

void setBack(QWidget* w, const QColor& c) {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// "Enable": starts a stopped timer, leaves a running one alone.
void enable(QTimer* t) {
    if (!t->isActive()) t->start();
}

// A control's colour: the colour of a captioned control's face (or a switch's background), the
// background of any other.
void paintBackground(const SchemeEntry& e) {
    if (e.back) {
        if (auto* s = qobject_cast<controls::TzcCustomOnOff*>(e.widget)) s->setBackColor(e.colour);
    } else if (auto* c = qobject_cast<controls::TzcCaptionControl*>(e.widget)) {
        c->setColor(e.colour);
    } else {
        setBack(e.widget, bgr(e.colour));
    }
}

template <class Panel = QFrame>
Panel* flowPanel(QWidget* parent, const QString& name, int height, int columnWidth = 72) {
    return makePanel<Panel>(parent, name, new PanelFlowLayout(height, columnWidth));
}

const char* const kLicence =
    "MiniVortle receiver.\n\nThis program is provided as it is, without any warranty. "
    "You may use it and pass it on freely for amateur radio reception.";

}  // namespace

Layout::Layout(LayoutContext context)
    : QObject(context.window),
      Ring(context.core.constellation().ring()),
      ctx_(std::move(context)), core_(ctx_.core), panels_(ctx_.panels), window_(ctx_.window) {
    QWidget* window = window_;
    // The window's font: 8 points, as its dense panels are designed for.
    QFont font = window->font();
    font.setPointSize(8);
    window->setFont(font);
    // The quit panel as narrow as its buttons: beside the meters, the row fits a 1366 screen.
    PanelQuit = flowPanel(window, "PanelQuit", 140, 52);
    // The extra, log and licence panels lie over other controls where they are placed: the operator
    // drags them out of the way.
    ExtraPanel = flowPanel<controls::MovablePanel>(window, "ExtraPanel", 300);
    ExtraPanel->setVisible(false);
    ExternalPanel = flowPanel(window, "ExternalPanel", 300);
    ExternalPanel->setVisible(false);
    VideoGlassPanel = makePanel(window, "VideoGlassPanel", new QHBoxLayout);
    VideoGlassPanel->setVisible(false);
    PanelMemo1 = makePanel<controls::MovablePanel>(window, "PanelMemo1", new QVBoxLayout);
    PanelMemo1->setVisible(false);
    LicensePanel = makePanel<controls::MovablePanel>(window, "LicensePanel", new QVBoxLayout);
    LicensePanel->setVisible(false);

    // The trace sits in the settings panel, below its controls' band and above the small video's
    // top: it is wider than the room left of the video.
    TracePanel = makePanel(panels_.PanelReglages, "TracePanel", new QHBoxLayout);
    TracePanel->layout()->setContentsMargins(1, 1, 1, 1);
    ImageTrace = makeLabel(TracePanel, "ImageTrace");
    ImageTrace->setFixedSize(kTraceWidth, rx::ConstellationCore::kTraceHeight);
    core_.constellation().setTraceHeight(ImageTrace->height());
    TracePanel->setGeometry(2, kSettingsBandHeight + 1, kTraceWidth + 2, ImageTrace->height() + 2);

    byQAZLOpicture = makeLabel(PanelQuit, "byQAZLOpicture");

    RgAffichage = makeRadio(panels_.PanelDecodage, "RgAffichage", {"adapt", "x1", "maxi"});
    RgAffichage->setCaption("Zoom");
    RgAffichage->setItemIndex(kZoomX1);
    CheckInfo = makeCheck(panels_.PanelDecodage, "CheckInfo", "info");
    ChangeTransparenceBtn = makeButton(panels_.PanelDecodage, "ChangeTransparenceBtn", "transparence");
    ChangeTransparenceBtn->setVisible(false);
    ShowExtraPanelChk = makeCheck(panels_.PanelReglages, "ShowExtraPanelChk", "Show Extra Panel");
    ShowExternalPanelChk = makeCheck(panels_.PanelReglages, "ShowExternalPanelChk", "Show Dialog Setup");
    FermeExtraPanelBtn = makeButton(ExtraPanel, "FermeExtraPanelBtn", "X");
    FermeExternalPanelBtn = makeButton(ExternalPanel, "FermeExternalPanelBtn", "X");
    KaffichageTxt = makeLabel(panels_.PanelDebug, "KaffichageTxt", "0");

    ClearMemoBtn = makeButton(PanelMemo1, "ClearMemoBtn", "Clear");
    SeeLicenseBtn = makeButton(PanelMemo1, "SeeLicenseBtn", "License");
    FermePanelMemo1Btn = makeButton(PanelMemo1, "FermePanelMemo1Btn", "Close");
    LicenseMemo = named(new QPlainTextEdit(kLicence, LicensePanel), "LicenseMemo");
    LicenseMemo->setReadOnly(true);
    Button2 = makeButton(LicensePanel, "Button2", "Close");
    PanelMemo1->resize(300, 330);
    LicensePanel->resize(300, 240);

    // The constellation square lies over the window's panels, shown with the settings panel: on its
    // place among the settings' controls (which their arrangement gives it) until the operator drags
    // it, then where it was put, kept inside the window. The place shows while the square does, so
    // the settings keep its room in the expert layout, the only one that shows them. Its size sizes
    // the picture and the points' scaling.
    zConstell = new controls::MovablePanel(window);
    zConstell->setObjectName("zConstell");
    zConstell->setFixedSize(rx::ConstellationCore::kSquareSide, rx::ConstellationCore::kSquareSide);
    zConstell->setVisible(false);
    ConstellPlace = new controls::MovablePanelPlace(zConstell, panels_.PanelReglages);
    core_.constellation().setSquare(zConstell->width(), zConstell->height());
    setBack(zConstell, Qt::black);
    zCompCanvas1 = new controls::TzCompCanvas(this);
    zCompCanvas1->setObjectName("zCompCanvas1");
    zCompCanvas1->setControlComponent(zConstell);
    connect(zConstell, &controls::TzMovePanel::OnResize, this,
            [this] { core_.constellation().setSquare(zConstell->width(), zConstell->height()); });

    // Handlers (initial values above are set before they are connected).
    connect(RgAffichage, &controls::TRadioGroup::OnClick, this, [this] { BtnAffichageChange(); });
    connect(CheckInfo, &controls::TzcCheckBox::OnClick, this, [this] { VoirInfos(); });
    // The operator's toggle of the constellation switch: the core follows the switch.
    connect(ctx_.measurement.ConstellOnOffButton, &controls::TzcLightOnOff::OnClick, this, [this] {
        if (ctx_.measurement.ConstellOnOffButton->SwitchOn() == core_.constellation().stopped())
            ConstellOnOffButtonClick();
    });
    connect(ShowExtraPanelChk, &controls::TzcCheckBox::OnClick, this, [this] { ShowExtraPanelChkClick(); });
    connect(ShowExternalPanelChk, &controls::TzcCheckBox::OnClick, this, [this] { ShowExternalPanelChkClick(); });
    connect(FermeExtraPanelBtn, &controls::TzGradBtn::OnClick, this, [this] { FermeExtraPanelBtnClick(); });
    connect(FermeExternalPanelBtn, &controls::TzGradBtn::OnClick, this, [this] { FermeExternalPanelBtnClick(); });
    connect(ChangeTransparenceBtn, &controls::TzGradBtn::OnClick, this, [this] { ChangeTransparenceBtnClick(); });
    connect(ClearMemoBtn, &controls::TzGradBtn::OnClick, this, [this] { ClearMemoBtnClick(); });
    connect(SeeLicenseBtn, &controls::TzGradBtn::OnClick, this, [this] { SeeLicenseBtnClick(); });
    connect(Button2, &controls::TzGradBtn::OnClick, this, [this] { SeeLicenseBtnClick(); });
    connect(FermePanelMemo1Btn, &controls::TzGradBtn::OnClick, this, [this] { FermePanelMemo1BtnClick(); });
    connect(ctx_.playback.RgFormat, &controls::TRadioGroup::OnClick, this, [this] { PresetAffichage(); });
    // The zoom control shows the zoom chosen, whoever chose it (a change runs its click).
    shown_.listen(choices().zoomChanged, [this] { RgAffichage->setItemIndex(choices().zoom()); });
}

Layout::~Layout() {
    if (keyFilterInstalled_ && qApp) qApp->removeEventFilter(this);
}

bool Layout::expertOn() const { return core_.expert().expertOn(); }
bool Layout::debugShown() const { return panels_.PanelDebug->isVisibleTo(window_); }

void Layout::setExpert(bool on) {
    core_.expert().setExpertOn(on);
}

QSize Layout::panelSize(QFrame* panel, int height) const {
    // Measured with the style's fonts and margins, hidden pages included.
    panel->ensurePolished();
    auto* flow = dynamic_cast<PanelFlowLayout*>(panel->layout());
    const QSize hint = flow ? flow->sizeHint() : panel->sizeHint();
    const int frame = 2 * panel->frameWidth();
    return {hint.width() + frame, std::max(height, hint.height() + frame)};
}

// ------------------------------------------------------------------ layout

vortle::rx::PlaybackChoices& Layout::choices() { return ctx_.core.state().Playback; }

void Layout::getHVdefinition() {
    Playback& p = ctx_.playback;
    Definition = receiver::getHVdefinition(choices().pictureFormat(), p.PictureWidthText(), p.PictureHeightText());
}

LayoutInput Layout::layoutInput(bool record) {
    Playback& p = ctx_.playback;
    // The panels measured with the style's fonts and margins, as they will be shown.
    window_->ensurePolished();
    LayoutInput in;
    in.commandes = panelSize(panels_.PanelCommandesTuner, 566);
    in.reglages = panelSize(panels_.PanelReglages, 566);
    in.reglages.setWidth(std::max(in.reglages.width(), kSettingsPanelWidth));
    in.decodage = panelSize(panels_.PanelDecodage, 566);
    in.instruments = panelSize(panels_.PanelInstruments, 0);
    in.quit = panelSize(PanelQuit, in.instruments.height());
    in.instruments.setHeight(std::max(in.instruments.height(), in.quit.height()));
    in.client = window_->size();
    in.frame = window_->frameGeometry().size();
    if (!in.frame.isValid() || in.frame.width() < in.client.width()) in.frame = in.client;
    in.currentDecodageLeft = panels_.PanelDecodage->x();
    in.currentInstrumentsTop = panels_.PanelInstruments->y();
    in.window = window_->frameGeometry();
    for (QScreen* s : QGuiApplication::screens()) in.monitors.push_back(s->availableGeometry());
    QSize area = ScreenArea;
    if (!area.isValid() || area.isEmpty()) {
        const QSize a = ctx_.chosenScreenArea ? ctx_.chosenScreenArea() : QSize();
        if (a.width() > 0 && a.height() > 0) area = a;
        else if (!in.monitors.empty()) area = in.monitors.front().size();
        else area = {1024, 768};
    }
    // The screen area of the monitor that holds the window, where there is one.
    const int k = MonitorHoldingMost(in.window, in.monitors);
    if (k >= 0) area = in.monitors[static_cast<std::size_t>(k)].size();
    if (record) ScreenArea = area;
    in.screenArea = area;
    in.expert = expertOn();
    in.zoom = Z;
    // The window's place is recorded while it is in "x1", "adapt" or the expert layout; "maxi"
    // keeps the place recorded before it.
    QPoint recorded = RecordedPosition;
    if (!window_->isVisible() || positionTracked_) recorded = window_->pos();
    if (record) {
        RecordedPosition = recorded;
        positionTracked_ = in.zoom == 0 || in.zoom == 4 || in.expert;
    }
    in.recorded = recorded;
    in.zoomItem = choices().zoom();
    in.picture = Definition;
    in.playerChosen = p.RendererItem() == 1;

    return in;
}

QRect Layout::LaidOutFrame() {
    getHVdefinition();
    const LayoutResult r = ComputeLayout(layoutInput(false));
    // The window is placed by its frame's corner.
    if (r.frameless) return QRect(r.windowPos, r.client);
    return QRect(r.windowPos, r.client.grownBy(controls::FrameMarginsOrRoom(*window_)));
}

void Layout::SetAffichage() {
    Playback& p = ctx_.playback;
    ++LayoutsDone;
    KaffichageTxt->setText(QString::number(LayoutsDone));
    getHVdefinition();

    const LayoutResult r = ComputeLayout(layoutInput(true));
    applyLayout(r);

    // Format text and the current format.
    const int f = choices().pictureFormat();
    static const char* const kFormats[] = {"4/3", "16/9", "1/1"};
    if (f >= 0 && f <= 2) {
        p.FormatTxt->setText(kFormats[f]);
        ctx_.measurement.FormatChoiceText = kFormats[f];
        ctx_.measurement.FormatChoiceItem = f;
    } else {
        p.FormatTxt->setText("?");
    }
    if (debugShown()) {
        RecordedPosition = window_->pos();
        panels_.PanelDebug->move(0, r.instruments.bottom() + 1);
        const QSize d = panelSize(panels_.PanelDebug, 0);
        panels_.PanelDebug->resize(d);
        panels_.PanelDebug->show();
        window_->resize(std::max(window_->width(), d.width()), panels_.PanelDebug->y() + d.height());
    }
}

void Layout::applyLayout(const LayoutResult& r) {
    Playback& p = ctx_.playback;
    const bool player = p.RendererItem() == 1;
    last_ = r;
    ScreenArea = r.screenArea;
    QWidget* video = player ? static_cast<QWidget*>(p.Panel_video) : p.pnlVideo;
    QWidget* otherVideo = player ? static_cast<QWidget*>(p.pnlVideo) : p.Panel_video;

    const Qt::WindowFlags flags = window_->windowFlags();
    const bool wasFrameless = flags.testFlag(Qt::FramelessWindowHint);
    if (wasFrameless != r.frameless) {
        const bool shown = window_->isVisible();
        window_->setWindowFlag(Qt::FramelessWindowHint, r.frameless);
        if (shown) window_->show();
    }

    if (r.clientFirst) window_->resize(r.client);
    panels_.PanelCommandesTuner->setGeometry(r.commandes);
    panels_.PanelReglages->setGeometry(r.reglages);
    panels_.PanelDecodage->setGeometry(r.decodage);
    panels_.PanelInstruments->setGeometry(r.instruments);
    PanelQuit->setGeometry(r.quit);
    for (QWidget* w : {static_cast<QWidget*>(panels_.PanelCommandesTuner), static_cast<QWidget*>(panels_.PanelDecodage),
                       static_cast<QWidget*>(panels_.PanelInstruments), static_cast<QWidget*>(PanelQuit)})
        w->setVisible(r.panelsShown);
    if (QFrame* oscar = ctx_.oscarPanel) {
        oscar->setVisible(r.panelsShown && ctx_.oscarPanelWanted && ctx_.oscarPanelWanted());
        // Over the lower edge of the video area, whole, as large as its buttons' captions need:
        // from the picture's left edge, moved left where it would reach past the video's place (a
        // narrow picture in the expert layout's small video), and inside the window.
        oscar->ensurePolished();
        oscar->resize(oscar->sizeHint());
        const QSize o = oscar->size();
        const QRect place = r.videoPlace;
        const int inPlace =
            std::clamp(r.glass.left(), place.left(), std::max(place.left(), place.right() + 1 - o.width()));
        const int left = std::max(0, std::min(inPlace, r.client.width() - o.width()));
        oscar->move(left, std::max(0, r.glass.bottom() + 1 - o.height()));
    }
    panels_.PanelReglages->setVisible(r.reglagesShown);
    TracePanel->setVisible(r.reglagesShown);
    zConstell->setVisible(r.reglagesShown);
    // The constellation's switch where the constellation shows: in the expert layout.
    ctx_.measurement.ConstellOnOffButton->setVisible(r.reglagesShown);

    video->setGeometry(r.video);
    otherVideo->hide();
    video->show();
    VideoGlassPanel->setGeometry(r.glass);
    VideoGlassBackground = ResizeBitmap(VideoGlassBackground, r.glass.width(), kGrey, r.glass.height());
    if (r.reglagesShown) {
        VideoGlassPanel->setVisible(!ExtraShown() && !ExternalShown() && !MemoShown());
    } else {
        VideoGlassPanel->setVisible(true);
    }
    VideoGlassPanel->lower();
    video->raise();
    // The QO-100 panel over the video while it is shown, the constellation and the photo panel over
    // whatever they were dragged to.
    if (ctx_.oscarPanel) ctx_.oscarPanel->raise();
    zConstell->raise();
    if (ctx_.photoPanel) ctx_.photoPanel->raise();
    if (!r.clientFirst) window_->resize(r.client);
    LastClientSize = r.client;
    // Wholly on the screen, and once more when the window manager has given it its frame. Without
    // a frame the window is its client area, placed as such: a move places a window by its frame's
    // corner, measured with the frame it had before it lost it.
    if (r.frameless) window_->setGeometry(QRect(r.windowPos, r.client));
    else controls::PlaceWindow(*window_, r.windowPos);
    if (r.reglagesShown && panels_.PanelReglages->isVisibleTo(window_)) dessineTraceDerot();
    for (QFrame* side : std::initializer_list<QFrame*>{ExtraPanel, ExternalPanel, PanelMemo1, LicensePanel})
        side->raise();
}

void Layout::BtnAffichageChange() {
    choices().chooseZoom(RgAffichage->ItemIndex());
    switch (choices().zoom()) {
    case kZoomAdapt: Z = 4; break;
    case kZoomX1: Z = 0; break;
    case kZoomMaxi:
        if (Z == 0 || Z == 4) Z = 3;
        break;
    default: break;
    }
    SetAffichage();
}

void Layout::PresetAffichage() {
    Playback& p = ctx_.playback;
    choices().choosePlayerAspect(std::min(choices().pictureFormat(), 2));
    if (choices().pictureFormat() == vortle::rx::kPictureFormatAuto) p.FormatTxt->setText("?");
    getHVdefinition();
    SetAffichage();
}

void Layout::closeSidePanels() {
    if (ExternalShown()) ShowExternalPanelChk->setChecked(false), ExternalPanel->hide();
    if (ExtraShown()) ShowExtraPanelChk->setChecked(false), ExtraPanel->hide();
}

void Layout::ChangeFormatAffichage() {
    if (debugShown()) return;
    if (expertOn()) {
        setExpert(false);
        closeSidePanels();
        Z = 0;
        if (choices().zoom() != kZoomX1) choices().chooseZoom(kZoomX1);  // runs the layout
        else SetAffichage();
        return;
    }
    if (choices().zoom() == kZoomAdapt) {
        setExpert(true);
        SetAffichage();
        dessineTraceDerot();
        return;
    }
    closeSidePanels();
    const ZoomStep step = NextZoom(Z, choices().zoom());
    Z = step.zoom;
    if (choices().zoom() != step.item) choices().chooseZoom(step.item);
    SetAffichage();
}

void Layout::ExpertOnOffClick() {
    const bool on = !expertOn();
    setExpert(on);
    if (!on) closeSidePanels();
    SetAffichage();
    dessineTraceDerot();
}

// ------------------------------------------------------------ side panels

void Layout::updateGlass() {
    if (ExtraShown() || ExternalShown() || MemoShown()) VideoGlassPanel->hide();
    else VideoGlassPanel->show();
}

void Layout::placeExtraPanel() {
    QFrame* dec = panels_.PanelDecodage;
    ExtraPanel->resize(panelSize(ExtraPanel, 0));
    if (debugShown()) {
        ExtraPanel->move(dec->x() + dec->width(), dec->y());
        return;
    }
    const QPoint trace = TracePanel->mapTo(window_, QPoint(0, 0));
    ExtraPanel->move(std::max(0, dec->x() - ExtraPanel->width()), trace.y() + 3);
    keepOverTraceAndVideo(ExtraPanel);
}

// In the expert layout a side panel covers the trace and the small video, never the settings'
// controls above them, the tuning panel beside them or the meters below them where it fits.
void Layout::keepOverTraceAndVideo(QFrame* panel) {
    if (!expertOn()) return;
    QFrame* reg = panels_.PanelReglages;
    const QPoint trace = TracePanel->mapTo(window_, QPoint(0, 0));
    const QRect region(reg->x(), trace.y(), reg->width(), reg->y() + reg->height() - trace.y());
    const int x = std::clamp(panel->x(), region.left(), std::max(region.left(), region.right() + 1 - panel->width()));
    const int bottom = std::max(region.bottom() + 1, window_->height());
    const int y = std::max(0, std::min(panel->y(), (panel->height() <= region.height() ? region.bottom() + 1 : bottom) -
                                                       panel->height()));
    panel->move(x, y);
}

void Layout::placeExternalPanel() {
    ExternalPanel->resize(panelSize(ExternalPanel, 0));
    if (debugShown()) {
        ExternalPanel->move(ExtraPanel->x() + ExtraPanel->width(), ExtraPanel->y());
        return;
    }
    const QPoint trace = TracePanel->mapTo(window_, QPoint(0, 0));
    ExternalPanel->move(std::max(0, trace.x() + TracePanel->width() - ExternalPanel->width()), trace.y() + 3);
    keepOverTraceAndVideo(ExternalPanel);
}

bool Layout::FormKeyDown(int key, bool ctrl) {
    if (!ctrl) return false;
    switch (key) {
    case Qt::Key_A:
        placeExtraPanel();
        if (debugShown()) {
            ExtraPanel->show();
        } else {
            if (expertOn()) {
                ExtraPanel->setVisible(!ExtraShown());
                ShowExtraPanelChk->setChecked(ExtraShown());
            }
            updateGlass();
        }
        if (ExtraPanel->isVisibleTo(window_)) placeExtraPanel();  // measured as shown
        ExtraPanel->raise();
        return true;
    case Qt::Key_E:
        placeExternalPanel();
        if (debugShown()) {
            ExternalPanel->show();
        } else {
            if (expertOn()) {
                ExternalPanel->setVisible(!ExternalShown());
                ShowExternalPanelChk->setChecked(ExternalShown());
            }
            updateGlass();
        }
        if (ExternalPanel->isVisibleTo(window_)) placeExternalPanel();  // measured as shown
        ExternalPanel->raise();
        return true;
    case Qt::Key_Q:
        if (ctx_.toggleOscarPanel) ctx_.toggleOscarPanel();
        return true;
    default: return false;
    }
}

void Layout::FormKeyPress(int ch) {
    if (ch == 27) ChangeFormatAffichage();
}

void Layout::zMessage(bool titleBarPress) {
    if (titleBarPress) {
        ctx_.tmrUpdate->stop();
        ctx_.TmrConstell->stop();
        titleBarHeld_ = true;
        return;
    }
    if (!titleBarHeld_) return;
    titleBarHeld_ = false;
    enable(ctx_.tmrUpdate);
    if (!core_.constellation().stopped()) enable(ctx_.TmrConstell);
}

void Layout::ShowExtraPanelChkClick() {
    placeExtraPanel();
    if (debugShown()) {
        ExtraPanel->show();
    } else {
        ExtraPanel->setVisible(ShowExtraPanelChk->Checked());
        updateGlass();
    }
    if (ExtraShown()) placeExtraPanel();  // measured as shown
    ExtraPanel->raise();
}

void Layout::ShowExternalPanelChkClick() {
    placeExternalPanel();
    if (debugShown()) {
        ExternalPanel->show();
    } else {
        ExternalPanel->setVisible(ShowExternalPanelChk->Checked());
        updateGlass();
    }
    if (ExternalShown()) placeExternalPanel();  // measured as shown
    ExternalPanel->raise();
}

void Layout::FermeExtraPanelBtnClick() {
    ExtraPanel->hide();
    ShowExtraPanelChk->setChecked(false);
    QFrame* dec = panels_.PanelDecodage;
    ExtraPanel->move(dec->x() + dec->width(), dec->y());
    if (!ExternalShown() && !MemoShown()) VideoGlassPanel->show();
}

void Layout::FermeExternalPanelBtnClick() {
    if (debugShown()) return;
    ExternalPanel->hide();
    ShowExternalPanelChk->setChecked(false);
}

void Layout::VoirInfos() { showInfo(CheckInfo->Checked()); }

void Layout::showInfo(bool shown) {
    QFrame* dec = panels_.PanelDecodage;
    infoShown_ = shown;
    if (infoShown_) {
        PanelMemo1->move(std::max(0, dec->x() - PanelMemo1->width() - 1), dec->y() + 71);
        VideoGlassPanel->hide();
        PanelMemo1->show();
        PanelMemo1->raise();
        return;
    }
    PanelMemo1->hide();
    LicensePanel->hide();
    if (!ExternalShown() && !ExtraShown()) VideoGlassPanel->show();
    if (!expertOn()) {
        core_.constellation().clearTraceCount();
        dessineTraceDerot();
    }
}

void Layout::FermePanelMemo1BtnClick() {
    CheckInfo->setChecked(false);
    showInfo(false);
}

void Layout::ClearMemoBtnClick() { ctx_.memo->Lines().Clear(); }

void Layout::SeeLicenseBtnClick() {
    if (LicensePanel->isVisibleTo(window_)) {
        LicensePanel->hide();
        if (infoShown_) PanelMemo1->show();
        return;
    }
    const int right = PanelMemo1->x() + PanelMemo1->width();
    int top = PanelMemo1->y();
    const int bottomLimit = panels_.PanelInstruments->y() + panels_.PanelInstruments->height();
    if (top + LicensePanel->height() > bottomLimit) top = std::max(0, bottomLimit - LicensePanel->height());
    LicensePanel->move(std::max(0, right - LicensePanel->width()), top);
    PanelMemo1->hide();
    LicensePanel->show();
    LicensePanel->raise();
}

void Layout::ChangeTransparenceBtnClick() {
    VideoGlassPanel->setAutoFillBackground(!VideoGlassPanel->autoFillBackground());
}

// ------------------------------------------------------- colours, captions

void Layout::initInterfaceColor() {
    // Each control its own colour (the memo panel and the constellation no longer their parent's).
    for (const SchemeEntry& e : ColourScheme()) paintBackground(e);
    zConstell->raise();
}

void Layout::LangueChangeGB() {
    ctx_.playback.RgFormat->setCaption("Format");
    RgAffichage->setCaption("Zoom");
    CheckInfo->setCaption("Info");
    if (ctx_.otherCaptions) ctx_.otherCaptions();
    const std::pair<QLabel*, const char*> captions[] = {
        {StaticText3, "Frequency"},      {StaticText83, "Freq --->"},   {StaticText101, "Carrier Width:"},
        {StaticText89, "SR set:"},       {StaticText7, "Deviation:"},   {StaticText91, "SR --->"},
        {StaticText9, "TV mode:"},       {StaticText61, "AGC1 ="},      {StaticText62, "AGC2 ="},
        {StaticText29, "Error counter"}, {DirAntenneTxt, "Ant. Dir."},  {StaticText76, "Gain"},
        {StaticText77, "Preamp"},        {StaticText78, "Lg Msg"},      {StaticText17, "Imbal="},
        {StaticText64, "PIDs"},          {StaticText51, "Width :"},     {StaticText52, "Height :"},
        {StaticText48, "VIDEO"},         {StaticText49, "AUDIO"},       {Label4, "Program"},
        {Label5, "infos :"},             {Label6, "Lg Pic"},            {Label9, "sec"},
        {REcordOnOffTxt, "Record"},      {StaticText45, "Audio level"}, {Label14, "Target dev."},
        {StaticText21, "Carrier"},
    };
    for (const auto& [label, text] : captions)
        if (label) label->setText(text);
    // The NIM's frequency range and smallest symbol rate in the title (no NIM: the title stays).
    const std::string_view range = hw::ProfileOf(core_.state().NimState).titleRange;
    if (!range.empty())
        window_->setWindowTitle(QString("MINIVORTLE v1.0.1.0r - Receiver/Analyser DVB-S/S2 ") +
                                QString::fromUtf8(range.data(), static_cast<qsizetype>(range.size())));
}

// ------------------------------------------- constellation and the trace

void Layout::ConstellOnOffButtonClick() {
    // The switch turns the core's choice over; the measurement's view shows it.
    const bool on = core_.constellation().stopped();
    core_.constellation().setStopped(!on);
    if (on) {
        enable(ctx_.TmrConstell);
    } else {
        ctx_.TmrConstell->stop();
        // A sample read before the switch is not kept later.
        if (TConstellThread* bus = ctx_.constellThread.get()) bus->Forget(TConstellThread::ConstellationSample);
    }
}

void Layout::rempli_16val_TabloConstellations() {
    rx::ConstellationCore& c = core_.constellation();
    auto read = c.sampleReader();
    if (!read || c.stopped()) {
        DrawConstellationWhenWanted();
        return;
    }
    auto use = [&c](const rx::ConstellationCore::Batch& batch) { c.keep(batch); };
    TConstellThread* bus = ctx_.constellThread.get();
    if (bus && bus->Threaded()) {
        // The sixteen points of a sample in one bus exchange, a sample every 20 ms, read on the bus
        // thread at its own pace and left there; this timer then ticks once per measurement tick,
        // keeps what came in the order it was read and asks for the samples up to a little past
        // its next tick. Fifty samples a second so wake this thread no more often than the
        // measurement does; once the timer stops, the samples stop with what it asked for.
        bus->TakeResults(TConstellThread::ConstellationSample);
        const int interval = std::max(ctx_.TmrConstell->interval(), kConstellSampleMs);
        bus->PostHeld<rx::ConstellationCore::Batch>(TConstellThread::ConstellationSample, std::move(read), std::move(use),
                                                    interval / kConstellSampleMs + 2,
                                                    std::chrono::milliseconds(kConstellSampleMs));
    } else {
        use(read());  // no bus thread (the constellation was off when the box came up)
    }
    DrawConstellationWhenWanted();
}

void Layout::DrawConstellationWhenWanted() {
    if (core_.constellation().takeDrawing()) DrawConstellation();
}

void Layout::DrawConstellation() {
    const QImage img = DrawConstellationImage(Ring.Points(), zConstell->width(), zConstell->height());
    zCompCanvas1->StartPaint();
    zCompCanvas1->Canvas()->Draw(0, 0, img);
    zCompCanvas1->EndPaint();
    ++constellDraws_;
}

void Layout::InitTraceDerot() {
    core_.constellation().initTrace();
    ShowTraceDerot(true);
}

void Layout::dessineTraceDerot() {
    core_.constellation().traceStep();
    ShowTraceDerot(false);
}

void Layout::ShowTraceDerot(bool init) {
    QImage img;
    if (init) {
        img = QImage(ImageTrace->width(), ImageTrace->height(), QImage::Format_RGB32);
        img.fill(Qt::black);
    } else {
        img = DrawDerotTraceImage(core_.constellation().trace(), ImageTrace->width(), ImageTrace->height(),
                                  core_.state().DeviationTarget, core_.tuning().panel().scanWidth,
                                  window_->palette().color(QPalette::Highlight));
    }
    ImageTrace->setPixmap(QPixmap::fromImage(img));
}

// ------------------------------------------------------------------ keys

void Layout::InstallKeyFilter() {
    if (keyFilterInstalled_ || !qApp) return;
    qApp->installEventFilter(this);
    keyFilterInstalled_ = true;
}

bool Layout::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Read-outs that widen with what they show widen the meters: the window is laid out again
    // so that they stay inside it.
    if (t == QEvent::LayoutRequest && watched == panels_.PanelInstruments && !relayingOut_ && window_->isVisible() &&
        panelSize(panels_.PanelInstruments, 0).width() > panels_.PanelInstruments->width()) {
        relayingOut_ = true;
        SetAffichage();
        relayingOut_ = false;
        return false;
    }
    if (t == QEvent::NonClientAreaMouseButtonPress && watched == window_) {
        zMessage(true);
        return false;
    }
    if (t == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            Playback& p = ctx_.playback;
            if (w == ctx_.expertSwitch) {
                ExpertOnOffClick();
                return true;
            }
            if (w == p.Panel_video || w == VideoGlassPanel) {
                ChangeFormatAffichage();
                return true;
            }
        }
    }
    if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) {
        if (t == QEvent::MouseButtonPress || t == QEvent::KeyRelease || t == QEvent::Move) zMessage(false);
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != window_) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const bool ctrl = k->modifiers().testFlag(Qt::ControlModifier);
    // Ctrl+A in a digit field is the field's own (all its digits selected, to type over).
    const bool fieldSelectAll = k->key() == Qt::Key_A && qobject_cast<controls::TDigitEdit*>(w) != nullptr;
    const bool ours = (ctrl && !fieldSelectAll && (k->key() == Qt::Key_A || k->key() == Qt::Key_E || k->key() == Qt::Key_Q)) ||
                      k->key() == Qt::Key_Escape;
    if (!ours) return false;
    // A shortcut override accepted keeps an edit from taking the key (Ctrl+A select-all).
    if (t == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (k->key() == Qt::Key_Escape) {
        if (!ctx_.keyPressAttached || ctx_.keyPressAttached()) FormKeyPress(27);
        return true;
    }
    if (!ctx_.keyDownAttached || ctx_.keyDownAttached()) FormKeyDown(k->key(), ctrl);
    return true;
}

}  // namespace receiver
