// The scanner window's arrangement, for a 1366 x 768 screen: across the top the sweep (station
// labels, bar spectra, scan graph, station buttons) and beside it a column of instrument panels
// (presets, switches, the scan path's meters and spin buttons with the calibration, the video
// panel or the derotator traces); below them the page tabs and the status strip on one line, then
// one page at a time: the receive path's controls, its measurements, the stream or the logs. The
// debug view (the scan path's debug panel, the debug read-backs and the receive path's
// demodulator settings) is a window of its own, in two columns, shown while the view is on, so
// that the main window keeps its size. Each concern's panel is a unit with its own grid: what a
// concern adds to its panel stays inside it.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include <QApplication>
#include <algorithm>
#include <vector>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "common/display/StreamStatistics.h"
#include "controls/MovablePanel.h"
#include "controls/MovablePanelPlace.h"
#include "controls/WindowPlacement.h"
#include "scanner/FormControls.h"
#include "scanner/Presets.h"
#include "scanner/ScanAgcSteps.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/ScanSetup.h"
#include "scanner/TfrmMain.h"
#include "scanner/Player.h"

namespace scanner {

namespace {
template <class Panel = QFrame>
Panel* frame(QWidget* parent, const char* name) {
    auto* f = new Panel(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}
}  // namespace

void TfrmMain::arrangePanels() {
    // The window's own font, small like the box programs' forms: dense panels on a laptop screen.
    QFont small = font();
    small.setPointSizeF(7.5);
    setFont(small);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(2);

    // Upper band: the sweep (scan graph, bar spectra, station buttons) and, beside it, a column of
    // instrument panels. Lower band: the page tabs with the status strip on one line, then the
    // receive path, its measurements, the stream or the logs, one page at a time.
    auto* upper = new QHBoxLayout;
    upper->setSpacing(2);
    upper->addWidget(sweepPanel_, 0, Qt::AlignTop);
    auto* pageTabs = new QTabBar(this);
    pageTabs->setObjectName("PageTabs");
    pageTabs->setDrawBase(false);
    pageTabs->setExpanding(false);
    for (const char* caption : {"Receive", "Measurements", "Stream", "Logs"}) pageTabs->addTab(caption);
    receiveSlot_ = new QStackedLayout;
    receiveSlot_->addWidget(receiveMeasurement_->panel());
    auto* streamPage = frame(this, "PanelStream");
    streamSlot_ = new QVBoxLayout(streamPage);
    streamSlot_->setContentsMargins(1, 1, 1, 1);
    streamSlot_->setSpacing(2);
    receiveSlot_->addWidget(streamPage);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    switches_ = new SwitchPanel({ScanTimerScan, AfficheMesuresTmr, ScanPauseBtn, sweepPanel_->StopAfficheMesuresChk,
                                 sweepPanel_->scanDetectAllChk, [this](const std::string& s) { log(s); },
                                 [this] { return st_.DebugViewOn; }},
                                this);
    // The width changes do nothing unless "Freq mode" is on "scan".
    sweepPanel_->scanFreqMode = [this] { return switches_->ScanFreqModeRg->ItemIndex() == 0; };
    // The scan presets follow the frequency mode of the sweep.
    presets_ = new PresetPanel({&settings_, &st_, sweepPanel_, switches_->ScanFreqModeRg,
                                [this] { return st_.DebugViewOn; },
                                [this] { return st_.DebugViewOn; },
                                [this](const std::string& s) { log2(s); }},
                               this);
    column->addWidget(presets_);
    column->addWidget(switches_);

    // The meters and spin buttons of the scan path: a grid of captioned cells, on a panel that the
    // operator may drag elsewhere.
    auto* instruments = frame<controls::MovablePanel>(this, "PanelInstruments");
    instruments_ = instruments;
    auto* ig = new QGridLayout(instruments_);
    ig->setContentsMargins(2, 2, 2, 2);
    ig->setHorizontalSpacing(4);
    ig->setVerticalSpacing(1);
    ScanMeterAGC1 = new controls::TzcDinMeter(instruments_);
    ScanMeterAGC1->setObjectName("ScanMeterAGC1");
    ScanMeterAGC1->setCaption1("AGC1");
    ScanMeterAGC2 = new controls::TzcDinMeter(instruments_);
    ScanMeterAGC2->setObjectName("ScanMeterAGC2");
    ScanMeterAGC2->setCaption1("AGC2");
    for (controls::TzcDinMeter* m : {ScanMeterAGC1, ScanMeterAGC2}) {
        m->setFixedSize(72, 72);
        m->setNeedleLength(50);
    }
    auto spin = [this](const char* name) {
        auto* b = new controls::TzcCenterSpinBtn(instruments_);
        b->setObjectName(name);
        b->setFixedSize(16, 42);
        return b;
    };
    auto caption = [this](const QString& text) {
        auto* l = new QLabel(text, instruments_);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        return l;
    };
    ScanUpDownWidth = spin("ScanUpDownWidth");
    Scan_stepUpdown = spin("Scan_stepUpdown");
    for (controls::TzcCenterSpinBtn* b : {ScanUpDownWidth, Scan_stepUpdown}) {
        connect(b, &controls::TzcCenterSpinBtn::OnUpClick, sweepPanel_, &SweepPanel::scanWidthUp);
        connect(b, &controls::TzcCenterSpinBtn::OnDownClick, sweepPanel_, &SweepPanel::ScanWidthDown);
    }
    scanAGC1refUpDown = spin("scanAGC1refUpDown");
    scanAGC2refUpDown = spin("scanAGC2refUpDown");
    ScanAGC1RefTxt = new QLabel(instruments_);
    ScanAGC1RefTxt->setObjectName("ScanAGC1RefTxt");
    ScanAGC1RefTxt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    connect(scanAGC1refUpDown, &controls::TzcCenterSpinBtn::OnUpClick, this, [this] { scanAGC1refUpDownClick(true); });
    connect(scanAGC1refUpDown, &controls::TzcCenterSpinBtn::OnDownClick, this,
            [this] { scanAGC1refUpDownClick(false); });
    connect(scanAGC2refUpDown, &controls::TzcCenterSpinBtn::OnUpClick, this, [this] { scanAGC2refUpDownClick(true); });
    connect(scanAGC2refUpDown, &controls::TzcCenterSpinBtn::OnDownClick, this,
            [this] { scanAGC2refUpDownClick(false); });
    DerotatorViewChk = FormCheckBox(instruments_, "Derot view", "DerotatorViewChk");
    initTraceDerotBtn = FormButton(instruments_, "Clear trace", "initTraceDerotBtn");
    ig->addWidget(ScanMeterAGC1, 0, 0, 3, 1);
    ig->addWidget(ScanMeterAGC2, 0, 1, 3, 1);
    ig->addWidget(caption("width"), 0, 2, 1, 2);
    ig->addWidget(ScanUpDownWidth, 1, 2, Qt::AlignHCenter);
    ig->addWidget(Scan_stepUpdown, 1, 3, Qt::AlignHCenter);
    ig->addWidget(caption("AGC1 ref"), 0, 4);
    ig->addWidget(scanAGC1refUpDown, 1, 4, Qt::AlignHCenter);
    ig->addWidget(ScanAGC1RefTxt, 2, 4);
    ig->addWidget(caption("AGC2 ref"), 0, 5);
    ig->addWidget(scanAGC2refUpDown, 1, 5, Qt::AlignHCenter);
    ig->addWidget(DerotatorViewChk, 0, 6, 2, 1);
    ig->addWidget(initTraceDerotBtn, 2, 6);
    ig->setColumnStretch(7, 1);
    // The calibration beside the instruments: each keeps its own grid.
    auto* instrumentsRow = new QHBoxLayout;
    instrumentsRow->setSpacing(2);
    instrumentsRow->addWidget(new controls::MovablePanelPlace(instruments, this));
    if (calibrationPanel_) instrumentsRow->addWidget(calibrationPanel_, 1, Qt::AlignTop);
    column->addLayout(instrumentsRow);

    // The two traces side by side, sharing the column's width (each picture as wide as its image),
    // the receive trace's width choice below them once the receive panel exists; a panel that the
    // operator may drag elsewhere.
    auto* traces = frame<controls::MovablePanel>(this, "PanelDerotatorTraces");
    PanelDerotatorTraces = traces;
    tracesColumn_ = new QVBoxLayout(PanelDerotatorTraces);
    tracesColumn_->setContentsMargins(1, 1, 1, 1);
    tracesColumn_->setSpacing(2);
    auto* tl = new QHBoxLayout;
    tl->setSpacing(2);
    tracesColumn_->addLayout(tl);
    traceP2_.Init();
    traceP1_.Init();
    constexpr int kTraceLeastWidth = 182;
    ImageTrace = new DerotatorTraceView(traceP2_, kTraceLeastWidth, PanelDerotatorTraces);
    ImageTrace->setObjectName("ImageTrace");
    ScanImageTrace = new DerotatorTraceView(traceP1_, kTraceLeastWidth, PanelDerotatorTraces);
    ScanImageTrace->setObjectName("ScanImageTrace");
    tl->addWidget(ImageTrace);
    tl->addWidget(ScanImageTrace);
    PanelDerotatorTraces->hide();
    // The player's video panel goes here once the stream side is wired; it shares its place with
    // the derotator traces.
    MediaPlayerPanel = frame(this, "MediaPlayerPanel");
    mediaSlot_ = new QVBoxLayout(MediaPlayerPanel);
    mediaSlot_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new controls::MovablePanelPlace(traces, this));
    column->addWidget(MediaPlayerPanel, 1);

    memos_ = frame(this, "PanelMemos");
    auto* ml = new QHBoxLayout(memos_);
    ml->setContentsMargins(1, 1, 1, 1);
    ml->setSpacing(2);
    ml->addWidget(ScanMemo1, 3);
    ml->addWidget(ScanMemo2, 2);
    receiveSlot_->addWidget(memos_);
    // The receive panel joins the pages once the box is up.
    auto page = [this, streamPage](int tab) -> QWidget* {
        switch (tab) {
        case 0: return receive_;
        case 1: return receiveMeasurement_->panel();
        case 2: return streamPage;
        default: return memos_;
        }
    };
    connect(pageTabs, &QTabBar::currentChanged, this, [this, page](int tab) {
        if (QWidget* w = page(tab)) receiveSlot_->setCurrentWidget(w);
    });

    upper->addLayout(column, 1);

    // The debug view's window: the scan path's debug panel and the debug read-backs in the first
    // column, the receive path's demodulator settings in the second (placeDemodSettings). The
    // columns scroll where the screen is narrower than both: every panel of the view stays shown
    // while the view is on.
    debugView_ = new QWidget(this, Qt::Window);
    debugView_->setObjectName("DebugView");
    debugView_->setWindowTitle("Scan&Vortle debug");
    debugView_->setFont(small);
    auto* outer = new QVBoxLayout(debugView_);
    outer->setContentsMargins(0, 0, 0, 0);
    debugScroll_ = new QScrollArea(debugView_);
    debugScroll_->setWidgetResizable(true);
    debugScroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(debugScroll_);
    auto* content = new QWidget;
    content->setObjectName("DebugViewContent");
    auto* dl = new QHBoxLayout(content);
    dl->setContentsMargins(2, 2, 2, 2);
    dl->setSpacing(2);
    for (QVBoxLayout*& c : debugColumns_) {
        c = new QVBoxLayout;
        c->setSpacing(2);
        dl->addLayout(c);
    }
    debugScroll_->setWidget(content);
    PanelDebug = new DebugPanel(content);
    PanelDebug->hide();
    ScanPathPanel* p1 = sweepPanel_->ScanPanelDebug;
    p1->setParent(content);
    p1->hide();
    debugColumns_[0]->addWidget(p1);
    QWidget* counters = sweepPanel_->PanelCompteur;
    counters->setParent(content);
    counters->hide();
    debugColumns_[0]->addWidget(counters);
    // Dragged, the debug panel stays in the view's columns.
    debugColumns_[0]->addWidget(new controls::MovablePanelPlace(PanelDebug, content, content));
    amplifiers_->setParent(content);
    amplifiers_->hide();
    debugColumns_[0]->addWidget(amplifiers_);
    for (QVBoxLayout* c : debugColumns_) c->addStretch(1);
    top->addLayout(upper);
    // The OSCAR-100 grid opens over the window (Ctrl+Q): the window is at least as wide as it.
    top->addStrut(presets_->OscarPanel->sizeHint().width());

    statusStrip_ = frame(this, "PanelStatus");
    auto* sl = new QHBoxLayout(statusStrip_);
    sl->setContentsMargins(2, 0, 2, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{MiniVortlexNameTxt, ScanNimNameTxt, amplifiers_->LNAoverload,
                                                     calibration_ppmTxt,
                                                     ScanPauseBtn, ScanPixelStepTxt, ScanNbEchantillonsTxt, NbBufferTxt})
        sl->addWidget(w);
    sl->addStretch();
    sl->addWidget(ScanBtnQuitter);
    // The page tabs and the status strip share one line.
    auto* tabsRow = new QHBoxLayout;
    tabsRow->setSpacing(4);
    tabsRow->addWidget(pageTabs, 0, Qt::AlignBottom);
    tabsRow->addWidget(statusStrip_, 1);
    top->addLayout(tabsRow);
    top->addLayout(receiveSlot_, 1);

    connect(switches_->DebugViewChk, &controls::TzcCheckBox::OnClick, this,
            [this] { showDebugView(switches_->DebugViewChk->Checked()); });
    connect(switches_->CopyFreqBtn, &controls::TzGradBtn::OnClick, this, [this] { CopyFreqBtnClickP2(); });
    connect(switches_->CorrectLNBFreqBtn, &controls::TzGradBtn::OnClick, this, [this] { CorrectLNBFreqBtnClick(); });
    // The sweep draws the scan path's trace while it is shown.
    connect(sweepPanel_, &SweepPanel::sampled, this, [this](std::int32_t offset) {
        if (PanelDerotatorTraces->isVisible()) DessineTraceDerotP1(offset);
    });
    connect(DerotatorViewChk, &controls::TzcCheckBox::OnClick, this, [this] { DerotatorViewChkClick(); });
    connect(initTraceDerotBtn, &controls::TzGradBtn::OnClick, this, [this] { initTraceDerotBtnClick(); });
    connect(AfficheMesuresTmr, &QTimer::timeout, this, [this] {
        if (PanelDerotatorTraces->isVisible()) dessineTraceDerotP2();
        if (st_.DebugViewOn) {
            PanelDebug->AfficheDebugReadoutsP2();
            showStreamCounters();
        }
    });
    if (sweepPanel_->speed_asked_chk) {
        auto speed = [this](bool on) {
            traceP1_.SpeedAsked = on;
            traceP2_.SpeedAsked = on;
        };
        speed(sweepPanel_->speed_asked_chk->Checked());
        connect(sweepPanel_->speed_asked_chk, &controls::TzcCheckBox::OnClick, this,
                [speed, box = sweepPanel_->speed_asked_chk] { speed(box->Checked()); });
    }
    // Key preview: the window sees the keys of its controls first.
    qApp->installEventFilter(this);
}

void TfrmMain::placeDemodSettings() {
    // The receive trace's width choice sits under the traces.
    receive_->FreqScanWidthRg->setParent(PanelDerotatorTraces);
    tracesColumn_->addWidget(receive_->FreqScanWidthRg);
    receive_->FreqScanWidthRg->show();
    QFrame* settings = receive_->PanelDemodSettings;
    const bool on = st_.DebugViewOn;
    settings->setParent(debugScroll_->widget());
    debugColumns_[1]->insertWidget(0, settings);
    settings->setVisible(on);
}

void TfrmMain::showDebugView(bool on) {
    st_.DebugViewOn = on;
    sweepPanel_->ScanPanelDebug->setVisible(on);
    sweepPanel_->PanelCompteur->setVisible(on);
    PanelDebug->setVisible(on);
    if (on) PanelDebug->MasterAC_GPIOtxt->setText(QString::asprintf("$%.2x", static_cast<unsigned>(st_.Box.GpioHigh)));
    amplifiers_->setVisible(on && amplifiers_->HasAmplifiers());
    if (receive_) receive_->PanelDemodSettings->setVisible(on);
    // The presets show on the main window while the view is on: it may grow with them, first, so
    // that the view is placed beside it as it is then, and it stays wholly on the screen.
    presets_->SRFreqPresetsChkClick();
    if (on && isVisible()) {
        const QSize before = size();
        if (QLayout* l = layout()) l->activate();
        if (size() != before) controls::PlaceWindow(*this);
    }
    if (on) {
        placeDebugView();
        debugView_->show();
        debugView_->raise();
    } else {
        debugView_->hide();
    }
}

void TfrmMain::placeDebugView() {
    // As large as its columns, up to the room on the main window's screen, and where it covers
    // none of the main window's controls: beside the main window, in the room the screen has
    // there (it scrolls where that room is narrower than its columns). Without a window manager
    // neither window can be moved or raised, so a view over the main window would hide the
    // controls, its Debug tick box among them, for good. Only where the screen has no room of use
    // beside the main window does it go over the main window, left of the column that holds the
    // Debug tick box, which stays in reach.
    QWidget* content = debugScroll_->widget();
    content->adjustSize();
    QSize want = content->sizeHint() + QSize(2, 2);
    QSize bound = controls::RoomOnScreenOf(*debugView_, *this);
    if (bound.isEmpty()) bound = QSize(1366, 738);
    const int beside = isVisible() ? controls::RoomBesideWindow(*debugView_, *this) : 0;
    constexpr int kLeastUsefulWidth = 80;
    const bool over = isVisible() && beside < std::min(want.width(), kLeastUsefulWidth);
    if (isVisible() && !over) bound.setWidth(std::min(bound.width(), beside));
    if (over) {
        // No wider than the part of the main window left of the switches' column.
        const QMargins frame = controls::FrameMargins(*debugView_).isNull() ? controls::FrameMargins(*this)
                                                                             : controls::FrameMargins(*debugView_);
        const int left = switches_->mapTo(this, QPoint(0, 0)).x() - frame.left() - frame.right();
        bound = bound.boundedTo(QSize(std::max(kLeastUsefulWidth, left), height()));
    }
    if (want.width() > bound.width()) want.rheight() += debugScroll_->horizontalScrollBar()->sizeHint().height();
    if (want.height() > bound.height()) want.rwidth() += debugScroll_->verticalScrollBar()->sizeHint().width();
    debugView_->resize(want.boundedTo(bound));
    if (over) controls::PlaceWindow(*debugView_, frameGeometry().topLeft());
    else controls::PlaceBesideWindow(*debugView_, *this);
}

void TfrmMain::mainWindowChanged() {
    mainWindowChangePending_ = false;
    const bool resized = mainWindowResized_;
    mainWindowResized_ = false;
    if (!isVisible()) return;
    // Grown by its layout (a page shown the first time may need more width): back wholly on the
    // screen where it now reaches past it. (Moved by the operator, it stays where it was put.)
    if (resized) {
        std::vector<QRect> screens;
        for (QScreen* s : QGuiApplication::screens()) screens.push_back(s->availableGeometry());
        const int k = controls::ScreenHolding(frameGeometry(), screens);
        if (k >= 0 && !screens[static_cast<std::size_t>(k)].contains(frameGeometry())) controls::PlaceWindow(*this);
    }
    // The debug view out of the way of the main window it came to lie over.
    if (debugView_->isVisible() && debugView_->frameGeometry().intersects(frameGeometry())) placeDebugView();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible()) {
        if (event->type() == QEvent::Resize) mainWindowResized_ = true;
        if (!mainWindowChangePending_) QTimer::singleShot(0, this, [this] { mainWindowChanged(); });
        mainWindowChangePending_ = true;
    }
    // The debug view's window closed by its frame: the debug view goes off as by its switch.
    if (watched == debugView_ && event->type() == QEvent::Close) {
        if (st_.DebugViewOn) switches_->DebugViewChk->setChecked(false);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w) || w == debugView_ || debugView_->isAncestorOf(w))) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (FormKeyDown(k->key(), k->modifiers())) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Q && (modifiers & Qt::ControlModifier)) {
        // The grid opens over the video panel, moved left and up as far as it needs to stay on
        // the window.
        QFrame* grid = presets_->OscarPanel;
        const QPoint video = MediaPlayerPanel->mapTo(this, QPoint(0, 0));
        grid->adjustSize();
        grid->move(std::max(0, std::min(video.x(), width() - grid->width())),
                   std::max(0, std::min(video.y(), height() - grid->height())));
        grid->setVisible(grid->isHidden());
        if (grid->isVisible()) grid->raise();
        return true;
    }
    // The views' keys: Ctrl+A the extra panel, Escape the large video.
    if (!views_) return false;
    if ((modifiers & Qt::ControlModifier) && views_->FormKeyDown(key, true)) return true;
    if (key == Qt::Key_Escape) {
        views_->FormKeyPress(27);
        return true;
    }
    return false;
}

void TfrmMain::scanAGC1refUpDownClick(bool up) {
    if (!hw_) return;
    if (const auto v = StepAgc1RefP1(hw_->demod, up)) ScanAGC1RefTxt->setText(QString::number(*v));
}

void TfrmMain::scanAGC2refUpDownClick(bool up) {
    // The position bar's own change handler writes the reference and shows it.
    QSlider* bar = sweepPanel_->ScanSpectrumPositionBar;
    bar->setValue(StepSpectrumPosition(bar->value(), up));
}

void TfrmMain::buildScanFreqAndWidthPanel() {
    // Not in a layout: the scan set-up moves it over the window.
    ScanPanelScanFreqAndWidth = frame(this, "ScanPanelScanFreqAndWidth");
    auto* l = new QHBoxLayout(ScanPanelScanFreqAndWidth);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(4);
    l->addWidget(new QLabel("Scan Freq", ScanPanelScanFreqAndWidth));
    // The centre entered here goes to the sweep's centre field and is applied as there.
    auto* freq = new QLineEdit(ScanPanelScanFreqAndWidth);
    freq->setObjectName("ScanSetupFreqTxt");
    freq->setInputMask("99999999");
    freq->setFixedWidth(80);
    l->addWidget(freq);
    connect(freq, &QLineEdit::returnPressed, this, [this, freq] {
        sweepPanel_->ScanmskFrequency->setText(freq->text());
        sweepPanel_->ScanmskFrequencyChangeP1();
    });
    l->addWidget(new QLabel("Width", ScanPanelScanFreqAndWidth));
    auto* down = FormButton(ScanPanelScanFreqAndWidth, "-", "ScanSetupWidthDownBtn");
    auto* up = FormButton(ScanPanelScanFreqAndWidth, "+", "ScanSetupWidthUpBtn");
    for (controls::TzGradBtn* b : {down, up}) {
        b->setFixedWidth(24);
        l->addWidget(b);
    }
    connect(down, &controls::TzGradBtn::OnClick, sweepPanel_, &SweepPanel::ScanWidthDown);
    connect(up, &controls::TzGradBtn::OnClick, sweepPanel_, &SweepPanel::scanWidthUp);
    ScanPanelScanFreqAndWidth->adjustSize();
    ScanPanelScanFreqAndWidth->setVisible(st_.ScanFreqAndWidthShown);
    presets_->scanQO100_Panel->setVisible(st_.QO100PanelShown);
}

void TfrmMain::placeScanSetupPanels(int item) {
    QFrame* fw = ScanPanelScanFreqAndWidth;
    QFrame* qo = presets_->scanQO100_Panel;
    const ScanSetupPlacement at = ScanSetupPanelPlace(st_.PixelScale);
    fw->adjustSize();
    if (item == kScanSetupGeneric) {
        fw->move(std::min(at.left, std::max(0, width() - fw->width())), std::min(at.top, std::max(0, height() - fw->height())));
    }
    fw->setVisible(st_.ScanFreqAndWidthShown);
    if (st_.ScanFreqAndWidthShown) fw->raise();
    // The QO-100 presets keep their cell among the presets.
    qo->setVisible(st_.QO100PanelShown);
}

void TfrmMain::placePpmPanel(CalibrationPanel::PpmPanelAt at) {
    using At = CalibrationPanel::PpmPanelAt;
    QWidget* p = calibrationPanel_->PPM_Panel;
    QVBoxLayout* column = debugColumns_[0];
    if (at == At::InTheWindow) {
        // Back from the debug view: the window's room for it.
        if (p->parentWidget() != this) p->setParent(this);
        sweepPanel_->GiveRoomToCalibration(true);
        p->raise();
        return;
    }
    sweepPanel_->GiveRoomToCalibration(false);
    if (at == At::InTheDebugView && p->parentWidget() != debugScroll_->widget()) {
        // Last in the first column, above its stretch.
        column->insertWidget(column->count() - 1, p);
        if (debugView_->isVisible()) QTimer::singleShot(0, this, [this] { if (debugView_->isVisible()) placeDebugView(); });
    }
}

QList<QWidget*> TfrmMain::panels() const {
    QList<QWidget*> out{sweepPanel_, receiveMeasurement_->panel(), presets_, switches_, calibrationPanel_, instruments_,
                        PanelDerotatorTraces, MediaPlayerPanel, memos_, statusStrip_};
    if (receive_) out.push_back(receive_);
    // Panels added later by the other concerns are direct child frames of the window too.
    for (QFrame* f : findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (!out.contains(f) && f != presets_->OscarPanel && f->layout()) out.push_back(f);
    return out;
}

QList<QWidget*> TfrmMain::debugPanels() const {
    QList<QWidget*> out{sweepPanel_->ScanPanelDebug, PanelDebug};
    if (receive_) out.push_back(receive_->PanelDemodSettings);
    return out;
}

void TfrmMain::dessineTraceDerotP2() {
    const ReceiveLockState& ls = receiveMeasurement_->lockState();
    const int item = receive_ ? receive_->controlValues().freqScanWidthItem : ReceiveControls{}.freqScanWidthItem;
    // Centred on the offset found at the first lock: the receive tuning's own once it exists (the
    // lock logic writes it there).
    const std::int32_t target = receive_ ? receive_->receiveState().TargetDeviation : ls.TargetDeviation;
    traceP2_.Draw(ls.CarrierOffsetP2, target, DerotatorTrace::SpanKHz(DerotatorTrace::Path::Receive, item));
    ImageTrace->update();
}

void TfrmMain::DessineTraceDerotP1(std::int32_t carrierOffsetP1KHz) {
    const BandSweep* sweep = sweepPanel_->sweep();
    const std::int32_t pre = sweep ? sweep->Geometry.TunerPreOffset : 0;
    const int item = sweepPanel_->ScanFreqScanWidthRg->ItemIndex();
    traceP1_.Draw(carrierOffsetP1KHz + pre, pre, DerotatorTrace::SpanKHz(DerotatorTrace::Path::Scan, item));
    ScanImageTrace->update();
}

void TfrmMain::showStreamCounters() {
    const vortle::stream::IntakeState& in = stream_->intake();
    DebugPanel::StreamCounters c;
    c.misaligned = in.SyncErrorCount.load();
    c.tooShort = in.IncompleteBlockCount.load();
    c.readsTooShort = in.ShortReadCount.load();
    c.ringBlocks = stream_->ring().Count();
    c.withoutPayload = naming_ ? naming_->PacketsWithoutPayload() : 0;
    PanelDebug->ShowStreamCounters(c);
    // The byte total as the scanner keeps it (its low 32 bits), in packets.
    const auto total = static_cast<std::uint32_t>(in.TotalBytesReceived.load());
    if (naming_) naming_->txtPacketCount->setText(QString::fromStdString(vortle::display::PacketCountText(total)));
}

void TfrmMain::initTraceDerotBtnClick() {
    traceP1_.Init();
    ScanImageTrace->update();
}

void TfrmMain::CopyFreqBtnClickP2() {
    if (!receive_) return;
    const ReceiveState& rs = receive_->receiveState();
    ReceiveControls& c = receive_->controlValues();
    const long long offset = ParsePresetNumber(receive_->MskLNBOffset->text().toStdString()).value_or(0);
    const long long f = FoundFrequencyKHz(receiveMeasurement_->lockState().CarrierOffsetP2, rs.ReceiveTunerFreqRead,
                                          rs.AskedIF, st_.CalibrationPPM, offset, c.minusSign);
    c.frequencyText = Format8(f);
    c.offsetText = receive_->MskLNBOffset->text().toStdString();
    receive_->mskFrequency->setText(QString::fromStdString(c.frequencyText));
    receive_->tuning().FrequencyEntered();
}

void TfrmMain::CorrectLNBFreqBtnClick() {
    // Only with a full lock of the receive path.
    if (!receive_ || receiveMeasurement_->lockState().StandardFlag == 0) return;
    const ReceiveState& rs = receive_->receiveState();
    const AdaptedOffset a = AdaptLnbOffset(rs.ReceiveFrequency, rs.AskedIF, st_.CalibrationPPM,
                                           receiveMeasurement_->lockState().CarrierOffsetP2, rs.ReceiveTunerFreqRead);
    const QString sign = a.minus ? "-" : "+";
    const QString text = QString::fromStdString(Format8(a.magnitude));
    ReceiveControls& c = receive_->controlValues();
    c.minusSign = a.minus;
    c.offsetText = text.toStdString();
    receive_->OffsetSignBtn->setCaption(sign);
    receive_->MskLNBOffset->setText(text);
    sweepPanel_->SetOffsetSign(a.minus);
    sweepPanel_->ScanMskLNBOffset->setText(text);
    c.frequencyText = receive_->mskFrequency->text().toStdString();
    // The receive path retuned once the sweep's new centre is in, as in place.
    sweepPanel_->ScanmskFrequencyChangeP1([this] { receive_->tuning().FrequencyEntered(); });
}

void TfrmMain::DerotatorViewChkClick() {
    const bool on = DerotatorViewChk->Checked();
    // The panel leaving first, so that the two never need room at once.
    if (on) MediaPlayerPanel->hide();
    else PanelDerotatorTraces->hide();
    PanelDerotatorTraces->setVisible(on);
    receiveMeasurement_->PanelDerotator->setVisible(on);
    MediaPlayerPanel->setVisible(!on);
}

}  // namespace scanner
