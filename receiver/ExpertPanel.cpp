/*
 * Builds the expert panel: the AGC, I/Q and equaliser-with-stream-output groups in grids of their
 * own, plus the carrier and tuner sub-panels. Most widgets are bound through an ExpertControlsView
 * to the core's expert controls, so they draw the core's state and send the operator's changes
 * back to it. Separate listeners strike out the noise caption, drive the register dump one step
 * per event-loop turn, and pass expert-mode changes on. Widgets must exist before the view binds
 * them, and the few made first in the constructor are needed by the group builder.
 */
#include "receiver/ExpertPanel.h"

#include <QFont>

#include "receiver/ViewSync.h"

namespace receiver {

namespace {
// The grid comes back through the reference; the box joins the panel's layout only when the panel
// has one.
QGroupBox* gridBox(QWidget* panel, const QString& title, QGridLayout*& grid) {
    auto* box = new QGroupBox(title, panel);
    grid = new QGridLayout(box);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    if (panel->layout()) panel->layout()->addWidget(box);
    return box;
}
// A caption, its control and an extra one in a row of the grid; returns the caption (or null).
QLabel* cell(QGridLayout* g, int row, int col, const QString& caption, QWidget* w, QWidget* extra = nullptr,
             const char* captionName = nullptr) {
    // Cells use three grid columns each, so col 1 lands at grid columns 3 to 5. The caption takes
    // captionName as its object name when one is given.
    QLabel* label = nullptr;
    if (!caption.isEmpty()) {
        label = new QLabel(caption);
        if (captionName) label->setObjectName(captionName);
        g->addWidget(label, row, col * 3);
    }
    g->addWidget(w, row, col * 3 + 1);
    if (extra) g->addWidget(extra, row, col * 3 + 2);
    return label;
}
}  // namespace

ExpertPanel::ExpertPanel(ReceiverCore& core, QWidget* panel, QLabel* lnaGainText)
    : core_(core), controls_(core.expert().controls()) {
    // Made before buildAgcIqPanel, which places AGC1RefBar, TbarBaseBandGain, TBarBandWidth and
    // the TSCFGH text into its grids; creating them later would hand it nulls.
    TBarBandWidth = makeTrackBar(panel, "TBarBandWidth", 0, 31);
    TbarBaseBandGain = makeTrackBar(panel, "TbarBaseBandGain", 0, 8);
    PushPull = makeCheck(panel, "PushPull", "PPull");
    AGC1RefBar = makeTrackBar(panel, "AGC1RefBar", 0, 255);
    Read_LNA_btn = makeButton(panel, "Read_LNA_btn", "read lna");
    ExpertOnOff = makeSwitch(panel, "ExpertOnOff");
    ExpertOnOff->showPicture("BoutonOrangeOut");
    // Only TSCFGHtxt is put into a grid below; the other stream texts are only parented to the
    // panel here.
    for (const char* n : {"TSCFGHtxt", "TSCFGMtxt", "TSCFGLtxt", "TSCFG4txt", "TSSYNCtxt", "TSDIVNtxt", "TSStatemTxt"})
        TsTexts[n] = makeLabel(panel, n);
    buildAgcIqPanel(panel);
    carrier_ = std::make_unique<ExpertCarrierPanel>(core, panel);
    // tuner_ has to exist before PushPull can be moved into its STV0910Panel.
    tuner_ = std::make_unique<ExpertTunerPanel>(core, panel, lnaGainText);
    // The push-pull box belongs with the tuner's paths and stays hidden (always checked on the
    // dual-path chip, whose second path has no such register).
    PushPull->setParent(tuner_->STV0910Panel);
    PushPull->hide();

    rx::ExpertCore& x = core.expert();
    view_ = std::make_unique<ExpertControlsView>(x.controls());
    ExpertControlsView& v = *view_;
    v.bind(AGC1RefBar, "AGC1RefBar");
    v.bind(AGC1RefTxt, "AGC1RefTxt");
    v.bind(AGC1betaBar, "AGC1betaBar");
    v.bind(AGC1betaTxt, "AGC1betaTxt");
    v.bind(AGC2coefBar, "AGC2coefBar");
    v.bind(AGC2coefTxt, "AGC2coefTxt");
    v.bind(AGC2RefBar, "AGC2RefBar");
    v.bind(AGC2RefTxt, "AGC2RefTxt");
    v.bind(RgAGC1Speed, "RgAGC1Speed");
    v.bind(rgAGC2ref, "rgAGC2ref");
    v.bind(PushPull, "PushPull");
    v.bind(RgDCoffsetComp, "RgDCoffsetComp");
    v.bind(RgIQImbComp, "RgIQImbComp");
    v.bind(RgQuadComp, "RgQuadComp");
    v.bind(AGC1CFGtxt, "AGC1CFGtxt");
    v.bind(IQmode, "IQmode");
    v.bind(RgEquaCfg, "RgEquaCfg");
    v.bind(RgTSerrorBit, "RgTSerrorBit");
    v.bind(DemodTxt, "DemodTxt");
    v.bind(EtatIQswapTxt, "EtatIQswapTxt");
    v.bind(FECMtxt, "FECMtxt");
    for (const auto& [name, label] : TsTexts) v.bind(label, name);
    v.bind(TScroiseBtn, "TScroiseBtn");
    v.bind(TSGENERALtxt, "TSGENERALtxt");
    v.bind(TbarBaseBandGain, "TbarBaseBandGain");
    v.bind(TBarBandWidth, "TBarBandWidth");
    v.bind(BaseBandGainTxt, "BaseBandGainTxt");
    v.bind(BandWidthTxt, "BandWidthTxt");
    // Only the button's enabled and shown state follows its control.
    v.bindLook(Read_LNA_btn, "Read_LNA_btn");
    v.bind(DumpProgress, "DumpProgress");
    // The noise caption is not bound here, so only a change of StNoise reaches it through this
    // listener.
    strikeListener_ = x.controls().changed.connect([this](const std::string& name) {
        if (name == "StNoise") strikeNoiseCaption();
    });

    // The LNA read runs as the core's ReadLnaStep through inTurn.
    QObject::connect(Read_LNA_btn, &controls::TzGradBtn::OnClick, [&x] { x.inTurn(x.ReadLnaStep()); });
    QObject::connect(DumpBtn, &controls::TzGradBtn::OnClick, [this] { DumpAllRegisters(); });
    // The next few registers once the last ones are shown, a turn of the event loop later, so the
    // bar moves and the tick goes on.
    dumpListener_ = x.dumpStepShown.connect([this] { QTimer::singleShot(0, DumpBtn, [this] { dumpStep(); }); });
    expertListener_ = x.expertModeChanged.connect([this](bool on) { ShowExpertMode(on); });
}

// All three listeners are removed, so the core's signals never reach a destroyed panel.
ExpertPanel::~ExpertPanel() {
    core_.expert().expertModeChanged.disconnect(expertListener_);
    core_.expert().dumpStepShown.disconnect(dumpListener_);
    core_.expert().controls().changed.disconnect(strikeListener_);
}

void ExpertPanel::SetNoiseCaption(QLabel* caption) {
    noiseCaption_ = caption;
    // Applied at once, so a caption handed over after the core's StNoise has changed still matches
    // it.
    strikeNoiseCaption();
}

// Only the strike-out is this panel's: the ticks set the read-out's bold or italic style.
void ExpertPanel::strikeNoiseCaption() {
    if (!noiseCaption_) return;
    // The font is copied and only its strike-out changed, so bold or italic set elsewhere
    // survives.
    QFont font = noiseCaption_->font();
    font.setStrikeOut(controls_.checked("StNoise"));
    noiseCaption_->setFont(font);
}

void ExpertPanel::buildAgcIqPanel(QWidget* panel) {
    QGridLayout* g = nullptr;
    gridBox(panel, QStringLiteral("AGC"), g);
    // AGC1RefBar was created above on the panel; the grid takes it.
    AGC1RefTxt = makeLabel(nullptr, "AGC1RefTxt");
    // The four bars fill two rows of two cells; the grid reparents AGC1RefBar, which was created
    // on the panel.
    Seuil = cell(g, 0, 0, QStringLiteral("Referency"), AGC1RefBar, AGC1RefTxt, "Seuil");
    AGC1betaBar = makeTrackBar(nullptr, "AGC1betaBar", 0, 7);
    AGC1betaTxt = makeLabel(nullptr, "AGC1betaTxt");
    StaticText15 = cell(g, 0, 1, QStringLiteral("compensation speed"), AGC1betaBar, AGC1betaTxt, "StaticText15");
    AGC2coefBar = makeTrackBar(nullptr, "AGC2coefBar", 0, 7);
    AGC2coefTxt = makeLabel(nullptr, "AGC2coefTxt");
    StaticText13 = cell(g, 1, 0, QStringLiteral("compensation speed"), AGC2coefBar, AGC2coefTxt, "StaticText13");
    AGC2RefBar = makeTrackBar(nullptr, "AGC2RefBar", 0, 255);
    AGC2RefTxt = makeLabel(nullptr, "AGC2RefTxt");
    StaticText14 = cell(g, 1, 1, QStringLiteral("post Nyquist Ref."), AGC2RefBar, AGC2RefTxt, "StaticText14");
    // Each radio group spans three columns, one cell of row 2. Item 1 (Clk/16) and item 2 (211)
    // show only until the view's first draw of a control of that name.
    RgAGC1Speed = makeRadio(nullptr, "RgAGC1Speed", {"Clk/64", "Clk/16"});
    RgAGC1Speed->setCaption("Period");
    RgAGC1Speed->setColumns(2);
    RgAGC1Speed->setItemIndex(1);
    g->addWidget(RgAGC1Speed, 2, 0, 1, 3);
    rgAGC2ref = makeRadio(nullptr, "rgAGC2ref", {"56", "87", "211"});
    rgAGC2ref->setCaption("AGC2ref");
    rgAGC2ref->setColumns(3);
    rgAGC2ref->setItemIndex(2);
    g->addWidget(rgAGC2ref, 2, 3, 1, 3);
    AGC1CFGtxt = makeLabel(nullptr, "AGC1CFGtxt", "$??");
    // Placed in the second cell of row 3, leaving the first cell empty.
    cell(g, 3, 1, QStringLiteral("AGC1CFG"), AGC1CFGtxt);

    // The I/Q group: the three compensations side by side, the I/Q mode across under them, then the
    // DEMOD register and the swap state. (Each group lies on a page of its own, which names it.)
    IqPanel = gridBox(panel, {}, g);
    IqPanel->setObjectName("IqPanel");
    // The three compensations share the same four choices.
    const QStringList comp{"Off", "On", "Off last", "On fixed"};
    RgDCoffsetComp = makeRadio(nullptr, "RgDCoffsetComp", comp);
    RgDCoffsetComp->setCaption("DCOffset");
    RgIQImbComp = makeRadio(nullptr, "RgIQImbComp", comp);
    RgIQImbComp->setCaption("Ampli");
    RgQuadComp = makeRadio(nullptr, "RgQuadComp", comp);
    RgQuadComp->setCaption("Quadrature");
    for (auto* r : {RgDCoffsetComp, RgIQImbComp, RgQuadComp}) {
        r->setColumns(2);
        r->setItemIndex(0);
    }
    g->addWidget(RgDCoffsetComp, 0, 0, 1, 2);
    g->addWidget(RgIQImbComp, 0, 2, 1, 2);
    g->addWidget(RgQuadComp, 0, 4, 1, 2);
    IQmode = makeRadio(nullptr, "IQmode", {"Auto", "Auto+reset", "normal", "inverted"});
    IQmode->setCaption("IQmode");
    IQmode->setColumns(4);
    IQmode->setItemIndex(0);
    g->addWidget(IQmode, 1, 0, 1, 6);
    DemodTxt = makeLabel(nullptr, "DemodTxt");
    cell(g, 2, 0, QStringLiteral("DEMOD"), DemodTxt);
    EtatIQswapTxt = makeLabel(nullptr, "EtatIQswapTxt", "???");
    cell(g, 2, 1, QStringLiteral("IQ swap"), EtatIQswapTxt);
    // The empty stretching row keeps the rows above packed at the top.
    g->setRowStretch(3, 1);

    // The equaliser and the stream outputs: the two choices side by side, the Viterbi and stream
    // registers, the register dump, the tuner's gain and bandwidth.
    EqualizerTsPanel = gridBox(panel, {}, g);
    EqualizerTsPanel->setObjectName("EqualizerTsPanel");
    RgEquaCfg = makeRadio(nullptr, "RgEquaCfg", {"Off", "frozen", "very slow", "median", "fastest"});
    RgEquaCfg->setCaption("Equalizer");
    RgEquaCfg->setColumns(3);
    RgEquaCfg->setItemIndex(0);
    g->addWidget(RgEquaCfg, 0, 0, 1, 3);
    RgTSerrorBit = makeRadio(nullptr, "RgTSerrorBit", {"ON", "OFF"});
    RgTSerrorBit->setCaption("TS error Bit");
    RgTSerrorBit->setColumns(2);
    RgTSerrorBit->setItemIndex(1);
    // RgEquaCfg wraps its five choices into two rows of three, while this group has one row, so it
    // is pinned to the top of the cell.
    g->addWidget(RgTSerrorBit, 0, 3, 1, 3, Qt::AlignTop);
    FECMtxt = makeLabel(nullptr, "FECMtxt", "$00");
    g->addWidget(new QLabel(QStringLiteral("FECM")), 1, 0);
    g->addWidget(FECMtxt, 1, 1);
    // Built in the constructor and placed here beside FECM.
    g->addWidget(TsTexts["TSCFGHtxt"], 1, 2);
    TScroiseBtn = makeCheck(nullptr, "TScroiseBtn", "TS1/TS2");
    g->addWidget(TScroiseBtn, 1, 3);
    TSGENERALtxt = makeLabel(nullptr, "TSGENERALtxt");
    g->addWidget(TSGENERALtxt, 1, 4);
    DumpBtn = makeButton(nullptr, "DumpBtn", "Dump");
    g->addWidget(DumpBtn, 2, 0);
    DumpProgress = new QProgressBar;
    DumpProgress->setObjectName("DumpProgress");
    // Starts hidden and is shown only when the DumpProgress control sets it shown.
    DumpProgress->setVisible(false);
    g->addWidget(DumpProgress, 2, 1, 1, 5);
    BaseBandGainTxt = makeLabel(nullptr, "BaseBandGainTxt");
    StaticText37 = cell(g, 3, 0, QStringLiteral("BaseBand Gain"), TbarBaseBandGain, BaseBandGainTxt, "StaticText37");
    BandWidthTxt = makeLabel(nullptr, "BandWidthTxt");
    StaticText40 = cell(g, 3, 1, QStringLiteral("Bandwidth"), TBarBandWidth, BandWidthTxt, "StaticText40");
    g->setRowStretch(4, 1);
}

// Each handler forwards the group's item index to the expert core under the control's name; the
// amplitude handler uses RgIQImbComp.
void ExpertPanel::RgAGC1SpeedClick() { core_.expert().operatorChange("RgAGC1Speed", RgAGC1Speed->ItemIndex()); }
void ExpertPanel::rgAGC2refClick() { core_.expert().operatorChange("rgAGC2ref", rgAGC2ref->ItemIndex()); }
void ExpertPanel::RgIQAmplitudeCompClick() { core_.expert().operatorChange("RgIQImbComp", RgIQImbComp->ItemIndex()); }
void ExpertPanel::RgIQQuadratureCompClick() { core_.expert().operatorChange("RgQuadComp", RgQuadComp->ItemIndex()); }
void ExpertPanel::RgDCoffsetCompClick() {
    core_.expert().operatorChange("RgDCoffsetComp", RgDCoffsetComp->ItemIndex());
}

void ExpertPanel::DumpAllRegisters() {
    rx::ExpertCore& x = core_.expert();
    // When the core has no dump running after this call, the button is left as it is.
    x.DumpAllRegisters();
    if (!x.DumpRunning()) return;
    // Disabled while the dump runs, and the first step is taken at once; later steps come through
    // the dumpStepShown connection made in the constructor.
    DumpBtn->setEnabled(false);
    dumpStep();
}

void ExpertPanel::dumpStep() {
    // A true return leaves the button disabled for the next step; false ends the dump and enables
    // it again.
    if (core_.expert().dumpStep()) return;
    DumpBtn->setEnabled(true);
}

}  // namespace receiver
