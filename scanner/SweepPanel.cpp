/*
 * Builds the band sweep panel as stacked rows (centre and LNB fields, width buttons, station
 * labels, three bar spectra beside a movable scan graph, station buttons, detection settings, the
 * counter panel) plus a hidden ScanPathPanel that holds the path's own controls. Attach creates
 * the SweepSession; prepare reads the two fields, posts SweepSession::Program through PostShown,
 * and shownPrepared shows the new band once Take accepts it. Each ScanTimerScan tick runs
 * AfficheScan, which posts one sample read and hands the result of BandSweep::Apply to showStep,
 * which updates read-outs, spectra, graph and station buttons. InitSweep chains its set-up steps
 * through callbacks, so each step's register writes are made before the next step starts. Station
 * requests leave through receiveStationRequested and come back through StationNamed and
 * ReceivePathLocked; before Attach, stations() falls back to idleTable_.
 */
#include "scanner/SweepPanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/display/NumberText.h"
#include "controls/ClickLabel.h"
#include "controls/DigitEdit.h"
#include "controls/Gdi.h"
#include "controls/MovablePanel.h"
#include "controls/MovablePanelPlace.h"
#include "controls/SizedTexts.h"
#include "scanner/FormControls.h"
#include "scanner/Presets.h"
#include "scanner/ScanPathKeys.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/ScanSetup.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// std::nearbyint rounds in the current rounding mode, which by default sends ties to the even
// neighbour: rnd(2.5) is 2 and rnd(3.5) is 4.
std::int64_t rnd(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

// A width in MHz with at least `decimals` decimals and as many more (to the kHz) as the width
// needs, so that a caption or read-out never shows another width than the one swept ("0.25").
std::string WidthMHz(std::uint32_t kHz, int decimals) {
    while (decimals < 3 && kHz % (decimals == 1 ? 100 : decimals == 2 ? 10 : 1) != 0) ++decimals;
    // Decimals are added until the remainder is zero or three are reached. With decimals 1: 6000
    // kHz stops at once ("6.0"); 250 kHz fails % 100, passes % 10 and gives two decimals ("0.25");
    // 1234 kHz goes to three ("1.234").
    return vortle::display::FormatThousands(kHz / 1000.0, decimals);
}

// A width button's caption: "SW 6.0MHz", "SW 0.25MHz".
QString WidthCaption(std::uint32_t kHz) { return q("SW " + WidthMHz(kHz, 1) + "MHz"); }

// Succeeds only when the trimmed text is one whole base-10 number. Empty text fails, and so does
// any text with characters left after the digits ("12a"). Leading zeros are accepted: "09750000"
// gives 9750000.
bool parseInt64(const QString& text, std::int64_t& v) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    // strtoll leaves end on the first character it did not use, so only a fully consumed string
    // ends on the terminator.
    return end && *end == '\0';
}

// The slider is owned by its parent; the range is set before the value so that the value is not
// clamped to the default range.
QSlider* slider(QWidget* parent, int min, int max, int value, Qt::Orientation o = Qt::Horizontal) {
    auto* s = new QSlider(o, parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QLabel* label(QWidget* parent, const QString& text = {}) { return new QLabel(text, parent); }

}  // namespace

// Widgets are created and given their initial values first; handlers are connected only at the
// end, so setting those values here fires none of the panel's slots.
SweepPanel::SweepPanel(const Wiring& w, QWidget* parent) : QFrame(parent), w_(w) {
    setObjectName("ScanSweepPanel");
    setFrameShape(QFrame::StyledPanel);
    // One row of controls under the other, each row as wide as its own controls: the read-outs
    // and the station buttons are as large as the longest text they show, so that the panel keeps
    // its size whatever a sweep finds.
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(2);
    rows->setContentsMargins(2, 2, 2, 2);
    auto row = [rows] {
        auto* r = new QHBoxLayout;
        r->setSpacing(4);
        rows->addLayout(r);
        return r;
    };
    // w_.state may be absent here, and the layout then uses a scale of 1.0. Most other methods
    // dereference w_.state without checking it.
    const double scale = w_.state ? w_.state->PixelScale : 1.0;
    auto readout = [this](const char* widest, const QString& text = {}) {
        return new controls::TReadoutLabel(QString::fromUtf8(widest), this, text);
    };
    const char* kFrequency = "99,999,999 kHz";

    // The scan centre, the sample's frequency, the offset path 1 took there and the frequency
    // under the tuner; the deviation asked of the last carrier and the one found for it.
    ScanmskFrequency = new controls::TDigitEdit("10496500", 8, this);
    ScanMskLNBOffset = new controls::TDigitEdit("09750000", 8, this);
    ScanOffsetSignBtn = FormButton(this, "-");
    ScanOffsetSignBtn->setFixedWidth(24);
    ScanCenterTunerFreqTxt = readout(kFrequency);
    // No thousands separators in this sample text, because showStep writes this read-out with
    // QString::number, which does not group digits.
    ScanFrequenceScanTxt = readout("99999999 kHz");
    ScanDeviationTrouv_eTxt = readout("-99999 kHz");
    ScanDeviationTrouv_eTxt->setObjectName("ScanDeviationTrouv_eTxt");
    ScanTrueFreqtxt = readout(kFrequency);
    ScanTrueFreqtxt->setObjectName("ScanTrueFreqtxt");
    ScanDeviationDemandeeTxt = readout("-99999 kHz");
    // showStep puts this same placeholder back each time a new carrier is detected.
    ScanDeviationCibleFoundTxt = readout("----- kHz");
    FreqTestPPMtxt = readout(kFrequency);
    {
        QHBoxLayout* r = row();
        r->addWidget(label(this, "Freq"));
        r->addWidget(ScanmskFrequency);
        r->addWidget(label(this, "LNB"));
        r->addWidget(ScanOffsetSignBtn);
        r->addWidget(ScanMskLNBOffset);
        // Left to right: tuner centre, scan frequency, deviation found, true frequency, deviation
        // asked, target deviation found.
        for (QLabel* l : {ScanCenterTunerFreqTxt, ScanFrequenceScanTxt, ScanDeviationTrouv_eTxt, ScanTrueFreqtxt,
                          ScanDeviationDemandeeTxt, ScanDeviationCibleFoundTxt})
            r->addWidget(l);
        r->addStretch();
    }

    // The width.
    ScanWidthUpBtn = FormButton(this, "+");
    ScanWidthDownBtn = FormButton(this, "-");
    FineStepBtn = FormButton(this, "fine");
    {
        QHBoxLayout* r = row();
        for (int i = 0; i < 6; ++i) {
            // Placeholder caption only; InitSweep replaces each caption with the preset width that
            // button sweeps.
            ScanWidthBtn[static_cast<std::size_t>(i)] = FormButton(this, "SW 6.0MHz");
            r->addWidget(ScanWidthBtn[static_cast<std::size_t>(i)]);
        }
        for (controls::TzGradBtn* b : {ScanWidthUpBtn, ScanWidthDownBtn, FineStepBtn}) {
            // As wide as their captions (the fine step's is upper case while it is on).
            b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->Caption() == "fine" ? "FINE" : b->Caption()) + 16);
            r->addWidget(b);
        }
        r->addStretch();
    }
    // Sample text for the widest width read-out, which is written with two decimals by
    // WidthMHz(..., 2).
    ScanScanWidthTxt1 = readout("60.00 MHz");
    ScanStepTxt = readout("224.7kHz");
    ScanFreqScanWidthRg = new controls::TRadioGroup(this);
    ScanFreqScanWidthRg->setCaption("Width");
    ScanFreqScanWidthRg->setColumns(5);
    // The nine items run from the widest band to the narrowest; ScanWidthGroupItem picks the index
    // (0 for widths above 32000 kHz, 8 for 250 kHz and below), and applyWidth sets it after each
    // accepted band.
    ScanFreqScanWidthRg->setItems({"+/-32000 kHz", "+/-16000 kHz", "+/- 8000 kHz", "+/- 4000 kHz", "+/- 2000 kHz",
                                   "+/- 1000 kHz", "+/- 500 kHz", "+/- 250 kHz", "+/-125 kHz"});
    LowSRcheck = FormCheckBox(this, "Low SR");
    ScanAGCmodeRg = new controls::TRadioGroup(this);
    ScanAGCmodeRg->setObjectName("ScanAGCmodeRg");
    ScanAGCmodeRg->setCaption("AGC");
    ScanAGCmodeRg->setColumns(2);
    ScanAGCmodeRg->setItems({"A", "S"});
    // Mode "A" is item 0; clicks on this group go straight to ScanPathPanel::ScanAGCmodeRgClickP1,
    // connected further down.
    ScanAGCmodeRg->setItemIndex(0);
    // Shows the tidied count of each station merge reported by showStep.
    NbRectficationTxt = readout("999");
    {
        QHBoxLayout* r = row();
        auto* texts = new QVBoxLayout;
        texts->addWidget(ScanScanWidthTxt1);
        texts->addWidget(ScanStepTxt);
        r->addLayout(texts);
        r->addWidget(ScanFreqScanWidthRg);
        r->addWidget(LowSRcheck);
        r->addWidget(ScanAGCmodeRg);
        r->addWidget(NbRectficationTxt);
        r->addStretch();
    }

    // The station labels above the three spectra, and beside them the band's start, centre and
    // end with the LNB offset and the scan centre that the crystal test measures against.
    const int graphW = static_cast<int>(rnd(kScanGraphWidth * scale));
    const int spectraH = static_cast<int>(rnd(kScanGraphHeight * scale));
    ScanFreqStartWithOffsetTxt = readout(kFrequency);
    ScanCenterFreqWithOffsetTxt = readout(kFrequency);
    ScanFreqEndWithOffsetTxt = readout(kFrequency);
    {
        QHBoxLayout* r = row();
        auto* strip = new QWidget(this);
        // The strip is 8 pixels wider than the graph, so a call label placed at the graph's right
        // edge still has some room.
        strip->setFixedSize(graphW + 8, 16);
        for (int k = 0; k < 8; ++k) {
            // Eight labels "-1-" to "-8-", hidden until showStation places one; clicking a label
            // acts like clicking station button k+1.
            auto* l = new controls::TClickLabel(QString("-%1-").arg(k + 1), strip);
            connect(l, &controls::TClickLabel::clicked, this, [this, k] { scanStationBtn2Click(k + 1); });
            l->setObjectName(QString("Bt%1callTxt").arg(k + 1));
            l->hide();
            BtcallTxt[static_cast<std::size_t>(k)] = l;
        }
        // The sweep pointer; AfficheScan moves it along the strip to the current sweep position.
        scan_pointeur = new QLabel("v", strip);
        r->addWidget(strip);
        for (QLabel* l : {ScanFreqStartWithOffsetTxt, ScanCenterFreqWithOffsetTxt, ScanFreqEndWithOffsetTxt})
            r->addWidget(l);
        r->addWidget(label(this, "PPM test"));
        // Holds a copy of the tuner centre text, taken each time a band is prepared after a centre
        // change or a retune.
        r->addWidget(FreqTestPPMtxt);
        r->addStretch();
    }

    // The three bar spectra (one pixel a channel, as high as the scan graph), the scan graph beside
    // them, the spectrum's position, the detect line and the graph's read-outs.
    auto* spectra = new QWidget(this);
    auto* sl = new QHBoxLayout(spectra);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* s = new controls::TzcSpectrum(spectra);
        s->setObjectName(QString("ScanzcSpectrum%1").arg(i + 1));
        s->setNumberOfChannels(kSpectrumChannelCount[i]);
        s->setMin(0);
        // Bars span 0..255; showStep writes each sample's bar value into the channels it covers.
        s->setMax(255);
        s->setUseSep(false);
        s->setBarColor(gdi::clYellow);
        s->setBarOffColor(gdi::clBlack);
        s->setTopColor(gdi::clAqua);
        s->setTopSize(0);
        // Spectra 1 and 2 one pixel a channel; spectrum 3 the rest of the graph's width.
        const int width = i < 2 ? static_cast<int>(rnd(kSpectrumChannelCount[i] * scale))
                                : graphW - static_cast<int>(rnd((kSpectrumChannelCount[0] + kSpectrumChannelCount[1]) * scale));
        // At scale 1.5 the first two spectra get rnd(144) = 144 pixels each and the third gets 400
        // - rnd(288) = 112, so the three always add up to the graph's width.
        s->setFixedSize(width, spectraH);
        sl->addWidget(s);
        ScanzcSpectrum[static_cast<std::size_t>(i)] = s;
    }
    // This label covers the spectra at the same size; Attach shows it and raises it above them for
    // NIM types whose profile has no sweep bar.
    ScanNoSpectrumTxt = new QLabel("Sweep spectrum not available for this NIM", spectra);
    ScanNoSpectrumTxt->setObjectName("ScanNoSpectrumTxt");
    ScanNoSpectrumTxt->setAlignment(Qt::AlignCenter);
    ScanNoSpectrumTxt->setWordWrap(true);
    ScanNoSpectrumTxt->setStyleSheet("background-color: #000000; color: #ffff00;");
    ScanNoSpectrumTxt->setGeometry(0, 0, graphW, spectraH);
    ScanNoSpectrumTxt->hide();
    // The scan graph on a panel of its own, which the operator drags (by the graph) to another
    // place of the window.
    auto* graphPanel = new controls::MovablePanel(this);
    ScanGraphicPanel = graphPanel;
    ScanGraphicPanel->setObjectName("ScanGraphicPanel");
    ScanGraphicPanel->setFrameShape(QFrame::StyledPanel);
    // The graph gets the same pixel size as the spectra strip, so its x positions line up with the
    // spectra channels.
    ScanGraphic2 = new ScanGraph(ScanGraphicPanel, graphW, spectraH, scale);
    ScanGraphic2->setObjectName("ScanGraphic2");
    {
        auto* gl = new QVBoxLayout(ScanGraphicPanel);
        const int frameWidth = ScanGraphicPanel->frameWidth();
        // Margins equal to the frame width keep the graph inside the panel's drawn frame.
        gl->setContentsMargins(frameWidth, frameWidth, frameWidth, frameWidth);
        gl->addWidget(ScanGraphic2);
    }
    // Initial value 56 in the range 6..180; the read-out below shows value minus minimum, 56 - 6 =
    // 50, which is why its initial text is "50".
    ScanSpectrumPositionBar = slider(this, 6, 180, 56, Qt::Vertical);
    ScanSpectrumPositionBar->setObjectName("ScanSpectrumPositionBar");
    ScanSpectrumPositionBarValueTxt = readout("999", "50");
    // Hidden slider; its value still reaches the path panel and the sweep's Agc2Offset through
    // ScanAGC2offsetBarChange.
    ScanAGC2offsetBar = slider(this, 400, 10000, 2000);
    ScanAGC2offsetBar->setObjectName("ScanAGC2offsetBar");
    ScanAGC2offsetBar->hide();
    ScanAGC2offsetBarValueTxt = label(this);
    ScanAGC2offsetBarValueTxt->hide();
    // Inverted scale: the read-out and the sweep's detect line both use 255 - value, so the
    // initial 208 shows as 47.
    ScanDetectLineTrackBar = slider(this, 0, 255, 208, Qt::Vertical);
    NumLigneTxt = readout("999", "47");
    ScanClearBtn = FormButton(this, "Clear");
    ScanClearBtn->setFixedWidth(ScanClearBtn->fontMetrics().horizontalAdvance("Clear") + 16);
    ScanY2freqtxt = readout("999");
    ScanY2freqMaxTxt = readout("999");
    ScanY2freqMinTxt = readout("999");
    ScanNbTraceTxt = readout("99999");
    ScanNumPixelsTxt = readout("999");
    ScanRgStyle = new controls::TRadioGroup(this);
    ScanRgStyle->setCaption("style");
    ScanRgStyle->setItems({"pixels", "joined pixels", "lines"});
    // Index 2 is "lines". showStep casts this index to ScanGraph::Style, taking 0 when no item is
    // selected (-1).
    ScanRgStyle->setItemIndex(2);
    ScanRgPresentationMode = new controls::TRadioGroup(this);
    ScanRgPresentationMode->setCaption("mode");
    ScanRgPresentationMode->setItems({"keep lines", "10 lines", "1 line"});
    // Index 2 is "1 line"; at the end of a sweep the index is cast to ScanGraph::Presentation and
    // passed to EndTrace.
    ScanRgPresentationMode->setItemIndex(2);
    {
        QHBoxLayout* r = row();
        r->addWidget(spectra);
        // The placeholder keeps graphPanel's place in this row while the panel itself can be
        // dragged elsewhere.
        r->addWidget(new controls::MovablePanelPlace(graphPanel, this));
        auto* position = new QVBoxLayout;
        position->addWidget(ScanSpectrumPositionBar, 1, Qt::AlignHCenter);
        position->addWidget(ScanSpectrumPositionBarValueTxt);
        r->addLayout(position);
        auto* line = new QVBoxLayout;
        line->addWidget(ScanDetectLineTrackBar, 1, Qt::AlignHCenter);
        line->addWidget(NumLigneTxt);
        r->addLayout(line);
        auto* info = new QVBoxLayout;
        info->setSpacing(0);
        info->addWidget(ScanClearBtn);
        for (QLabel* l : {ScanY2freqtxt, ScanY2freqMaxTxt, ScanY2freqMinTxt, ScanNbTraceTxt, ScanNumPixelsTxt})
            info->addWidget(l);
        info->addStretch();
        r->addLayout(info);
        r->addStretch();
    }

    // The station buttons (a caption of three lines: name, symbol rate, frequency) with their
    // detection boxes.
    scanStationsPanel1 = new QFrame(this);
    scanStationsPanel1->setObjectName("scanStationsPanel1");
    // Hidden; it shares grid cell (0, 0) with the station buttons' placeholder below and is handed
    // to ScanPathPanel.
    scanStationsPanel1->hide();
    // The operator drags the station buttons (by the room beside their boxes) to another place of
    // the window.
    auto* stationsPanel = new controls::MovablePanel(this);
    scanStationsPanel2 = stationsPanel;
    scanStationsPanel2->setObjectName("scanStationsPanel2");
    auto* sg = new QGridLayout(scanStationsPanel2);
    sg->setSpacing(2);
    sg->setContentsMargins(0, 0, 0, 0);
    // The largest captions: a station as the sweep makes it, and as the analysis names it.
    const QStringList widestCaptions = {"Station8\r99999kS/s\r99999999kHz", "\rMMMMMMMM\rSR99999"};
    for (int k = 0; k < 8; ++k) {
        auto* b = new controls::TCaptionButton(widestCaptions, scanStationsPanel2);
        b->setObjectName(QString("scanStation%1Btn2").arg(k + 1));
        scanStationBtn2[static_cast<std::size_t>(k)] = b;
        // Row 0 holds button k+1 and row 1 its detection box, in column k.
        sg->addWidget(b, 0, k);
        auto* c = FormCheckBox(scanStationsPanel2, QString::number(k + 1));
        c->setObjectName(QString("ScanDetection%1Chk2").arg(k + 1));
        ScanDetectionChk2[static_cast<std::size_t>(k)] = c;
        sg->addWidget(c, 1, k);
    }
    auto* clear = FormButton(scanStationsPanel2, "CLEAR", "EffaceStationsBtn");
    EffaceStationsBtn = clear;
    // CLEAR spans both rows in column 8, after the eight station columns.
    sg->addWidget(clear, 0, 8, 2, 1, Qt::AlignVCenter);
    connect(clear, &controls::TzGradBtn::OnClick, this, [this] { EffaceStations(); });
    {
        QHBoxLayout* r = row();
        auto* stations = new QGridLayout;
        stations->setContentsMargins(0, 0, 0, 0);
        stations->addWidget(new controls::MovablePanelPlace(stationsPanel, this), 0, 0);
        stations->addWidget(scanStationsPanel1, 0, 0);
        r->addLayout(stations);
        r->addStretch();
    }

    // Detection settings and counters.
    ScanDetectThresholdBar = slider(this, 0, 255, 40);
    ScanDetectSignalThresholdTxt = readout("999", "40");
    RoundSRchk = FormCheckBox(this, "round SR");
    speed_asked_chk = FormCheckBox(this, "speed", "speed_asked_chk");
    // Ticked by default: samples then wait for settling instead of taking the debug read-outs, and
    // showStep skips drawing graph points.
    speed_asked_chk->setChecked(true);
    scanDetectAllChk = FormCheckBox(this, "Detect all", "scanDetectAllChk");
    DetectNextChk = FormCheckBox(this, "Detect next", "DetectNextChk");
    SR125limitChk = FormCheckBox(this, ">SR125", "SR125limitChk");
    StopAfficheMesuresChk = FormCheckBox(this, "priority", "StopAfficheMesuresChk");
    MaxLockWaitRg = new controls::TRadioGroup(this);
    MaxLockWaitRg->setCaption("max lock wait");
    MaxLockWaitRg->setColumns(4);
    MaxLockWaitRg->setItems({"standard", "10000", "20000", "40000"});
    // DetectStation passes this index to LockWaitMs when it sets the length of the lock wait.
    MaxLockWaitRg->setItemIndex(0);
    NbstationsTxt = readout("9");
    NbdecalTxt = readout("9 new");
    CompteurTxt = readout("9");
    // The detection settings and the detection log share their room with the calibration panel
    // of the ppm mode (SetCalibrationRoom): one shows at a time, and the room keeps its size.
    sweepSettings_ = new QWidget(this);
    sweepSettings_->setObjectName("ScanSweepSettings");
    {
        QSizePolicy policy = sweepSettings_->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        sweepSettings_->setSizePolicy(policy);
    }
    auto* settingsRows = new QVBoxLayout(sweepSettings_);
    settingsRows->setContentsMargins(0, 0, 0, 0);
    // Uses the outer rows' spacing, so the inner rows look the same whichever content fills the
    // room.
    settingsRows->setSpacing(rows->spacing());
    {
        // The detection settings in two rows, beside them the graph's style and presentation.
        auto* r = new QHBoxLayout;
        r->setSpacing(4);
        settingsRows->addLayout(r);
        auto* settings = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        first->setSpacing(4);
        first->addWidget(label(this, "threshold"));
        first->addWidget(ScanDetectThresholdBar);
        first->addWidget(ScanDetectSignalThresholdTxt);
        for (controls::TzcCheckBox* c : {RoundSRchk, speed_asked_chk, scanDetectAllChk, DetectNextChk}) first->addWidget(c);
        first->addStretch();
        settings->addLayout(first);
        auto* second = new QHBoxLayout;
        second->setSpacing(4);
        auto* checks = new QVBoxLayout;
        checks->addWidget(SR125limitChk);
        checks->addWidget(StopAfficheMesuresChk);
        second->addLayout(checks);
        second->addWidget(MaxLockWaitRg);
        for (QLabel* l : {NbstationsTxt, NbdecalTxt, CompteurTxt}) second->addWidget(l);
        second->addStretch();
        settings->addLayout(second);
        r->addLayout(settings);
        r->addWidget(ScanRgStyle, 0, Qt::AlignTop);
        r->addWidget(ScanRgPresentationMode, 0, Qt::AlignTop);
        r->addStretch();
    }
    scanMemo4 = new controls::TzcMemo(sweepSettings_);
    scanMemo4->setObjectName("scanMemo4");
    scanMemo4->setMinimumHeight(30);
    // Stretch factor 1 lets the memo take whatever height is left; log4 writes to it, and showStep
    // clears it once it passes 100 lines.
    settingsRows->addWidget(scanMemo4, 1);
    settingsRoom_ = new QGridLayout;
    settingsRoom_->setContentsMargins(0, 0, 0, 0);
    // SetCalibrationRoom adds the calibration panel's placeholder to this same cell (0, 0), so
    // both share one space.
    settingsRoom_->addWidget(sweepSettings_, 0, 0);
    rows->addLayout(settingsRoom_, 1);
    // The path panel shares the scanner state and works on the AGC and low-SR controls created
    // above, not on copies of them.
    ScanPathPanel::Wiring path;
    path.state = w_.state;
    path.sweep = this;
    path.ScanMemo1 = w_.ScanMemo1;
    path.ScanAGCmodeRg = ScanAGCmodeRg;
    path.LowSRcheck = LowSRcheck;
    path.ScanSpectrumPositionBar = ScanSpectrumPositionBar;
    path.ScanAGC2offsetBar = ScanAGC2offsetBar;
    path.scanStationsPanel1 = scanStationsPanel1;
    path.scanStationsPanel2 = scanStationsPanel2;
    ScanPanelDebug = new ScanPathPanel(path, this);
    ScanPanelDebug->hide();
    rows->addWidget(ScanPanelDebug);

    // The counter panel: the carrier count of the running sweep, the order in which it met the
    // records, and each record's position and running flag.
    PanelCompteur = new QFrame(this);
    PanelCompteur->setObjectName("PanelCompteur");
    PanelCompteur->setFrameShape(QFrame::StyledPanel);
    PanelCompteur->hide();
    {
        auto* cg = new QGridLayout(PanelCompteur);
        cg->setSpacing(2);
        cg->setContentsMargins(2, 2, 2, 2);
        auto named = [this](const QString& name, const QString& text) {
            auto* l = new QLabel(text, PanelCompteur);
            l->setObjectName(name);
            return l;
        };
        scanNumTxt = named("scanNumTxt", "0");
        cg->addWidget(new QLabel("scan num", PanelCompteur), 0, 0);
        cg->addWidget(scanNumTxt, 0, 1);
        cg->addWidget(new QLabel("order", PanelCompteur), 1, 0);
        cg->addWidget(new QLabel("position", PanelCompteur), 2, 0);
        cg->addWidget(new QLabel("running", PanelCompteur), 3, 0);
        // Nine order labels but only eight position and running labels: AfficherPanelCompteur
        // reads ScanOrder for 1..9 and the records' own fields for 1..8.
        for (int i = 0; i < 9; ++i) {
            NumboutonPourfreq[static_cast<std::size_t>(i)] = named(QString("NumboutonPourfreq%1").arg(i + 1), "9");
            cg->addWidget(NumboutonPourfreq[static_cast<std::size_t>(i)], 1, i + 1);
        }
        for (int i = 0; i < 8; ++i) {
            positionBtn[static_cast<std::size_t>(i)] = named(QString("positionBtn%1").arg(i + 1), "9");
            cg->addWidget(positionBtn[static_cast<std::size_t>(i)], 2, i + 1);
            runningPourfreq[static_cast<std::size_t>(i)] = named(QString("runningPourfreq%1").arg(i + 1), "0");
            cg->addWidget(runningPourfreq[static_cast<std::size_t>(i)], 3, i + 1);
        }
    }
    rows->addWidget(PanelCompteur);

    // Handlers, once the initial values are in place.
    connect(ScanOffsetSignBtn, &controls::TzGradBtn::OnClick, this, &SweepPanel::OffsetSignBtnClickP1);
    ScanmskFrequency->installEventFilter(this);
    ScanMskLNBOffset->installEventFilter(this);
    for (int i = 0; i < 6; ++i)
        connect(ScanWidthBtn[static_cast<std::size_t>(i)], &controls::TzGradBtn::OnClick, this, [this, i] { ScanWidthBtnClick(i + 1); });
    connect(ScanWidthUpBtn, &controls::TzGradBtn::OnClick, this, &SweepPanel::scanWidthUp);
    connect(ScanWidthDownBtn, &controls::TzGradBtn::OnClick, this, &SweepPanel::ScanWidthDown);
    connect(FineStepBtn, &controls::TzGradBtn::OnClick, this, &SweepPanel::FineStepBtnClick);
    connect(ScanClearBtn, &controls::TzGradBtn::OnClick, this, &SweepPanel::clearGraphic2);
    connect(ScanAGCmodeRg, &controls::TRadioGroup::OnClick, ScanPanelDebug, &ScanPathPanel::ScanAGCmodeRgClickP1);
    connect(ScanSpectrumPositionBar, &QSlider::valueChanged, this, &SweepPanel::ScanSpectrumPositionBarChange);
    connect(ScanAGC2offsetBar, &QSlider::valueChanged, this, &SweepPanel::ScanAGC2offsetBarChange);
    connect(ScanDetectThresholdBar, &QSlider::valueChanged, this, &SweepPanel::ScanDetectThresholdBarChange);
    connect(ScanDetectLineTrackBar, &QSlider::valueChanged, this, &SweepPanel::DetectLineTrackBarChange);
    connect(scanDetectAllChk, &controls::TzcCheckBox::OnClick, this, &SweepPanel::ScanDetectAllClick);
    for (int k = 0; k < 8; ++k) {
        connect(scanStationBtn2[static_cast<std::size_t>(k)], &QPushButton::clicked, this,
                [this, k] { scanStationBtn2Click(k + 1); });
        connect(ScanDetectionChk2[static_cast<std::size_t>(k)], &controls::TzcCheckBox::OnClick, this,
                [this, k] { ScanDetectionChk2Click(k + 1); });
    }
    // Both timers are optional in the wiring; without ScanTimerScan the sweep is never stepped
    // from this panel.
    if (w_.ScanTimerScan) connect(w_.ScanTimerScan, &QTimer::timeout, this, &SweepPanel::AfficheScan);
    if (w_.ScanTimerArretDetection)
        connect(w_.ScanTimerArretDetection, &QTimer::timeout, this, &SweepPanel::ArretDetection);
}

SweepPanel::~SweepPanel() = default;

// True only when a session exists, the NIM profile says this receive item takes the sweep tuner,
// and the scan timer is running.
bool SweepPanel::HoldsSharedTuner(int receiveFplugItem) const {
    return session_ && hw::ProfileOf(nimType_).receiveTakesSweepTuner(receiveFplugItem) && w_.ScanTimerScan &&
           w_.ScanTimerScan->isActive();
}

// The path panel gets the same bus; busHere still returns null while that panel holds its work in
// place.
void SweepPanel::SetBus(vortle::BusWorker* bus) {
    bus_ = bus;
    ScanPanelDebug->SetBus(bus);
}

// Enter is consumed here so the edit does not handle it as well; other keys go on to the field. On
// leaving a field, its change is applied only when the text was edited.
bool SweepPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == ScanmskFrequency || watched == ScanMskLNBOffset)) {
        const int key = KeyChar(*static_cast<QKeyEvent*>(event));
        ScanmskFrequencyKeyPressP1(key);
        if (key == kEnterKey) return true;
    }
    if (event->type() == QEvent::FocusOut && (watched == ScanmskFrequency || watched == ScanMskLNBOffset) &&
        static_cast<QLineEdit*>(watched)->isModified()) {
        // The modified flag is cleared before applying, so a later focus-out without new edits
        // does not prepare the band again.
        static_cast<QLineEdit*>(watched)->setModified(false);
        ScanmskFrequencyChangeP1();
    }
    return QFrame::eventFilter(watched, event);
}

// Before Attach there is no session, so reads and writes go to idleTable_; Attach copies that
// table into the session.
const StationTable& SweepPanel::stations() const { return session_ ? session_->Sweep().Stations : idleTable_; }
StationTable& SweepPanel::stations() { return session_ ? session_->Sweep().Stations : idleTable_; }

// The string is captured by value and added later through ShownAfter::Later, and only when a
// ScanMemo1 is wired.
void SweepPanel::log1(const std::string& s) {
    ShownAfter::Later(
        [this, s] {
            if (w_.ScanMemo1) w_.ScanMemo1->Lines().Add(q(s));
        },
        true);
}
// Only sweepSettings_ is hidden or shown by GiveRoomToCalibration; the calibration placeholder's
// own visibility is not changed here.
void SweepPanel::SetCalibrationRoom(controls::TzMovePanel* panel) {
    auto* place = new controls::MovablePanelPlace(panel, this);
    settingsRoom_->addWidget(place, 0, 0);
}

void SweepPanel::GiveRoomToCalibration(bool calibration) { sweepSettings_->setVisible(!calibration); }

void SweepPanel::log4(const std::string& s) { scanMemo4->Lines().Add(q(s)); }

// Replaces any earlier session. The station table kept so far carries over, and the width asked
// starts from the new geometry's ScanWidth (6000 kHz by SweepGeometry's default).
void SweepPanel::Attach(vortle::box::BoxHardware& hw, hw::NimType nimType) {
    nimType_ = nimType;
    // The NIM types without a bar formula keep an empty band: the window says so instead.
    ScanNoSpectrumTxt->setVisible(!hw::ProfileOf(nimType).sweepBar);
    ScanNoSpectrumTxt->raise();
    session_ = std::make_unique<SweepSession>(hw, nimType, *w_.clock, [this](const std::string& s) { log1(s); });
    session_->Sweep().Stations = idleTable_;
    // widthAsked_ is the width later width changes start from; the ladder buttons step from it,
    // not from the swept geometry.
    widthAsked_ = session_->Sweep().Geometry.ScanWidth;
    ScanPanelDebug->Attach(nimType);
}

// Order: preset captions, DVB mode, fine flag, path init, scan set-up item, station table, preset
// 1's offset and centre, check boxes. Then the chain runs centre, width preset 1, single-path
// preparation, scan mode, interface finish, width position, and finally end.
void SweepPanel::InitSweep(const ScannerSettings& settings, std::function<void()> after) {
    // The path's set-up and the sweep's own go to the bus thread in their order (in place without one).
    ScannerState& st = *w_.state;
    for (int i = 0; i < 6; ++i) {
        // The width the button sweeps.
        const std::uint32_t wk = ClampScanWidth(st.ScanWidthPreset[static_cast<std::size_t>(i)]);
        ScanWidthBtn[static_cast<std::size_t>(i)]->setCaption(WidthCaption(wk));
    }
    dvbMode_ = settings.DvbMode();
    // The fine flag follows the saved step: only a step of 1 counts as fine.
    fineTag_ = st.ScanStep == 1;
    ScanPanelDebug->InitScanPathP1();
    if (const auto item = settings.ScanSetupItem()) {
        {
            // The blocker stops setItemIndex from firing the group's signal, so scanSetuprgClick
            // runs exactly once, by the explicit call below.
            const QSignalBlocker quiet(ScanPanelDebug->scanSetuprg);
            ScanPanelDebug->scanSetuprg->setItemIndex(*item);
        }
        ScanPanelDebug->scanSetuprgClick();
    }
    InitTabloStations();

    // Scan preset 1: the offset rule, then the centre (what the fields cannot hold was said when the
    // settings were read, and leaves them).
    if (const auto offset = settings.OffsetKHz("ScannerFreqPresetButtons", "scanFreq1Offset")) {
        const OffsetShown o = OffsetRule(*offset);
        SetOffsetSign(o.minus);
        ScanMskLNBOffset->setText(q(o.text));
    }
    if (const auto f = settings.FrequencyKHz("ScannerFreqPresetButtons", "scanFreq1Value")) ScanmskFrequency->setText(q(Format8(*f)));
    RoundSRchk->setChecked(settings.Ticked("ScanDetection", "RoundSR"));
    SR125limitChk->setChecked(settings.Ticked("ScanDetection", "Sup125"));
    scanDetectAllChk->setChecked(settings.Ticked("ScanDetection", "DetectAll"));

    // The band changes each once the one before is shown: their AGC settings reach the chip
    // before what follows them.
    auto end = [this, after = std::move(after)] {
        if (w_.ScanTimerScan) w_.ScanTimerScan->stop();
        if (w_.ScanPauseBtn) w_.ScanPauseBtn->setCaption("START");
        if (after) after();
    };
    ScanmskFrequencyChangeP1([this, end] {
        ScanWidthBtnClick(1, [this, end] {
            auto rest = [this, end] {
                ScanModeRgClick(true, [this, end] {
                    ScanPanelDebug->FinishInterfaceP1([this, end] { SetScanWidthPosition(end); });
                });
            };
            // Dual-path NIMs, or no session, go on to the scan mode at once without preparing a
            // single path.
            if (!session_ || hw::ProfileOf(nimType_).dualPath) return rest();
            // The single-path NIMs: the set-up goes no further when their path cannot be prepared.
            PostShown(busHere(), vortle::BusWorker::kAlways, [this, t = &session_->Tuning(), rest, end] {
                const bool ok = t->PrepareSinglePath();
                ShownAfter::Later([this, ok, rest, end] {
                    if (!ok) return end();
                    emit singlePathSetUp();
                    rest();
                });
            });
        });
    });
}

// A null bus makes PostShown do the work in place, which is used while the path panel holds its
// work in place.
vortle::BusWorker* SweepPanel::busHere() const { return ScanPanelDebug->HeldInPlace() ? nullptr : bus_; }

// With no session, or when either field fails parseInt64, only after runs (with a log line on a
// parse failure); then runs only when Take accepts the programmed band.
void SweepPanel::prepare(std::function<void()> then, std::function<void()> after, bool retune) {
    if (!session_) {
        if (after) after();
        return;
    }
    std::int64_t f = 0, o = 0;
    if (!parseInt64(ScanmskFrequency->text(), f)) {
        log1("Could not convert frequency " + ScanmskFrequency->text().toStdString() + " .");
        if (after) after();
        return;
    }
    if (!parseInt64(ScanMskLNBOffset->text(), o)) {
        log1("Could not convert Offset: " + ScanMskLNBOffset->text().toStdString() + " .");
        if (after) after();
        return;
    }
    ScannerState& st = *w_.state;
    SweepPlan plan;
    plan.CentreKHz = static_cast<std::uint32_t>(f);
    plan.LnbOffsetKHz = o;
    plan.OffsetMinus = offsetMinus_;
    plan.WidthKHz = widthAsked_;
    plan.ScanStep = st.ScanStep;
    plan.PixelScale = st.PixelScale;
    plan.CalibrationPPM = st.CalibrationPPM;
    plan.LowSr = LowSRcheck->Checked();
    // The AGC2 registers are left to the AGC mode step that shownPrepared runs afterwards.
    plan.WriteAgc2 = false;  // the AGC mode below sets them
    plan.Retune = retune;
    // The scan symbol rate and the demodulator's set-up are the low-rate switch's and the scan
    // mode's own writes.
    plan.ProgramPath = false;
    SweepSession* s = session_.get();
    // base is a copy of the geometry at posting time, so Program starts from the band as it was
    // when asked, even if another change lands meanwhile.
    auto work = [this, s, plan, base = s->Sweep().Geometry, then = std::move(then), after = std::move(after)] {
        auto p = std::make_shared<const SweepSession::Prepared>(s->Program(plan, base));
        ShownAfter::Later([this, s, p, then, after] {
            // The steps posted before were shown on the band they swept; the new band from here.
            if (s->Take(*p)) shownPrepared(then);
            if (after) after();
        });
    };
    PostShown(busHere(), vortle::BusWorker::kAlways, std::move(work));
}

// Runs only after Take accepted a band, so g is already the new geometry; the AGC mode is re-run
// with WidthChangedFlag set so the path panel sees that the width changed.
void SweepPanel::shownPrepared(const std::function<void()>& then) {
    const SweepGeometry& g = session_->Sweep().Geometry;
    ScannerState& st = *w_.state;
    // The AGC settings that suit the new band (their writes in their turn); the graph starts
    // again.
    ScanPanelDebug->WidthChangedFlag = true;
    ScanPanelDebug->ScanAGCmodeRgClickP1();
    // Crystal correction of the centre: with CentreIF 1,000,000 and 3 ppm, c = 3 and the read-out
    // shows 999,997 kHz.
    const std::int64_t c = rnd(g.CentreIF * st.CalibrationPPM / 1e6);
    ScanCenterTunerFreqTxt->setText(q(vortle::display::FormatThousands(static_cast<double>(g.CentreIF - c), 0) + " kHz"));
    ScanScanWidthTxt1->setText(q(WidthMHz(g.ScanWidth, 2) + " MHz"));
    ScanStepTxt->setText(q(vortle::display::FormatThousands(g.StepkHz, 1) + "kHz"));
    showBandLabels();
    // The samples per sweep are stored in the shared state and also signalled to listeners.
    st.SamplesPerSweep = g.Samples();
    emit samplesPerSweepChanged(g.Samples());
    if (then) then();
}

// A frequency field holding "99999999" prepares nothing; otherwise the stations are cleared and
// the PPM test text is taken from the new centre, but only if the band is accepted.
void SweepPanel::ScanmskFrequencyChangeP1(std::function<void()> after) {
    if (ScanmskFrequency->text() == "99999999" || !session_) {
        if (after) after();
        return;
    }
    prepare(
        [this] {
            EffaceStations();
            FreqTestPPMtxt->setText(ScanCenterTunerFreqTxt->text());
        },
        std::move(after));
}

// Uses the LNB offset the session last programmed, not the field's current text, together with the
// panel's current sign.
void SweepPanel::showBandLabels() {
    const BandSweep& sw = session_->Sweep();
    const BandLabelTexts t =
        BandLabelsWithOffset(sw.Geometry, sw.LNBOffset, offsetMinus_, w_.state->CalibrationPPM);
    ScanCenterFreqWithOffsetTxt->setText(q(t.Centre));
    ScanFreqStartWithOffsetTxt->setText(q(t.Start));
    ScanFreqEndWithOffsetTxt->setText(q(t.End));
}

// Any other key is ignored here; Enter applies both fields and clears their modified flags, so the
// following focus-out does not prepare the band a second time.
void SweepPanel::ScanmskFrequencyKeyPressP1(int key) {
    if (key != kEnterKey) return;
    // Applied now: leaving the field afterwards does not apply it again.
    ScanmskFrequency->setModified(false);
    ScanMskLNBOffset->setModified(false);
    ScanmskFrequencyChangeP1();
}

void SweepPanel::OffsetSignBtnClickP1() { SetOffsetSign(!offsetMinus_); }

// Only records the sign and its caption; the next prepare carries it into the plan.
void SweepPanel::SetOffsetSign(bool minus) {
    offsetMinus_ = minus;
    ScanOffsetSignBtn->setCaption(minus ? "-" : "+");
}

// Does nothing but call after when there is no session, or when a scanFreqMode check is wired and
// returns false. lowSrRule 1 and 2 apply the preset rules; 3 only unticks "Low SR" above 500 kHz
// (1000 unticks it, 400 leaves it as it is); any other value leaves the box alone.
void SweepPanel::applyWidth(std::uint32_t w, int lowSrRule, std::function<void()> after) {
    if (!session_ || (scanFreqMode && !scanFreqMode())) {
        if (after) after();
        return;
    }
    // No step of the old band is asked once the new one is; the sweep starts again on the new one.
    if (w_.ScanTimerScan) w_.ScanTimerScan->stop();
    if (w_.ScanPauseBtn) w_.ScanPauseBtn->setCaption("START");
    widthAsked_ = w;
    // The width asked is shown at once, before its band is checked against the tuner's range
    // (a band refused there leaves the width shown and the sweep stopped).
    ScanScanWidthTxt1->setText(q(WidthMHz(ClampScanWidth(w), 2) + " MHz"));
    switch (lowSrRule) {
    case 1: LowSRcheck->setChecked(LowSrForPreset1(w, w_.state->ScanStep)); break;
    case 2: LowSRcheck->setChecked(LowSrForOtherPresets(w)); break;
    case 3:
        if (w > 500) LowSRcheck->setChecked(false);
        break;
    default: break;
    }
    // The single-path NIMs tune their one tuner to the centre again first; on the dual-path ones
    // the band is taken around the centre as last tuned.
    const bool retune = !hw::ProfileOf(nimType_).dualPath;
    // Runs only on an accepted band: adapts the tuner bandwidth, selects the group item, clears
    // stations and graph, then restarts the timer.
    prepare([this, w, retune] {
        if (retune) FreqTestPPMtxt->setText(ScanCenterTunerFreqTxt->text());
        AdaptTunerBandwidth();
        ScanFreqScanWidthRg->setItemIndex(ScanWidthGroupItem(w));
        EffaceStations();
        clearGraphic2();
        if (w_.ScanTimerScan) w_.ScanTimerScan->start();
        if (w_.ScanPauseBtn) w_.ScanPauseBtn->setCaption("STOP");
    }, std::move(after), retune);
}

// n is clamped to 1..6 for the preset index, but only n == 1 picks rule 1, so n = 0 sweeps preset
// 1 under rule 2.
void SweepPanel::ScanWidthBtnClick(int n, std::function<void()> after) {
    applyWidth(ClampScanWidth(w_.state->ScanWidthPreset[static_cast<std::size_t>(std::clamp(n, 1, 6) - 1)]),
               n == 1 ? 1 : 2, std::move(after));
}

void SweepPanel::scanWidthUp() {
    if (!session_) return;
    // The up ladder starts from the last width asked; dual-path NIMs may step past 30000 kHz.
    applyWidth(scanner::ScanWidthUp(widthAsked_, hw::ProfileOf(nimType_).dualPath), 2);
}

void SweepPanel::ScanWidthDown() {
    if (!session_) return;
    applyWidth(scanner::ScanWidthDown(widthAsked_), 2);
}

// Re-applies the width asked, so a changed scan step or a finished set-up gets its band
// recomputed; rule 3 only unticks "Low SR" above 500 kHz.
void SweepPanel::SetScanWidthPosition(std::function<void()> after) {
    applyWidth(widthAsked_, 3, std::move(after));
}

void SweepPanel::AdaptTunerBandwidth() {
    // Needs a setTunerBandwidth callback; without a tunerBandwidthMax callback the bar maximum is
    // taken as 31.
    if (!session_ || !setTunerBandwidth) return;
    const int max = tunerBandwidthMax ? tunerBandwidthMax() : 31;
    // Uses the geometry's ScanWidth, the width actually accepted, which may differ from
    // widthAsked_ after clamping.
    const int position =
        TunerBandwidthPosition(session_->Sweep().Geometry.ScanWidth, hw::ProfileOf(nimType_).dualPath, max);
    if (busHere() || ShownAfter::Gathering()) {
        setTunerBandwidth(position);
        return;
    }
    // Made in place with the sweep's own work: the bar's write too, here, in its turn.
    ShownAfter here;
    here.Gather([this, position] { setTunerBandwidth(position); });
    here.Show();
}

// The flag argument is not used. setValue fires a slider's valueChanged only when the value
// changes, so the spectrum bar's handler (and its write to the AGC2 reference bar) runs only on a
// new value.
void SweepPanel::ScanModeRgClick(bool /*ScanAuDebut*/, std::function<void()> after) {
    ScanPathPanel& p = *ScanPanelDebug;
    // The bars' and the path's register work each in its turn (in place while the path's is).
    p.ScanAGC1refBar->setValue(p.AGC1RefVal);
    ScanSpectrumPositionBar->setValue(p.SpectrumPosVal);
    ScanAGC2offsetBar->setValue(p.AGC2OffsetVal);
    p.ScanAGC2coefBar->setValue(p.AGC2CoefVal);
    p.setAGC2RefP1();
    if (!session_) {
        if (after) after();
        return;
    }
    PostShown(busHere(), vortle::BusWorker::kAlways,
              [t = &session_->Tuning(), lowSr = LowSRcheck->Checked()] { t->ProgramForSweep(lowSr); });
    if (w_.state->DebugViewOn) {
        p.readScanDMDCFGMDbtnClick();
        p.AfficheDerotatorConfigP1();
    }
    // Ends with a prepare that has no then step: the band is reprogrammed, and after runs whether
    // or not it is accepted.
    prepare({}, std::move(after));
}

void SweepPanel::FineStepBtnClick() {
    ScannerState& st = *w_.state;
    // Toggles between step 1 (fine) and step 2. If the flag is set but the step was raised
    // elsewhere, the click sets step 1 again and stays fine.
    if (fineTag_ && st.ScanStep < 2) {
        st.ScanStep = 2;
        fineTag_ = false;
    } else {
        st.ScanStep = 1;
        fineTag_ = true;
    }
    FineStepBtn->setCaption(fineTag_ ? "FINE" : "fine");
    // Re-applying the width recomputes StepkHz for the new step and restarts the sweep.
    SetScanWidthPosition();
}

void SweepPanel::showStation(int k, bool created) {
    const StationInfo& r = stations()[k];
    scanStationBtn2[static_cast<std::size_t>(k - 1)]->setCaption(q(r.NomStation + "\r" + r.SRTxt + "kS/s\r" + r.FreqTxt + "kHz"));
    if (!session_) return;
    const BandSweep& sw = session_->Sweep();
    const SweepGeometry& g = sw.Geometry;
    const double scale = w_.state->PixelScale;
    // Offset from the first spectrum's left edge in pixels: the station's distance from the band
    // start divided by kHz per pixel. With W = 6000, offset 0, SR_used 0, scale 1, step 2 and
    // StepkHz about 44.94, p is about 133.5, near the middle of the 267-pixel graph.
    double p = g.StepkHz > 0
                   ? (g.ScanWidth / 2.0 + sw.CarrierOffsetP1 - r.SR_used) * scale / g.StepkHz * g.ScanStep
                   : 0;
    int total = 0;
    for (auto* s : ScanzcSpectrum) total += s->width();
    // Clamped to the spectra's total width; a zero StepkHz puts the label at 0.
    p = std::clamp<double>(std::nearbyint(p), 0, total);
    const int left = ScanzcSpectrum[0]->x() + static_cast<int>(p);
    if (created && EdgeLinesLogged(*w_.state))
        log4("position du CALL_" + std::to_string(k) + " dans graphique : " + std::to_string(left));
    // The position is kept so that showCallText can place the label again after its text and size
    // change.
    callLeft_[static_cast<std::size_t>(k - 1)] = left;
    placeCallText(k);
    BtcallTxt[static_cast<std::size_t>(k - 1)]->show();
}

// Empties the button and resets the label to "-k-", so its width is right when it is shown again.
void SweepPanel::hideStation(int k) {
    scanStationBtn2[static_cast<std::size_t>(k - 1)]->setCaption(QString());
    showCallText(k, QString("-%1-").arg(k));
    BtcallTxt[static_cast<std::size_t>(k - 1)]->hide();
}

void SweepPanel::showCallText(int k, const QString& text) {
    QLabel* l = BtcallTxt[static_cast<std::size_t>(k - 1)];
    l->setText(text);
    l->adjustSize();
    placeCallText(k);
}

// Example: strip 275 pixels wide, label 40 wide, so room is 235; a station at 260 is drawn at 235
// and one at -5 at 0.
void SweepPanel::placeCallText(int k) {
    // Where the sweep put it, moved left as far as a text reaching past the strip's end needs.
    QLabel* l = BtcallTxt[static_cast<std::size_t>(k - 1)];
    const int room = std::max(0, l->parentWidget()->width() - l->width());
    l->move(std::clamp(callLeft_[static_cast<std::size_t>(k - 1)], 0, room), 0);
}

// While held, ticks only set stepAsked_; releasing runs a single AfficheScan however many ticks
// were missed.
void SweepPanel::HoldSteps(bool held) {
    stepsHeld_ = held;
    if (held || !stepAsked_) return;
    stepAsked_ = false;
    AfficheScan();
}

// Copies the current slider and check box values into the sweep on every tick, so changes take
// effect from the next sample.
void SweepPanel::AfficheScan() {
    if (!session_) return;
    if (stepsHeld_) {
        stepAsked_ = true;
        return;
    }
    ScannerState& st = *w_.state;
    BandSweep& sw = session_->Sweep();
    sw.Threshold = ScanDetectThresholdBar->value();
    sw.RoundSR = RoundSRchk->Checked();
    sw.FineStepWait = fineTag_;
    sw.DetectLine = 255 - ScanDetectLineTrackBar->value();
    sw.CalibrationPPM = st.CalibrationPPM;
    sw.BeaconPending = st.BeaconPending;
    const bool speed = speed_asked_chk->Checked();
    // With the path's controls shown and "speed" unticked, their read-outs take the settling time.
    sw.SettleWait = speed || !st.DebugViewOn;

    // A new sweep starts with fresh deviation extremes when asked.
    if (sw.SweepPosition == 0 && ScanPanelDebug->razDeviationMinMaxChk->Checked())
        ScanPanelDebug->razDeviationMinMaxBtnClick();
    // The pointer leads the position by 4 pixels: position 10 at scale 1 puts it at x = 6.
    scan_pointeur->move(static_cast<int>(rnd(-4 * st.PixelScale + sw.SweepPosition * st.PixelScale)), 0);
    // The step's register work on the bus thread: the sample (with the settling wait, or the
    // debug read-outs in its place), the path's search state once the derotator moved and, the
    // path's panel shown, its read-outs after the sample.
    // It is shown here in the order it was read; a step whose sweep moved on meanwhile
    // (restarted, or stepped by another way) is not applied.
    ScanPathTuning* tuning = &session_->Tuning();
    // Without the settling wait, a read-out closure is stored on the sweep and used in the wait's
    // place.
    if (!sw.SettleWait) {
        const std::uint32_t tunerFrequency = sw.ScanTunerFrequency;
        std::function<void()> tunerRead = AfficheScanTunerFrequency ? AfficheScanTunerFrequency() : nullptr;
        sw.ReadOuts = [this, tuning, tunerFrequency, tunerRead] { debugReadOuts(*tuning, tunerFrequency, tunerRead); };
    }
    const bool panelShown = ScanPanelDebug->isVisible();
    const std::uint32_t position = sw.SweepPosition;
    const std::int32_t wanted = sw.CFRHzWanted;
    // A pass starts with the tuner and the path set for it where they serve the receive path too.
    std::function<void()> passStart = position == 0 ? session_->PassStart(LowSRcheck->Checked()) : nullptr;
    auto work = [this, &sw, tuning, panelShown, passStart, next = sw.NextOffsetHz(),
                 settle = sw.SettleWait ? sw.SettleWaitFn() : sw.ReadOuts] {
        if (passStart) passStart();
        const BandSweep::Sample s = sw.ReadSample(next, settle);
        if (s.DerotatorMoved) ScanPanelDebug->ReadSearchState(*tuning);
        auto after = std::make_shared<ShownAfter>();
        if (panelShown) after->Gather([this, tuning] { ScanPanelDebug->ReadAfterSample(*tuning); });
        // Apply runs on the GUI side in the order the reads were made; the gathered path read-outs
        // are shown by showStep.
        ShownAfter::Later([this, &sw, s, after] { showStep(sw.Apply(s), *after); });
    };
    PostShown(bus_, kSweepStep, std::move(work), [this, &sw, position, wanted] {
        // The step is dropped when the session was replaced (a different sweep object), when the
        // sweep moved on, or when the wanted CFR changed.
        return session_ && &session_->Sweep() == &sw && sw.SweepPosition == position && sw.CFRHzWanted == wanted;
    });
}

// A late tick still shows the gathered reads' logs (Show(false)) but skips every read-out,
// spectrum and graph update.
void SweepPanel::showStep(const BandSweep::Tick& t, const ShownAfter& readAfter) {
    // A sample read too late is not the band's: nothing of it is shown (the next step reads its
    // place again), but what its reads logged.
    if (t.Late) {
        readAfter.Show(false);
        return;
    }
    ScannerState& st = *w_.state;
    BandSweep& sw = session_->Sweep();
    const SweepGeometry& g = sw.Geometry;
    const ScanPathReadouts::CarrierDeviation dev = ScanPathReadouts::DeviationTexts(
        t.CarrierOffsetRead ? std::optional<std::int32_t>(t.CarrierOffsetkHz) : std::nullopt, sw.ScanTunerFrequency,
        st.CalibrationPPM);
    ScanDeviationTrouv_eTxt->setText(q(dev.deviationText));
    if (dev.read) ScanTrueFreqtxt->setText(q(dev.trueFrequencyText));
    ScanPanelDebug->CarrierOffsetShown(t.CarrierOffsetkHz, readAfter);
    emit sampled(t.CarrierOffsetkHz);
    st.BeaconPending = sw.BeaconPending;
    ScanFrequenceScanTxt->setText(
        QString::number(ScanFrequencyShown(g, hw::NimNumber(nimType_), t.CarrierOffsetkHz, sw.LNBOffset, sw.ScanTunerFrequency,
                                           st.CalibrationPPM)) +
        " kHz");
    if (t.PowerRead) ScanPanelDebug->ShowMeanAgc2(sw.PowerAGC2);
    if (t.ZeroPower) log1("PowerAGC2 à zéro");

    if (EdgeLinesLogged(st)) {
        if (t.Event == EdgeDetector::Event::Rising) {
            log4(".............");
            log4("rising edge à la fréquence: " + std::to_string(sw.Detector.RisingEdgeFreq) + "kHz");
        } else if (t.Event == EdgeDetector::Event::Falling || t.Event == EdgeDetector::Event::Rejected) {
            const std::uint32_t rising = sw.Detector.RisingEdgeFreq, falling = sw.Detector.FallingEdgeFreq;
            log4("falling edge à la fréquence: " + std::to_string(falling) + "kHz");
            if (falling != rising)
                log4("écart : " + std::to_string(static_cast<std::int64_t>(falling) - rising) + "kHz");
            log4(".............");
        }
    }
    if (t.Carrier) {
        const DetectedCarrier& c = *t.Carrier;
        // The deviation asked of the tuner: a carrier supposed at 10,500,000 kHz with LNB
        // 9,750,000 and tuner 748,000 gives 2,000 kHz.
        deviationAsked_ = static_cast<std::int32_t>(static_cast<std::int64_t>(c.FreqSupposed) - sw.LNBOffset -
                                                    sw.ScanTunerFrequency);
        ScanDeviationDemandeeTxt->setText(QString::number(deviationAsked_) + " kHz");
        ScanDeviationCibleFoundTxt->setText("----- kHz");
        if (StationLinesLogged(st)) {
            // The memo is cleared once it holds more than 100 lines, before the carrier's lines
            // are written.
            if (scanMemo4->Lines().Count() > 100) scanMemo4->Lines().Clear();
            log4("============================");
            log4(" Freq Station supposed at : " + std::to_string(c.FreqSupposed) + "kHz");
            log4("SR computed : " + std::to_string(c.SRComputed) + "kS/s");
            log4("SR supposed : " + std::to_string(c.SRSupposed) + "kS/s");
        }
        emit carrierDetected(c);
    }
    if (t.Merge) {
        if (st.DebugViewOn) scanNumTxt->setText(QString::number(sw.NbDetected));
        // created is a station number, with 0 meaning none; removed stations are hidden and those
        // marked for detection are requested.
        if (t.Merge->created) showStation(t.Merge->created, true);
        for (int k : t.Merge->removed) hideStation(k);
        for (int k : t.Merge->detect) DetectStation(k);
        NbstationsTxt->setText(QString::number(sw.Stations.NbMatched));
        NbRectficationTxt->setText(QString::number(t.Merge->tidied));
        AfficherPanelCompteur();
    }
    // One bar value is written into every cell the sample covers, whichever of the three spectra
    // those cells belong to.
    for (const BarCell& c : t.Cells) ScanzcSpectrum[static_cast<std::size_t>(c.Spectrum)]->SetChannel(c.Channel, static_cast<int>(t.Bar));
    ScanY2freqtxt->setText(QString::number(t.Bar));
    // The point of the sample on the scan graph, unless "speed" skips it; the bar goes on halved
    // to the graph's height, as drawn.
    const bool speed = speed_asked_chk->Checked();
    if (graphShown() && !speed) {
        ScanNumPixelsTxt->setText(QString::number(t.Position));
        // The graph returns the bar value as drawn, and the sweep keeps it for EndTrace and for
        // clearGraphic2.
        sw.BarValue =
            ScanGraphic2->Point(t.Position, t.Bar, static_cast<ScanGraph::Style>(std::max(ScanRgStyle->ItemIndex(), 0)));
    }

    if (t.EndOfSweep && t.End) {
        for (int k : t.End->cleared) hideStation(k);
        // Shows the shifted count when there is one, otherwise the new count: 0 shifted and 2
        // created shows "2 new".
        NbdecalTxt->setText(t.End->shiftedLessNew > 0 ? QString::number(t.End->shiftedLessNew)
                                                       : QString::number(t.End->created) + " new");
        CompteurTxt->setText(QString::number(t.End->seen));
        if (EdgeLinesLogged(st))
            if (const auto line = CountingProblemLine(t.End->seen, t.End->matched, t.EndDetected)) log4(*line);
        AfficherPanelCompteur();
        if (st.DebugViewOn) scanNumTxt->setText("0");
        ScanY2freqMaxTxt->setText(QString::number(t.EndMax));
        ScanY2freqMinTxt->setText(QString::number(t.EndMin));
        // An analysis asked for draws the trace end even when the graph is hidden, but not with
        // "speed" ticked.
        if ((graphShown() || sw.AnalyseScanAsked) && !speed) {
            const auto mode = static_cast<ScanGraph::Presentation>(std::max(ScanRgPresentationMode->ItemIndex(), 0));
            const bool cleared = ScanGraphic2->EndTrace(sw.BarValue, mode);
            ScanNbTraceTxt->setText(QString::number(ScanGraphic2->TraceCount()));
            // EndTrace reports that the graph was cleared in the presentation mode chosen, and
            // clearGraphic2 then also restarts the sweep.
            if (cleared) clearGraphic2();
        }
        if (t.Analysis) {
            for (const std::string& line : t.Analysis->Lines) log1(line);
            emit scanAnalysed(*t.Analysis);
        }
        emit sweepEnded(t.End->seen);
    }
}

// Runs as the sweep's read-out closure, in the step's own work: the tuner text is shown later
// through Later, and the tuner read precedes the path's read-outs.
void SweepPanel::debugReadOuts(ScanPathTuning& tuning, std::uint32_t scanTunerFrequency,
                               const std::function<void()>& tunerRead) {
    ShownAfter::Later([this, scanTunerFrequency] {
        ScanPanelDebug->ScanFreqMiseTxt->setText(
            q(vortle::display::FormatThousands(static_cast<double>(scanTunerFrequency), 0) + " kHz)"));
    });
    if (tunerRead) tunerRead();
    ScanPanelDebug->ReadSweepReadOuts(tuning);
}

void SweepPanel::AfficherPanelCompteur() {
    // Filled only in the debug view; the counter panel is otherwise left as it was.
    if (!w_.state->DebugViewOn) return;
    const StationTable& tab = stations();
    for (int n = 1; n <= 9; ++n)
        NumboutonPourfreq[static_cast<std::size_t>(n - 1)]->setText(QString::number(tab.ScanOrder(n)));
    for (int k = 1; k <= 8; ++k) {
        positionBtn[static_cast<std::size_t>(k - 1)]->setText(QString::number(tab[k].ScanPosition));
        runningPourfreq[static_cast<std::size_t>(k - 1)]->setText(tab[k].Running ? "1" : "0");
    }
}

void SweepPanel::clearGraphic2() {
    if (session_) {
        BandSweep& sw = session_->Sweep();
        // Restart makes the next tick start a new pass at position 0.
        sw.Restart();
        sw.SweepMax = sw.SweepMin = sw.BarValue;
        ScanY2freqtxt->setText(QString::number(sw.BarValue));
        ScanY2freqMaxTxt->setText(QString::number(sw.SweepMax));
        ScanY2freqMinTxt->setText(QString::number(sw.SweepMin));
        ScanGraphic2->Clear(sw.BarValue);
        // After the read-outs and the cleared graph show the last bar, the extremes go to the
        // opposite ends of the 0..255 bar range, ready for the next pass.
        sw.SweepMax = 0;
        sw.SweepMin = 255;
    } else {
        ScanGraphic2->Clear(0);
    }
    for (auto* s : ScanzcSpectrum)
        for (int ch = 1; ch <= s->NumberOfChannels(); ++ch) s->SetChannel(ch, 0);
    ScanNbTraceTxt->setText("0");
    ScanPanelDebug->razDeviationMinMaxBtnClick();
}

// Unlike EffaceStations, leaves the memo, NbDetected, the lock wait and the graph as they are.
void SweepPanel::InitTabloStations() {
    emit stationsCleared();
    stations().InitAll(dvbMode_, false);
    for (int k = 1; k <= 8; ++k) hideStation(k);
    stations().EndOfSweep();
}

void SweepPanel::EffaceStations() {
    // Listeners are told first, then the table and the buttons are reset; ending with
    // clearGraphic2 also restarts the sweep.
    scanMemo4->Lines().Clear();
    emit stationsCleared();
    stations().InitAll(dvbMode_, true);
    for (int k = 1; k <= 8; ++k) hideStation(k);
    if (session_) session_->Sweep().NbDetected = 0;
    stations().EndOfSweep();
    if (w_.ScanTimerArretDetection && w_.ScanTimerArretDetection->isActive()) ArretDetection();
    clearGraphic2();
}

void SweepPanel::startLockWait() {
    if (w_.ScanTimerArretDetection) w_.ScanTimerArretDetection->start();
    // The start tick is recorded only when a clock is wired.
    if (w_.clock) lockWaitStartMs_ = w_.clock->tickMs();
}

void SweepPanel::DetectStation(int n) {
    if (n < 1 || n > 8) return;
    const StationInfo& r = stations()[n];
    const bool waiting = w_.ScanTimerArretDetection && w_.ScanTimerArretDetection->isActive();
    // Skipped for stations not asked for, already detected, or while a lock wait runs, so only one
    // request is in flight at a time.
    if (!r.checked_asked || r.detected || waiting) return;
    // With ">SR125" ticked, stations at a rate of 125 or below are not requested.
    if (r.SR_used <= 125 && SR125limitChk->Checked()) return;
    if (StationLinesLogged(*w_.state)) log4("we try  to get station: " + std::to_string(n));
    if (StopAfficheMesuresChk->Checked() && w_.AfficheMesuresTmr) w_.AfficheMesuresTmr->start();
    w_.state->CurrentStation = static_cast<std::uint8_t>(n);
    StationRequest req;
    req.Station = n;
    char buf[24];
    // %.8u pads with zeros to eight digits: 950000 becomes "00950000"; the rate below becomes five
    // digits, 2000 as "02000".
    std::snprintf(buf, sizeof buf, "%.8u", r.Freq_used);
    req.FrequencyText = buf;
    req.LnbOffsetText = ScanMskLNBOffset->text();
    req.OffsetMinus = offsetMinus_;
    std::snprintf(buf, sizeof buf, "%.5u", r.SR_used);
    req.SymbolRateText = buf;
    emit receiveStationRequested(req);
    if (w_.ScanTimerArretDetection) {
        const BandSweep* sw = session_ ? &session_->Sweep() : nullptr;
        // Without a last carrier, a default DetectedCarrier feeds LockWaitMs.
        const auto last = sw && sw->LastCarrier ? *sw->LastCarrier : DetectedCarrier{};
        w_.ScanTimerArretDetection->setInterval(
            LockWaitMs(RoundSRchk->Checked(), last.SRSupposed, last.SRComputed, MaxLockWaitRg->ItemIndex()));
    }
    // The timer starts after the request is sent, with the interval just set.
    startLockWait();
}

void SweepPanel::ArretDetection() {
    if (w_.ScanTimerArretDetection) w_.ScanTimerArretDetection->stop();
    if (StopAfficheMesuresChk->Checked() && w_.AfficheMesuresTmr) w_.AfficheMesuresTmr->stop();
}

void SweepPanel::scanStationBtn2Click(int n) {
    if (n < 1 || n > 8) return;
    const StationInfo& r = stations()[n];
    // An empty button (no frequency text) does nothing.
    if (r.FreqTxt.empty()) return;
    emit playerStopRequested();
    if (StopAfficheMesuresChk->Checked() && w_.AfficheMesuresTmr) w_.AfficheMesuresTmr->start();
    w_.state->CurrentStation = static_cast<std::uint8_t>(n);
    StationRequest req;
    req.Station = n;
    req.FrequencyText = q(r.FreqTxt);
    req.LnbOffsetText = ScanMskLNBOffset->text();
    req.OffsetMinus = offsetMinus_;
    req.SymbolRateText = q(r.SRTxt);
    // The request carries the button's own texts; unlike DetectStation, the lock wait starts
    // before the request is sent.
    req.FromButton = true;
    startLockWait();
    emit receiveStationRequested(req);
    // Unticks "Detect all" after a manual pick.
    scanDetectAllChk->setChecked(false);
}

void SweepPanel::ScanDetectionChk2Click(int n) {
    // n is used unchecked; the detection boxes pass only 1..8.
    stations()[n].checked_asked = ScanDetectionChk2[static_cast<std::size_t>(n - 1)]->Checked();
}

void SweepPanel::ScanDetectAllClick() {
    const bool on = scanDetectAllChk->Checked();
    for (int k = 1; k <= 8; ++k) {
        ScanDetectionChk2[static_cast<std::size_t>(k - 1)]->setChecked(on);
        // Every box and every record follow the one state; "Detect next" is unticked as well.
        stations()[k].checked_asked = on;
    }
    DetectNextChk->setChecked(false);
}

void SweepPanel::ScanSpectrumPositionBarChange() {
    const int v = ScanSpectrumPositionBar->value();
    // The spectrum's position is the AGC2 reference: the reference bar's change writes it.
    ScanPanelDebug->ScanAGC2RefBar->setValue(v);
    // Shows the offset from the minimum: 56 shows as 50.
    ScanSpectrumPositionBarValueTxt->setText(QString::number(v - ScanSpectrumPositionBar->minimum()));
    ScanPanelDebug->SpectrumPosVal = v;
}

void SweepPanel::ScanAGC2offsetBarChange() {
    ScanAGC2offsetBarValueTxt->setText(QString::number(ScanAGC2offsetBar->value() - ScanAGC2offsetBar->minimum()));
    ScanPanelDebug->AGC2OffsetVal = ScanAGC2offsetBar->value();
    // Reaches the sweep only when a session exists; the path panel's copy is always updated.
    if (session_) session_->Sweep().Agc2Offset = ScanAGC2offsetBar->value();
}

void SweepPanel::ScanDetectThresholdBarChange() {
    ScanDetectSignalThresholdTxt->setText(QString::number(ScanDetectThresholdBar->value()));
}

// Same inversion as the sweep's detect line: 208 shows as 47.
void SweepPanel::DetectLineTrackBarChange() { NumLigneTxt->setText(QString::number(255 - ScanDetectLineTrackBar->value())); }

void SweepPanel::StationNamed(int n, const std::string& name, const QString& buttonText, const QString& labelText) {
    // Record 9 has no button or label: only its record is updated.
    if (n < 1 || n > 9) return;
    StationInfo& r = stations()[n];
    // A table record cleared by the sweep meanwhile keeps its empty button.
    if (n == 9 || !r.Free()) {
        r.detected = true;
        // Names are cut to eight characters, the width the station captions are sized for.
        r.NomStation = name.substr(0, 8);
        if (n <= 8) {
            scanStationBtn2[static_cast<std::size_t>(n - 1)]->setCaption(buttonText);
            showCallText(n, labelText);
        }
    }
    // A name ends any lock wait and stops the measures timer if "priority" is ticked.
    if (w_.ScanTimerArretDetection && w_.ScanTimerArretDetection->isActive()) ArretDetection();
    if (StopAfficheMesuresChk->Checked() && w_.AfficheMesuresTmr) w_.AfficheMesuresTmr->stop();
}

void SweepPanel::ReceivePathLocked(int n, std::uint32_t freqFoundKHz, std::uint32_t srFoundKs) {
    if (n < 1 || n > 8) return;
    StationInfo& r = stations()[n];
    // A record freed by the sweep since the request ignores the lock result.
    if (r.Free()) return;
    r.Freq_found = freqFoundKHz;
    r.SR_found = srFoundKs;
}

}  // namespace scanner
