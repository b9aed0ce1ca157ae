#include "receiver/ExpertCarrierPanel.h"

#include <QGridLayout>
#include <QGroupBox>

#include <cmath>
#include <cstdio>

#include "hwaccess/demod/DemodStatus.h"
#include "receiver/ExpertFieldControls.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

using hw::regfields::Field;
using hw::regfields::FieldResult;

namespace {

enum class Kind { Bar, Check, Radio, Hex, Dec, Dec2 };

struct PanelRow {
    Field f;
    Kind kind;
    int min = 0, max = 0, def = 0;
    const char* text = nullptr;   // decimal text beside a bar
    const char* items = nullptr;  // radio items, '|' separated; check box caption
};

constexpr Field F(const char* c, const char* r, int sh = 0, int w = 8, std::uint8_t cst = 0, bool perPath = true,
                  bool showOnly = false) {
    return Field{.control = c,
                 .reg = r,
                 .shift = static_cast<std::uint8_t>(sh),
                 .width = static_cast<std::uint8_t>(w),
                 .constantBits = cst,
                 .perPath = perPath,
                 .showOnly = showOnly};
}

// Mantissa bits 5..4 and exponent bits 3..0 of a loop coefficient register.
#define PAIR(reg, m, md, mt, e, emax, ed, et, cst)                                      \
    PanelRow{F(m, reg, 4, 2, cst), Kind::Bar, 0, 3, md, mt}, PanelRow {                         \
        F(e, reg, 0, 4), Kind::Bar, 0, emax, ed, et                                     \
    }

const PanelRow kPanelRows[] = {
    // CARCFG: the eight boxes make the byte; algorithm and loop show its bits
    {F("bit7", "CARCFG", 7, 1), Kind::Check, 0, 1, 0, nullptr, "bit7"},
    {F("bit6", "CARCFG", 6, 1), Kind::Check, 0, 1, 1, nullptr, "bit6"},
    {F("bit5", "CARCFG", 5, 1), Kind::Check, 0, 1, 0, nullptr, "bit5"},
    {F("bit4", "CARCFG", 4, 1), Kind::Check, 0, 1, 0, nullptr, "bit4"},
    {F("bit3", "CARCFG", 3, 1), Kind::Check, 0, 1, 0, nullptr, "bit3"},
    {F("bit2", "CARCFG", 2, 1), Kind::Check, 0, 1, 1, nullptr, "bit2"},
    {F("bit1", "CARCFG", 1, 1), Kind::Check, 0, 1, 0, nullptr, "bit1"},
    {F("bit0", "CARCFG", 0, 1), Kind::Check, 0, 1, 0, nullptr, "bit0"},
    {F("RgDerotAlgo", "CARCFG", 0, 2, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "Algo1|costas|citroen1|citroen2"},
    {F("Rgloop1", "CARCFG", 2, 1, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "loop1|Off|On"},
    {F("CARCFGtxt", "CARCFG", 0, 8, 0, true, true), Kind::Hex},
    {F("RgAlgo", "CAR2CFG", 0, 2), Kind::Radio, 0, 0, 0, nullptr, "Algo2|CNR>7dB|CNR<7dB|native"},
    {F("rgLoop2", "CAR2CFG", 2, 1), Kind::Radio, 0, 0, 0, nullptr, "loop2|Off|On"},
    {F("CAR2CFGtxt", "CAR2CFG", 0, 8, 0, true, true), Kind::Hex},
    PAIR("ACLC", "TrackBarACLCm", 1, "ACLCmanTxt", "TrackBarACLCe", 15, 10, "ACLCexpTxt", 0),
    PAIR("BCLC", "TrackBarBCLCm", 2, "BCLCmanTxt", "TrackBarBCLCe", 15, 9, "BCLCexpTxt", 0),
    PAIR("ACLC2S2Q", "ACLC2S2Qmbar", 1, "ACLC2S2QmTxt", "ACLC2S2Qebar", 14, 8, "ACLC2S2QeTxt", 0),
    PAIR("BCLC2S2Q", "BCLC2S2Qmbar", 0, "BCLC2S2QmTxt", "BCLC2S2Qebar", 14, 4, "BCLC2S2QeTxt", 0x80),
    PAIR("ACLC2S28", "ACLC2S28mbar", 1, "ACLC2S28mTxt", "ACLC2S28ebar", 14, 8, "ACLC2S28eTxt", 0),
    PAIR("BCLC2S28", "BCLC2S28mbar", 0, "BCLC2S28mTxt", "BCLC2S28ebar", 14, 4, "BCLC2S28eTxt", 0x80),
    PAIR("ACLCS2", "ACLCS2mbar", 0, "ACLCS2mTxt", "ACLCS2ebar", 14, 0, "ACLCS2eTxt", 0),
    PAIR("BCLCS2", "BCLCS2mbar", 0, "BCLCS2mTxt", "BCLCS2ebar", 14, 0, "BCLCS2eTxt", 0x80),
    PAIR("ACLC2S216A", "ACLC2S216Ambar", 2, "ACLC2S216AmTxt", "ACLC2S216Aebar", 14, 8, "ACLC2S216AeTxt", 0),
    PAIR("BCLC2S216A", "BCLC2S216Ambar", 1, "BCLC2S216AmTxt", "BCLC2S216Aebar", 14, 6, "BCLC2S216AeTxt", 0x80),
    PAIR("ACLC2S232A", "ACLC2S232Ambar", 1, "ACLC2S232AmTxt", "ACLC2S232Aebar", 14, 4, "ACLC2S232AeTxt", 0),
    PAIR("BCLC2S232A", "BCLC2S232Ambar", 1, "BCLC2S232AmTxt", "BCLC2S232Aebar", 14, 6, "BCLC2S232AeTxt", 0x80),
    // PLL corrections: the exponents of the ACLC registers once more
    {F("TBarPllcorrQPSK", "ACLC", 0, 4, 0, true, true), Kind::Bar, 0, 15, 10, "PllcorrQPSKTxt"},
    {F("TBarPllcorrQPSK2", "ACLC2S2Q", 0, 4, 0, true, true), Kind::Bar, 0, 14, 11, "PllCorrQPSK2Txt"},
    {F("TBarPllcorr8PSK", "ACLC2S28", 0, 4, 0, true, true), Kind::Bar, 0, 12, 10, "Pllcorr8PSKTxt"},
    {F("TBarPllcorr16APSK", "ACLC2S216A", 0, 4, 0, true, true), Kind::Bar, 0, 14, 8, "Pllcorr16APSKTxt"},
    {F("TBarPllcorr32APSK", "ACLC2S232A", 0, 4, 0, true, true), Kind::Bar, 0, 14, 8, "Pllcorr32APSKTxt"},
    {F("TrackBarCarFreqExp", "CARFREQ", 4, 4), Kind::Bar, 0, 15, 1},
    {F("TrackBarCarFreqBeta", "CARFREQ", 0, 4), Kind::Bar, 0, 15, 11},
    {F("CARFREQtxt", "CARFREQ", 0, 8, 0, true, true), Kind::Hex},
    {F("DerotCoarseTxt", "CARFREQ", 4, 4, 0, true, true), Kind::Dec2},
    {F("TrackBarRTCalpha", "RTC", 4, 4), Kind::Bar, 1, 8, 6},
    {F("TrackBarRTCbeta", "RTC", 0, 4), Kind::Bar, 0, 8, 8},
    {F("RTCtxt", "RTC", 0, 8, 0, true, true), Kind::Hex},
    {F("RTCS2alphabar", "RTCS2", 4, 4), Kind::Bar, 0, 15, 6},
    {F("RTCS2betabar", "RTCS2", 0, 4), Kind::Bar, 0, 15, 6},
    {F("DelinThreshUnlockbar", "HYSTTHRESH", 4, 4), Kind::Bar, 0, 15, 6},
    {F("DelinThreshLockbar", "HYSTTHRESH", 0, 4), Kind::Bar, 0, 15, 6},
    {F("CorrelMantBar", "CORRELMANT"), Kind::Bar, 0, 255, 0},
    {F("CAR3CFGtxt", "CAR3CFG", 0, 8, 0, true, true), Kind::Hex},
    {F("Carrier23modeRg", "CAR3CFG", 6, 2, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "Carrier23mode|0|1|2|3"},
    {F("BDampliFmodeRg", "CAR3CFG", 3, 2, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "BDampliFmode|0|1|2|3"},
    {F("Carrier3AlphaRg", "CAR3CFG", 0, 3, 0, true, true), Kind::Radio, 0, 0, 0, nullptr,
     "Carrier3Alpha|0|1|2|3|4|5|6|7"},
    {F("CARHDRtxt", "CARHDR", 0, 8, 0, true, true), Kind::Hex},
    {F("CARHDRdoublonTxt", "CARHDR", 0, 8, 0, true, true), Kind::Hex},
    {F("CFRICFGtxt", "CFRICFG", 0, 8, 0, true, true), Kind::Hex},
    {F("SYNTCTRLtxt", "SYNTCTRL", 0, 8, 0, false, true), Kind::Hex},
    {F("CarrierRiseBar", "LDT", 0, 8, 0, true, true), Kind::Bar, 0, 255, 0, "CarrierRiseTxt"},
    {F("CarrierfallBar", "LDT2", 0, 8, 0, true, true), Kind::Bar, 0, 255, 0, "CarrierFallTxt"},
    {F("GaussR0Bar", "GAUSSR0", 0, 8, 0, true, true), Kind::Bar, 0, 255, 0, "GAUSSR0Txt"},
    {F("CFR2CFR1txt", "CFR2CFR1", 0, 8, 0, true, true), Kind::Hex},
    {F("S2CAR2CenterRg", "CFR2CFR1", 5, 1, 0, true, true), Kind::Radio, 0, 0, 0, nullptr,
     "S2CAR2Center|desabled|enabled"},
    {F("CFR2CFR1betaRg", "CFR2CFR1", 0, 3, 0, true, true), Kind::Radio, 0, 0, 2, nullptr,
     "CFR2CFR1beta|transfert stopped|1/64|1/32|1/16|1/8|1/4|1/2|1/1"},
    {F("TrackBarThRise", "TMGTHRISE"), Kind::Bar, 0, 255, 127, "TmgRiseTxt"},
    {F("TrackBarThFall", "TMGTHFALL"), Kind::Bar, 0, 255, 127, "TmgFallTxt"},
    {F("KDIV78Bar", "KDIV78"), Kind::Bar, 0, 127, 5, "KDIV78txt"},
    {F("VTH78Bar", "VTH78"), Kind::Bar, 5, 250, 5, "VTH78txt"},
    {F("DMDCFGMDchk7", "DMDCFGMD", 7, 1), Kind::Check, 0, 1, 1, nullptr, "S2"},
    {F("DMDCFGMDchk6", "DMDCFGMD", 6, 1), Kind::Check, 0, 1, 1, nullptr, "S"},
    {F("DMDCFGMDchk5", "DMDCFGMD", 5, 1), Kind::Check, 0, 1, 0, nullptr, ""},
    {F("DMDCFGMDchk4", "DMDCFGMD", 4, 1), Kind::Check, 0, 1, 1, nullptr, "SR"},
    {F("DMDCFGMDchk3", "DMDCFGMD", 3, 1), Kind::Check, 0, 1, 1, nullptr, "CFR"},
    {F("DMDCFGMDchk2", "DMDCFGMD", 2, 1), Kind::Check, 0, 1, 0, nullptr, ""},
    {F("DMDCFGMDchk1", "DMDCFGMD", 1, 1), Kind::Check, 0, 1, 0, nullptr, "1"},
    {F("DMDCFGMDchk0", "DMDCFGMD", 0, 1), Kind::Check, 0, 1, 1, nullptr, "0"},
    {F("DMDCFGMDtxt", "DMDCFGMD", 0, 8, 0, true, true), Kind::Hex},
    // LDPC iterations (per path) and LLR gains (chip) of QPSK 5/6, 8PSK 5/6, 16APSK 5/6 and 3/4
    {F("NBITER_NF_QPSK_56TBar", "NBITER_NF9"), Kind::Bar, 0, 255, 47},
    {F("GAINLLR_NF_QPSK_56TBar", "GAINLLR_NF9", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
    {F("NBITER_NF_8PSK_56TBar", "NBITER_NF15"), Kind::Bar, 0, 255, 47},
    {F("GAINLLR_NF_8PSK_56TBar", "GAINLLR_NF15", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
    {F("NBITER_NF_16APSK_56TBar", "NBITER_NF21"), Kind::Bar, 0, 255, 58},
    {F("GAINLLR_NF_16APSK_56TBar", "GAINLLR_NF21", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
    {F("NBITER_NF_16APSK_34TBar", "NBITER_NF19"), Kind::Bar, 0, 255, 47},
    {F("GAINLLR_NF_16APSK_34TBar", "GAINLLR_NF19", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
};
#undef PAIR

constexpr std::size_t kFirstLdpc = std::size(kPanelRows) - 8;

const std::vector<Field>& fieldRows() {
    static const std::vector<Field> rows = [] {
        std::vector<Field> r;
        for (const PanelRow& s : kPanelRows) r.push_back(s.f);
        return r;
    }();
    return rows;
}

}  // namespace

struct ExpertCarrierPanel::Control {
    std::string name;
    QWidget* widget = nullptr;
    QLabel* text = nullptr;
    std::unique_ptr<hw::regfields::FieldControl> field;
};

std::span<const Field> ExpertCarrierPanel::Fields() { return fieldRows(); }

ExpertCarrierPanel::~ExpertCarrierPanel() = default;

ExpertCarrierPanel::ExpertCarrierPanel(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    auto* frame = new QGroupBox(QStringLiteral("Carrier loop, timing, search"), panel);
    frame->setObjectName("DebugCarrierPanel");
    DebugCarrierPanel = frame;
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    if (panel->layout()) panel->layout()->addWidget(frame);
    constexpr int kCols = 6;
    int cellIndex = 0;
    auto place = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        const int row = cellIndex / kCols, col = (cellIndex % kCols) * 3;
        ++cellIndex;
        if (!caption.isEmpty()) g->addWidget(new QLabel(caption), row, col);
        g->addWidget(w, row, col + 1);
        if (extra) g->addWidget(extra, row, col + 2);
    };
    for (const PanelRow& s : kPanelRows) {
        auto c = std::make_unique<Control>();
        c->name = std::string(s.f.control);
        const QString name = QString::fromLatin1(s.f.control.data(), static_cast<int>(s.f.control.size()));
        switch (s.kind) {
        case Kind::Bar: {
            auto* b = makeTrackBar(nullptr, name, s.min, s.max);
            b->setValue(s.def);
            b->setMinimumWidth(60);
            if (s.text) c->text = makeLabel(nullptr, s.text);
            c->widget = b;
            c->field = std::make_unique<SliderField>(b, c->text);
            place(name, b, c->text);
            break;
        }
        case Kind::Check: {
            auto* k = makeCheck(nullptr, name, s.items);
            k->setChecked(s.def != 0);
            c->widget = k;
            c->field = std::make_unique<CheckField>(k);
            place({}, k);
            break;
        }
        case Kind::Radio: {
            const QStringList parts = QString::fromLatin1(s.items).split('|');
            auto* r = makeRadio(nullptr, name, parts.mid(1));
            r->setCaption(parts.first());
            r->setColumns(std::min<int>(4, static_cast<int>(parts.size()) - 1));
            r->setItemIndex(s.def);
            c->widget = r;
            c->field = std::make_unique<RadioField>(r);
            place({}, r);
            break;
        }
        case Kind::Hex:
        case Kind::Dec:
        case Kind::Dec2: {
            auto* l = makeLabel(nullptr, name);
            c->widget = l;
            const Kind k = s.kind;
            c->field = std::make_unique<TextField>(l, [k](int v) {
                if (k == Kind::Hex) return HexText(v);
                if (k == Kind::Dec2) return QString::asprintf("%.2d", v);
                return QString::number(v);
            });
            place(name, l);
            break;
        }
        }
        controls_.push_back(std::move(c));
    }
    TrackBarCFRINC = makeTrackBar(nullptr, "TrackBarCFRINC", 0, 256);
    TrackBarCFRINC->setValue(250);
    CFRIncTxt = makeLabel(nullptr, "CFRIncTxt");
    place("CFRINC", TrackBarCFRINC, CFRIncTxt);
    CFRinc_Txt = makeLabel(nullptr, "CFRinc_Txt");
    place({}, CFRinc_Txt);
    SFRinitTxt = makeLabel(nullptr, "SFRinitTxt");
    place("SFRinit", SFRinitTxt);
    SFRUpTxt = makeLabel(nullptr, "SFRUpTxt");
    place("SFRUp", SFRUpTxt);
    SFRLowTxt = makeLabel(nullptr, "SFRLowTxt");
    place("SFRLow", SFRLowTxt);
    CFRupTxt = makeLabel(nullptr, "CFRupTxt");
    place("CFRup", CFRupTxt);
    CFRlowTxt = makeLabel(nullptr, "CFRlowTxt");
    place("CFRlow", CFRlowTxt);
    auto* readBtn = makeButton(nullptr, "readDMDCFGMDbtn", "read it");
    readDMDCFGMDbtn = readBtn;
    place({}, readBtn);
    for (const char* n : {"DMDCFGMDchk5", "DMDCFGMDchk4", "DMDCFGMDchk2"}) box(n)->setEnabled(false);
    MasterClockTxt = makeLabel(nullptr, "MasterClockTxt");
    place("Master clock", MasterClockTxt);
    TMGCFGtxt = makeLabel(nullptr, "TMGCFGtxt");
    place("TMGCFG", TMGCFGtxt);
    TMGCFG3txt = makeLabel(nullptr, "TMGCFG3txt");
    place("TMGCFG3", TMGCFG3txt);
    SRminiTuningRg = makeRadio(nullptr, "SRminiTuningRg", {"mclk/32000", "mclk/128000", "mclk/512000", "mclk/2048000"});
    SRminiTuningRg->setCaption("SRmini");
    SRminiTuningRg->setColumns(2);
    SRminiTuningRg->setEnabled(false);
    place({}, SRminiTuningRg);

    // The controls the handlers below use, taken from the rows once.
    rgLoop1_ = group("Rgloop1");
    rgLoop2_ = group("rgLoop2");
    cfr2cfr1Beta_ = group("CFR2CFR1betaRg");
    cfr2cfr1Txt_ = text("CFR2CFR1txt");
    tmgRiseTxt_ = text("TmgRiseTxt");
    tmgFallTxt_ = text("TmgFallTxt");
    kdiv78Txt_ = text("KDIV78txt");
    vth78Txt_ = text("VTH78txt");
    thRiseBar_ = bar("TrackBarThRise");
    thFallBar_ = bar("TrackBarThFall");
    kdiv78Bar_ = bar("KDIV78Bar");
    vth78Bar_ = bar("VTH78Bar");
    DMDCFGMDtxt = text("DMDCFGMDtxt");
    SYNTCTRLtxt = text("SYNTCTRLtxt");
    TrackBarACLCe = bar("TrackBarACLCe");
    TrackBarBCLCe = bar("TrackBarBCLCe");
    TBarPllcorrQPSK = bar("TBarPllcorrQPSK");

    // Handlers of the controls that have one.
    auto onBar = [this](const char* n, auto handler) {
        QObject::connect(bar(n), &QSlider::valueChanged, [this, handler] { (this->*handler)(); });
    };
    for (const char* n : {"TrackBarCarFreqBeta", "TrackBarCarFreqExp", "TrackBarRTCalpha", "TrackBarRTCbeta",
                          "TrackBarACLCm", "TrackBarBCLCm", "TrackBarBCLCe", "TBarPllcorrQPSK", "TBarPllcorrQPSK2",
                          "TBarPllcorr8PSK", "TBarPllcorr16APSK", "TBarPllcorr32APSK"})
        onBar(n, &ExpertCarrierPanel::ChangeDerotatorConfig);
    for (const char* n : {"bit7", "bit6", "bit5", "bit4", "bit3"})
        QObject::connect(box(n), &controls::TzcCheckBox::OnClick, [this] { ChangeDerotatorConfig(); });
    for (const char* n : {"DelinThreshUnlockbar", "DelinThreshLockbar", "RTCS2alphabar", "RTCS2betabar",
                          "ACLC2S2Qmbar", "BCLC2S2Qmbar", "BCLC2S2Qebar", "ACLC2S28mbar", "BCLC2S28mbar",
                          "BCLC2S28ebar", "ACLCS2mbar", "ACLCS2ebar", "BCLCS2mbar", "BCLCS2ebar", "ACLC2S216Ambar",
                          "BCLC2S216Ambar", "BCLC2S216Aebar", "ACLC2S232Ambar", "BCLC2S232Ambar", "BCLC2S232Aebar"})
        onBar(n, &ExpertCarrierPanel::SetDVBS2LoopCoefs);
    onBar("TrackBarThRise", &ExpertCarrierPanel::SetTimingLockDetectLevel);
    onBar("TrackBarThFall", &ExpertCarrierPanel::SetTimingLockDetectLevel);
    onBar("KDIV78Bar", &ExpertCarrierPanel::SetKDIV78);
    onBar("VTH78Bar", &ExpertCarrierPanel::SetVTH78);
    onBar("CorrelMantBar", &ExpertCarrierPanel::SetCorrelMant);
    QObject::connect(TrackBarCFRINC, &QSlider::valueChanged, [this] { SetCFRInc(); });
    QObject::connect(group("Rgloop1"), &controls::TRadioGroup::OnClick, [this] { rgDerot1OnOFFClick(); });
    QObject::connect(group("rgLoop2"), &controls::TRadioGroup::OnClick, [this] { rgDerot2OnOFFClick(); });
    QObject::connect(group("CFR2CFR1betaRg"), &controls::TRadioGroup::OnClick, [this] { CFR2CFR1betaRgClick(); });
    for (int i = 0; i < 8; ++i) {
        const std::string n = "DMDCFGMDchk" + std::to_string(i);
        QObject::connect(box(n), &controls::TzcCheckBox::OnClick, [this] { DMDCFGMDbitClick(); });
    }
    QObject::connect(readBtn, &controls::TzGradBtn::OnClick, [this] { readDMDCFGMDbtnClick(); });
    for (std::size_t i = kFirstLdpc; i < std::size(kPanelRows); ++i)
        QObject::connect(static_cast<QSlider*>(controls_[i]->widget), &QSlider::valueChanged,
                         [this, i] { LdpcBarChange(static_cast<int>(i - kFirstLdpc)); });
}

QSlider* ExpertCarrierPanel::bar(std::string_view name) const {
    for (const auto& c : controls_)
        if (c->name == name) return qobject_cast<QSlider*>(c->widget);
    return nullptr;
}
controls::TzcCheckBox* ExpertCarrierPanel::box(std::string_view name) const {
    for (const auto& c : controls_)
        if (c->name == name) return qobject_cast<controls::TzcCheckBox*>(c->widget);
    return nullptr;
}
controls::TRadioGroup* ExpertCarrierPanel::group(std::string_view name) const {
    for (const auto& c : controls_)
        if (c->name == name) return qobject_cast<controls::TRadioGroup*>(c->widget);
    return nullptr;
}
QLabel* ExpertCarrierPanel::text(std::string_view name) const {
    for (const auto& c : controls_) {
        if (c->text && c->text->objectName() == QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
            return c->text;
        if (c->name == name) return qobject_cast<QLabel*>(c->widget);
    }
    return nullptr;
}

hw::regfields::FieldSet* ExpertCarrierPanel::fields() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return nullptr;
    if (!fields_) {
        hw::StvDemod* demod = &hw->demod;
        fields_ = std::make_unique<hw::regfields::FieldSet>(
            Fields(), hw::regfields::RegisterIo{
                          [demod](std::uint16_t r, std::uint8_t& v) { return demod->ReadSTVRegister(r, v); },
                          [demod](std::uint16_t r, std::uint8_t v) { return demod->WriteSTVRegister(r, v); }});
        for (const auto& c : controls_) fields_->Bind(c->name, c->field.get());
    }
    const auto chip = hw::DemodChipOfNimType(frm_.state().NimState);
    fields_->SetChip(chip.value_or(hw::DemodChip::STV0903), hw->demod.PathOffset);
    return fields_.get();
}

void ExpertCarrierPanel::log(const std::string& line) { frm_.log(line); }
bool ExpertCarrierPanel::debugVisible() const { return frm_.debugPanelVisible(); }
bool ExpertCarrierPanel::dualPath() const {
    const int t = static_cast<int>(frm_.state().NimState);
    return t >= 5 && t <= 7;
}

void ExpertCarrierPanel::writeLogged(std::string_view reg, const std::string& failure) {
    auto* f = fields();
    if (f && f->WriteComposed(reg) == FieldResult::WriteFailed) log(failure);
}

void ExpertCarrierPanel::ChangeDerotatorConfig() {
    if (!fields()) return;
    if (debugVisible()) log("change Derotator config");
    // The PLL-correction bars give the ACLC exponents.
    static constexpr std::pair<const char*, const char*> kPll[] = {{"TBarPllcorrQPSK", "TrackBarACLCe"},
                                                                   {"TBarPllcorrQPSK2", "ACLC2S2Qebar"},
                                                                   {"TBarPllcorr8PSK", "ACLC2S28ebar"},
                                                                   {"TBarPllcorr16APSK", "ACLC2S216Aebar"},
                                                                   {"TBarPllcorr32APSK", "ACLC2S232Aebar"}};
    for (auto [pll, exp] : kPll) SliderField(bar(exp), nullptr).Show(bar(pll)->value());
    for (const auto& c : controls_)
        for (auto [pll, exp] : kPll)
            if (c->name == exp || c->name == pll)
                if (c->text) c->text->setText(QString::number(bar(pll)->value()));
    static constexpr const char* kRegs[] = {"CARCFG",     "ACLC",       "BCLC",       "ACLC2S2Q",
                                            "BCLC2S2Q",   "ACLC2S28",   "BCLC2S28",   "ACLC2S216A",
                                            "BCLC2S216A", "ACLC2S232A", "BCLC2S232A", "CARFREQ",
                                            "RTC"};
    for (const char* r : kRegs) writeLogged(r, std::string(" probl\xC3\xA8me \xC3\xA9" "criture ") + r);
    AfficheDerotatorConfig();
}

void ExpertCarrierPanel::SetDVBS2LoopCoefs() {
    if (!fields()) return;
    if (debugVisible()) log("SetDVBS2LoopCoefs met \xC3\xA0 jour les registres ACLC2S2xx suivant les trackbar");
    static constexpr const char* kAll[] = {"HYSTTHRESH", "RTCS2", "ACLC2S2Q", "BCLC2S2Q", "ACLC2S28", "BCLC2S28"};
    static constexpr const char* kDual[] = {"ACLCS2",     "BCLCS2",     "ACLC2S216A",
                                            "BCLC2S216A", "ACLC2S232A", "BCLC2S232A"};
    for (const char* r : kAll) writeLogged(r, std::string(" problem writing ") + r);
    if (dualPath())
        for (const char* r : kDual) writeLogged(r, std::string(" problem writing ") + r);
    if (ShowDelineatorStatus) ShowDelineatorStatus();
}

void ExpertCarrierPanel::AfficheDerotatorConfig() {
    auto* f = fields();
    if (!f) return;
    for (const char* r : {"CARCFG", "CAR2CFG", "CARFREQ", "CARHDR", "ACLC", "BCLC", "ACLC2S2Q", "BCLC2S2Q",
                          "ACLC2S28", "BCLC2S28"})
        f->ShowRegister(r);
    if (dualPath())
        for (const char* r : {"ACLCS2", "BCLCS2", "ACLC2S216A", "BCLC2S216A", "ACLC2S232A", "BCLC2S232A", "CAR3CFG"})
            f->ShowRegister(r);
    f->ShowRegister("RTC");
    if (f->ShowRegister("SYNTCTRL") != FieldResult::Done) return;
    if (f->ShowRegister("CFRICFG") != FieldResult::Done) return;
    GetCFRInc();
    f->ShowRegister("LDT");
    f->ShowRegister("LDT2");
    if (f->ShowRegister("GAUSSR0") != FieldResult::Done) return;
    f->ShowRegister("CFR2CFR1");
}

void ExpertCarrierPanel::getDerotatorSetup() {
    auto* f = fields();
    if (f && f->ShowRegister("CARCFG") == FieldResult::Done) f->ShowRegister("CAR2CFG");
}

// A derotator loop switched on or off: the derotator cleared, the loop's enable bit (bit 2 of its
// configuration register) written, then a new search when the loop was switched on.
void ExpertCarrierPanel::switchDerotatorLoop(const char* configRegister, int item) {
    auto* f = fields();
    if (!f) return;
    for (const char* r : {"CFR2", "CFR1", "CFR0"})
        if (f->WriteByte(r, 0) != FieldResult::Done) return;
    std::uint8_t old = 0;
    if (f->ReadByte(configRegister, old) != FieldResult::Done) return;
    if (f->WriteByte(configRegister, static_cast<std::uint8_t>((old & 0xFB) + (item == 1 ? 4 : 0))) != FieldResult::Done)
        return;
    AfficheDerotatorConfig();
    if (item == 1) frm_.tuning().OnesearchClick();
}

void ExpertCarrierPanel::rgDerot1OnOFFClick() { switchDerotatorLoop("CARCFG", rgLoop1_->ItemIndex()); }

void ExpertCarrierPanel::rgDerot2OnOFFClick() { switchDerotatorLoop("CAR2CFG", rgLoop2_->ItemIndex()); }

void ExpertCarrierPanel::CFR2CFR1betaRgClick() {
    auto* f = fields();
    const int item = cfr2cfr1Beta_->ItemIndex();
    std::uint8_t old = 0;
    if (!f || item < 0 || f->ReadByte("CFR2CFR1", old) != FieldResult::Done) return;
    const auto now = static_cast<std::uint8_t>((old & 0xF8) + item);
    cfr2cfr1Txt_->setText(HexText(now));
    f->WriteByte("CFR2CFR1", now);
}

void ExpertCarrierPanel::SetCFRInc() {
    auto* f = fields();
    const int p = TrackBarCFRINC->value();
    std::uint8_t old = 0;
    if (!f || f->ReadByte("CFRINC1", old) != FieldResult::Done) return;
    if (f->WriteByte("CFRINC1", static_cast<std::uint8_t>((p >> 6) + 0x80 + (old & 0x40))) != FieldResult::Done) return;
    if (f->WriteByte("CFRINC0", static_cast<std::uint8_t>((p * 4) & 0xFF)) != FieldResult::Done) return;
    GetCFRInc();
}

void ExpertCarrierPanel::GetCFRInc() {
    auto* f = fields();
    std::uint8_t hi = 0, lo = 0;
    if (!f || f->ReadByte("CFRINC1", hi) != FieldResult::Done || f->ReadByte("CFRINC0", lo) != FieldResult::Done)
        return;
    CFRIncTxt->setText(QString::number(((hi * 256) & 0x3FFF) + lo));
    CFRinc_Txt->setText(QString::asprintf("$%.4X=", hi * 256 + lo));
}

void ExpertCarrierPanel::showSymbolRateWindow(const char* high, QLabel* label) {
    auto* f = fields();
    if (!f) return;
    std::string low(high);
    low.back() = '0';
    std::uint8_t hi = 0, lo = 0;
    if (f->ReadByte(high, hi) != FieldResult::Done || f->ReadByte(low, lo) != FieldResult::Done) return;
    const int raw = hi * 256 + lo;
    const double clock = dualPath() ? frm_.hardware()->demod.MasterClockDual : frm_.hardware()->demod.MasterClock;
    const auto rate = static_cast<long long>(std::llround(clock / 65536.0 * raw));
    label->setText(QString::number(raw) + "U= " + QString::number(rate) + "S");
}
void ExpertCarrierPanel::GetSFRInit() { showSymbolRateWindow("SFRINIT1", SFRinitTxt); }
void ExpertCarrierPanel::GetSFRUp() { showSymbolRateWindow("SFRUP1", SFRUpTxt); }
void ExpertCarrierPanel::GetSFRLow() { showSymbolRateWindow("SFRLOW1", SFRLowTxt); }

void ExpertCarrierPanel::SetTimingLockDetectLevel() {
    auto* f = fields();
    if (!f) return;
    if (f->WriteComposed("TMGTHRISE") == FieldResult::Done)
        tmgRiseTxt_->setText(QString::number(thRiseBar_->value()));
    if (f->WriteComposed("TMGTHFALL") == FieldResult::Done)
        tmgFallTxt_->setText(QString::number(thFallBar_->value()));
}
void ExpertCarrierPanel::GetTimingLockDetectLevel() {
    auto* f = fields();
    std::uint8_t rise = 0, fall = 0;
    if (!f || f->ReadByte("TMGTHRISE", rise) != FieldResult::Done || f->ReadByte("TMGTHFALL", fall) != FieldResult::Done)
        return;
    f->ShowRegister("TMGTHRISE");
    f->ShowRegister("TMGTHFALL");
}
void ExpertCarrierPanel::SetKDIV78() {
    auto* f = fields();
    if (f && f->WriteComposed("KDIV78") == FieldResult::Done)
        kdiv78Txt_->setText(QString::number(kdiv78Bar_->value()));
}
void ExpertCarrierPanel::SetVTH78() {
    auto* f = fields();
    if (f && f->WriteComposed("VTH78") == FieldResult::Done)
        vth78Txt_->setText(QString::number(vth78Bar_->value()));
}
void ExpertCarrierPanel::GetKDIV78() {
    if (auto* f = fields()) f->ShowRegister("KDIV78");
}
void ExpertCarrierPanel::GetVTH78() {
    if (auto* f = fields()) f->ShowRegister("VTH78");
}
void ExpertCarrierPanel::SetCorrelMant() {
    auto* f = fields();
    if (f && f->WriteComposed("CORRELMANT") == FieldResult::WriteFailed) log(" problem writing CORRELMANT");
}

void ExpertCarrierPanel::readDMDCFGMDbtnClick() {
    if (auto* f = fields()) f->ShowRegister("DMDCFGMD");
}

void ExpertCarrierPanel::DMDCFGMDbitClick() {
    auto* f = fields();
    if (!f) return;
    std::uint8_t state = 0;
    const bool haveState = f->ReadByte("DMDISTATE", state) == FieldResult::Done;
    if (!haveState) log("failed1");
    if (f->WriteByte("DMDISTATE", 0x1C) != FieldResult::Done) return;
    if (f->WriteComposed("DMDCFGMD") == FieldResult::Done)
        readDMDCFGMDbtnClick();
    else
        log(" problem writing DMDCFGMD");
    // Without the state read there is nothing to put back; the search stays stopped.
    if (haveState && f->WriteByte("DMDISTATE", state) == FieldResult::Done) AfficheCarrierDeviationLimit();
}

void ExpertCarrierPanel::AfficheCarrierDeviationLimit() {
    ReceiverHardware* hw = frm_.hardware();
    std::int16_t u = 0, l = 0;
    if (!hw || !hw::GetCarrierLimits(hw->demod, u, l, hw->demod.PathOffset)) return;
    const std::int64_t clockK = (dualPath() ? hw->demod.MasterClockDual : hw->demod.MasterClock) / 1000;
    CFRupTxt->setText(QString::asprintf("$%X = %dU = %lldkHz", u & 0xFFFF, int(u), static_cast<long long>(u * clockK / 65536)));
    CFRlowTxt->setText(
        QString::asprintf("$%X =  %dU =  %lldkHz", l & 0xFFFF, int(l), static_cast<long long>(l * clockK / 65536)));
}

void ExpertCarrierPanel::LdpcBarChange(int index) {
    auto* f = fields();
    const Field& row = kPanelRows[kFirstLdpc + static_cast<std::size_t>(index)].f;
    if (!f || f->WriteComposed(row.reg) != FieldResult::WriteFailed) return;
    const auto chip = hw::DemodChipOfNimType(frm_.state().NimState).value_or(hw::DemodChip::STV0903);
    const auto* entry = hw::RegisterMapOf(chip).FindByAddress(*f->AddressOf(row));
    log(" problem writing CSTV0910_" + std::string(entry ? hw::BareRegisterName(entry->Name) : row.reg));
}

}  // namespace receiver
