#include "receiver/ExpertTunerPanel.h"

#include <QGridLayout>

#include <cstdio>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/tuners/Stv6120.h"
#include "hwaccess/tuners/TunerDumpText.h"
#include "hwaccess/tuners/TunerOps.h"
#include "receiver/ExpertFieldControls.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

namespace {
// The STV6120's start values give the routing the panel starts from.
constexpr std::uint8_t kStartRegister10 = 0x1A;

QFrame* subPanel(QWidget* parent, const char* name, QGridLayout*& grid) {
    grid = new QGridLayout;
    grid->setContentsMargins(3, 2, 3, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    QFrame* f = makePanel(parent, name, grid);
    if (parent && parent->layout()) parent->layout()->addWidget(f);
    return f;
}
QString hex2(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%.2X", static_cast<unsigned>(v));
    return QString::fromLatin1(buf);
}
}  // namespace

ExpertTunerPanel::ExpertTunerPanel(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    QGridLayout* g = nullptr;
    STV0910Panel = subPanel(panel, "STV0910Panel", g);
    auto box = [&](const char* name, const char* caption, int bit, int row, int col) {
        controls::TzcCheckBox* c = makeCheck(nullptr, name, caption);
        c->setChecked((kStartRegister10 >> bit) & 1);
        g->addWidget(c, row, col);
        return c;
    };
    Path1 = box("Path1", "Path1", 0, 0, 0);
    Path2 = box("Path2", "Path2", 1, 0, 1);
    LNAAonoff = box("LNAAonoff", "LNB A", 2, 1, 0);
    LNABonoff = box("LNABonoff", "A=LNB B", 3, 1, 1);
    LNAConoff = box("LNAConoff", "B=LNB C", 4, 1, 2);
    LNADonOff = box("LNADonOff", "LNB D", 5, 1, 3);
    // Shown from registers 1 and 11; they follow the path boxes.
    SYN1 = makeCheck(nullptr, "SYN1", "SYN1");
    SD1off = makeCheck(nullptr, "SD1off", "SD1off");
    SYN2 = makeCheck(nullptr, "SYN2", "SYN2");
    SD2off = makeCheck(nullptr, "SD2off", "SD2off");
    SYN1->setChecked(Path1->Checked());
    SD1off->setChecked(!Path1->Checked());
    SYN2->setChecked(Path2->Checked());
    SD2off->setChecked(!Path2->Checked());
    g->addWidget(SYN1, 2, 0);
    g->addWidget(SD1off, 2, 1);
    g->addWidget(SYN2, 2, 2);
    g->addWidget(SD2off, 2, 3);
    RFinputPath1Rg = makeRadio(nullptr, "RFinputPath1Rg", {"LNA A", "LNA B"});
    RFinputPath1Rg->setCaption("RF input path1");
    RFinputPath1Rg->setColumns(2);
    RFinputPath1Rg->setItemIndex(0);
    RFinputPath2Rg = makeRadio(nullptr, "RFinputPath2Rg", {"LNA A", "LNA B"});
    RFinputPath2Rg->setCaption("RF input path2");
    RFinputPath2Rg->setColumns(2);
    RFinputPath2Rg->setItemIndex(1);
    g->addWidget(RFinputPath1Rg, 0, 2);
    g->addWidget(RFinputPath2Rg, 0, 3);
    for (int i = 0; i < 4; ++i) {
        VGLNA1reg[i] = makeLabel(nullptr, QStringLiteral("VGLNA1reg%1").arg(i), "$00");
        VGLNA2reg[i] = makeLabel(nullptr, QStringLiteral("VGLNA2reg%1").arg(i), "$00");
        g->addWidget(VGLNA1reg[i], 3, i);
        g->addWidget(VGLNA2reg[i], 4, i);
    }
    VGLNAinitBtn = makeButton(nullptr, "VGLNAinitBtn", "VGLNA init");
    g->addWidget(VGLNAinitBtn, 5, 0);
    // The gain text is the tuning panel's (it also shows the gain estimate of a tuning).
    LNAgainTxt = frm.tuning().LNAgainTxt;
    LNAoverload = makeLabel(nullptr, "LNAoverload", "L");
    LNAoverload->setVisible(false);
    g->addWidget(LNAoverload, 5, 2);
    ReadGPIOHbtn = makeButton(nullptr, "ReadGPIOHbtn", "Read GPIOH");
    g->addWidget(ReadGPIOHbtn, 6, 0);
    GPIOHvalue = makeLabel(nullptr, "GPIOHvalue");
    g->addWidget(GPIOHvalue, 6, 1);

    TunerReadPanel = subPanel(panel, "TunerReadPanel", g);
    FreqMiseTxt = makeLabel(nullptr, "FreqMiseTxt");
    Freq2MiseTxt = makeLabel(nullptr, "Freq2MiseTxt");
    RegTunertxt = makeLabel(nullptr, "RegTunertxt");
    RegTunertxt->setWordWrap(true);
    g->addWidget(new QLabel(QStringLiteral("Tuner 1")), 0, 0);
    g->addWidget(FreqMiseTxt, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Tuner 2")), 0, 2);
    g->addWidget(Freq2MiseTxt, 0, 3);
    g->addWidget(RegTunertxt, 1, 0, 1, 4);

    SRmodePanel = subPanel(panel, "SRmodePanel", g);
    RgSRfix = makeRadio(nullptr, "RgSRfix", {"fixed", "scan"});
    RgSRfix->setCaption("mode");
    RgSRfix->setColumns(2);
    RgSRfix->setItemIndex(1);
    RgSRfix->setVisible(false);  // shown with the expert controls of the debug panel
    g->addWidget(RgSRfix, 0, 0);

    using hw::regfields::FieldControl;
    auto bind = [this](std::unique_ptr<FieldControl> c) {
        bindings_.push_back(std::move(c));
        return bindings_.back().get();
    };
    const std::pair<const char*, FieldControl*> controls[] = {
        {"Path1", bind(std::make_unique<CheckField>(Path1))},
        {"Path2", bind(std::make_unique<CheckField>(Path2))},
        {"LNAAonoff", bind(std::make_unique<CheckField>(LNAAonoff))},
        {"LNABonoff", bind(std::make_unique<CheckField>(LNABonoff))},
        {"LNAConoff", bind(std::make_unique<CheckField>(LNAConoff))},
        {"LNADonOff", bind(std::make_unique<CheckField>(LNADonOff))},
        {"RFinputPath1Rg", bind(std::make_unique<RadioField>(RFinputPath1Rg))},
        {"RFinputPath2Rg", bind(std::make_unique<RadioField>(RFinputPath2Rg))},
        {"SYN1", bind(std::make_unique<CheckField>(SYN1))},
        {"SD1off", bind(std::make_unique<CheckField>(SD1off))},
        {"SYN2", bind(std::make_unique<CheckField>(SYN2))},
        {"SD2off", bind(std::make_unique<CheckField>(SD2off))},
    };
    routing_ = std::make_unique<hw::regfields::TunerFieldSet>(
        hw::regfields::Stv6120RoutingFields(),
        [this](int reg, std::uint8_t& v) {
            ReceiverHardware* hw = frm_.hardware();
            return hw && hw->tuners.stv6120().ReadRegister(static_cast<std::uint8_t>(reg), v);
        },
        [this](int reg, std::uint8_t v) {
            ReceiverHardware* hw = frm_.hardware();
            return hw && hw->tuners.stv6120().WriteRegister(static_cast<std::uint8_t>(reg), v);
        });
    for (const auto& [name, c] : controls) routing_->Bind(name, c);

    for (auto* c : {Path1, Path2, LNAAonoff, LNADonOff})
        QObject::connect(c, &controls::TzcCheckBox::OnClick, [this] { setSTV6120LNAandBandPath(); });
    QObject::connect(VGLNAinitBtn, &controls::TzGradBtn::OnClick, [this] { VGLNAinitBtnClick(); });
    QObject::connect(ReadGPIOHbtn, &controls::TzGradBtn::OnClick, [this] { ReadGPIOHbtnClick(); });
    QObject::connect(RgSRfix, &controls::TRadioGroup::OnClick, [this] { RgSRfixClick(); });
}

ExpertTunerPanel::~ExpertTunerPanel() = default;

void ExpertTunerPanel::log(const std::string& line) { frm_.log(line); }
bool ExpertTunerPanel::debugVisible() const { return frm_.debugPanelVisible(); }
hw::regfields::TunerFieldSet* ExpertTunerPanel::routing() { return frm_.hardware() ? routing_.get() : nullptr; }

// ---- STV6120 routing ----

void ExpertTunerPanel::setSTV6120LNAandBandPath() {
    ReceiverHardware* hw = frm_.hardware();
    auto* r = routing();
    if (!hw || !r || !r->Update(10)) return;
    const bool p1 = Path1->Checked(), p2 = Path2->Checked();
    CheckField(SYN1).Show(p1);
    CheckField(SD1off).Show(!p1);
    CheckField(SYN2).Show(p2);
    CheckField(SD2off).Show(!p2);
    if (!hw->tuners.WriteSTV6120LNAandBandPath(hw::kTunerAddressA, p1, !p1, !p2, p2)) log("pb with SYN_SDoff");
    getSTV6120LNAbandPath();
}

void ExpertTunerPanel::getSTV6120LNAbandPath() {
    auto* r = routing();
    if (!r) return;
    for (int reg : {10, 9, 1, 11})
        if (!r->ShowRegister(reg)) return;
    if (debugVisible()) AfficheContenuSTV6120();
}

void ExpertTunerPanel::setSTV6120RFinputPath() {
    auto* r = routing();
    if (!r || !r->Update(9)) return;
    if (debugVisible()) AfficheContenuSTV6120();
}

void ExpertTunerPanel::SetAmplifierInputs(bool lnaB, bool lnaC, int rfPath1, int rfPath2) {
    // These four have no handler of their own.
    LNABonoff->setChecked(lnaB);
    LNAConoff->setChecked(lnaC);
    RFinputPath1Rg->setItemIndex(rfPath1);
    RFinputPath2Rg->setItemIndex(rfPath2);
}

// ---- amplifiers and GPIO ----

void ExpertTunerPanel::ReadLNAregisters() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    if (debugVisible()) {
        auto show = [&](std::uint8_t address, std::array<QLabel*, 4>& texts, const char* missing) {
            std::uint8_t regs[4] = {};
            const bool ok = hw->tuners.ReadLNARegisters1(address, regs);
            for (int i = 0; i < 4; ++i) texts[i]->setText(ok ? hex2(regs[i]) : QString::fromLatin1(missing));
        };
        show(hw::kLNAAddress1, VGLNA1reg, "LNA1 register not found ");
        show(hw::kLNAAddress2, VGLNA2reg, "LNA2 register not found ");
    }
    const int input = frm_.tuning().FplugChoiceRg->ItemIndex();
    if (input != 0 && input != 1) return;
    double gain = 0;
    if (hw->tuners.ReadLNARegisters2(input == 0 ? hw::kLNAAddress2 : hw::kLNAAddress1, gain)) {
        LNAgainTxt->setText(QString::number(gain, 'f', 1) + QStringLiteral("dB"));
        LNAoverload->setVisible(gain < 1.0);
    } else {
        LNAgainTxt->setText(QStringLiteral("??dB"));
    }
}

void ExpertTunerPanel::VGLNAinitBtnClick() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    static constexpr std::uint8_t kValues[4] = {0x20, 0x0F, 0x50, 0x20};
    for (std::uint8_t a : {hw::kLNAAddress1, hw::kLNAAddress2})
        if (!hw->tuners.InitLNA(a, kValues)) log("error writing STVVGLNA");
}

void ExpertTunerPanel::ReadGPIOHbtnClick() {
    ReceiverHardware* hw = frm_.hardware();
    std::uint8_t v = 0;
    // No reply leaves the last value shown.
    if (hw && hw->i2c.ReadGPIOHigh(v)) GPIOHvalue->setText(QStringLiteral("$%1").arg(v, 0, 16).toUpper());
}

// ---- synthesiser frequencies and register texts ----

void ExpertTunerPanel::showFrequency(const std::optional<hw::FrequencyReading>& reading, QLabel* text,
                                     bool intoState) {
    if (!reading) return;
    if (intoState) frm_.state().TunerReadFrequency = reading->kHz;
    text->setText(QString::number(reading->kHz) + QStringLiteral(" kHz"));
}

void ExpertTunerPanel::AfficheSTV6110Frequency() {
    ReceiverHardware* hw = frm_.hardware();
    if (hw) showFrequency(hw->tuners.stv6110().ReadSynthFrequency(hw::kTunerAddressA, 0), FreqMiseTxt, true);
}

void ExpertTunerPanel::AfficheSTB6100Frequency() {
    ReceiverHardware* hw = frm_.hardware();
    if (hw) showFrequency(hw->tuners.stb6100().ReadSynthFrequency(hw::kTunerAddressA, 0), FreqMiseTxt, true);
}

void ExpertTunerPanel::AfficheSTV6111Frequency() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    hw::TunerChip* chip = hw->tuners.TunerOf(frm_.state().NimState);
    if (!chip || chip->Kind() != hw::TunerKind::STV6111) return;
    const int input = frm_.tuning().FplugChoiceRg->ItemIndex();
    if (input != 0 && input != 1) return;
    showFrequency(chip->ReadSynthFrequency(input == 0 ? hw::kTunerAddressA : hw::kTunerAddressB, 0), FreqMiseTxt,
                  true);
}

void ExpertTunerPanel::AfficheSTV6120Frequency() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::uint32_t f = 0;
    std::uint8_t cal = 0;
    if (!hw->tuners.ReadSTV6120Frequency(hw::kSTV6120Tuner1, f, &cal)) return;
    if (cal & 1) showFrequency(hw::FrequencyReading{f, true}, FreqMiseTxt, true);
    else FreqMiseTxt->setText(QStringLiteral("????????"));
}

void ExpertTunerPanel::AfficheSTV6120Frequency2() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::uint32_t f = 0;
    std::uint8_t cal = 0;
    if (!hw->tuners.ReadSTV6120Frequency(hw::kSTV6120Tuner2, f, &cal)) return;
    if (cal & 1) showFrequency(hw::FrequencyReading{f, true}, Freq2MiseTxt, false);
    else Freq2MiseTxt->setText(QStringLiteral("????????"));
}

void ExpertTunerPanel::AfficheContenuSTV6110() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::array<std::uint8_t, 8> r{};
    const bool ok = hw->tuners.DumpSTV6110(hw::kTunerAddressA, r);
    RegTunertxt->setText(QString::fromStdString(ok ? hw::TunerRegisterText(r.data(), r.size()) : std::string()));
}

void ExpertTunerPanel::AfficheContenuSTV6120() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::array<std::uint8_t, 25> r{};
    const bool ok = hw->tuners.DumpSTV6120(hw::kTunerAddressA, r);
    RegTunertxt->setText(QString::fromStdString(ok ? hw::TunerRegisterText(r.data(), r.size()) : std::string()));
}

void ExpertTunerPanel::AfficheContenuSTB6100() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::array<std::uint8_t, 12> r{};
    const bool ok = hw->tuners.DumpSTB6100(hw::kTunerAddressA, r);
    if (!ok) log("pb lecture registres du STB6100");
    RegTunertxt->setText(
        QString::fromStdString(ok ? hw::TunerRegisterText(r.data(), r.size(), true) : std::string()));
}

void ExpertTunerPanel::AfficheContenuSTV6111() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    const hw::NimType nim = frm_.state().NimState;
    // The single-path board reaches its tuner the way it reads it; the dual board through the repeater.
    const auto reach = hw::ProfileOf(nim).tunerReadPath == hw::TunerReadPath::RepeaterRead
                           ? hw::Stv6111Tuner::Reach::BehindDualPathChip
                           : hw::Stv6111Tuner::Reach::BehindSinglePathChip;
    auto part = [&](std::uint8_t address) {
        std::array<std::uint8_t, 11> r{};
        return hw->tuners.stv6111(reach).Dump(address, r) ? hw::TunerRegisterText(r.data(), r.size())
                                                          : std::string();
    };
    std::string text = part(hw::kTunerAddressA) + " et ";
    if (nim == hw::NimType(7)) text += part(hw::kTunerAddressB);
    RegTunertxt->setText(QString::fromStdString(text));
}

void ExpertTunerPanel::RgSRfixClick() { frm_.tuning().StartSearchClick(); }

}  // namespace receiver
