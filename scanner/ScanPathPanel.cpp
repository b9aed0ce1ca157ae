/*
 * Builds and drives the debug panel of scan path 1: one grid of sliders, radio groups, check
 * boxes, buttons and labels, each wired to a handler once every initial value is in place. Each
 * handler reads its controls on the GUI thread and hands its register work to onBus. That work
 * runs on the bus thread in its turn, or in place while inPlace_ is positive. The bus-side read
 * halves then queue their display through ShownAfter::Later. The panel shares state between the
 * two sides: applying_ keeps read-backs in the bit boxes from writing, and QSignalBlocker does the
 * same for the bars. readouts_ exists only once Attach found a sweep session. InitScanPathP1 and
 * FinishInterfaceP1 post the path's set-up and first read-backs in a fixed order, and free helpers
 * load the scan set-up's test station and map a symbol rate to a tuner bandwidth position.
 */
#include "scanner/ScanPathPanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/DigitEdit.h"
#include "common/display/NumberText.h"
#include "scanner/PanelButton.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ScanSetup.h"
#include "scanner/ScanPath.h"
#include "scanner/ScanPathKeys.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/SweepSession.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace {

// Every std::string shown on the panel passes through here; QString::fromStdString reads it as
// UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// A null name leaves the object name unset; the grid's fixed captions are made this way.
QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(name);
    return l;
}

// The range and start value are set here, before the constructor's connects, so building the panel
// posts no bus work.
QSlider* bar(QWidget* parent, const char* name, int min, int max, int value) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

// The item index chosen here is also the first value the handler reads, since the OnClick connects
// come last in the constructor.
controls::TRadioGroup* group(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                             int index, int columns) {
    auto* g = new controls::TRadioGroup(parent);
    g->setObjectName(name);
    g->setCaption(caption);
    g->setItems(items);
    g->setItemIndex(index);
    g->setColumns(columns);
    return g;
}

// Formats one double with a printf format into a 64-byte buffer; snprintf cuts longer output.
std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The attenuator's estimated maximum: A = 5e-7 x (512 p)^2 + 0.0022 x (512 p) dB, rounded, less
// 50, twice the base-band gain, and 1 with the push-pull output.
int AttenuatorMaxDb(int position, int baseBandGain, bool pushPull) {
    // Example: position 10 gives x = 5120 and a = 13.11 + 11.26 = 24.37, rounded 24; less 50 is
    // -26, with a base-band gain of 2 it is -30, and with push-pull -31.
    const double x = 512.0 * position;
    const double a = 5e-7 * x * x + 0.0022 * x;
    return static_cast<int>(std::nearbyint(a)) - 50 - 2 * baseBandGain - (pushPull ? 1 : 0);
}

// Style sheets of the symbol-rate entry: lime when the scan rate was written, red when it is below
// the minimum or the write failed.
const char* const kLime = "background-color: #00FF00;";
const char* const kRed = "background-color: #FF0000;";

}  // namespace

// Copies the scan set-up's test station into the receive controls. Fields the settings lack leave
// their controls as they were, and the LNB voltage is taken only when the LNB is enabled.
void ApplyScanSetupTestStation(const ScannerSettings& settings, ReceiveControls& c, bool lnbEnabled) {
    // The precision on an integer conversion pads with leading zeros to `width` digits and never
    // cuts a longer number: 66 at width 5 gives "00066".
    auto padded = [](std::int64_t v, int width) {
        char b[32];
        std::snprintf(b, sizeof b, "%.*lld", width, static_cast<long long>(v));
        return std::string(b);
    };
    const ScannerSettings::TestStation t = settings.Test();
    // A zero or negative offset sets the minus sign and keeps its magnitude: -9750000 gives
    // minusSign true and "09750000", and 0 gives true and "00000000".
    if (t.OffsetKHz) {
        c.minusSign = *t.OffsetKHz <= 0;
        // The negation is done in 64 bits, so the text always holds the magnitude without its
        // sign.
        c.offsetText = padded(*t.OffsetKHz <= 0 ? -static_cast<std::int64_t>(*t.OffsetKHz) : *t.OffsetKHz, 8);
    }
    if (t.FrequencyKHz) c.frequencyText = padded(*t.FrequencyKHz, 8);
    // Only "B" selects the second plug item; any other stored value, or none, selects item 0.
    c.fplugItem = settings.Value("TestStation", "TestFplug") == "B" ? 1 : 0;
    if (lnbEnabled) {
        const std::string v = settings.Value("TestStation", "TestLNBvoltage");
        // "18" is item 2 and "13" item 1; any other text falls back to item 0.
        c.lnbItem = v == "18" ? 2 : v == "13" ? 1 : 0;
    }
    const std::string tone = settings.Value("TestStation", "Test_22kHz");
    // "TS" is item 2, "On" item 1, anything else item 0.
    c.toneItem = tone == "TS" ? 2 : tone == "On" ? 1 : 0;
    if (t.SymbolRateKs) c.symbolRateText = padded(*t.SymbolRateKs, 5);
}

// Fills the receive controls from the test station, then queues the retune that applies them.
void LoadScanSetupTestStation(const ScannerSettings& settings, ReceivePanel& receive, bool lnbEnabled) {
    ReceiveControls& c = receive.controlValues();
    ApplyScanSetupTestStation(settings, c, lnbEnabled);
    // Its tuner and LNB settings and the symbol-rate entry as one retune (on the bus thread while
    // it runs): the supply after the plug, whose choice shows the supply stored for it.
    receive.tuning().SymbolRateEnteredAfter([fplug = c.fplugItem, volts = c.lnbItem, tone = c.toneItem](TunerLnb& lnb) {
        lnb.ChooseInputs(false, fplug, volts, tone);
        lnb.getBandWidth();
    });
}

// The tuner bandwidth bar position for a scan rate: need = round(1.8 x rate) kHz, compared with
// steps of 2000 kHz above the NIM's base. Example: 27500 kS/s needs 49500; with a 5 MHz base, n =
// 22 gives 49000 (too small) and n = 23 gives 51000, so 23 is returned, or barMax when smaller.
int ScanSymbolRateBandwidthPosition(std::int64_t rateKs, int nimType, int barMax) {
    const auto need = static_cast<std::int64_t>(std::nearbyint(rateKs * 1.8));
    // An unknown NIM number uses the profile of NimType::None.
    const hw::NimType nim = hw::NimTypeFromNumber(nimType).value_or(hw::NimType::None);
    const int base = 1000 * hw::ProfileOf(nim).symbolRateBarBaseMHz;
    for (int n = 0; n <= barMax; ++n)
        if (need < static_cast<std::int64_t>(n) * 2000 + base) return n;
    // A rate too wide for every position ends at the bar's top.
    return barMax;
}

// Lays the panel out row by row on one grid; the widgets' object names are set so they can be
// found by name.
ScanPathPanel::ScanPathPanel(const Wiring& w, QWidget* parent) : QFrame(parent), w_(w) {
    setObjectName("ScanPanelDebug");
    setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(this);
    g->setSpacing(2);
    g->setContentsMargins(2, 2, 2, 2);
    // Rows are counted as they are filled; the DMDCFGMD and CARCFG bit boxes take two rows.
    int row = 0;

    // AGC mode, AGC1 and AGC2.
    ScanAGC1refBar = bar(this, "ScanAGC1refBar", 0, 255, 88);
    ScanAGC1RefTxt = label(this, "ScanAGC1RefTxt");
    ScanAGC1betaBar = bar(this, "ScanAGC1betaBar", 0, 7, 0);
    ScanAGC1betaTxt = label(this, "ScanAGC1betaTxt");
    // The group's item index is the PWM period written by setAGC1betaAndPwmP1: 0 for Clk/64, 1 for
    // Clk/16.
    ScanRgAGC1Speed = group(this, "ScanRgAGC1Speed", "Period", {"Clk/64", "Clk/16"}, 1, 2);
    setAGC1value0Btn = new QPushButton("AGC1 := 0", this);
    setAGC1value0Btn->setObjectName("setAGC1value0Btn");
    ScanAGC1levelTxt = label(this, "ScanAGC1levelTxt");
    ScanAGC1dBTxt = label(this, "ScanAGC1dBTxt");
    g->addWidget(label(this, nullptr, "AGC1 ref"), row, 1);
    g->addWidget(ScanAGC1refBar, row, 2);
    g->addWidget(ScanAGC1RefTxt, row, 3);
    g->addWidget(label(this, nullptr, "AGC1 beta"), row, 4);
    g->addWidget(ScanAGC1betaBar, row, 5);
    g->addWidget(ScanAGC1betaTxt, row, 6);
    g->addWidget(ScanRgAGC1Speed, row, 7);
    ++row;
    ScanAGC2coefBar = bar(this, "ScanAGC2coefBar", 0, 7, 0);
    ScanAGC2coefTxt = label(this, "ScanAGC2coefTxt");
    // The AGC2 reference starts at 56 on the bar; the chip gets it only when setAGC2RefP1 writes
    // it.
    ScanAGC2RefBar = bar(this, "ScanAGC2RefBar", 0, 255, 56);
    ScanAGC2RefTxt = label(this, "ScanAGC2RefTxt");
    g->addWidget(setAGC1value0Btn, row, 0);
    g->addWidget(label(this, nullptr, "AGC2 coef"), row, 1);
    g->addWidget(ScanAGC2coefBar, row, 2);
    g->addWidget(ScanAGC2coefTxt, row, 3);
    g->addWidget(label(this, nullptr, "AGC2 ref"), row, 4);
    g->addWidget(ScanAGC2RefBar, row, 5);
    g->addWidget(ScanAGC2RefTxt, row, 6);
    g->addWidget(ScanAGC1levelTxt, row, 7);
    g->addWidget(ScanAGC1dBTxt, row, 8);
    ++row;

    // Attenuator.
    ScanTbarAttenuator = bar(this, "ScanTbarAttenuator", 0, 31, 0);
    ScanAttenuatorTxt = label(this, "ScanAttenuatorTxt");
    ScanAttenuatorLevelTxt = label(this, "ScanAttenuatorLevelTxt");
    ScanMaxdBtxt = label(this, "ScanMaxdBtxt");
    g->addWidget(label(this, nullptr, "Attenuator"), row, 1);
    g->addWidget(ScanTbarAttenuator, row, 2);
    g->addWidget(ScanAttenuatorTxt, row, 3);
    g->addWidget(ScanAttenuatorLevelTxt, row, 4);
    g->addWidget(ScanMaxdBtxt, row, 5);
    ScanStAGC2Unit = label(this, "ScanStAGC2Unit");
    ScanAGC2dBTxt = label(this, "ScanAGC2dBTxt");
    // The AGC2 unit read-out spans two columns so that its "$hex = dec U" text fits.
    g->addWidget(ScanStAGC2Unit, row, 6, 1, 2);
    g->addWidget(ScanAGC2dBTxt, row, 8);
    ++row;

    // Carrier loops.
    ScanRgloop1 = group(this, "ScanRgloop1", "Loop1", {"Off", "On"}, 1, 2);
    ScanRgloop2 = group(this, "ScanRgloop2", "Loop2", {"Off", "On"}, 1, 2);
    // Algo1's item index becomes CARCFG bits 1..0 and Algo2's becomes CAR2CFG's, both through
    // SetDerotAlgo.
    ScanRgDerotAlgo = group(this, "ScanRgDerotAlgo", "Algo1", {"costas", "citroen1", "citroen2"}, 2, 3);
    ScanRgAlgo = group(this, "ScanRgAlgo", "Algo2", {"CNR>7dB", "CNR<7dB", "native"}, 2, 3);
    g->addWidget(ScanRgloop1, row, 0, 1, 2);
    g->addWidget(ScanRgloop2, row, 2, 1, 2);
    g->addWidget(ScanRgDerotAlgo, row, 4, 1, 2);
    g->addWidget(ScanRgAlgo, row, 6, 1, 3);
    ++row;

    // DMDCFGMD and CARCFG, bit 7 on the left.
    readScanDMDCFGMDbtn = new QPushButton("DMDCFGMD", this);
    readScanDMDCFGMDbtn->setObjectName("readScanDMDCFGMDbtn");
    ScanDMDCFGMDtxt = label(this, "ScanDMDCFGMDtxt");
    ScanCARCFGtxt = label(this, "ScanCARCFGtxt");
    // Column 8 - b puts bit 7 in column 1 and bit 0 in column 8, leaving column 0 for the button
    // or caption and column 9 for the hex value; each array is indexed by bit number, which
    // setBits and bitsOf rely on.
    for (int b = 7; b >= 0; --b) {
        auto* c = new QCheckBox(QString::number(b), this);
        c->setObjectName(QString("scanDMDCFGMDchk%1").arg(b));
        scanDMDCFGMDchk[static_cast<std::size_t>(b)] = c;
        g->addWidget(c, row, 8 - b);
        auto* k = new QCheckBox(QString::number(b), this);
        k->setObjectName(QString("Scanbit%1").arg(b));
        Scanbit[static_cast<std::size_t>(b)] = k;
        g->addWidget(k, row + 1, 8 - b);
    }
    g->addWidget(readScanDMDCFGMDbtn, row, 0);
    g->addWidget(ScanDMDCFGMDtxt, row, 9);
    g->addWidget(label(this, nullptr, "CARCFG"), row + 1, 0);
    g->addWidget(ScanCARCFGtxt, row + 1, 9);
    row += 2;
    ScanCAR2CFGtxt = label(this, "ScanCAR2CFGtxt");
    ScanCARFREQtxt = label(this, "ScanCARFREQtxt");
    ScanCARHDRtxt = label(this, "ScanCARHDRtxt");
    ScanRTCtxt = label(this, "ScanRTCtxt");
    ScanSYNTCTRLtxt = label(this, "ScanSYNTCTRLtxt");
    ScanCFRICFGtxt = label(this, "ScanCFRICFGtxt");
    ScanDMDCFG2txt = label(this, "ScanDMDCFG2txt");
    {
        int col = 0;
        // The seven register read-outs fill columns 0 to 6 of one row.
        for (QLabel* l : {ScanCAR2CFGtxt, ScanCARFREQtxt, ScanCARHDRtxt, ScanRTCtxt, ScanSYNTCTRLtxt, ScanCFRICFGtxt,
                          ScanDMDCFG2txt})
            g->addWidget(l, row, col++);
    }
    ++row;

    // Search algorithm, DC offset, stream block reset.
    ScanAlgoDeRechercheP1 =
        group(this, "ScanAlgoDeRechercheP1", "Algo",
              {"Blind scan at freq int", "Blind scan best guess", "Cold start SRinit CFR=0", "Cold start SRinit CFRinit",
               "Warm start", "Warm start DVBS", "Warm start DVBS2", "Stop", "Reset", "Next Channel", "Bandwidth scan"},
              4, 4);
    // Shows DMDISTATE as searchStateRead last read it back.
    ScanDMDISTATEtxt = label(this, "ScanDMDISTATEtxt");
    // Item 1 is the DC offset choice that FinishInterfaceP1 applies once its reads succeed.
    ScanRgDCoffsetComp = group(this, "ScanRgDCoffsetComp", "DCOffset", {"Off", "On", "Off last", "On fixed"}, 1, 2);
    // The TS button only pulses the stream block's reset bit; nothing is read back.
    ResetSTV0903HardwareBtn = new QPushButton("Reset TS", this);
    ResetSTV0903HardwareBtn->setObjectName("ResetSTV0903HardwareBtn");
    g->addWidget(ScanAlgoDeRechercheP1, row, 0, 1, 6);
    g->addWidget(ScanDMDISTATEtxt, row, 6);
    g->addWidget(ScanRgDCoffsetComp, row, 7, 1, 2);
    g->addWidget(ResetSTV0903HardwareBtn, row, 9);
    ++row;

    // Derotator and symbol-rate registers.
    SetCFRAllzeroBtn = new QPushButton("CFR all 0", this);
    SetCFRAllzeroBtn->setObjectName("SetCFRAllzeroBtn");
    // The full 16-bit range of the derotator step; each value change writes it through
    // SetCFRIncP1.
    ScanTrackBarCFRINC = bar(this, "ScanTrackBarCFRINC", 0, 65535, 0);
    ScanCFRIncTxt = label(this, "ScanCFRIncTxt");
    ScanCFRinitTxt = label(this, "ScanCFRinitTxt");
    ScanCFRinitkHzTxt = label(this, "ScanCFRinitkHzTxt");
    ScanCFRIbaseTxt = label(this, "ScanCFRIbaseTxt");
    ScanCFRIbasekHzTxt = label(this, "ScanCFRIbasekHzTxt");
    g->addWidget(SetCFRAllzeroBtn, row, 0);
    g->addWidget(ScanTrackBarCFRINC, row, 1, 1, 2);
    g->addWidget(ScanCFRIncTxt, row, 3);
    g->addWidget(ScanCFRinitTxt, row, 4);
    g->addWidget(ScanCFRinitkHzTxt, row, 5);
    g->addWidget(ScanCFRIbaseTxt, row, 6);
    g->addWidget(ScanCFRIbasekHzTxt, row, 7);
    // The scan tuner: its synthesiser and the frequency the sweep's read-out found.
    ScanSyntheziserName = label(this, "ScanSyntheziserName");
    ScanFreqMiseTxt = label(this, "ScanFreqMiseTxt");
    g->addWidget(ScanSyntheziserName, row, 8);
    g->addWidget(ScanFreqMiseTxt, row, 9);
    ++row;
    ScanSFRinitTxt = label(this, "ScanSFRinitTxt");
    ScanSFRupTxt = label(this, "ScanSFRupTxt");
    ScanSFRlowTxt = label(this, "ScanSFRlowTxt");
    // Five digits starting at 00066, the 66 kS/s the scan rate holds before any write; the entry
    // is applied on Enter or when it loses focus modified.
    ScanmskSymbolRate = new controls::TDigitEdit("00066", 5, this);
    ScanmskSymbolRate->setObjectName("ScanmskSymbolRate");
    ScanstSRlu = label(this, "ScanstSRlu");
    ScanSRtrouveTxt = label(this, "ScanSRtrouveTxt");
    ScanCarrierWidthTxt = label(this, "ScanCarrierWidthTxt");
    ScanstDeviationSymbolrate = label(this, "ScanstDeviationSymbolrate");
    g->addWidget(label(this, nullptr, "SR"), row, 0);
    g->addWidget(ScanmskSymbolRate, row, 1);
    g->addWidget(ScanSFRinitTxt, row, 2, 1, 2);
    g->addWidget(ScanSFRupTxt, row, 4);
    g->addWidget(ScanSFRlowTxt, row, 5);
    g->addWidget(ScanstSRlu, row, 6);
    g->addWidget(ScanSRtrouveTxt, row, 7);
    g->addWidget(ScanCarrierWidthTxt, row, 8);
    g->addWidget(ScanstDeviationSymbolrate, row, 9);
    ++row;
    // The low-rate switch's read-backs: path 1's DEMOD and the master clock.
    ScanDemodTxt = label(this, "ScanDemodTxt");
    ScanMasterClockTxt = label(this, "ScanMasterClockTxt");
    g->addWidget(label(this, nullptr, "DEMOD"), row, 0);
    g->addWidget(ScanDemodTxt, row, 1);
    g->addWidget(label(this, nullptr, "Mclk"), row, 2);
    g->addWidget(ScanMasterClockTxt, row, 3, 1, 2);
    ++row;

    // Deviation extremes and the scan set-up.
    razDeviationMinMaxChk = new QCheckBox("raz min max", this);
    razDeviationMinMaxChk->setObjectName("razDeviationMinMaxChk");
    razDeviationMinMaxBtn = new QPushButton("raz", this);
    razDeviationMinMaxBtn->setObjectName("razDeviationMinMaxBtn");
    scan_MinDeviationTxt = label(this, "scan_MinDeviationTxt");
    scan_MaxDeviationTxt = label(this, "scan_MaxDeviationTxt");
    ScanCFRupTxt = label(this, "ScanCFRupTxt");
    ScanCFRlowTxt = label(this, "ScanCFRlowTxt");
    scanSetuprg = group(this, "scanSetuprg", "Scan Setup", {"No", "generic", "QO-100"}, 1, 3);
    scanpositionTxt = label(this, "scanpositionTxt");
    g->addWidget(razDeviationMinMaxChk, row, 0, 1, 2);
    g->addWidget(razDeviationMinMaxBtn, row, 2);
    g->addWidget(scan_MinDeviationTxt, row, 3);
    g->addWidget(scan_MaxDeviationTxt, row, 4);
    g->addWidget(ScanCFRupTxt, row, 5);
    g->addWidget(ScanCFRlowTxt, row, 6);
    g->addWidget(scanSetuprg, row, 7, 1, 2);
    g->addWidget(scanpositionTxt, row, 9);
    ++row;
    auto* readLimits = new PanelButton("Read CFRup low", this);
    readLimits->setObjectName("ReadCFRbtn");
    ReadCFRbtn = readLimits;
    g->addWidget(ReadCFRbtn, row, 5, 1, 2, Qt::AlignLeft);

    // Handlers, once the initial values are in place.
    connect(ScanAGC1refBar, &QSlider::valueChanged, this, &ScanPathPanel::setAGC1RefP1);
    connect(ScanAGC1betaBar, &QSlider::valueChanged, this, &ScanPathPanel::setAGC1betaAndPwmP1);
    // The beta bar and the period group share one handler, which writes both fields of AGC1CN
    // together.
    connect(ScanRgAGC1Speed, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::setAGC1betaAndPwmP1);
    connect(setAGC1value0Btn, &QPushButton::clicked, this, &ScanPathPanel::setAGC1value0P1);
    connect(ScanAGC2coefBar, &QSlider::valueChanged, this, &ScanPathPanel::setAGC2coefP1);
    connect(ScanAGC2RefBar, &QSlider::valueChanged, this, &ScanPathPanel::setAGC2RefP1);
    connect(ScanTbarAttenuator, &QSlider::valueChanged, this, &ScanPathPanel::ChangeAttenuatorP1);
    connect(ScanRgloop1, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::rgDerot1OnOFFClickP1);
    connect(ScanRgloop2, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::rgDerot2OnOFFClickP1);
    connect(ScanRgDerotAlgo, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::ScanRgDerotAlgoClickP1);
    connect(ScanRgAlgo, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::ScanRgAlgoClickP1);
    connect(readScanDMDCFGMDbtn, &QPushButton::clicked, this, &ScanPathPanel::readScanDMDCFGMDbtnClick);
    for (std::size_t b = 0; b < 8; ++b) {
        // Read-backs fill these boxes with applying_ set, so only a user's click writes the
        // register.
        connect(scanDMDCFGMDchk[b], &QCheckBox::toggled, this, [this] {
            if (!applying_) ScanDMDCFGMDbitClickP1();
        });
        connect(Scanbit[b], &QCheckBox::toggled, this, [this] {
            if (!applying_) ScanCARCFGbitClickP1();
        });
    }
    connect(ScanAlgoDeRechercheP1, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::ChangeAlgoRechercheP1);
    connect(ScanRgDCoffsetComp, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::scanRgDCoffsetCompClickP1);
    connect(ResetSTV0903HardwareBtn, &QPushButton::clicked, this, &ScanPathPanel::ResetSTV0903HardwareP1);
    connect(SetCFRAllzeroBtn, &QPushButton::clicked, this, &ScanPathPanel::SetCFRAllzeroP1);
    connect(ScanTrackBarCFRINC, &QSlider::valueChanged, this, &ScanPathPanel::SetCFRIncP1);
    // The symbol-rate entry is handled through eventFilter instead of a signal, for its Enter key
    // and its focus loss.
    ScanmskSymbolRate->installEventFilter(this);
    connect(razDeviationMinMaxBtn, &QPushButton::clicked, this, &ScanPathPanel::razDeviationMinMaxBtnClick);
    connect(scanSetuprg, &controls::TRadioGroup::OnClick, this, &ScanPathPanel::scanSetuprgClick);
    // The limits button reposts the carrier limit read through onBus.
    connect(readLimits, &controls::TzGradBtn::OnClick, this, &ScanPathPanel::AfficheCarrierDeviationLimitP1);
}

// Enter is passed to the key handler and then consumed, so the edit never sees it; other keys
// reach the key handler and then the edit.
bool ScanPathPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScanmskSymbolRate && event->type() == QEvent::KeyPress) {
        const int key = KeyChar(*static_cast<QKeyEvent*>(event));
        ScanmskSymbolRateKeyPress(key);
        if (key == kEnterKey) return true;
    }
    // The modified flag is cleared before applying, and the Enter handler clears it too, so
    // leaving the field after Enter does not write the same rate again.
    if (watched == ScanmskSymbolRate && event->type() == QEvent::FocusOut && ScanmskSymbolRate->isModified()) {
        ScanmskSymbolRate->setModified(false);
        ScanmskSymbolRateChange();
    }
    return QFrame::eventFilter(watched, event);
}

// Records the NIM number and makes the read-out helper over the session's demodulator; when no
// session exists readouts_ is left as it was.
void ScanPathPanel::Attach(hw::NimType nimType) {
    nimType_ = hw::NimNumber(nimType);
    if (ScanPathTuning* t = tuning()) readouts_ = std::make_unique<ScanPathReadouts>(t->Demod());
}

// Null when there is no sweep access or no session yet; every handler returns before reading its
// controls in that case.
ScanPathTuning* ScanPathPanel::tuning() const {
    SweepSession* s = w_.sweep ? w_.sweep->session() : nullptr;
    return s ? &s->Tuning() : nullptr;
}

// The line is copied into the lambda and added to the memo on the GUI thread; nothing is shown
// when the memo is absent.
void ScanPathPanel::log1(const std::string& s) {
    ShownAfter::Later(
        [this, s] {
            if (w_.ScanMemo1) w_.ScanMemo1->Lines().Add(q(s));
        },
        true);
}

// Box b takes bit b: 0x44 checks boxes 2 and 6 and clears the rest.
void ScanPathPanel::setBits(std::array<QCheckBox*, 8>& boxes, std::uint8_t v) {
    // A read-back shows the chip's bits; it writes nothing back.
    applying_ = true;
    for (std::size_t b = 0; b < 8; ++b) boxes[b]->setChecked((v >> b) & 1);
    applying_ = false;
}

// Box b sets bit b: boxes 0 and 7 checked give 0x81.
std::uint8_t ScanPathPanel::bitsOf(const std::array<QCheckBox*, 8>& boxes) {
    unsigned v = 0;
    for (std::size_t b = 0; b < 8; ++b)
        if (boxes[b]->isChecked()) v |= 1u << b;
    return static_cast<std::uint8_t>(v);
}

// ---- bus work ----
// A handler reads its controls here, then makes its register work on the bus thread in its turn
// (after the sweep steps and handlers posted before it), or in place while held so; what it read is
// shown here after (ShownAfter). The halves below make the register work and leave their display.

void ScanPathPanel::onBus(std::function<void()> work) {
    // A positive inPlace_ hands PostShown no worker, so the work runs now instead of being queued
    // behind earlier bus work.
    PostShown(inPlace_ > 0 ? nullptr : bus_, vortle::BusWorker::kAlways, std::move(work));
}

// A failed read leaves the hex text and the boxes as they were.
void ScanPathPanel::dmdCfgMdRead(ScanPathTuning& t) {
    std::uint8_t v = 0;
    if (!t.ReadDmdCfgMd(v)) return;
    ShownAfter::Later([this, v] {
        ScanDMDCFGMDtxt->setText(q(Hex(v)));
        setBits(scanDMDCFGMDchk, v);
    });
}

// Each register is shown only when its read succeeded; CARCFG also refreshes the bit boxes, and
// the derotator step is read after the group.
void ScanPathPanel::derotatorConfigRead(ScanPathTuning& t) {
    const ScanPathTuning::DerotatorConfig c = t.ReadDerotatorConfig();
    ShownAfter::Later([this, c] {
        if (c.CARCFG) {
            setBits(Scanbit, *c.CARCFG);
            ScanCARCFGtxt->setText(q(Hex(*c.CARCFG)));
        }
        // The pointers address the copy captured in this lambda, which outlives the bus-side read.
        const std::pair<const std::optional<std::uint8_t>*, QLabel*> shown[] = {
            {&c.CAR2CFG, ScanCAR2CFGtxt}, {&c.CARFREQ, ScanCARFREQtxt},   {&c.CARHDR, ScanCARHDRtxt},
            {&c.RTC, ScanRTCtxt},         {&c.SYNTCTRL, ScanSYNTCTRLtxt}, {&c.CFRICFG, ScanCFRICFGtxt}};
        for (const auto& [value, l] : shown)
            if (*value) l->setText(q(Hex(**value)));
    });
    cfrIncRead(t);
}

// Both words are shown as the hex of their 16-bit pattern marked with "*" and in kHz from the
// master clock, which is read here on the bus side with them.
void ScanPathPanel::derotInitRead(ScanPathTuning& t) {
    std::int16_t init = 0, base = 0;
    if (!t.GetCFRInitAndBase(init, base)) return;
    const std::uint32_t mclk = t.MasterClock();
    ShownAfter::Later([this, init, base, mclk] {
        ScanCFRinitTxt->setText(q(Hex(static_cast<std::uint16_t>(init)) + "*"));
        ScanCFRIbaseTxt->setText(q(Hex(static_cast<std::uint16_t>(base)) + "*"));
        ScanCFRinitkHzTxt->setText(q(std::to_string(DerotatorKHz(init, mclk)) + "kHz"));
        ScanCFRIbasekHzTxt->setText(q(std::to_string(DerotatorKHz(base, mclk)) + "kHz"));
    });
}

void ScanPathPanel::cfrIncRead(ScanPathTuning& t) {
    std::uint16_t v = 0;
    if (!t.GetCFRInc(v)) return;
    // The step is shown as read and divided by 8: 800 shows "800 ou 100".
    ShownAfter::Later([this, v] { ScanCFRIncTxt->setText(q(std::to_string(v) + " ou " + std::to_string(v / 8))); });
}

// Each of the three words is shown on its own, so one failed read leaves only its label stale.
void ScanPathPanel::sfrRead(ScanPathTuning& t) {
    if (const std::optional<std::uint16_t> v = t.ReadSfrInit()) {
        // Symbol rate = master clock / 65536 x word, rounded: with a 135000000 Hz clock, word
        // 13107 gives 26999588 S.
        const auto sr = static_cast<std::int64_t>(std::nearbyint(t.MasterClock() / 65536.0 * *v));
        ShownAfter::Later([this, v = *v, sr] { ScanSFRinitTxt->setText(q(std::to_string(v) + "U = " + std::to_string(sr) + "S")); });
    }
    if (const std::optional<std::uint16_t> v = t.ReadSfrUp())
        ShownAfter::Later([this, v = *v] { ScanSFRupTxt->setText(q(std::to_string(v) + "U")); });
    if (const std::optional<std::uint16_t> v = t.ReadSfrLow())
        ShownAfter::Later([this, v = *v] { ScanSFRlowTxt->setText(q(std::to_string(v) + "U")); });
}

void ScanPathPanel::agc1RefRead(ScanPathTuning& t) {
    std::uint8_t v = 0;
    if (!t.GetAgc1Ref(v)) return;
    ShownAfter::Later([this, v] {
        const QSignalBlocker quiet(ScanAGC1refBar);  // a read-back only shows the chip's value
        ScanAGC1refBar->setValue(v);
        ScanAGC1RefTxt->setText(QString::number(v));
    });
}

// The period read back becomes the period group's item index; both controls are blocked so the
// display does not write AGC1CN again.
void ScanPathPanel::agc1BetaAndPwmRead(ScanPathTuning& t) {
    std::uint8_t beta = 0, pwm = 0;
    if (!t.GetAgc1BetaAndPwm(beta, pwm)) return;
    ShownAfter::Later([this, beta, pwm] {
        const QSignalBlocker quietBar(ScanAGC1betaBar), quietSpeed(ScanRgAGC1Speed);
        ScanAGC1betaBar->setValue(beta);
        ScanAGC1betaTxt->setText(QString::number(beta));
        ScanRgAGC1Speed->setItemIndex(pwm);
    });
}

void ScanPathPanel::agc1LevelRead(ScanPathTuning& t, bool rawInHex) {
    std::uint16_t raw = 0;
    std::int32_t level = 0;
    if (!GetAGCIQInP(t.Demod(), t.Nim(), raw, level, 0)) return;
    ShownAfter::Later([this, raw, level, rawInHex] {
        // dB = (level 0 ? -71 : -level/10) + 71: level 0 gives 0 dB, level -250 gives 96 dB and
        // 300 gives 41 dB.
        const double db = (level == 0 ? -71.0 : -level / 10.0) + 71.0;
        // rawInHex shows the raw word in hex; otherwise the level in decimal.
        if (rawInHex) {
            char b[32];
            std::snprintf(b, sizeof b, "%x U", raw);
            ScanAGC1levelTxt->setText(q(b));
        } else {
            ScanAGC1levelTxt->setText(QString::number(level) + " U");
        }
        ScanAGC1dBTxt->setText(q(fmt("%.1gdB", db)));
        // The level is emitted on the GUI thread after the labels are set.
        emit agc1Level(db);
    });
}

void ScanPathPanel::attenuatorLevelRead(ScanPathTuning& t) {
    std::uint16_t raw = 0;
    std::int32_t level = 0;
    if (!GetAGCIQInP(t.Demod(), t.Nim(), raw, level, 0)) return;
    ShownAfter::Later([this, level] {
        // Shown as 68 - level/10 dB: level 200 gives 48.0 dB.
        ScanAttenuatorLevelTxt->setText(q(vortle::display::FormatThousands(68.0 - level / 10.0, 1) + "dB"));
    });
}

void ScanPathPanel::agc2CoefRead(ScanPathTuning& t) {
    std::uint8_t v = 0;
    if (!t.GetAgc2Coef(v)) return;
    ShownAfter::Later([this, v] {
        const QSignalBlocker quiet(ScanAGC2coefBar);
        ScanAGC2coefBar->setValue(v);
        ScanAGC2coefTxt->setText(QString::number(v));
    });
}

void ScanPathPanel::agc2RefRead(ScanPathTuning& t) {
    std::uint8_t v = 0;
    if (!t.GetAgc2Ref(v)) return;
    ShownAfter::Later([this, v] {
        // The last reference read is kept in agc2Ref_ as well as on the bar.
        agc2Ref_ = v;
        const QSignalBlocker quiet(ScanAGC2RefBar);
        ScanAGC2RefBar->setValue(v);
        ScanAGC2RefTxt->setText(QString::number(v));
    });
}

void ScanPathPanel::searchStateRead(ScanPathTuning& t) {
    std::uint8_t v = 0;
    // A failed read logs "failed1" and leaves the last state shown.
    if (t.Demod().ReadSTVRegister(hw::reg::DMDISTATE, v)) ShownAfter::Later([this, v] { ScanDMDISTATEtxt->setText(q(Hex(v))); });
    else log1("failed1");
}

void ScanPathPanel::carrierLimitsRead() {
    if (!readouts_) return;
    // The words are read on the bus thread and turned into texts on the GUI thread; the NIM type
    // comes from the stored number.
    const ScanPathReadouts::CarrierLimitWords w = readouts_->ReadCarrierLimits(static_cast<hw::NimType>(nimType_));
    ShownAfter::Later([this, w] {
        const ScanPathReadouts::CarrierLimits l = readouts_->ShowCarrierLimits(w);
        if (l.minDeviationText) scan_MinDeviationTxt->setText(q(*l.minDeviationText));
        if (l.maxDeviationText) scan_MaxDeviationTxt->setText(q(*l.maxDeviationText));
        // The deviation extremes can change even when the limit words were not read; CFRup and
        // CFRlow are shown only when they were.
        if (!l.read) return;
        ScanCFRupTxt->setText(q(l.upText));
        ScanCFRlowTxt->setText(q(l.lowText));
    });
}

void ScanPathPanel::symbolRateRead() {
    if (!readouts_) return;
    const ScanPathReadouts::SymbolRateWords w = readouts_->ReadSymbolRate();
    ShownAfter::Later([this, w] {
        const ScanPathReadouts::SymbolRate s = ScanPathReadouts::SymbolRateTexts(w);
        // Nothing is shown unless the symbol-rate words were read.
        if (!s.read) return;
        ScanstSRlu->setText(q(s.measured));
        ScanSRtrouveTxt->setText(q(s.found));
        ScanCarrierWidthTxt->setText(q(s.width));
        ScanstDeviationSymbolrate->setText(q(s.deviation));
    });
}

// The sweep's read-outs, each queuing its own display: attenuator level, derotator start and base,
// carrier limits, symbol rate, then AGC1 level in hex.
void ScanPathPanel::ReadSweepReadOuts(ScanPathTuning& t) {
    attenuatorLevelRead(t);
    derotInitRead(t);
    carrierLimitsRead();
    symbolRateRead();
    agc1LevelRead(t, true);
}

// After a sample only the carrier limits and the derotator configuration are refreshed.
void ScanPathPanel::ReadAfterSample(ScanPathTuning& t) {
    carrierLimitsRead();
    derotatorConfigRead(t);
}

// ---- interface set-up ----

void ScanPathPanel::InitScanPathP1() {
    // Item 4 is the "Warm start" item of the search-algorithm group, the one the path is set up
    // with.
    if (ScanAlgoDeRechercheP1->ItemIndex() == 4) ChangeAlgoRechercheP1();
    else ScanAlgoDeRechercheP1->setItemIndex(4);
    if (AfficheDemodModeP1) AfficheDemodModeP1();
    // Beta 0 with period item 1 first; the later bar and group writes set the same pair again from
    // the controls.
    setSTV0903AGC1betaTo0P1();
    rgDerot1OnOFFClickP1();
    rgDerot2OnOFFClickP1();
    ChangeAttenuatorP1();
    if (AfficheDemodModeP1) AfficheDemodModeP1();
    if (tunerBandwidthAndGain) tunerBandwidthAndGain();
    getAGC1RefP1();
    setAGC2RefP1();
    setAGC2coefP1();
    getAGC1betaAndPWMP1();
    // Each step posts its bus work in call order, so the chip sees these writes in the order
    // listed.
    if (setTunerBandwidth) setTunerBandwidth(0);
    {
        // Its write is the one just below.
        const QSignalBlocker quiet(ScanAGC1betaBar);
        ScanAGC1betaBar->setValue(0);
    }
    // The bar's change writes 255 as the AGC1 reference through setAGC1RefP1.
    ScanAGC1refBar->setValue(255);
    // Writes beta 0 with the period group's current item, then the integrator is cleared and the
    // derotator zeroed.
    setAGC1betaAndPwmP1();
    setAGC1value0P1();
    SetCFRAllzeroP1();
}

// Posts the DMDCFGMD read, then reads DMDCFG2, CARCFG and CARFREQ on the bus; `after` runs on the
// GUI thread in every case, at once when there is no session.
void ScanPathPanel::FinishInterfaceP1(std::function<void()> after) {
    readScanDMDCFGMDbtnClick();
    ScanPathTuning* t = tuning();
    if (!t) {
        if (after) after();
        return;
    }
    onBus([this, t, after = std::move(after)] {
        const std::pair<std::uint16_t, QLabel*> shown[] = {
            {hw::reg::DMDCFG2, ScanDMDCFG2txt}, {hw::reg::CARCFG, ScanCARCFGtxt}, {hw::reg::CARFREQ, ScanCARFREQtxt}};
        bool read = true;
        for (const auto& [reg, l] : shown) {
            std::uint8_t v = 0;
            // The first failed read stops the group; the registers read before it are still shown.
            if (!t->Demod().ReadSTVRegister(reg, v)) {
                read = false;
                break;
            }
            ShownAfter::Later([label = l, v] { label->setText(q(Hex(v))); });
        }
        ShownAfter::Later([this, read, after] {
            if (read) {
                // The DC offset item 1 is applied only when all three reads succeeded; when it is
                // already selected its handler is called directly.
                if (ScanRgDCoffsetComp->ItemIndex() == 1) scanRgDCoffsetCompClickP1();
                else ScanRgDCoffsetComp->setItemIndex(1);
            }
            if (after) after();
        });
    });
}

// ---- AGC mode by width ----

void ScanPathPanel::ScanAGCmodeRgClickP1() {
    // Without a session the width is taken as 6000 kHz and the LNB offset and centre as 0.
    SweepAccess* sp = w_.sweep;
    if (!sp) return;
    SweepSession* s = sp->session();
    const std::uint32_t width = s ? s->Sweep().Geometry.ScanWidth : 6000;
    const std::uint32_t lnb = s ? s->Centre().LNBOffset : 0;
    const std::uint32_t centre = s ? s->Centre().CentreIF : 0;
    const AgcModeSettings a =
        ScanAgcModeSettings(w_.ScanAGCmodeRg->ItemIndex(), nimType_, width, w_.LowSRcheck->isChecked(), lnb, centre);
    // Each bar moved here writes its register through its own handler, since its valueChanged is
    // connected.
    if (a.Agc1Ref) ScanAGC1refBar->setValue(*a.Agc1Ref);
    if (a.Agc1Beta) ScanAGC1betaBar->setValue(*a.Agc1Beta);
    // The range is set before the value, so QSlider clamps the new offset into the new range
    // instead of the old one.
    if (a.Agc2OffsetRange) w_.ScanAGC2offsetBar->setRange(a.Agc2OffsetRange->first, a.Agc2OffsetRange->second);
    if (a.Agc2Coef) ScanAGC2coefBar->setValue(*a.Agc2Coef);
    if (a.Agc2Ref) ScanAGC2RefBar->setValue(*a.Agc2Ref);
    if (a.SpectrumPosition) w_.ScanSpectrumPositionBar->setValue(*a.SpectrumPosition);
    if (a.Agc2Offset) w_.ScanAGC2offsetBar->setValue(*a.Agc2Offset);
    // The AGC2 reference is written even when its bar did not move, since an unchanged setValue
    // emits nothing.
    if (a.WriteAgc2Ref) setAGC2RefP1();
    // The values used by the sweep are taken from the bars after the settings are applied.
    SpectrumPosVal = w_.ScanSpectrumPositionBar->value();
    AGC2OffsetVal = w_.ScanAGC2offsetBar->value();
    AGC1RefVal = ScanAGC1refBar->value();
    if (WidthChangedFlag) sp->clearGraphic2();
}

// ---- DMDCFGMD and CARCFG ----

void ScanPathPanel::readScanDMDCFGMDbtnClick() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { dmdCfgMdRead(*t); });
}

// The byte is composed from the boxes and shown before the write; the carrier limits are read back
// only when the stopped-path write succeeded.
void ScanPathPanel::ScanDMDCFGMDbitClickP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const std::uint8_t v = bitsOf(scanDMDCFGMDchk);
    ScanDMDCFGMDtxt->setText(q(Hex2(v)));
    onBus([this, t, v] {
        if (t->SetDmdCfgMd(v)) carrierLimitsRead();
    });
}

void ScanPathPanel::ScanCARCFGbitClickP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const std::uint8_t v = bitsOf(Scanbit);
    // CARCFG is written with the path stopped by SetCarCfg, like DMDCFGMD.
    ScanCARCFGtxt->setText(q(Hex2(v)));
    onBus([this, t, v] {
        if (t->SetCarCfg(v)) carrierLimitsRead();
    });
}

void ScanPathPanel::AfficheDerotatorConfigP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { derotatorConfigRead(*t); });
}

void ScanPathPanel::AfficheDerotCarrierOffsetInitP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { derotInitRead(*t); });
}

void ScanPathPanel::SetCFRAllzeroP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    // shown() is sampled here, on the GUI thread, and carried into the bus work.
    const bool panelShown = shown();
    onBus([this, t, panelShown] {
        if (!t->SetCFRAllzero()) return;
        cfrIncRead(*t);
        if (panelShown) {
            derotatorConfigRead(*t);
            derotInitRead(*t);
        }
        ShownAfter::Later([this] {
            // The sweep's wanted derotator frequency is reset to 0 on the GUI thread to match the
            // cleared derotator.
            if (BandSweep* sw = w_.sweep ? w_.sweep->sweep() : nullptr) sw->CFRHzWanted = 0;
        });
    });
}

void ScanPathPanel::SetCFRIncP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const auto v = static_cast<std::uint16_t>(ScanTrackBarCFRINC->value());
    // The step is written without a read-back; GetCFRIncP1 shows it.
    onBus([t, v] { t->SetCFRInc(v); });
}

void ScanPathPanel::GetCFRIncP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { cfrIncRead(*t); });
}

void ScanPathPanel::GetSFRinfoP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { sfrRead(*t); });
}

// Returns work for the caller to run on the bus side, or an empty function when the panel is
// hidden or there is no session; the work returns false when the DEMOD read fails.
std::function<bool()> ScanPathPanel::AfficheDemodAndMasterClockP1() {
    if (!shown()) return {};
    ScanPathTuning* t = tuning();
    if (!t) return {};
    return [this, t] {
        std::uint8_t v = 0;
        if (!t->Demod().ReadSTVRegister(hw::reg::DEMOD, v)) return false;
        ShownAfter::Later([this, v, clock = t->MasterClock()] {
            ScanDemodTxt->setText(q(Hex(v)));
            ScanMasterClockTxt->setText(QString::number(clock));
        });
        return true;
    };
}

// ---- AGC1 ----

void ScanPathPanel::setAGC1RefP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const auto ref = static_cast<std::uint8_t>(ScanAGC1refBar->value());
    onBus([this, t, ref] {
        // The reference is read back after the write, so the bar shows the chip's value.
        if (t->SetAgc1Ref(ref)) agc1RefRead(*t);
    });
}

void ScanPathPanel::getAGC1RefP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { agc1RefRead(*t); });
}

void ScanPathPanel::setAGC1value0P1() {
    if (ScanPathTuning* t = tuning()) onBus([t] { t->SetAgc1Value0(); });
}

void ScanPathPanel::setAGC1betaAndPwmP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const auto beta = static_cast<std::uint8_t>(ScanAGC1betaBar->value());
    // A negative item index becomes period 0.
    const auto pwm = static_cast<std::uint8_t>(std::max(ScanRgAGC1Speed->ItemIndex(), 0));
    onBus([this, t, beta, pwm] {
        if (t->SetAgc1BetaAndPwm(beta, pwm)) agc1BetaAndPwmRead(*t);
    });
}

void ScanPathPanel::getAGC1betaAndPWMP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { agc1BetaAndPwmRead(*t); });
}

void ScanPathPanel::setSTV0903AGC1betaTo0P1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    onBus([this, t] {
        // Beta 0 with period item 1 (Clk/16).
        if (t->SetAgc1BetaAndPwm(0, 1)) agc1BetaAndPwmRead(*t);
    });
}

void ScanPathPanel::AfficheAGC1levelSTV0903P1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { agc1LevelRead(*t, true); });
}

void ScanPathPanel::AfficheAGC1STV0903P1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { agc1LevelRead(*t, false); });
}

void ScanPathPanel::AfficheAGC2P1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    // The scan rate in kS/s: 27500000 S/s gives 27500; without state, 66.
    const std::uint32_t srKs = w_.state ? w_.state->ScanSymbolRate / 1000 : 66;
    const int ref = ScanAGC2RefBar->value();
    onBus([this, t, srKs, ref] {
        std::uint16_t a = 0;
        std::uint32_t hmax = 0;
        std::int32_t hmin = 0, gain = 0;
        if (!GetAGC2LevelP(t->Demod(), t->Nim(), srKs, ref, a, hmax, hmin, gain, 0)) return;
        ShownAfter::Later([this, a, gain] {
            // dB = 46 + gain/10: a gain of -200 gives 26 dB.
            const double db = 46.0 - (-gain / 10.0);
            ScanStAGC2Unit->setText(QString::number(a) + " U");
            ScanAGC2dBTxt->setText(q(fmt("%.1gdB", db)));
            emit agc2Level(db);
        });
    });
}

void ScanPathPanel::AfficheMoyenneAGC2modeStopP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    onBus([this, t] {
        // Eight readings back to back.
        std::uint32_t mean = 0;
        // A temporary path with no clock, the default NIM type and no log reads the mean.
        if (DemodScanPath(t->Demod()).ReadAgc2Mean(8, mean)) ShownAfter::Later([this, mean] { ShowMeanAgc2(mean); });
    });
}

void ScanPathPanel::ShowMeanAgc2(std::uint32_t mean) {
    char b[48];
    // The mean in hex and decimal: 4660 shows "$1234 = 4660 U".
    std::snprintf(b, sizeof b, "$%x = %d U", mean, static_cast<int>(mean));
    ScanStAGC2Unit->setText(q(b));
}

void ScanPathPanel::AfficheMoyenneAGC2P1() {
    SweepSession* s = w_.sweep ? w_.sweep->session() : nullptr;
    if (!s) return;
    onBus([this, s] {
        std::uint32_t mean = 0;
        // Five readings through the session's own path; the mean is stored and shown on the GUI
        // thread.
        if (!s->Path().ReadAgc2Mean(5, mean)) return;
        ShownAfter::Later([this, s, mean] {
            // The mean saturates at 0xFFFF: 70000 is stored as 65535.
            s->Sweep().PowerAGC2 = static_cast<std::uint16_t>(std::min<std::uint32_t>(mean, 0xFFFF));
            ShowMeanAgc2(s->Sweep().PowerAGC2);
        });
    });
}

void ScanPathPanel::SetCFRkHzwantedP1(std::int32_t wantedKHz) {
    SweepSession* s = w_.sweep ? w_.sweep->session() : nullptr;
    if (!s) return;
    // The tuner's pre-offset is sampled on the GUI thread and carried into the bus work.
    const std::int32_t preOffset = s->Centre().TunerPreOffset;
    onBus([this, s, wantedKHz, preOffset] {
        if (!s->Tuning().SetDerotatorKHz(wantedKHz, preOffset)) return;
        searchStateRead(s->Tuning());
        // The wanted frequency is recorded only after the move succeeded.
        ShownAfter::Later([this, wantedKHz] { CFRwantedkHz = wantedKHz; });
    });
}

void ScanPathPanel::AfficheAttenuatorlevelSTV0903P1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { attenuatorLevelRead(*t); });
}

void ScanPathPanel::ChangeAttenuatorP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const int p = ScanTbarAttenuator->value();
    // The maximum uses a base-band gain of 0 and no push-pull when those callbacks are absent.
    const int maxDb = AttenuatorMaxDb(p, baseBandGain ? baseBandGain() : 0, pushPull ? pushPull() : false);
    onBus([this, t, p, maxDb] {
        std::int32_t level = 0;
        // The level returned by the write is not shown; attenuatorLevelRead reads the chip again.
        if (!t->SetAttenuatorPosition(p, level)) return;
        // The position is shown x 2048: 10 shows 20480.
        ShownAfter::Later([this, p] { ScanAttenuatorTxt->setText(QString::number(p * 2048)); });
        attenuatorLevelRead(*t);
        ShownAfter::Later([this, maxDb] { ScanMaxdBtxt->setText(QString::number(maxDb)); });
    });
}

// ---- AGC2 ----

void ScanPathPanel::setAGC2coefP1() {
    // The coefficient is cached from the bar even when there is no session.
    AGC2CoefVal = ScanAGC2coefBar->value();
    ScanPathTuning* t = tuning();
    if (!t) return;
    const auto coef = static_cast<std::uint8_t>(AGC2CoefVal);
    onBus([this, t, coef] {
        if (t->SetAgc2Coef(coef)) agc2CoefRead(*t);
    });
}

void ScanPathPanel::getAGC2coefP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { agc2CoefRead(*t); });
}

void ScanPathPanel::setAGC2RefP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const auto ref = static_cast<std::uint8_t>(ScanAGC2RefBar->value());
    onBus([this, t, ref] {
        if (t->SetAgc2Ref(ref)) agc2RefRead(*t);
    });
}

void ScanPathPanel::getAGC2RefP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { agc2RefRead(*t); });
}

// ---- search algorithm, compensation, loops, stream block ----

void ScanPathPanel::ChangeAlgoRechercheP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const int item = ScanAlgoDeRechercheP1->ItemIndex();
    onBus([this, t, item] {
        // The search state is read back whether or not the write succeeded.
        t->ChangeAlgoRecherche(item);
        searchStateRead(*t);
    });
}

void ScanPathPanel::AfficheRegistreAlgoRechercheP1() {
    if (ScanPathTuning* t = tuning()) onBus([this, t] { searchStateRead(*t); });
}

void ScanPathPanel::scanRgDCoffsetCompClickP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    const int item = ScanRgDCoffsetComp->ItemIndex();
    // The item is passed as selected; SetDcOffsetComp logs its own failure.
    onBus([t, item] { t->SetDcOffsetComp(item); });
}

void ScanPathPanel::ScanRgDerotAlgoClickP1() {
    ScanPathTuning* t = tuning();
    if (!t) return;
    // All four items are read together because SetDerotAlgo writes both loops in one stopped-path
    // sequence.
    const int loop1 = ScanRgloop1->ItemIndex(), algo1 = ScanRgDerotAlgo->ItemIndex();
    const int loop2 = ScanRgloop2->ItemIndex(), algo2 = ScanRgAlgo->ItemIndex();
    onBus([this, t, loop1, algo1, loop2, algo2] {
        if (t->SetDerotAlgo(loop1, algo1, loop2, algo2)) derotatorConfigRead(*t);
    });
}

void ScanPathPanel::ScanRgAlgoClickP1() { ScanRgDerotAlgoClickP1(); }

void ScanPathPanel::rgDerot1OnOFFClickP1() { loopOnOff(false, ScanRgloop1->ItemIndex()); }

void ScanPathPanel::rgDerot2OnOFFClickP1() { loopOnOff(true, ScanRgloop2->ItemIndex()); }

// LoopOnOff clears the derotator before switching the loop; the configuration is read back only on
// success.
void ScanPathPanel::loopOnOff(bool second, int item) {
    ScanPathTuning* t = tuning();
    if (!t) return;
    onBus([this, t, second, item] {
        if (t->LoopOnOff(second, item)) derotatorConfigRead(*t);
    });
}

void ScanPathPanel::ResetSTV0903HardwareP1() {
    if (ScanPathTuning* t = tuning()) onBus([t] { t->ResetTsBlock(); });
}

// ---- scan symbol rate ----

void ScanPathPanel::SetScanSymbolRate(std::uint32_t rateSps, const std::string& text) {
    // The rate is stored in Hz and shown; nothing reaches the chip until the entry is applied.
    if (w_.state) w_.state->ScanSymbolRate = rateSps;
    ScanmskSymbolRate->setText(q(text));
}

void ScanPathPanel::ScanmskSymbolRateKeyPress(int key) {
    // Only Enter applies the entry; it clears the modified flag first so the focus loss does not
    // apply it again.
    if (key != kEnterKey) return;
    ScanmskSymbolRate->setModified(false);
    ScanmskSymbolRateChange();
}

void ScanPathPanel::ScanmskSymbolRateChange(std::function<void()> after) {
    const auto notTaken = [&after] {
        if (after) after();
    };
    const std::string text = ScanmskSymbolRate->text().trimmed().toStdString();
    char* end = nullptr;
    const long sr = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // Only digits are taken: an empty text or a stray character leaves everything as it was and
    // runs `after`.
    if (text.empty() || !end || *end != '\0') return notTaken();
    // The state takes the rate in Hz, negatives as 0, before the minimum check, so a rejected rate
    // is still stored.
    if (w_.state) w_.state->ScanSymbolRate = static_cast<std::uint32_t>(std::max(sr, 0L) * 1000);
    ScanPathTuning* t = tuning();
    if (!t) return notTaken();
    const std::uint32_t minimum = minSymbolRateHz ? minSymbolRateHz() : hw::ProfileOf(t->Nim()).minSymbolRate;
    // Example: "00066" is 66000 Hz; with a 100000 Hz minimum the entry turns red and nothing is
    // written.
    if (sr * 1000 < static_cast<long>(minimum)) {
        ScanmskSymbolRate->setStyleSheet(kRed);
        return notTaken();
    }
    onBus([this, t, sr, after = std::move(after)] {
        const bool ok = t->SetScanSymbolRate(static_cast<std::uint32_t>(sr));
        ShownAfter::Later([this, ok] { ScanmskSymbolRate->setStyleSheet(ok ? kLime : kRed); });
        // The read-backs and the bandwidth follow only when the 50 ms wait on the bus succeeds.
        if (t->Demod().WaitMicrosecondsSTV(50000)) {
            symbolRateRead();
            sfrRead(*t);
            // The tuner's bandwidth (the receive panel's bar, whose change writes it), then the
            // derotator's configuration, each in its turn.
            ShownAfter::Later([this, sr] {
                if (setTunerBandwidth) {
                    const int max = tunerBandwidthMax ? tunerBandwidthMax() : 31;
                    // The bar's maximum defaults to 31 when the callback is absent.
                    setTunerBandwidth(ScanSymbolRateBandwidthPosition(sr, nimType_, max));
                }
                AfficheDerotatorConfigP1();
            });
        }
        // `after` is queued after the displays above, whether or not the write succeeded.
        if (after) ShownAfter::Later(after);
    });
}

// ---- deviation ----

void ScanPathPanel::CarrierOffsetRead(std::int32_t carrierOffsetKHz) {
    // Without readouts_ the offset is dropped.
    if (!readouts_) return;
    // The offset is stored even when the panel is hidden; it is shown only when the panel is.
    readouts_->CarrierOffsetP1 = carrierOffsetKHz;
    if (!shown()) return;
    AfficheCarrierDeviationLimitP1();
    AfficheDerotatorConfigP1();
}

void ScanPathPanel::CarrierOffsetShown(std::int32_t carrierOffsetKHz, const ShownAfter& read) {
    if (!readouts_) return;
    readouts_->CarrierOffsetP1 = carrierOffsetKHz;
    // The given read is shown only when the panel is visible.
    if (shown()) read.Show();
}

void ScanPathPanel::AfficheCarrierDeviationLimitP1() {
    if (readouts_) onBus([this] { carrierLimitsRead(); });
}

void ScanPathPanel::AfficheSymbolrateDeviationAndCarrierWidthP1() {
    if (readouts_) onBus([this] { symbolRateRead(); });
}

void ScanPathPanel::razDeviationMinMaxBtnClick() {
    razDeviationMinMaxChk->setChecked(false);
    // The extremes start from the opposite limits, so that the next offset read becomes both.
    if (readouts_)
        readouts_->ResetDeviationExtremes(static_cast<std::int32_t>(readouts_->CFRUpkHzP1),
                                          static_cast<std::int32_t>(readouts_->CFRLowkHzP1));
    // The labels are reset to 0 only when the derotator trace is visible.
    if (derotatorTraceVisible && derotatorTraceVisible()) {
        scan_MinDeviationTxt->setText("0");
        scan_MaxDeviationTxt->setText("0");
    }
}

// ---- scan set-up ----

void ScanPathPanel::scanSetuprgClick() {
    const bool debug = debugVisible && debugVisible();
    // In debug view the spectrum panel's tag is shown before any other step.
    if (debug && w_.state) scanpositionTxt->setText(QString::number(w_.state->ScanSpectrumPanelTag));
    // Outside expert mode only that tag is shown.
    if (!expertMode || !expertMode()) return;
    if (w_.scanStationsPanel2) w_.scanStationsPanel2->show();
    if (w_.scanStationsPanel1) w_.scanStationsPanel1->hide();
    const int item = scanSetuprg->ItemIndex();
    if (w_.state) {
        // The panels' visibility follows from the item, the debug view and which panels are shown
        // now.
        const ScanSetupPanels p = ScanSetupPanelsAfter(item, debug, ShownScanSetupPanels(*w_.state));
        w_.state->ScanFreqAndWidthShown = p.freqAndWidth;
        w_.state->QO100PanelShown = p.qo100;
    }
    if (placeScanSetupPanels) placeScanSetupPanels(item);
    switch (item) {
    case kScanSetupGeneric:
        // The generic set-up centres the spectrum position at 50.
        if (w_.ScanSpectrumPositionBar) w_.ScanSpectrumPositionBar->setValue(50);
        break;
    case kScanSetupQO100:
        if (w_.state) {
            // The QO-100 set-up selects station 9, marks the beacon pending and clears the sweep's
            // stations.
            w_.state->CurrentStation = 9;
            w_.state->BeaconPending = true;
        }
        if (w_.sweep) w_.sweep->EffaceStations();
        // The test station is loaded only when no stream is being received.
        if (!(streamReceived && streamReceived()) && loadTestStation) loadTestStation();
        break;
    default:
        break;
    }
}

}  // namespace scanner
