// The scanner window's arrangement: the sweep (scan graph and bar spectra) across the top; below
// it the receive path's controls, its measurement panel, and a column of presets, switches,
// meters, derotator traces (or the player's video panel) and the logs; a status strip at the
// bottom. Each panel lays out its own controls.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "scanner/Presets.h"
#include "scanner/TfrmMain.h"

namespace scanner {

namespace {
QFrame* frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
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
    
    // The sweep and the column of small panels side by side; below them the receive path, its
    // measurements, the stream and the logs, one page at a time.
    auto* upper = new QHBoxLayout;
    upper->setSpacing(2);
    upper->addWidget(sweepPanel_);
    auto* pageTabs = new QTabBar(this);
    pageTabs->setObjectName("PageTabs");
    pageTabs->setDrawBase(false);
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
                                 [this] { return PanelDebug && PanelDebug->isVisible(); }},
                                this);
    // The scan presets follow the frequency mode of the sweep.
    presets_ = new PresetPanel({&settings_, &st_, sweepPanel_, switches_->ScanFreqModeRg,
                                [this] { return PanelDebug && PanelDebug->isVisible(); },
                                [this] { return PanelDebug && PanelDebug->isVisible(); },
                                [this](const std::string& s) { log2(s); }},
                               this);
    column->addWidget(presets_);
    column->addWidget(switches_);
    if (calibrationPanel_) column->addWidget(calibrationPanel_);

    instruments_ = frame(this, "PanelInstruments");
    auto* ig = new QGridLayout(instruments_);
    ig->setContentsMargins(2, 2, 2, 2);
    ig->setSpacing(2);
    ScanMeterAGC1 = new controls::TzcDinMeter(instruments_);
    ScanMeterAGC1->setCaption1("AGC1");
    ScanMeterAGC2 = new controls::TzcDinMeter(instruments_);
    ScanMeterAGC2->setCaption1("AGC2");
    for (controls::TzcDinMeter* m : {ScanMeterAGC1, ScanMeterAGC2}) {
        m->setFixedSize(72, 72);
        m->setNeedleLength(50);
    }
    ScanUpDownWidth = new controls::TzcCenterSpinBtn(instruments_);
    Scan_stepUpdown = new controls::TzcCenterSpinBtn(instruments_);
    for (controls::TzcCenterSpinBtn* b : {ScanUpDownWidth, Scan_stepUpdown}) {
        b->setFixedSize(16, 42);
        connect(b, &controls::TzcCenterSpinBtn::OnUpClick, sweepPanel_, &SweepPanel::scanWidthUp);
        connect(b, &controls::TzcCenterSpinBtn::OnDownClick, sweepPanel_, &SweepPanel::ScanWidthDown);
    }
    DerotatorViewChk = new QCheckBox("Derot view", instruments_);
    initTraceDerotBtn = new QPushButton("Clear trace", instruments_);
    ig->addWidget(ScanMeterAGC1, 0, 0, 2, 1);
    ig->addWidget(ScanMeterAGC2, 0, 1, 2, 1);
    ig->addWidget(ScanUpDownWidth, 0, 2, 2, 1);
    ig->addWidget(Scan_stepUpdown, 0, 3, 2, 1);
    ig->addWidget(DerotatorViewChk, 0, 4);
    ig->addWidget(initTraceDerotBtn, 1, 4);
    column->addWidget(instruments_);

    PanelDerotatorTraces = frame(this, "PanelDerotatorTraces");
    auto* tl = new QHBoxLayout(PanelDerotatorTraces);
    tl->setContentsMargins(1, 1, 1, 1);
    tl->setSpacing(2);
    traceP2_.Init();
    traceP1_.Init();
    ImageTrace = new DerotatorTraceView(traceP2_, PanelDerotatorTraces);
    ScanImageTrace = new DerotatorTraceView(traceP1_, PanelDerotatorTraces);
    ImageTrace->setFixedSize(182, 130);
    ScanImageTrace->setFixedSize(182, 130);
    tl->addWidget(ImageTrace);
    tl->addWidget(ScanImageTrace);
    PanelDerotatorTraces->hide();
    MediaPlayerPanel = frame(this, "MediaPlayerPanel");
    MediaPlayerPanel->setMinimumHeight(134);
    column->addWidget(PanelDerotatorTraces);
    column->addWidget(MediaPlayerPanel);

    memos_ = frame(this, "PanelMemos");
    auto* ml = new QVBoxLayout(memos_);
    ml->setContentsMargins(1, 1, 1, 1);
    ml->setSpacing(1);
    ml->addWidget(ScanMemo1, 3);
    ml->addWidget(ScanMemo2, 1);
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

    PanelDebug = new DebugPanel(this);
    PanelDebug->hide();
    column->addWidget(PanelDebug);
    column->addStretch(1);
    upper->addLayout(column, 1);
    top->addLayout(upper);
    top->addWidget(pageTabs);
    top->addLayout(receiveSlot_, 1);

    statusStrip_ = frame(this, "PanelStatus");
    auto* sl = new QHBoxLayout(statusStrip_);
    sl->setContentsMargins(2, 0, 2, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{MiniVortlexNameTxt, ScanNimNameTxt, GENCFGtxt, calibration_ppmTxt,
                                                     ScanPauseBtn, ScanPixelStepTxt, ScanNbEchantillonsTxt, NbBufferTxt})
        sl->addWidget(w);
    sl->addStretch();
    sl->addWidget(ScanBtnQuitter);
    top->addWidget(statusStrip_);

    connect(switches_->DebugViewChk, &QCheckBox::clicked, this, [this](bool on) {
        PanelDebug->setVisible(on);
        if (receive_) receive_->PanelDemodSettings->setVisible(on);
        presets_->SRFreqPresetsChkClick();
    });
    connect(switches_->CopyFreqBtn, &QPushButton::clicked, this, [this] { CopyFreqBtnClickP2(); });
    connect(switches_->CorrectLNBFreqBtn, &QPushButton::clicked, this, [this] { CorrectLNBFreqBtnClick(); });
    // The sweep draws the scan path's trace while it is shown.
    connect(sweepPanel_, &SweepPanel::sampled, this, [this](std::int32_t offset) {
        if (PanelDerotatorTraces->isVisible()) DessineTraceDerotP1(offset);
    });
    connect(DerotatorViewChk, &QCheckBox::clicked, this, [this] { DerotatorViewChkClick(); });
    connect(initTraceDerotBtn, &QPushButton::clicked, this, [this] { initTraceDerotBtnClick(); });
    connect(AfficheMesuresTmr, &QTimer::timeout, this, [this] {
        if (PanelDerotatorTraces->isVisible()) dessineTraceDerotP2();
        if (PanelDebug->isVisible()) {
            PanelDebug->AfficheDelineatorStatusP2();
            PanelDebug->AfficheViterbiStatusP2();
            PanelDebug->AfficheTsSpeedP2();
        }
    });
    if (sweepPanel_->speed_asked_chk) {
        auto speed = [this](bool on) {
            traceP1_.SpeedAsked = on;
            traceP2_.SpeedAsked = on;
        };
        speed(sweepPanel_->speed_asked_chk->isChecked());
        connect(sweepPanel_->speed_asked_chk, &QCheckBox::toggled, this, speed);
    }
}

QList<QWidget*> TfrmMain::panels() const {
    QList<QWidget*> out{sweepPanel_, receiveMeasurement_->panel(), presets_, switches_, calibrationPanel_, instruments_,
                        PanelDerotatorTraces, MediaPlayerPanel, memos_, PanelDebug, statusStrip_};
    if (receive_) out.push_back(receive_);
    // Panels added later by the other concerns are direct child frames of the window too.
    for (QFrame* f : findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (!out.contains(f) && f != presets_->OscarPanel && f->layout()) out.push_back(f);
    return out;
}

void TfrmMain::dessineTraceDerotP2() {
    const ReceiveLockState& ls = receiveMeasurement_->lockState();
    const int item = receive_ ? receive_->controlValues().freqScanWidthItem : 4;
    traceP2_.Draw(ls.CarrierOffsetP2, ls.TargetDeviation, DerotatorTrace::SpanKHz(DerotatorTrace::Path::Receive, item));
    ImageTrace->update();
}

void TfrmMain::DessineTraceDerotP1(std::int32_t carrierOffsetP1KHz) {
    const BandSweep* sweep = sweepPanel_->sweep();
    const std::int32_t pre = sweep ? sweep->Geometry.TunerPreOffset : 0;
    const int item = sweepPanel_->ScanFreqScanWidthRg->ItemIndex();
    traceP1_.Draw(carrierOffsetP1KHz + pre, pre, DerotatorTrace::SpanKHz(DerotatorTrace::Path::Scan, item));
    ScanImageTrace->update();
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
                                          rs.AskedIF, st_.CalibrationPPM, offset, receive_->OffsetSignBtn->text() == "-");
    c.frequencyText = Format8(f);
    c.offsetText = receive_->MskLNBOffset->text().toStdString();
    receive_->mskFrequency->setText(QString::fromStdString(c.frequencyText));
    receive_->tuning().mskFrequencyChangeP2();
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
    receive_->OffsetSignBtn->setText(sign);
    receive_->MskLNBOffset->setText(text);
    sweepPanel_->ScanOffsetSignBtn->setText(sign);
    sweepPanel_->ScanMskLNBOffset->setText(text);
    sweepPanel_->ScanmskFrequencyChangeP1();
    c.frequencyText = receive_->mskFrequency->text().toStdString();
    receive_->tuning().mskFrequencyChangeP2();
}

void TfrmMain::DerotatorViewChkClick() {
    const bool on = DerotatorViewChk->isChecked();
    PanelDerotatorTraces->setVisible(on);
    receiveMeasurement_->PanelDerotator->setVisible(on);
    MediaPlayerPanel->setVisible(!on);
}

}  // namespace scanner
