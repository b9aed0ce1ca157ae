#include "receiver/ExpertPanel.h"

#include "common/tuning/SymbolRate.h"
#include "hwaccess/nim/NimProfile.h"

namespace receiver {

namespace {
hw::TunerKind tunerOf(hw::NimType nimState) { return hw::ProfileOf(nimState).tunerKind(); }
}  // namespace

void ExpertPanel::BandWidthForSymbolRate(std::uint32_t symbolRateKs, hw::NimType nimState) {
    const int position = vortle::tuning::BandwidthBarPosition(symbolRateKs, nimState, TBarBandWidth->maximum());
    if (position != TBarBandWidth->value()) {
        TBarBandWidth->setValue(position);  // its handler writes the bandwidth
        return;
    }
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: setSTV6110BandWidth(); break;
    case hw::TunerKind::STB6100: setSTB6100BandWidth(); break;
    case hw::TunerKind::STV6111: setSTV6111BandWidth(); break;
    case hw::TunerKind::STV6120: setSTV6120BandWidth(); break;
    case hw::TunerKind::None: break;
    }
}

void ExpertPanel::getBaseBandGainOfNim(hw::NimType nimState) {
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: getSTV6110BaseBandGain(); break;
    case hw::TunerKind::STB6100: getSTB6100BaseBandGain(); break;
    case hw::TunerKind::STV6111: getSTV6111BaseBandGain(); break;
    case hw::TunerKind::STV6120: getSTV6120BaseBandGain(); break;
    case hw::TunerKind::None: break;
    }
}

void ExpertPanel::getBandWidthOfNim(hw::NimType nimState) {
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: getSTV6110BandWidth(); break;
    case hw::TunerKind::STB6100: getSTB6100BandWidth(); break;
    case hw::TunerKind::STV6111: getSTV6111BandWidth(); break;
    case hw::TunerKind::STV6120: getSTV6120BandWidth(); break;
    case hw::TunerKind::None: break;
    }
}

}  // namespace receiver

// ---------------------------------------------------------------------------------------------
// AGC, I/Q, equaliser and stream-output controls

#include <QFont>
#include <QTimer>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regfields/RegisterDump.h"
#include "hwaccess/regmaps/Registers.h"
#include "receiver/ExpertFieldControls.h"
#include "receiver/TfrmMain.h"

namespace receiver {

using hw::regfields::Field;
using hw::regfields::FieldResult;

namespace {
constexpr Field kAgcIqFields[] = {
    {.control = "AGC1RefBar", .reg = "AGC1REF"},
    {.control = "AGC1betaBar", .reg = "AGC1CN", .shift = 0, .width = 3},
    {.control = "RgAGC1Speed", .reg = "AGC1CN", .shift = 3, .width = 1},
    {.control = "AGC2coefBar", .reg = "AGC2O", .shift = 0, .width = 3},
    {.control = "AGC2RefBar", .reg = "AGC2REF"},
    {.control = "PushPull", .reg = "AGCRF1CFG", .shift = 7, .width = 1, .perPath = false},
    {.control = "RgDCoffsetComp", .reg = "AGC1CFG", .shift = 6, .width = 2},
    {.control = "RgIQImbComp", .reg = "AGC1CFG", .shift = 4, .width = 2},
    {.control = "RgQuadComp", .reg = "AGC1CFG", .shift = 2, .width = 2},
    {.control = "AGC1CFGtxt", .reg = "AGC1CFG"},
    // bits 5..4 take the mode, bits 7..6 are cleared, bits 3..0 kept
    {.control = "IQmode", .reg = "DEMOD", .shift = 4, .width = 2, .keep = 0x0F},
    {.control = "DemodTxt", .reg = "DEMOD"},
    {.control = "EtatIQswapTxt", .reg = "FECM", .shift = 0, .width = 1},
    {.control = "FECMtxt", .reg = "FECM"},
    {.control = "EQUALCFG", .reg = "EQUALCFG"},
    {.control = "TSCFGHtxt", .reg = "TSCFGH"},
};

QGroupBox* gridBox(QWidget* panel, const QString& title, QGridLayout*& grid) {
    auto* box = new QGroupBox(title, panel);
    grid = new QGridLayout(box);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    if (panel->layout()) panel->layout()->addWidget(box);
    return box;
}
void cell(QGridLayout* g, int row, int col, const QString& caption, QWidget* w, QWidget* extra = nullptr) {
    if (!caption.isEmpty()) g->addWidget(new QLabel(caption), row, col * 3);
    g->addWidget(w, row, col * 3 + 1);
    if (extra) g->addWidget(extra, row, col * 3 + 2);
}
}  // namespace

std::span<const Field> ExpertPanel::AgcIqFields() { return kAgcIqFields; }

ExpertPanel::~ExpertPanel() = default;

void ExpertPanel::buildAgcIqPanel(QWidget* panel) {
    QGridLayout* g = nullptr;
    gridBox(panel, QStringLiteral("AGC"), g);
    AGC1RefBar->setValue(44);
    g->addWidget(AGC1RefBar, 0, 1);  // created above on the panel; moved into the grid
    g->addWidget(new QLabel(QStringLiteral("AGC1 ref")), 0, 0);
    AGC1RefTxt = makeLabel(nullptr, "AGC1RefTxt");
    g->addWidget(AGC1RefTxt, 0, 2);
    AGC1betaBar = makeTrackBar(nullptr, "AGC1betaBar", 0, 7);
    AGC1betaTxt = makeLabel(nullptr, "AGC1betaTxt");
    cell(g, 0, 1, QStringLiteral("AGC1 beta"), AGC1betaBar, AGC1betaTxt);
    AGC2coefBar = makeTrackBar(nullptr, "AGC2coefBar", 0, 7);
    AGC2coefBar->setValue(2);
    AGC2coefTxt = makeLabel(nullptr, "AGC2coefTxt");
    cell(g, 1, 0, QStringLiteral("AGC2 coef"), AGC2coefBar, AGC2coefTxt);
    AGC2RefBar = makeTrackBar(nullptr, "AGC2RefBar", 0, 255);
    AGC2RefBar->setValue(87);
    AGC2RefTxt = makeLabel(nullptr, "AGC2RefTxt");
    cell(g, 1, 1, QStringLiteral("AGC2 ref"), AGC2RefBar, AGC2RefTxt);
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
    g->addWidget(PushPull, 3, 0);
    PushPull->setCaption("PPull");
    PushPull->setChecked(true);
    AGC1CFGtxt = makeLabel(nullptr, "AGC1CFGtxt", "$??");
    cell(g, 3, 1, QStringLiteral("AGC1CFG"), AGC1CFGtxt);
    StNoise = makeLabel(nullptr, "StNoise", "C/N");
    g->addWidget(StNoise, 3, 5);

    IqEqualizerPanel = gridBox(panel, QStringLiteral("I/Q, equalizer, TS"), g);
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
    IQmode->setColumns(2);
    IQmode->setItemIndex(0);
    g->addWidget(IQmode, 1, 0, 1, 2);
    RgEquaCfg = makeRadio(nullptr, "RgEquaCfg", {"Off", "frozen", "very slow", "median", "fastest"});
    RgEquaCfg->setCaption("Equalizer");
    RgEquaCfg->setColumns(3);
    RgEquaCfg->setItemIndex(0);
    g->addWidget(RgEquaCfg, 1, 2, 1, 2);
    RgTSerrorBit = makeRadio(nullptr, "RgTSerrorBit", {"ON", "OFF"});
    RgTSerrorBit->setCaption("TS error Bit");
    RgTSerrorBit->setColumns(2);
    RgTSerrorBit->setItemIndex(1);
    g->addWidget(RgTSerrorBit, 1, 4, 1, 2);
    DemodTxt = makeLabel(nullptr, "DemodTxt");
    cell(g, 2, 0, QStringLiteral("DEMOD"), DemodTxt);
    EtatIQswapTxt = makeLabel(nullptr, "EtatIQswapTxt", "???");
    cell(g, 2, 1, QStringLiteral("IQ swap"), EtatIQswapTxt);
    FECMtxt = makeLabel(nullptr, "FECMtxt", "$00");
    g->addWidget(new QLabel(QStringLiteral("FECM")), 3, 0);
    g->addWidget(FECMtxt, 3, 1);
    g->addWidget(TsTexts["TSCFGHtxt"], 3, 2);
    TScroiseBtn = makeCheck(nullptr, "TScroiseBtn", "TS1/TS2");
    g->addWidget(TScroiseBtn, 3, 3);
    TSGENERALtxt = makeLabel(nullptr, "TSGENERALtxt");
    g->addWidget(TSGENERALtxt, 3, 4);
    BaseBandGainTxt = makeLabel(nullptr, "BaseBandGainTxt");
    cell(g, 5, 0, QStringLiteral("BB gain"), TbarBaseBandGain, BaseBandGainTxt);
    BandWidthTxt = makeLabel(nullptr, "BandWidthTxt");
    cell(g, 5, 1, QStringLiteral("Bandwidth"), TBarBandWidth, BandWidthTxt);
    DumpBtn = makeButton(nullptr, "DumpBtn", "Dump");
    g->addWidget(DumpBtn, 4, 0);
    DumpProgress = new QProgressBar;
    DumpProgress->setObjectName("DumpProgress");
    DumpProgress->setVisible(false);
    g->addWidget(DumpProgress, 4, 1, 1, 5);

    auto bind = [this](std::string_view name, std::unique_ptr<hw::regfields::FieldControl> c) {
        bindings_.push_back(std::move(c));
        pendingBindings_.emplace_back(name, bindings_.back().get());
    };
    bind("AGC1RefBar", std::make_unique<SliderField>(AGC1RefBar, AGC1RefTxt));
    bind("AGC1betaBar", std::make_unique<SliderField>(AGC1betaBar, AGC1betaTxt));
    bind("RgAGC1Speed", std::make_unique<RadioField>(RgAGC1Speed));
    bind("AGC2coefBar", std::make_unique<SliderField>(AGC2coefBar, AGC2coefTxt));
    bind("AGC2RefBar", std::make_unique<SliderField>(AGC2RefBar, AGC2RefTxt));
    bind("PushPull", std::make_unique<CheckField>(PushPull, true));
    bind("RgDCoffsetComp", std::make_unique<RadioField>(RgDCoffsetComp));
    bind("RgIQImbComp", std::make_unique<RadioField>(RgIQImbComp));
    bind("RgQuadComp", std::make_unique<RadioField>(RgQuadComp));
    bind("AGC1CFGtxt", std::make_unique<TextField>(AGC1CFGtxt, HexText));
    bind("IQmode", std::make_unique<RadioField>(IQmode));
    bind("DemodTxt", std::make_unique<TextField>(DemodTxt, HexText));
    bind("EtatIQswapTxt", std::make_unique<TextField>(EtatIQswapTxt, [](int bit) {
             return bit ? QStringLiteral("ON") : QStringLiteral("OFF");
         }));
    bind("FECMtxt", std::make_unique<TextField>(FECMtxt, HexText));
    bind("TSCFGHtxt", std::make_unique<TextField>(TsTexts["TSCFGHtxt"], HexText));

    QObject::connect(AGC1RefBar, &QSlider::valueChanged, [this] { setSTV0903AGC1REf(); });
    QObject::connect(AGC1betaBar, &QSlider::valueChanged, [this] { setSTV0903AGC1betaAndPwm(); });
    QObject::connect(AGC2coefBar, &QSlider::valueChanged, [this] { setSTV0903AGC2Coef(); });
    QObject::connect(AGC2RefBar, &QSlider::valueChanged, [this] { setSTV0903AGC2Ref(); });
    QObject::connect(RgAGC1Speed, &controls::TRadioGroup::OnClick, [this] { RgAGC1SpeedClick(); });
    QObject::connect(rgAGC2ref, &controls::TRadioGroup::OnClick, [this] { rgAGC2refClick(); });
    QObject::connect(RgIQImbComp, &controls::TRadioGroup::OnClick, [this] { RgIQAmplitudeCompClick(); });
    QObject::connect(RgQuadComp, &controls::TRadioGroup::OnClick, [this] { RgIQQuadratureCompClick(); });
    QObject::connect(RgDCoffsetComp, &controls::TRadioGroup::OnClick, [this] { RgDCoffsetCompClick(); });
    QObject::connect(IQmode, &controls::TRadioGroup::OnClick, [this] { SetIQswapMode(); });
    QObject::connect(RgEquaCfg, &controls::TRadioGroup::OnClick, [this] { SetEqualCfg(); });
    QObject::connect(RgTSerrorBit, &controls::TRadioGroup::OnClick, [this] { RgTSerrorBitClick(); });
    QObject::connect(TScroiseBtn, &controls::TzcCheckBox::OnClick, [this] { SetTScroise(); });
    QObject::connect(DumpBtn, &controls::TzGradBtn::OnClick, [this] { DumpAllRegisters(); });
    QObject::connect(TbarBaseBandGain, &QSlider::valueChanged, [this] { setBaseBandGain(); });
    QObject::connect(TBarBandWidth, &QSlider::valueChanged, [this] { setBandWidth(); });
    dumpTimer_ = new QTimer(DumpBtn);
    dumpTimer_->setInterval(0);
    QObject::connect(dumpTimer_, &QTimer::timeout, [this] { dumpStep(); });
}

hw::regfields::FieldSet* ExpertPanel::fields() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return nullptr;
    if (!fields_) {
        hw::StvDemod* demod = &hw->demod;
        fields_ = std::make_unique<hw::regfields::FieldSet>(
            AgcIqFields(),
            hw::regfields::RegisterIo{
                [demod](std::uint16_t r, std::uint8_t& v) { return demod->ReadSTVRegister(r, v); },
                [demod](std::uint16_t r, std::uint8_t v) { return demod->WriteSTVRegister(r, v); }});
        for (auto& [name, control] : pendingBindings_) fields_->Bind(name, control);
    }
    const auto chip = hw::DemodChipOfNimType(frm_.state().NimState);
    fields_->SetChip(chip.value_or(hw::DemodChip::STV0903), hw->demod.PathOffset);
    return fields_.get();
}

void ExpertPanel::log(const std::string& line) { frm_.log(line); }
bool ExpertPanel::debugVisible() const { return frm_.debugPanelVisible(); }

void ExpertPanel::setSTV0903AGC1REf() {
    if (auto* f = fields(); f && f->Set("AGC1RefBar") == FieldResult::Done) getSTV0903AGC1Ref();
}
void ExpertPanel::getSTV0903AGC1Ref() {
    if (auto* f = fields()) f->Show("AGC1RefBar");
}
void ExpertPanel::setSTV0903AGC1betaAndPwm() {
    auto* f = fields();
    if (!f) return;
    // beta and period go out together in one write
    if (f->Set("AGC1betaBar") == FieldResult::Done && f->Set("RgAGC1Speed") == FieldResult::Done)
        getSTV0903AGC1betaAndPWM();
}
void ExpertPanel::getSTV0903AGC1betaAndPWM() {
    if (auto* f = fields(); f && f->Show("AGC1betaBar") == FieldResult::Done) f->Show("RgAGC1Speed");
}
void ExpertPanel::RgAGC1SpeedClick() {
    if (auto* f = fields(); f && f->Set("RgAGC1Speed") == FieldResult::Done) getAGC1Speed();
}
void ExpertPanel::getAGC1Speed() {
    if (auto* f = fields()) f->Show("RgAGC1Speed");
}
void ExpertPanel::setSTV0903AGC1PushPull() {
    // The push-pull bit exists on the single-path chips only; elsewhere there is nothing to write.
    if (auto* f = fields()) f->Set("PushPull");
}
void ExpertPanel::setSTV0903AGC2Coef() {
    if (auto* f = fields(); f && f->Set("AGC2coefBar") == FieldResult::Done) getSTV0903AGC2Coef();
}
void ExpertPanel::getSTV0903AGC2Coef() {
    if (auto* f = fields()) f->Show("AGC2coefBar");
}
void ExpertPanel::setSTV0903AGC2Ref() {
    if (auto* f = fields(); f && f->Set("AGC2RefBar") == FieldResult::Done) getSTV0903AGC2Ref();
}
void ExpertPanel::getSTV0903AGC2Ref() {
    auto* f = fields();
    if (!f || f->Show("AGC2RefBar") != FieldResult::Done) return;
    agc2RefReadBack_ = f->LastByte();
    const int bar = AGC2RefBar->value();
    ConstellScale = bar == 211 ? 0.98 : bar == 56 ? 1.85 : 1.2;
    QFont font = StNoise->font();
    font.setStrikeOut(!(agc2RefReadBack_ == 87 || agc2RefReadBack_ == 56 || agc2RefReadBack_ == 211));
    StNoise->setFont(font);
}
void ExpertPanel::rgAGC2refClick() {
    static constexpr int kRefs[] = {56, 87, 211};
    const int item = rgAGC2ref->ItemIndex();
    if (item >= 0 && item < 3) AGC2RefBar->setValue(kRefs[item]);
}

void ExpertPanel::RgIQAmplitudeCompClick() {
    auto* f = fields();
    if (!f) return;
    if (f->Set("RgIQImbComp") != FieldResult::Done) log("Could not set IQAmplitude Compensation.");
    getIQCompensationState();
}
void ExpertPanel::RgIQQuadratureCompClick() {
    auto* f = fields();
    if (!f) return;
    if (f->Set("RgQuadComp") != FieldResult::Done) log("Could not set IQ Quadrature Compensation.");
    getIQCompensationState();
}
void ExpertPanel::RgDCoffsetCompClick() {
    auto* f = fields();
    if (!f) return;
    if (f->Set("RgDCoffsetComp") != FieldResult::Done) log("Could not set DC Offset Compensation.");
    getIQCompensationState();
}
void ExpertPanel::getIQCompensationState() {
    auto* f = fields();
    if (!f) return;
    for (const char* c : {"RgDCoffsetComp", "RgIQImbComp", "RgQuadComp"})
        if (f->Show(c) != FieldResult::Done) return;
    if (f->Show("AGC1CFGtxt") != FieldResult::Done) log("Could not read AGC1CFG.");
}

void ExpertPanel::SetIQswapMode() {
    auto* f = fields();
    if (!f || IQmode->ItemIndex() < 0) return;
    if (f->Set("IQmode") == FieldResult::Done) f->Show("DemodTxt");
}
void ExpertPanel::getIQswapState() {
    if (auto* f = fields()) f->Show("EtatIQswapTxt");
}
void ExpertPanel::getViterbiConfig() {
    if (auto* f = fields()) f->Show("FECMtxt");
}

void ExpertPanel::SetEqualCfg() {
    static constexpr std::uint8_t kCodes[] = {0x00, 0x40, 0x41, 0x44, 0x47};
    auto* f = fields();
    if (!f) return;
    const int item = RgEquaCfg->ItemIndex();
    if (f->Set("EQUALCFG", item >= 1 && item <= 4 ? kCodes[item] : 0x00) != FieldResult::Done)
        log("problem SetEqualizer");
}
void ExpertPanel::AfficheEqualCfg() {
    auto* f = fields();
    if (!f || f->Show("EQUALCFG") != FieldResult::Done) return;
    const std::uint8_t v = f->LastByte();
    int item = -1;
    if (!(v & 0x40)) item = 0;
    else
        switch (v & 0x07) {
        case 0: item = 1; break;
        case 1: item = 2; break;
        case 4: item = 3; break;
        case 7: item = 4; break;
        default: break;
        }
    if (item >= 0) RadioField(RgEquaCfg).Show(item);
}

void ExpertPanel::RgTSerrorBitClick() {
    auto* f = fields();
    if (!f) return;
    const Field* row = f->Find("TSCFGHtxt");
    const auto address = f->AddressOf(*row);
    ReceiverHardware* hw = frm_.hardware();
    std::uint8_t old = 0;
    if (!address || !hw->demod.ReadSTVRegister(*address, old)) return;
    const auto byte = static_cast<std::uint8_t>(RgTSerrorBit->ItemIndex() == 0 ? old & ~0x07 : old | 0x02);
    if (hw->demod.WriteSTVRegister(*address, byte)) TsTexts["TSCFGHtxt"]->setText(HexText(byte));
}

void ExpertPanel::SetTScroise() {
    ReceiverHardware* hw = frm_.hardware();
    const hw::NimType nim = frm_.state().NimState;
    // The crossing exists on the two-path boxes only.
    if (!hw || (nim != hw::NimType(5) && nim != hw::NimType(6))) return;
    const bool crossed = TScroiseBtn->Checked();
    if (!hw::SetTSGeneral(hw->demod, crossed) || !debugVisible()) return;
    log(crossed ? "STV0910 mode: demod1==> L2 et  demod2==> L1 " : "STV0910 mode droit demod1==> L1 et demod2==> L2");
    std::uint8_t v = 0;
    if (hw->demod.ReadSTVRegister(hw::reg::TSGENERAL, v)) TSGENERALtxt->setText(HexText(v));
}

void ExpertPanel::DumpAllRegisters() {
    if (dump_) return;  // a dump is running
    ReceiverHardware* hw = frm_.hardware();
    const hw::NimType nim = frm_.state().NimState;
    const auto files = hw::regfields::DumpFilesOf(nim);
    if (!hw || !files) {
        log("Dump: no demodulator detected, nothing written.");
        return;
    }
    hw::StvDemod* demod = &hw->demod;
    dump_ = std::make_unique<hw::regfields::DemodDump>(
        nim, [demod](std::uint16_t r, std::uint8_t& v) { return demod->ReadSTVRegister(r, v); });
    DumpProgress->setRange(0, static_cast<int>(dump_->Total()));
    DumpProgress->setValue(0);
    DumpProgress->setVisible(true);
    DumpBtn->setEnabled(false);
    // A few registers per turn of the event loop, so the bar moves and the tick goes on.
    dumpTimer_->start();
}

void ExpertPanel::dumpStep() {
    if (!dump_) {
        dumpTimer_->stop();
        return;
    }
    const bool done = dump_->Step(16);
    DumpProgress->setValue(static_cast<int>(dump_->Read()));
    if (!done) return;
    dumpTimer_->stop();
    finishDump();
}

void ExpertPanel::finishDump() {
    ReceiverHardware* hw = frm_.hardware();
    const hw::NimType nim = frm_.state().NimState;
    const auto files = hw::regfields::DumpFilesOf(nim);
    if (hw && files) {
        if (!hw::regfields::AppendDumpBlock(files->demod, dump_->Lines())) log("Dump: could not write " + files->demod);
        if (!hw::regfields::AppendDumpBlock(files->tuner, hw::regfields::TunerDumpLines(nim, hw->tuners)))
            log("Dump: could not write " + files->tuner);
    }
    dump_.reset();
    DumpProgress->setVisible(false);
    DumpBtn->setEnabled(true);
}

// ---- tuner baseband gain and bandwidth ----

namespace {
constexpr std::uint8_t kTunerA = 0xC0;
const char* kBwWriteFail[] = {"Pb writting STV6110 bandwidth", "Pb writing STB6100 bandwidth",
                              "Pb ecriture STV6111 bandwidth", "Pb writting STV6120 bandwidth"};
const char* kBwReadFail[] = {"Pb get STV6110 bandwidth", "Pb get STB6100 bandwidth", "Pb get STV6111 bandwidth",
                             "Pb get STV6120 bandwidth"};
}  // namespace

void ExpertPanel::setGain(Tuner t) {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw || t == Tuner::STV6111) return;  // the STV6111's gain is not set from here
    const int p = TbarBaseBandGain->value();
    int set = 0;
    bool ok = false;
    switch (t) {
    case Tuner::STV6110: ok = hw->tuners.WriteSTV6110BaseBandGain(kTunerA, p * 2, set); break;
    case Tuner::STV6120: ok = hw->tuners.WriteSTV6120BaseBandGain(kTunerA, p * 2, set); break;
    case Tuner::STB6100: ok = hw->tuners.WriteSTB6100BaseBandGain(kTunerA, p * 2 - 14, set); break;
    case Tuner::STV6111: break;
    }
    if (ok) getGain(t);
}

void ExpertPanel::getGain(Tuner t) {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw || t == Tuner::STV6111) return;
    int db = 0;
    bool pushPull = false, ok = false;
    switch (t) {
    case Tuner::STV6110: ok = hw->tuners.ReadSTV6110BaseBandGain(kTunerA, db); break;
    case Tuner::STV6120: ok = hw->tuners.ReadSTV6120BaseBandGain(kTunerA, db); break;
    case Tuner::STB6100: ok = hw->tuners.ReadSTB6100BaseBandGain(kTunerA, db, pushPull); break;
    case Tuner::STV6111: break;
    }
    if (!ok) return;
    SliderField(TbarBaseBandGain, nullptr).Show(t == Tuner::STB6100 ? db / 2 + 7 : db / 2);
    BaseBandGainTxt->setText(QString::number(db));
    if (t == Tuner::STB6100) CheckField(PushPull).Show(pushPull ? 1 : 0);
}

void ExpertPanel::setBw(Tuner t) {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    const int p = TBarBandWidth->value();
    const auto mhz = static_cast<std::uint8_t>(p * 2 + (t == Tuner::STV6111 ? 12 : 10));
    std::uint8_t set = 0;
    bool ok = false;
    switch (t) {
    case Tuner::STV6110: ok = hw->tuners.WriteSTV6110BandWidth(kTunerA, mhz, set); break;
    case Tuner::STV6120: ok = hw->tuners.WriteSTV6120BandWidth(kTunerA, mhz, set); break;
    case Tuner::STB6100: ok = hw->tuners.WriteSTB6100BandWidth(kTunerA, mhz, set); break;
    case Tuner::STV6111: ok = hw->tuners.WriteSTV6111BandWidth(kTunerA, mhz, set); break;
    }
    if (ok)
        lastBandwidth_ = set;
    else
        log(kBwWriteFail[static_cast<int>(t)]);
    getBw(t);
}

void ExpertPanel::getBw(Tuner t) {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::uint8_t mhz = 0;
    bool ok = false;
    switch (t) {
    case Tuner::STV6110: ok = hw->tuners.ReadSTV6110BandWidth(kTunerA, mhz); break;
    case Tuner::STV6120: ok = hw->tuners.ReadSTV6120BandWidth(kTunerA, mhz); break;
    case Tuner::STB6100: ok = hw->tuners.ReadSTB6100BandWidth(kTunerA, mhz); break;
    case Tuner::STV6111: ok = hw->tuners.ReadSTV6111BandWidth(kTunerA, mhz); break;
    }
    if (ok)
        lastBandwidth_ = mhz;
    else
        log(kBwReadFail[static_cast<int>(t)]);
    SliderField(TBarBandWidth, nullptr).Show(lastBandwidth_ / 2 - (t == Tuner::STV6111 ? 6 : 5));
    BandWidthTxt->setText(QString::number(lastBandwidth_));
}

void ExpertPanel::setSTV6110BaseBandGain() { setGain(Tuner::STV6110); }
void ExpertPanel::setSTB6100BaseBandGain() { setGain(Tuner::STB6100); }
void ExpertPanel::setSTV6111BaseBandGain() {}  // the STV6111 has no gain set from the panel
void ExpertPanel::setSTV6120BaseBandGain() { setGain(Tuner::STV6120); }
void ExpertPanel::getSTV6110BaseBandGain() { getGain(Tuner::STV6110); }
void ExpertPanel::getSTB6100BaseBandGain() { getGain(Tuner::STB6100); }
void ExpertPanel::getSTV6111BaseBandGain() {}
void ExpertPanel::getSTV6120BaseBandGain() { getGain(Tuner::STV6120); }
void ExpertPanel::setSTV6110BandWidth() { setBw(Tuner::STV6110); }
void ExpertPanel::setSTB6100BandWidth() { setBw(Tuner::STB6100); }
void ExpertPanel::setSTV6111BandWidth() { setBw(Tuner::STV6111); }
void ExpertPanel::setSTV6120BandWidth() { setBw(Tuner::STV6120); }
void ExpertPanel::getSTV6110BandWidth() { getBw(Tuner::STV6110); }
void ExpertPanel::getSTB6100BandWidth() { getBw(Tuner::STB6100); }
void ExpertPanel::getSTV6111BandWidth() { getBw(Tuner::STV6111); }
void ExpertPanel::getSTV6120BandWidth() { getBw(Tuner::STV6120); }

void ExpertPanel::setBaseBandGain() {
    switch (tunerOf(frm_.state().NimState)) {
    case hw::TunerKind::STV6110: setSTV6110BaseBandGain(); break;
    case hw::TunerKind::STB6100: setSTB6100BaseBandGain(); break;
    case hw::TunerKind::STV6111: setSTV6111BaseBandGain(); break;
    case hw::TunerKind::STV6120: setSTV6120BaseBandGain(); break;
    case hw::TunerKind::None: break;
    }
    showTunerRegisters();
}

void ExpertPanel::setBandWidth() {
    switch (tunerOf(frm_.state().NimState)) {
    case hw::TunerKind::STV6110: setSTV6110BandWidth(); break;
    case hw::TunerKind::STB6100: setSTB6100BandWidth(); break;
    case hw::TunerKind::STV6111: setSTV6111BandWidth(); break;
    case hw::TunerKind::STV6120: setSTV6120BandWidth(); break;
    case hw::TunerKind::None: break;
    }
    showTunerRegisters();
}

void ExpertPanel::showTunerRegisters() {
    if (!debugVisible()) return;
    switch (tunerOf(frm_.state().NimState)) {
    case hw::TunerKind::STV6110: tuner_->AfficheContenuSTV6110(); break;
    case hw::TunerKind::STB6100: tuner_->AfficheContenuSTB6100(); break;
    case hw::TunerKind::STV6111: tuner_->AfficheContenuSTV6111(); break;
    case hw::TunerKind::STV6120: tuner_->AfficheContenuSTV6120(); break;
    case hw::TunerKind::None: break;
    }
}

bool ExpertPanel::DumpRunning() const { return dump_ != nullptr; }

}  // namespace receiver
