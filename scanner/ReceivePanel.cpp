/*
 * Builds the receive controls of the scanner window as a Qt frame and links them to the receive
 * back-end objects. The constructor creates a ReceiveDemod, a TunerLnb, a ReceiveTuning and a
 * ReceiveDvbMode. All four share the controls record c_ and the state st_, and all four report
 * back through this panel, which serves as their ReceiveView. When the user changes something, a
 * handler stores the widget's value in c_ and then calls a back-end method, often through
 * ReceiveTuning's SettingChanged or TunerSettingChanged. In the other direction, Refresh copies c_
 * back into the widgets while their signals are blocked, so redrawing a value never runs its
 * handler.
 */
#include "scanner/ReceivePanel.h"
#include "scanner/ScanPathKeys.h"

#include <algorithm>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "scanner/FormControls.h"

#include "controls/DigitEdit.h"
#include "controls/Gdi.h"
#include "controls/zcMemo.h"

namespace scanner {

namespace {
// Object names of the labels, in the order of ReceiveLabel.
constexpr const char* kLabelNames[] = {
    "FrequenceIFDemandeeTxt", "FreqWithLNBAsked", "FreqOffsetTxt", "DeviationCibleTxt", "LockTimeTxt",
    "CNneededTxt", "ByteReceivedTxt", "LNAgainTxt", "DMDCFGMDtxt", "DMDCFG2txt", "DMDISTATEtxt", "MasterClockTxt",
    "TMGCFG3txt", "TMGCFGtxt", "CARFREQtxt", "CARCFGtxt", "CAR2CFGtxt", "CARHDRtxt", "RTCtxt", "SYNTCTRLtxt",
    "CFRICFGtxt", "CFRIncTxt", "CFRinitTxt", "CFRIBASEtxt", "DecalCFRTxt", "decal2CFRtxt", "SFRinitTxt", "SFRUpTxt",
    "SFRLowTxt", "ACLCexpTxt", "BCLCexpTxt", "AGC1RefTxt", "AGC1betaTxt", "AGC2coefTxt", "AGC2RefTxt", "AGC1CFGtxt",
    "FECMtxt", "FecTxt", "PRVITtxt", "offsetparametreTxt", "verifCFRinit1Txt", "verifCFRinit0Txt",
    "BaseBandGainTxt", "BandWidthTxt", "ScanBaseBandGainTxt", "ScanBandWidthTxt", "ScanStFreqMise",
    "ScanFrequenceDemandeeTxt", "Freq1MiseTxt", "Freq2MiseTxt", "ScanRegTunertxt", "PllcorrQPSKTxt",
    "PllCorrQPSK2Txt", "Pllcorr8PSKTxt", "Pllcorr16APSKTxt", "DemodTxt", "CARHDRdoublonTxt", "CFRinc_Txt"};
// build gives each entry of labels_ the name at the same position in this list, so the compile
// fails if the list and the ReceiveLabel enum ever differ in length.
static_assert(std::size(kLabelNames) == static_cast<std::size_t>(ReceiveLabel::Count));

// The colour is also stored as the "Color" property. A value of zero puts back a default palette.
// Any other value is turned into a QColor by gdi::ToQColor and becomes the edit's background (the
// Base role).
void setColour(QLineEdit* e, std::uint32_t c) {
    e->setProperty("Color", c);
    if (c == 0) {
        e->setPalette(QPalette());
        return;
    }
    QPalette p = e->palette();
    p.setColor(QPalette::Base, gdi::ToQColor(c));
    e->setPalette(p);
}

// The column count is the item count divided by three, rounded up, with a floor of one. For
// example, 7 items give (7+2)/3 = 3 columns, 3 items give 1 column, and an empty list gives 0,
// which the floor raises to 1. Callers that need a different layout call setColumns afterwards.
controls::TRadioGroup* group(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                             int index) {
    auto* g = new controls::TRadioGroup(parent);
    g->setObjectName(name);
    g->setCaption(caption);
    g->setItems(items);
    g->setItemIndex(index);
    g->setColumns(std::max<int>(1, (static_cast<int>(items.size()) + 2) / 3));  // at most three rows
    return g;
}

// The range always starts at 0. Callers that need a lower bound change the minimum afterwards, as
// with OffsetFreqBar (-800) and TrackBarRTCalpha (1).
QSlider* bar(QWidget* parent, const char* name, int max) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, max);
    return s;
}

// A check box made by FormCheckBox. Unless a colour is passed, it takes the window colour.
controls::TzcCheckBox* box(QWidget* parent, const char* name, const QString& caption,
                          gdi::TColor color = kWindowColour) {
    return FormCheckBox(parent, caption, name, color);
}
// The boxes of the demodulator settings' panel, on its colour.
controls::TzcCheckBox* settingsBox(QWidget* parent, const char* name, const QString& caption) {
    // Used for every box inside PanelDemodSettings, so those boxes match that panel rather than
    // the main window.
    return box(parent, name, caption, kSettingsColour);
}
}  // namespace

// The order of construction matters. ReceiveTuning takes references to the demodulator and the
// tuner object, and ReceiveDvbMode takes references to the demodulator and the tuning object, so
// each must exist before the next one is made. The widgets are built first, then filled from c_ by
// Refresh, and only then connected, so no handler can run before every widget pointer is set.
ReceivePanel::ReceivePanel(vortle::box::BoxHardware& hw, platform::Clock& clock, const TunerLnb::Board& board,
                           const double& ppm, Memos memos, QWidget* parent)
    : QFrame(parent), memos_(memos) {
    setObjectName("ReceivePanel");
    // The panel passes itself as the ReceiveView. The back-end objects log and show their values
    // through it (LogScan, Show and the other members below).
    ReceiveView& view = *this;
    demod_ = std::make_unique<ReceiveDemod>(hw.demod, board.nimType, c_, st_, view);
    tunerLnb_ = std::make_unique<TunerLnb>(hw.demod, hw.tuners, hw.i2c, board, ppm, c_, st_, view);
    tuning_ = std::make_unique<ReceiveTuning>(hw, clock,
                                              ReceiveTuning::Box{board.nimType}, ppm, c_, st_, view,
                                              *demod_, *tunerLnb_);
    dvbMode_ = std::make_unique<ReceiveDvbMode>(hw.demod, c_, st_, view, *demod_, *tuning_);
    // When the demodulator asks for a single search, the request goes to ReceiveTuning. It is
    // therefore handled exactly as a click on the Onesearch button would be.
    demod_->OneSearchClickP2 = [this] { tuning_->OneSearchClickP2(); };
    build();
    Refresh();
    connectHandlers();
}

ReceivePanel::~ReceivePanel() = default;

// The main grid uses 14 columns. The first rows take the entries, buttons and check boxes. Next
// comes a row of mode and LNB groups, then the gain and bandwidth bars, and finally the
// demodulator panel, which spans the full width.
void ReceivePanel::build() {
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    int row = 0;
    // Each logical column takes two grid columns: the caption label goes at 2*col and the widget
    // at 2*col+1. For example, col 3 puts the label in grid column 6 and the widget in column 7.
    // An empty caption leaves the label column blank.
    auto cell = [&](const QString& caption, QWidget* w, int col) {
        if (!caption.isEmpty()) grid->addWidget(new QLabel(caption, this), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
    };
    mskFrequency = new controls::TDigitEdit(QString(), 8, this);
    mskFrequency->setObjectName("mskFrequency");
    MskLNBOffset = new controls::TDigitEdit(QString(), 8, this);
    MskLNBOffset->setObjectName("MskLNBOffset");
    mskSymbolRate = new controls::TDigitEdit(QString(), 5, this);
    mskSymbolRate->setObjectName("mskSymbolRate");
    OffsetSignBtn = FormButton(this, "-");
    OffsetSignBtn->setObjectName("OffsetSignBtn");
    cell("Frequency kHz", mskFrequency, 0);
    cell("LNB offset", MskLNBOffset, 1);
    cell("", OffsetSignBtn, 2);
    // Together with setMinimum on the next line, the bar's range becomes -800 to 800.
    OffsetFreqBar = bar(this, "OffsetFreqBar", 800);
    OffsetFreqBar->setMinimum(-800);
    cell("Offset", OffsetFreqBar, 3);
    ++row;
    cell("SR kS/s", mskSymbolRate, 0);
    Button2 = FormButton(this, "search");
    Button2->setObjectName("Button2");
    Onesearch = FormButton(this, "Onesearch");
    Onesearch->setObjectName("Onesearch");
    ResetColdBtn = FormButton(this, "Reset");
    ResetColdBtn->setObjectName("ResetColdBtn");
    cell("", Button2, 1);
    cell("", Onesearch, 2);
    cell("", ResetColdBtn, 3);
    ++row;
    RoundSRchk = box(this, "RoundSRchk", "Round SR");
    WideSRScan = box(this, "WideSRScan", "Wide SR");
    LowSRcheck = box(this, "LowSRcheck", "Low SR");
    DopplerCheckbox = box(this, "DopplerCheckbox", "Doppler");
    cell("", RoundSRchk, 0);
    cell("", WideSRScan, 1);
    cell("", LowSRcheck, 2);
    cell("", DopplerCheckbox, 3);
    ColdWarmTxt = new QLabel("warm", this);
    ColdWarmTxt->setObjectName("ColdWarmTxt");
    ColdWarmTxt->hide();
    cell("", ColdWarmTxt, 4);
    ++row;
    // Each mode group spans two grid columns, so together the four groups fill columns 0 to 7. The
    // six LNB groups placed below fill columns 8 to 13.
    Select2ModRg = group(this, "Select2ModRg", "Select mode", {"blind", "solo fec", "complet"}, -1);
    DVBmodeRg = group(this, "DVBmodeRg", "DVB mode", {"DVB-S", "DVB-S2", "Auto"}, 2);
    FecSQPSKrg = group(this, "FecSQPSKrg", "FEC DVBS", {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"}, 0);
    AlgoDeRechercheP2 = group(this, "AlgoDeRechercheP2", "Algo",
                              {"Blind scan at freq int", "Blind scan best guess", "Cold start SRinit CFR=0",
                               "Cold start SRinit CFRinit", "Warm start", "Warm start DVBS", "Warm start DVBS2", "Stop",
                               "Reset", "Next Channel", "Bandwidth scan"},
                              4);
    // The call to group() would have chosen (11+2)/3 = 4 columns for these 11 items. This line
    // overrides that choice.
    AlgoDeRechercheP2->setColumns(3);  // four rows: narrow enough for the LNB groups beside it
    grid->addWidget(Select2ModRg, row, 0, 1, 2);
    grid->addWidget(DVBmodeRg, row, 2, 1, 2);
    grid->addWidget(FecSQPSKrg, row, 4, 1, 2);
    grid->addWidget(AlgoDeRechercheP2, row, 6, 1, 2);
    const QStringList volts{"  0 V", "13 V", "18 V"};
    RgLNB = group(this, "RgLNB", "LNB Volt", volts, 0);
    scanRgLNB = group(this, "scanRgLNB", "LNB Volt", volts, 0);
    Rg22kHz = group(this, "Rg22kHz", "22kHz", {"OFF", "ON"}, 0);
    scanRg22kHz = group(this, "scanRg22kHz", "22kHz", {"OFF", "ON"}, 0);
    FplugChoiceRg = group(this, "FplugChoiceRg", "Fplug", {"A", "B"}, 0);
    scanFplugChoiceRg = group(this, "scanFplugChoiceRg", "Fplug", {"A", "B"}, 0);
    // The receive path's LNB settings, then the scan path's, beside the mode groups.
    grid->addWidget(RgLNB, row, 8);
    grid->addWidget(Rg22kHz, row, 9);
    grid->addWidget(FplugChoiceRg, row, 10);
    grid->addWidget(scanRgLNB, row, 11);
    grid->addWidget(scanRg22kHz, row, 12);
    grid->addWidget(scanFplugChoiceRg, row, 13);
    ++row;
    TbarBaseBandGain = bar(this, "TbarBaseBandGain", 8);
    ScanTBarBaseBandGain = bar(this, "ScanTBarBaseBandGain", 8);
    TBarBandWidth = bar(this, "TBarBandWidth", 31);
    ScanTBarBandWidth = bar(this, "ScanTBarBandWidth", 31);
    cell("BB gain", TbarBaseBandGain, 0);
    cell("Scan BB gain", ScanTBarBaseBandGain, 1);
    cell("Bandwidth", TBarBandWidth, 2);
    cell("Scan bandwidth", ScanTBarBandWidth, 3);
    CboxBBgain = box(this, "CboxBBgain", "Auto");
    cell("", CboxBBgain, 4);
    ++row;
    FreqScanWidthRg = group(this, "FreqScanWidthRg", "Derot width",
                            {"+/- 8000 kHz", "+/- 4000 kHz", "+/- 2000 kHz", "+/- 1000 kHz", "+/- 500 kHz",
                             "+/- 250 kHz", "+/-125 kHz"},
                            c_.freqScanWidthItem);
    FreqScanWidthRg->setColumns(4);
    FreqScanWidthRg->hide();  // the window puts it under the derotator traces
    // The demodulator's settings and the read-back labels: a panel of their own, shown with
    // the debug view.
    PanelDemodSettings = new QFrame(this);
    PanelDemodSettings->setObjectName("PanelDemodSettings");
    auto* dgrid = new QGridLayout(PanelDemodSettings);
    dgrid->setContentsMargins(0, 0, 0, 0);
    dgrid->setSpacing(2);
    int drow = 0;
    buildDemodSettings(dgrid, drow);
    buildTunerPaths(dgrid, drow);
    // Labels go four to a row. Each one takes two columns: a caption label showing its object
    // name, and the value label that Show writes into. For example, i = 5 gives col 1, so the pair
    // sits in columns 2 and 3. A new row starts whenever col is 0.
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        auto* l = new QLabel(PanelDemodSettings);
        l->setObjectName(kLabelNames[i]);
        labels_[i] = l;
        const int col = static_cast<int>(i % 4);
        if (col == 0) ++drow;
        dgrid->addWidget(new QLabel(kLabelNames[i], PanelDemodSettings), drow, col * 2);
        dgrid->addWidget(l, drow, col * 2 + 1);
    }
    ++row;
    // The panel spans all 14 columns of the main grid, under the rows above.
    grid->addWidget(PanelDemodSettings, row, 0, 1, 14);
    PanelDemodSettings->hide();
}

// The bit boxes are placed in reverse order: bit n goes in column 7 - n, so bit 7 is on the left
// and bit 0 on the right. When the function returns, row points at the first unused row.
void ReceivePanel::buildDemodSettings(QGridLayout* grid, int& row) {
    const char* bitCaptions[8] = {"0", "1", "", "CFR", "SR", "", "S", "S2"};
    for (int n = 0; n < 8; ++n) {
        DMDCFGMDchk[static_cast<std::size_t>(n)] =
            settingsBox(this, ("DMDCFGMDchk" + std::to_string(n)).c_str(), bitCaptions[n]);
        grid->addWidget(DMDCFGMDchk[static_cast<std::size_t>(n)], row, 7 - n);
    }
    // These are the two bits whose captions are empty. They stay disabled, so the user cannot
    // toggle them.
    DMDCFGMDchk[5]->setEnabled(false);
    DMDCFGMDchk[2]->setEnabled(false);
    ++row;
    readDMDCFGMDbtn = FormButton(this, "read");
    readDMDCFGMDbtn->setObjectName("readDMDCFGMDbtn");
    RgSRfix = group(this, "RgSRfix", "Mode", {"A", "B"}, 1);
    grid->addWidget(readDMDCFGMDbtn, row, 0);
    grid->addWidget(RgSRfix, row, 1);
    TrackBarCarFreqExp = bar(this, "TrackBarCarFreqExp", 15);
    TrackBarCarFreqBeta = bar(this, "TrackBarCarFreqBeta", 15);
    grid->addWidget(TrackBarCarFreqExp, row, 2, 1, 2);
    grid->addWidget(TrackBarCarFreqBeta, row, 4, 1, 2);
    bit7 = settingsBox(this, "bit7", "bit7");
    bit6 = settingsBox(this, "bit6", "bit6");
    grid->addWidget(bit7, row, 6);
    grid->addWidget(bit6, row, 7);
    ++row;
    bit2 = settingsBox(this, "bit2", "bit2");
    bit1 = settingsBox(this, "bit1", "bit1");
    bit0 = settingsBox(this, "bit0", "bit0");
    grid->addWidget(bit2, row, 5);
    grid->addWidget(bit1, row, 6);
    grid->addWidget(bit0, row, 7);
    // Both groups start with no items and no selection. refreshDemodSettings fills them from
    // c_.tuningRangeItems and c_.srMiniItems.
    RgTuningRange = group(this, "RgTuningRange", "SRmax", {}, -1);
    SRminiTuningRg = group(this, "SRminiTuningRg", "SRmini", {}, -1);
    RgTuningRange->setColumns(3);
    SRminiTuningRg->setColumns(4);
    SRminiTuningRg->setEnabled(false);  // what TMGCFG holds
    grid->addWidget(RgTuningRange, row, 0, 1, 2);
    grid->addWidget(SRminiTuningRg, row, 2, 1, 3);
    ++row;
    using LoopBar = ReceiveDemod::LoopBar;
    // The maximum for each loop bar comes from ReceiveDemod::LoopBarMaximum, so the sliders and
    // the demodulator agree on the range.
    TBarPllcorrQPSK = bar(this, "TBarPllcorrQPSK", ReceiveDemod::LoopBarMaximum(LoopBar::PllcorrQPSK));
    TrackBarRTCalpha = bar(this, "TrackBarRTCalpha", 8);
    // The range of this bar becomes 1 to 8. TrackBarRTCbeta keeps 0 to 8.
    TrackBarRTCalpha->setMinimum(1);
    TrackBarRTCbeta = bar(this, "TrackBarRTCbeta", 8);
    autoPllCorrQPSK = settingsBox(this, "autoPllCorrQPSK", "auto");
    grid->addWidget(TBarPllcorrQPSK, row, 0, 1, 2);
    grid->addWidget(TrackBarRTCalpha, row, 2, 1, 2);
    grid->addWidget(TrackBarRTCbeta, row, 4, 1, 2);
    grid->addWidget(autoPllCorrQPSK, row, 6);
    ++row;
    TBarPllcorrQPSK2 = bar(this, "TBarPllcorrQPSK2", ReceiveDemod::LoopBarMaximum(LoopBar::PllcorrQPSK2));
    TBarPllcorr8PSK = bar(this, "TBarPllcorr8PSK", ReceiveDemod::LoopBarMaximum(LoopBar::Pllcorr8PSK));
    TBarPllcorr16APSK = bar(this, "TBarPllcorr16APSK", ReceiveDemod::LoopBarMaximum(LoopBar::Pllcorr16APSK));
    TBarPllcorr32APSK = bar(this, "TBarPllcorr32APSK", ReceiveDemod::LoopBarMaximum(LoopBar::Pllcorr32APSK));
    grid->addWidget(TBarPllcorrQPSK2, row, 0, 1, 2);
    grid->addWidget(TBarPllcorr8PSK, row, 2, 1, 2);
    grid->addWidget(TBarPllcorr16APSK, row, 4, 1, 2);
    grid->addWidget(TBarPllcorr32APSK, row, 6, 1, 2);
    ++row;
    TrackBarACLCm = bar(this, "TrackBarACLCm", 3);
    TrackBarACLCe = bar(this, "TrackBarACLCe", ReceiveDemod::LoopBarMaximum(LoopBar::ACLCe));
    TrackBarBCLCm = bar(this, "TrackBarBCLCm", 3);
    TrackBarBCLCe = bar(this, "TrackBarBCLCe", ReceiveDemod::LoopBarMaximum(LoopBar::BCLCe));
    grid->addWidget(TrackBarACLCm, row, 0, 1, 2);
    grid->addWidget(TrackBarACLCe, row, 2, 1, 2);
    grid->addWidget(TrackBarBCLCm, row, 4, 1, 2);
    grid->addWidget(TrackBarBCLCe, row, 6, 1, 2);
    ++row;
    Rgloop1 = group(this, "Rgloop1", "Loop1", {"Off", "On"}, 1);
    rgLoop2 = group(this, "rgLoop2", "Loop2", {"Off", "On"}, 1);
    RgDerotAlgo = group(this, "RgDerotAlgo", "Algo1", {"costas", "citroen1", "citroen2"}, 0);
    RgAlgo = group(this, "RgAlgo", "Algo2", {"CNR>7dB", "CNR<7dB", "native"}, 2);
    grid->addWidget(Rgloop1, row, 0, 1, 2);
    grid->addWidget(rgLoop2, row, 2, 1, 2);
    grid->addWidget(RgDerotAlgo, row, 4, 1, 2);
    grid->addWidget(RgAlgo, row, 6, 1, 2);
    ++row;
    AGC1RefBar = bar(this, "AGC1RefBar", 255);
    AGC1betaBar = bar(this, "AGC1betaBar", 7);
    RgAGC1Speed = group(this, "RgAGC1Speed", "Period", {"Clk/64", "Clk/16"}, 1);
    AGC2coefBar = bar(this, "AGC2coefBar", 7);
    AGC2RefBar = bar(this, "AGC2RefBar", 255);
    rgAGC2ref = group(this, "rgAGC2ref", "AGC2 ref", {"56", "87", "211"}, 2);
    grid->addWidget(AGC1RefBar, row, 0, 1, 2);
    grid->addWidget(AGC1betaBar, row, 2);
    grid->addWidget(RgAGC1Speed, row, 3);
    grid->addWidget(AGC2coefBar, row, 4);
    grid->addWidget(AGC2RefBar, row, 5, 1, 2);
    grid->addWidget(rgAGC2ref, row, 7);
    ++row;
    const QStringList comp{"Off", "On", "Off last", "On fixed"};
    RgDCoffsetComp = group(this, "RgDCoffsetComp", "DCOffset", comp, 0);
    RgIQImbComp = group(this, "RgIQImbComp", "Ampli", comp, 0);
    RgQuadComp = group(this, "RgQuadComp", "Quadrature", comp, 0);
    RgTSerrorBit = group(this, "RgTSerrorBit", "TS error bit", {"ON", "OFF"}, 1);
    RgEquaCfg = group(this, "RgEquaCfg", "Equalizer", {"Off", "frozen", "very slow", "median", "fastest"}, 2);
    grid->addWidget(RgDCoffsetComp, row, 0, 1, 2);
    grid->addWidget(RgIQImbComp, row, 2, 1, 2);
    grid->addWidget(RgQuadComp, row, 4, 1, 2);
    grid->addWidget(RgTSerrorBit, row, 6);
    grid->addWidget(RgEquaCfg, row, 7);
    ++row;
}

// Both RF input groups span two rows on the left. The check boxes sit in two rows of five starting
// at column 2, with path 1's controls in the first row and path 2's in the second. After the
// second row's loop, col is 7, which is where ScanPushPull goes.
void ReceivePanel::buildTunerPaths(QGridLayout* grid, int& row) {
    ScanRFinputPath1Rg = group(this, "ScanRFinputPath1Rg", "RF in 1", {"LNA A", "LNA B"}, c_.rfInputPath1);
    ScanRFinputPath2Rg = group(this, "ScanRFinputPath2Rg", "RF in 2", {"LNA A", "LNA B"}, c_.rfInputPath2);
    grid->addWidget(ScanRFinputPath1Rg, row, 0, 2, 1);
    grid->addWidget(ScanRFinputPath2Rg, row, 1, 2, 1);
    ScanPath1 = settingsBox(this, "ScanPath1", "Path1");
    ScanPath2 = settingsBox(this, "ScanPath2", "Path2");
    ScanLNAAonoff = settingsBox(this, "ScanLNAAonoff", "LNB A");
    ScanLNABonoff = settingsBox(this, "ScanLNABonoff", "A=LNB B");
    ScanLNAConoff = settingsBox(this, "ScanLNAConoff", "B=LNB C");
    ScanLNADonOff = settingsBox(this, "ScanLNADonOff", "LNB D");
    ScanSYN1 = settingsBox(this, "ScanSYN1", "SYN1");
    ScanSYN2 = settingsBox(this, "ScanSYN2", "SYN2");
    ScanSD1off = settingsBox(this, "ScanSD1off", "SD1off");
    ScanSD2off = settingsBox(this, "ScanSD2off", "SD2off");
    // connectTunerPaths attaches no handler to these four boxes. refreshTunerPaths shows c_.syn1,
    // c_.syn2, c_.sd1off and c_.sd2off in them.
    for (controls::TzcCheckBox* b : {ScanSYN1, ScanSYN2, ScanSD1off, ScanSD2off}) b->setEnabled(false);  // set by the code
    ScanPushPull = settingsBox(this, "ScanPushPull", "+1dB");
    ScanPushPull->setEnabled(false);
    ScanPushPull->hide();
    int col = 2;
    for (controls::TzcCheckBox* b : {ScanPath1, ScanLNAAonoff, ScanLNABonoff, ScanSYN1, ScanSD1off}) grid->addWidget(b, row, col++);
    ++row;
    col = 2;
    for (controls::TzcCheckBox* b : {ScanPath2, ScanLNAConoff, ScanLNADonOff, ScanSYN2, ScanSD2off}) grid->addWidget(b, row, col++);
    grid->addWidget(ScanPushPull, row, col);
    ++row;
}

// Because a pointer to a member field is passed in, one lambda serves both RF input groups, and
// each group writes its own field of c_.
void ReceivePanel::connectTunerPaths() {
    // The RF inputs route through setSTV6120RFinputPath, the enables and LNA outputs through
    // setSTV6120LNAandBandPath; both read the routing back.
    auto input = [this](controls::TRadioGroup* g, int ReceiveControls::*field) {
        connect(g, &controls::TRadioGroup::OnClick, this, [this, g, field] {
            c_.*field = g->ItemIndex();
            tunerSetting(&TunerLnb::setSTV6120RFinputPath);
        });
    };
    input(ScanRFinputPath1Rg, &ReceiveControls::rfInputPath1);
    input(ScanRFinputPath2Rg, &ReceiveControls::rfInputPath2);
    // Every pair links a box to its bool in c_. All six boxes share the same handler, which sends
    // the whole LNA and band set-up again.
    for (auto [b, field] : {std::pair{ScanPath1, &ReceiveControls::path1}, std::pair{ScanPath2, &ReceiveControls::path2},
                            std::pair{ScanLNAAonoff, &ReceiveControls::lnaA}, std::pair{ScanLNABonoff, &ReceiveControls::lnaB},
                            std::pair{ScanLNAConoff, &ReceiveControls::lnaC}, std::pair{ScanLNADonOff, &ReceiveControls::lnaD}})
        OnToggled(b, this, [this, field](bool on) {
            c_.*field = on;
            tunerSetting(&TunerLnb::setSTV6120LNAandBandPath);
        });
    // The gain applied again, whatever the box shows.
    connect(CboxBBgain, &controls::TzcCheckBox::OnClick, this, [this] { tunerSetting(&TunerLnb::setBaseBandGain); });
}

// The blockers are added to the caller's vector rather than a local one, so they stay in force
// until refreshDemodSettings returns.
void ReceivePanel::refreshTunerPaths(std::vector<std::unique_ptr<QSignalBlocker>>& blockers) {
    for (QObject* o : std::initializer_list<QObject*>{ScanRFinputPath1Rg, ScanRFinputPath2Rg, ScanPath1, ScanPath2,
                                                      ScanLNAAonoff, ScanLNABonoff, ScanLNAConoff, ScanLNADonOff,
                                                      ScanSYN1, ScanSYN2, ScanSD1off, ScanSD2off, ScanPushPull})
        blockers.push_back(std::make_unique<QSignalBlocker>(o));
    ScanRFinputPath1Rg->setItemIndex(c_.rfInputPath1);
    ScanRFinputPath2Rg->setItemIndex(c_.rfInputPath2);
    ScanPath1->setChecked(c_.path1);
    ScanPath2->setChecked(c_.path2);
    ScanLNAAonoff->setChecked(c_.lnaA);
    ScanLNABonoff->setChecked(c_.lnaB);
    ScanLNAConoff->setChecked(c_.lnaC);
    ScanLNADonOff->setChecked(c_.lnaD);
    ScanSYN1->setChecked(c_.syn1);
    ScanSYN2->setChecked(c_.syn2);
    ScanSD1off->setChecked(c_.sd1off);
    ScanSD2off->setChecked(c_.sd2off);
    ScanPushPull->setChecked(c_.scanPushPull);
}

// Turns a TunerLnb member function into a callable that takes a TunerLnb&.
// ReceiveTuning::TunerSettingChanged then decides where and when to run it.
void ReceivePanel::tunerSetting(void (TunerLnb::*handler)()) {
    tuning_->TunerSettingChanged([handler](TunerLnb& t) { (t.*handler)(); });
}

// The same wrapping as tunerSetting, but for ReceiveDemod handlers, which go through
// ReceiveTuning::SettingChanged.
void ReceivePanel::setting(void (ReceiveDemod::*handler)()) {
    tuning_->SettingChanged([handler](ReceiveDemod& d) { (d.*handler)(); });
}

void ReceivePanel::connectDemodSettings() {
    // Each control's value into the controls, then its handler's chip work in turn with the
    // tunings (on the bus thread while one runs).
    for (int n = 0; n < 8; ++n)
        OnToggled(DMDCFGMDchk[static_cast<std::size_t>(n)], this, [this, n](bool on) {
            c_.dmdcfgmd[static_cast<std::size_t>(n)] = on;
            setting(&ReceiveDemod::DMDCFGMDbitClickP2);
        });
    connect(readDMDCFGMDbtn, &controls::TzGradBtn::OnClick, this, [this] { setting(&ReceiveDemod::readDMDCFGMDbtnClick); });
    // Here the item is taken when the click happens and passed as an argument, not stored in c_.
    // The handler therefore gets the choice made at the click, even if it runs later.
    connect(RgSRfix, &controls::TRadioGroup::OnClick, this, [this] { tuning_->SettingChanged([item = RgSRfix->ItemIndex()](ReceiveDemod& d) { d.RgSRfixClick(item); }); });
    // Both bar values are copied into c_ together. Moving either bar sends the current pair.
    auto carFreq = [this] {
        c_.carFreqExp = TrackBarCarFreqExp->value();
        c_.carFreqBeta = TrackBarCarFreqBeta->value();
        setting(&ReceiveDemod::TrackBarCarFreqChangeP2);
    };
    connect(TrackBarCarFreqExp, &QSlider::valueChanged, this, carFreq);
    connect(TrackBarCarFreqBeta, &QSlider::valueChanged, this, carFreq);
    // Every box and bar of the carrier-loop panel: its value, then the panel applied.
    auto derotatorBox = [this](controls::TzcCheckBox* b, bool ReceiveControls::*field) {
        OnToggled(b, this, [this, field](bool on) {
            c_.*field = on;
            setting(&ReceiveDemod::ChangeDerotatorConfigP2);
        });
    };
    derotatorBox(bit7, &ReceiveControls::bit7);
    derotatorBox(bit6, &ReceiveControls::bit6);
    // Bits 2..0 go in with the next carrier-loop write.
    for (auto [b, field] : {std::pair{bit2, &ReceiveControls::bit2}, std::pair{bit1, &ReceiveControls::bit1},
                            std::pair{bit0, &ReceiveControls::bit0}})
        OnToggled(b, this, [this, field](bool on) { c_.*field = on; });
    // The search start writes the range chosen.
    connect(RgTuningRange, &controls::TRadioGroup::OnClick, this,
            [this] { c_.tuningRangeItem = RgTuningRange->ItemIndex(); });
    // A plain int pointer into c_ is used here rather than a pointer to a member. That is because
    // elements of c_.pllS2 cannot be named by a pointer to a data member. The pointers stay valid
    // for as long as the panel owns c_.
    auto derotatorBar = [this](QSlider* s, int* field) {
        connect(s, &QSlider::valueChanged, this, [this, field](int v) {
            *field = v;
            setting(&ReceiveDemod::ChangeDerotatorConfigP2);
        });
    };
    derotatorBar(TBarPllcorrQPSK, &c_.pllQPSK);
    derotatorBar(TBarPllcorrQPSK2, &c_.pllS2[0]);
    derotatorBar(TBarPllcorr8PSK, &c_.pllS2[1]);
    derotatorBar(TBarPllcorr16APSK, &c_.pllS2[2]);
    derotatorBar(TBarPllcorr32APSK, &c_.pllS2[3]);
    derotatorBar(TrackBarACLCm, &c_.aclcM);
    derotatorBar(TrackBarACLCe, &c_.aclcE);
    derotatorBar(TrackBarBCLCm, &c_.bclcM);
    derotatorBar(TrackBarBCLCe, &c_.bclcE);
    derotatorBar(TrackBarRTCalpha, &c_.rtcAlpha);
    derotatorBar(TrackBarRTCbeta, &c_.rtcBeta);
    // The automatic PLL flag is only stored in c_; no chip write follows.
    OnToggled(autoPllCorrQPSK, this, [this](bool on) { c_.autoPllCorrQPSK = on; });
    connect(Rgloop1, &controls::TRadioGroup::OnClick, this, [this] {
        c_.loop1 = Rgloop1->ItemIndex();
        setting(&ReceiveDemod::rgDerot1OnOFFClickP2);
    });
    connect(rgLoop2, &controls::TRadioGroup::OnClick, this, [this] {
        c_.loop2 = rgLoop2->ItemIndex();
        setting(&ReceiveDemod::rgDerot2OnOFFClickP2);
    });
    connect(RgDerotAlgo, &controls::TRadioGroup::OnClick, this, [this] {
        c_.derotAlgo = RgDerotAlgo->ItemIndex();
        setting(&ReceiveDemod::RgDerotAlgoClickP2);
    });
    connect(RgAlgo, &controls::TRadioGroup::OnClick, this, [this] {
        c_.algo2 = RgAlgo->ItemIndex();
        setting(&ReceiveDemod::RgAlgoClickP2);
    });
    // From here on, each bar or group follows the same pattern: store the value in c_, then queue
    // its own ReceiveDemod handler.
    connect(AGC1RefBar, &QSlider::valueChanged, this, [this](int v) {
        c_.agc1Ref = v;
        setting(&ReceiveDemod::setAGC1REfP2);
    });
    connect(AGC1betaBar, &QSlider::valueChanged, this, [this](int v) {
        c_.agc1Beta = v;
        setting(&ReceiveDemod::setAGC1betaAndPwmP2);
    });
    connect(RgAGC1Speed, &controls::TRadioGroup::OnClick, this, [this] {
        c_.agc1Speed = RgAGC1Speed->ItemIndex();
        setting(&ReceiveDemod::RgAGC1SpeedClickP2);
    });
    connect(AGC2coefBar, &QSlider::valueChanged, this, [this](int v) {
        c_.agc2Coef = v;
        setting(&ReceiveDemod::setAGC2CoefP2);
    });
    // The AGC2 reference bar has no handler: the receive-path set-up writes it.
    connect(AGC2RefBar, &QSlider::valueChanged, this, [this](int v) { c_.agc2Ref = v; });
    connect(rgAGC2ref, &controls::TRadioGroup::OnClick, this, [this] {
        c_.agc2RefItem = rgAGC2ref->ItemIndex();
        setting(&ReceiveDemod::rgAGC2refClickP2);
    });
    connect(RgDCoffsetComp, &controls::TRadioGroup::OnClick, this, [this] {
        c_.dcOffsetItem = RgDCoffsetComp->ItemIndex();
        setting(&ReceiveDemod::RgDCoffsetCompClickP2);
    });
    connect(RgIQImbComp, &controls::TRadioGroup::OnClick, this, [this] {
        c_.iqAmplitudeItem = RgIQImbComp->ItemIndex();
        setting(&ReceiveDemod::RgIQAmplitudeCompClickP2);
    });
    connect(RgQuadComp, &controls::TRadioGroup::OnClick, this, [this] {
        c_.quadratureItem = RgQuadComp->ItemIndex();
        setting(&ReceiveDemod::RgIQQuadratureCompClickP2);
    });
    connect(RgTSerrorBit, &controls::TRadioGroup::OnClick, this, [this] {
        c_.tsErrorBitItem = RgTSerrorBit->ItemIndex();
        setting(&ReceiveDemod::RgTSerrorBitClickP2);
    });
    connect(RgEquaCfg, &controls::TRadioGroup::OnClick, this, [this] {
        c_.equalizerItem = RgEquaCfg->ItemIndex();
        setting(&ReceiveDemod::SetEqualCfgP2);
    });
}

// Indexes outside 0 to 3 are ignored. beta chooses between the BCLC and ACLC arrays. For example,
// index 2 with beta true, m 1 and e 5 sets bclc2M[2] = 1 and bclc2E[2] = 5, then applies the
// carrier-loop configuration.
void ReceivePanel::S2LoopBarMoved(int index, bool beta, int m, int e) {
    if (index < 0 || index > 3) return;
    const auto i = static_cast<std::size_t>(index);
    (beta ? c_.bclc2M : c_.aclc2M)[i] = m;
    (beta ? c_.bclc2E : c_.aclc2E)[i] = e;
    setting(&ReceiveDemod::ChangeDerotatorConfigP2);
}

// Every control on the panel is blocked before any value is set, and all of them are released
// together when blockers is destroyed at return. The vector holds unique_ptrs so that the blockers
// never move once created.
void ReceivePanel::refreshDemodSettings() {
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* o : std::initializer_list<QObject*>{
             RgSRfix, TrackBarCarFreqExp, TrackBarCarFreqBeta, bit7, bit6, bit2, bit1, bit0, RgTuningRange,
             SRminiTuningRg, TBarPllcorrQPSK, TBarPllcorrQPSK2,
             TBarPllcorr8PSK, TBarPllcorr16APSK, TBarPllcorr32APSK, autoPllCorrQPSK, TrackBarACLCm, TrackBarACLCe,
             TrackBarBCLCm, TrackBarBCLCe, TrackBarRTCalpha,
             TrackBarRTCbeta, Rgloop1, rgLoop2, RgDerotAlgo, RgAlgo, AGC1RefBar, AGC1betaBar, RgAGC1Speed, AGC2coefBar,
             AGC2RefBar, rgAGC2ref, RgDCoffsetComp, RgIQImbComp, RgQuadComp, RgTSerrorBit, RgEquaCfg})
        blockers.push_back(std::make_unique<QSignalBlocker>(o));
    refreshTunerPaths(blockers);
    // Each DMDCFGMDchk box is blocked just before it is set, and stays blocked until the function
    // returns.
    for (std::size_t n = 0; n < 8; ++n) {
        blockers.push_back(std::make_unique<QSignalBlocker>(DMDCFGMDchk[n]));
        DMDCFGMDchk[n]->setChecked(c_.dmdcfgmd[n]);
    }
    TrackBarCarFreqExp->setValue(c_.carFreqExp);
    TrackBarCarFreqBeta->setValue(c_.carFreqBeta);
    bit7->setChecked(c_.bit7);
    bit6->setChecked(c_.bit6);
    bit2->setChecked(c_.bit2);
    bit1->setChecked(c_.bit1);
    bit0->setChecked(c_.bit0);
    // The item list is replaced only when its text differs, so a list that has not changed is not
    // rebuilt. The selection is set every time. texts can be any range of std::string.
    auto items = [](controls::TRadioGroup* g, const auto& texts, int item) {
        QStringList l;
        for (const std::string& t : texts) l << QString::fromStdString(t);
        if (g->Items() != l) g->setItems(l);
        g->setItemIndex(item);
    };
    items(RgTuningRange, c_.tuningRangeItems, c_.tuningRangeItem);
    items(SRminiTuningRg, c_.srMiniItems, c_.srMiniItem);
    TBarPllcorrQPSK->setValue(c_.pllQPSK);
    TBarPllcorrQPSK2->setValue(c_.pllS2[0]);
    TBarPllcorr8PSK->setValue(c_.pllS2[1]);
    TBarPllcorr16APSK->setValue(c_.pllS2[2]);
    TBarPllcorr32APSK->setValue(c_.pllS2[3]);
    autoPllCorrQPSK->setChecked(c_.autoPllCorrQPSK);
    TrackBarACLCm->setValue(c_.aclcM);
    TrackBarACLCe->setValue(c_.aclcE);
    TrackBarBCLCm->setValue(c_.bclcM);
    TrackBarBCLCe->setValue(c_.bclcE);
    TrackBarRTCalpha->setValue(c_.rtcAlpha);
    TrackBarRTCbeta->setValue(c_.rtcBeta);
    Rgloop1->setItemIndex(c_.loop1);
    rgLoop2->setItemIndex(c_.loop2);
    RgDerotAlgo->setItemIndex(c_.derotAlgo);
    RgAlgo->setItemIndex(c_.algo2);
    AGC1RefBar->setValue(c_.agc1Ref);
    AGC1betaBar->setValue(c_.agc1Beta);
    RgAGC1Speed->setItemIndex(c_.agc1Speed);
    AGC2coefBar->setValue(c_.agc2Coef);
    AGC2RefBar->setValue(c_.agc2Ref);
    rgAGC2ref->setItemIndex(c_.agc2RefItem);
    RgDCoffsetComp->setItemIndex(c_.dcOffsetItem);
    RgIQImbComp->setItemIndex(c_.iqAmplitudeItem);
    RgQuadComp->setItemIndex(c_.quadratureItem);
    RgTSerrorBit->setItemIndex(c_.tsErrorBitItem);
    RgEquaCfg->setItemIndex(c_.equalizerItem);
}

// The event filter on the three edits lets Enter and leaving the field apply the entry. The
// textEdited handlers only prepare the change on each keystroke.
void ReceivePanel::connectHandlers() {
    connectDemodSettings();
    connectTunerPaths();
    for (QLineEdit* e : {mskFrequency, MskLNBOffset, mskSymbolRate}) e->installEventFilter(this);
    // The frequency and the LNB offset edits share this handler, and both texts are copied each
    // time, because the tuning code reads them as a pair.
    auto frequencyEdited = [this] {
        c_.frequencyText = mskFrequency->text().toStdString();
        c_.offsetText = MskLNBOffset->text().toStdString();
        tuning_->mskFrequencyPrepareChangeP2();
    };
    connect(mskFrequency, &QLineEdit::textEdited, this, frequencyEdited);
    connect(MskLNBOffset, &QLineEdit::textEdited, this, frequencyEdited);
    connect(mskSymbolRate, &QLineEdit::textEdited, this, [this] {
        c_.symbolRateText = mskSymbolRate->text().toStdString();
        tuning_->mskSymbolRatePrepareChangeP2();
    });
    connect(OffsetSignBtn, &controls::TzGradBtn::OnClick, this, [this] { tuning_->OffsetSignBtnClickP2(); });
    connect(Button2, &controls::TzGradBtn::OnClick, this, [this] { tuning_->SearchClicked(); });
    connect(Onesearch, &controls::TzGradBtn::OnClick, this, [this] { tuning_->OneSearchClickP2(); });
    connect(ResetColdBtn, &controls::TzGradBtn::OnClick, this,
            [this] { tuning_->SettingChanged([](ReceiveDemod& d) { d.ResetColdBtnClickP2(); }); });
    // Rounding and the wide scan both change how the typed symbol rate is used, so the entered
    // rate is processed again with the new flag.
    OnToggled(RoundSRchk, this, [this](bool on) {
        c_.roundSR = on;
        tuning_->SymbolRateEntered();
    });
    OnToggled(WideSRScan, this, [this](bool on) {
        c_.wideSRScan = on;
        tuning_->SymbolRateEntered();
    });
    // The pre-offset bar shows what the frequency entry chose; it has no handler.
    connect(OffsetFreqBar, &QSlider::valueChanged, this, [this](int v) { c_.offsetFreqBar = v; });
    // The low-symbol-rate box has no handler: the receive-path set-up applies it.
    OnToggled(LowSRcheck, this, [this](bool on) { c_.lowSR = on; });
    // Doppler and the selection mode below are only stored in c_. Other code reads them when it
    // needs them.
    OnToggled(DopplerCheckbox, this, [this](bool on) { c_.doppler = on; });
    // The receive trace's next drawing takes the half-width chosen.
    connect(FreqScanWidthRg, &controls::TRadioGroup::OnClick, this,
            [this] { c_.freqScanWidthItem = FreqScanWidthRg->ItemIndex(); });
    connect(Select2ModRg, &controls::TRadioGroup::OnClick, this,
            [this] { c_.selectModeItem = Select2ModRg->ItemIndex(); });
    // The DVB mode and the FEC choice are handled by ReceiveDvbMode, not by the tuning object.
    connect(DVBmodeRg, &controls::TRadioGroup::OnClick, this, [this] {
        c_.dvbModeItem = DVBmodeRg->ItemIndex();
        dvbMode_->DvbModeChosen();
    });
    connect(FecSQPSKrg, &controls::TRadioGroup::OnClick, this, [this] {
        c_.fecItem = FecSQPSKrg->ItemIndex();
        dvbMode_->FecChosen();
    });
    connect(AlgoDeRechercheP2, &controls::TRadioGroup::OnClick, this, [this] {
        c_.algoItem = AlgoDeRechercheP2->ItemIndex();
        tuning_->SettingChanged([](ReceiveDemod& d) { d.ChangeAlgoRechercheP2(); });
    });
    connect(RgLNB, &controls::TRadioGroup::OnClick, this, [this] {
        c_.lnbItem = RgLNB->ItemIndex();
        tunerSetting(&TunerLnb::setVoltageLNBClick);
    });
    connect(scanRgLNB, &controls::TRadioGroup::OnClick, this, [this] {
        c_.scanLnbItem = scanRgLNB->ItemIndex();
        tunerSetting(&TunerLnb::setScanVoltageLNBClick);
    });
    connect(Rg22kHz, &controls::TRadioGroup::OnClick, this, [this] {
        c_.toneItem = Rg22kHz->ItemIndex();
        tunerSetting(&TunerLnb::Switch22kHzOnOffClick);
    });
    connect(scanRg22kHz, &controls::TRadioGroup::OnClick, this, [this] {
        c_.scanToneItem = scanRg22kHz->ItemIndex();
        tunerSetting(&TunerLnb::SwitchScan22kHzOnOffClick);
    });
    connect(FplugChoiceRg, &controls::TRadioGroup::OnClick, this, [this] {
        c_.fplugItem = FplugChoiceRg->ItemIndex();
        tunerSetting(&TunerLnb::FplugChoiceRgClick);
    });
    connect(scanFplugChoiceRg, &controls::TRadioGroup::OnClick, this, [this] {
        c_.scanFplugItem = scanFplugChoiceRg->ItemIndex();
        tunerSetting(&TunerLnb::scanFplugChoiceRgClick);
    });
    // Both gain bars call the same setBaseBandGain, which gets both bar values from c_.
    connect(TbarBaseBandGain, &QSlider::valueChanged, this, [this](int v) {
        c_.gainBar = v;
        tunerSetting(&TunerLnb::setBaseBandGain);
    });
    connect(ScanTBarBaseBandGain, &QSlider::valueChanged, this, [this](int v) {
        c_.scanGainBar = v;
        tunerSetting(&TunerLnb::setBaseBandGain);
    });
    // The bandwidth bars write on the bus thread, in their turn after the work posted before them
    // (the sweep sets the scan bar once its own work is in: the write follows that work).
    connect(TBarBandWidth, &QSlider::valueChanged, this, [this](int v) {
        c_.bandWidthBar = v;
        // busWorker is an optional callable. When it is empty, setBandWidth receives nullptr. Both
        // bars call the same method, which reads both bar values from c_.
        tunerLnb_->setBandWidth(tuning_->busWorker ? tuning_->busWorker() : nullptr);
    });
    connect(ScanTBarBandWidth, &QSlider::valueChanged, this, [this](int v) {
        c_.scanBandWidthBar = v;
        tunerLnb_->setBandWidth(tuning_->busWorker ? tuning_->busWorker() : nullptr);
    });
}

// Events for any other object go straight to the base class. In these edits, only Enter acts, and
// it is consumed so the edit never sees it. Other keys pass through. On a key press the focus test
// below is false, so the event still reaches the base class.
bool ReceivePanel::eventFilter(QObject* watched, QEvent* event) {
    const bool frequency = watched == mskFrequency || watched == MskLNBOffset;
    const bool symbolRate = watched == mskSymbolRate;
    if (!frequency && !symbolRate) return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = KeyChar(*static_cast<QKeyEvent*>(event));
        if (frequency) mskFrequencyKeyPressP2(key);
        else mskSymbolRateKeyPressP2(key);
        if (key == kEnterKey) return true;
    }
    // Leaving the field for another control of the window; not a switch to another window.
    const bool left = event->type() == QEvent::FocusOut &&
                      static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
                      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
    // A FocusOut applies the entry unless focusUdpAfterEnter caused it, because then the Enter key
    // has already applied the same text.
    if (left && !enterFocusMove_) applyEntry(frequency);
    return QFrame::eventFilter(watched, event);
}

// All three texts are copied whichever field triggered the call, so c_ holds the current
// frequency, offset and symbol rate. Only then is the matching entry handler run and
// tuningRequested emitted.
void ReceivePanel::applyEntry(bool frequency) {
    c_.frequencyText = mskFrequency->text().toStdString();
    c_.offsetText = MskLNBOffset->text().toStdString();
    c_.symbolRateText = mskSymbolRate->text().toStdString();
    if (frequency) tuning_->FrequencyEntered();
    else tuning_->SymbolRateEntered();
    emit tuningRequested();
}

// Does nothing when no focus switch is set, and the focus stays in the edit.
void ReceivePanel::focusUdpAfterEnter() {
    if (!focusUdpSwitch) return;
    // The entry was just applied: leaving it for the switch does not apply it a second time.
    enterFocusMove_ = true;
    focusUdpSwitch();
    enterFocusMove_ = false;
}

// Keys other than Enter are ignored. Enter applies the entry and then moves the focus.
void ReceivePanel::mskFrequencyKeyPressP2(int key) {
    if (key != kEnterKey) return;
    applyEntry(true);
    focusUdpAfterEnter();
}

void ReceivePanel::mskSymbolRateKeyPressP2(int key) {
    if (key != kEnterKey) return;
    applyEntry(false);
    focusUdpAfterEnter();
}

// ---- ReceiveView ----

void ReceivePanel::LogScan(const std::string& line) {
    // Each memo in memos_ can be null. When it is, the line is dropped.
    if (memos_.scan) memos_.scan->Lines().Add(QString::fromStdString(line));
}
void ReceivePanel::LogDebug(const std::string& line) {
    if (memos_.debug) memos_.debug->Lines().Add(QString::fromStdString(line));
}
void ReceivePanel::LogPrograms(const std::string& line) {
    if (memos_.programs) memos_.programs->Lines().Add(QString::fromStdString(line));
}
// The label is found by its ReceiveLabel position among the labels built in build.
void ReceivePanel::Show(ReceiveLabel l, const std::string& text) { label(l)->setText(QString::fromStdString(text)); }
// Messages go to the scan memo as a log line; no dialog is opened.
void ReceivePanel::MessageBox(const std::string& text) { LogScan(text); }

// A disengaged optional leaves its flag unchanged. For example, (true, std::nullopt) enables the
// scan supply group and keeps the tone group's state. Refresh runs in either case.
void ReceivePanel::AllowScanLnbControls(std::optional<bool> supply, std::optional<bool> tone) {
    if (supply) c_.scanLnbEnabled = *supply;
    if (tone) c_.scanToneEnabled = *tone;
    Refresh();
}

void ReceivePanel::Refresh() {
    // The blockers last until Refresh returns, so they also cover refreshDemodSettings, which adds
    // its own blockers for the demodulator panel.
    const QSignalBlocker b[] = {QSignalBlocker(mskFrequency), QSignalBlocker(MskLNBOffset),
                                QSignalBlocker(mskSymbolRate), QSignalBlocker(RoundSRchk),
                                QSignalBlocker(WideSRScan), QSignalBlocker(LowSRcheck),
                                QSignalBlocker(DopplerCheckbox), QSignalBlocker(Select2ModRg),
                                QSignalBlocker(DVBmodeRg), QSignalBlocker(FecSQPSKrg),
                                QSignalBlocker(AlgoDeRechercheP2), QSignalBlocker(RgLNB), QSignalBlocker(scanRgLNB),
                                QSignalBlocker(Rg22kHz), QSignalBlocker(scanRg22kHz), QSignalBlocker(FplugChoiceRg),
                                QSignalBlocker(scanFplugChoiceRg), QSignalBlocker(TbarBaseBandGain),
                                QSignalBlocker(ScanTBarBaseBandGain), QSignalBlocker(TBarBandWidth),
                                QSignalBlocker(ScanTBarBandWidth), QSignalBlocker(FreqScanWidthRg),
                                QSignalBlocker(OffsetFreqBar)};
    (void)b;
    // An unchanged text is not set again, which leaves the edit's cursor and selection where they
    // are.
    auto text = [](QLineEdit* e, const std::string& t) {
        if (e->text().toStdString() != t) e->setText(QString::fromStdString(t));
    };
    text(mskFrequency, c_.frequencyText);
    text(MskLNBOffset, c_.offsetText);
    text(mskSymbolRate, c_.symbolRateText);
    setColour(mskFrequency, c_.frequencyColour);
    // The frequency edit and the LNB offset edit share one colour, because both are entered as a
    // single frequency.
    setColour(MskLNBOffset, c_.frequencyColour);
    setColour(mskSymbolRate, c_.symbolRateColour);
    // The button shows the sign that c_.minusSign holds, not the action a click would take.
    OffsetSignBtn->setCaption(c_.minusSign ? "-" : "+");
    RoundSRchk->setChecked(c_.roundSR);
    WideSRScan->setChecked(c_.wideSRScan);
    LowSRcheck->setChecked(c_.lowSR);
    LowSRcheck->setEnabled(c_.lowSREnabled);
    DopplerCheckbox->setChecked(c_.doppler);
    Select2ModRg->setItemIndex(c_.selectModeItem);
    DVBmodeRg->setItemIndex(c_.dvbModeItem);
    FecSQPSKrg->setItemIndex(c_.fecItem);
    FecSQPSKrg->setEnabled(c_.fecEnabled);
    AlgoDeRechercheP2->setItemIndex(c_.algoItem);
    RgLNB->setItemIndex(c_.lnbItem);
    RgLNB->setEnabled(c_.lnbEnabled);
    RgLNB->setCaption(QString::fromStdString(c_.lnbCaption));
    scanRgLNB->setItemIndex(c_.scanLnbItem);
    scanRgLNB->setEnabled(c_.scanLnbEnabled);
    scanRgLNB->setCaption(QString::fromStdString(c_.scanLnbCaption));
    Rg22kHz->setItemIndex(c_.toneItem);
    Rg22kHz->setCaption(QString::fromStdString(c_.toneCaption));
    scanRg22kHz->setItemIndex(c_.scanToneItem);
    scanRg22kHz->setEnabled(c_.scanToneEnabled);
    scanRg22kHz->setCaption(QString::fromStdString(c_.scanToneCaption));
    FplugChoiceRg->setItemIndex(c_.fplugItem);
    scanFplugChoiceRg->setItemIndex(c_.scanFplugItem);
    TbarBaseBandGain->setValue(c_.gainBar);
    ScanTBarBaseBandGain->setValue(c_.scanGainBar);
    TBarBandWidth->setValue(c_.bandWidthBar);
    ScanTBarBandWidth->setValue(c_.scanBandWidthBar);
    FreqScanWidthRg->setItemIndex(c_.freqScanWidthItem);
    OffsetFreqBar->setValue(c_.offsetFreqBar);
    ColdWarmTxt->setVisible(c_.coldWarmVisible);
    // The demodulator panel is refreshed last, while the blockers above are still in force.
    refreshDemodSettings();
}

}  // namespace scanner
