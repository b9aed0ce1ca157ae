#include "receiver/Tuning.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <cstdio>
#include <functional>

#include "common/session/LockMonitor.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/DvbMode.h"
#include "common/tuning/FrequencyPlan.h"
#include "common/tuning/LnbControl.h"
#include "common/tuning/SymbolRate.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"

namespace receiver {

namespace vt = vortle::tuning;
namespace vs = vortle::session;

namespace {


QString hex2(std::uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "$%.2X", v);
    return b;
}
QString hex(std::uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "$%X", v);
    return b;
}
QString kHz(std::int64_t v) { return QString::number(v) + "kHz"; }

// "%.0n Hz": the whole number with thousands separators.
QString hzWithSeparators(std::uint32_t hz) {
    QString digits = QString::number(hz);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, ',');
    return digits + " Hz";
}

bool isEnter(int key) { return key == 13 || key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// OnExit (focus leaves the field) and OnKeyPress of the entry fields.
class TuningFieldFilter : public QObject {
public:
    TuningFieldFilter() = default;
    std::function<void(QObject*)> onExit;
    std::function<void(QObject*)> onEnter;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusOut) {
            // Another window or a popup taking the focus does not leave the field.
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && onExit) onExit(o);
        } else if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && onEnter) onEnter(o);
        }
        return false;
    }
};

// The window's part of the carrier search: texts, controls whose handlers act, displays.
class TuningSearchHooks final : public vt::SearchHooks {
public:
    explicit TuningSearchHooks(Tuning& t) : t_(t) {}

    void Log(std::string_view line) override { t_.frm_.log(std::string(line)); }
    void OnSearchStart(std::uint32_t counter) override {
        t_.nbSSCTxt->setText(QString::number(counter));
        t_.setPeerText("P2_LockTimeTxt", "- - - - ms");
        t_.setPeerText("CNneededTxt", "????");
        t_.setPeerVisible("CNbadIcon", false);
        t_.setPeerVisible("ReportTxt", false);
        t_.RgAlgo->setItemIndex(2);
    }
    void OnReSearchStart(std::uint32_t counter) override {
        t_.nbSSCTxt->setText(QString::number(counter));
        t_.NbOneSearchTxt->setText(QString::number(counter));
    }
    void SelectAlgoDeRecherche(int item) override { t_.AlgoDeRecherche->setItemIndex(item); }
    void SelectDCOffsetComp(int item) override { t_.selectPeerItem("RgDCoffsetComp", item); }
    void ShowDeviationTarget(std::int32_t v, const std::string& freqOffsetText) override {
        t_.DeviationCibleTxt->setText(kHz(v));
        t_.FreqOffsetTxt->setText(QString::fromStdString(freqOffsetText));
    }
    void ShowCarrierInit(std::int32_t offsetKHz, std::uint8_t h, std::uint8_t l) override {
        if (!t_.debug()) return;
        t_.offsetparametreTxt->setText(kHz(offsetKHz));
        t_.verifCFRinit1Txt->setText(hex(h));
        t_.verifCFRinit0Txt->setText(hex(l));
    }
    void readDMDCFGMDbtnClick() override { t_.pending_.readDMDCFGMDbtnClick(); }
    void ShowDMDCFG2(std::uint8_t v) override { t_.DMDCFG2txt->setText(hex(v)); }
    void AfficheDerotatorConfig() override { t_.pending_.AfficheDerotatorConfig(); }
    void AfficheDerotCarrierOffsetInit() override { t_.frm_.measurement().AfficheDerotCarrierOffsetInit(); }
    void MiniSearchClick() override { t_.MiniSearchClick(); }

private:
    Tuning& t_;
};

// ---------------------------------------------------------------------------------------------
// Controls

Tuning::Tuning(TfrmMain& frm, QWidget* panel)
    : frm_(frm), hooks_(std::make_unique<TuningSearchHooks>(*this)), context_(std::make_unique<QObject>()) {
    using controls::TRadioGroup;
    auto radio = [panel](const char* name, const char* caption, const QStringList& items, int item) {
        TRadioGroup* r = makeRadio(panel, name, items);
        r->setCaption(caption);
        r->setItemIndex(item);
        return r;
    };

    // Tuning request and LNB.
    mskFrequency = named(new TTuningEdit("10491500", 8, panel), "mskFrequency");
    MskLNBOffset = named(new TTuningEdit("09750000", 8, panel), "MskLNBOffset");
    OffsetSignBtn = makeButton(panel, "OffsetSignBtn", "-");
    CopyFreqBtn = makeButton(panel, "CopyFreqBtn", "Copy Freq found");
    CorrectLNBFreqBtn = makeButton(panel, "CorrectLNBFreqBtn", "Adapt Offset");
    DopplerCheckbox = makeCheck(panel, "DopplerCheckbox", "doppler");
    KeepItcheckbox = makeCheck(panel, "KeepItcheckbox", "keep it");
    RgLNB = radio("RgLNB", "LNB volt", {"  0 ", "13(V)", "18(H)"}, 0);
    Rg22kHz = radio("Rg22kHz", "22kHz", {"OFF", "ON", "TS"}, 0);
    FplugChoiceRg = radio("FplugChoiceRg", "Fplug", {"A", "B"}, 0);
    FrequenceIFDemandeeTxt = makeLabel(panel, "FrequenceIFDemandeeTxt");
    FreqWithLNBAsked = makeLabel(panel, "FreqWithLNBAsked");
    OffsetFreqBar = makeTrackBar(panel, "OffsetFreqBar", -1500, 1500);
    OffsetFreqBar->setEnabled(false);  // display only
    FreqOffsetTxt = makeLabel(panel, "FreqOffsetTxt", "000kHz");
    DeviationCibleTxt = makeLabel(panel, "DeviationCibleTxt");
    LNAgainTxt = makeLabel(panel, "LNAgainTxt");
    ColdWarmTxt = makeLabel(panel, "ColdWarmTxt", "warm");
    ShowColdWarm(false);

    // Symbol rate and search.
    mskSymbolRate = named(new TTuningEdit("1500", 5, panel), "mskSymbolRate");
    WideSRScan = makeCheck(panel, "WideSRScan", "Wide scan");
    Autopllcorr8PSK = makeCheck(panel, "Autopllcorr8PSK", "auto");
    AutopllcorrAPSK = makeCheck(panel, "AutopllcorrAPSK", "auto");
    AutoPllCorrQPSK2 = makeCheck(panel, "AutoPllCorrQPSK2", "auto");
    autoPllCorrQPSK = makeCheck(panel, "autoPllCorrQPSK", "auto");
    LowSRcheck = makeCheck(panel, "LowSRcheck", "Low SR");
    DXmodeChk = makeCheck(panel, "DXmodeChk", "DX mode");
    Button3 = makeButton(panel, "Button3", "search");
    Onesearch = makeButton(panel, "Onesearch", "Search");
    WarmScanCheck = named(new QCheckBox("warm", panel), "WarmScanCheck");
    ResetColdBtn = makeButton(panel, "ResetColdBtn", "Reset");
    AlgoDeRecherche = radio("AlgoDeRecherche", "Search Algorithm",
                            {"Blind scan at freq int", "Blind scan best guess", "Cold start SRinit CFR=0",
                             "Cold start SRinit CFRinit", "Warm start", "Warm start DVBS", "Warm start DVBS2", "Stop",
                             "Reset", "Next Channel", "Bandwidth scan"},
                            4);
    RgDerotAlgo = radio("RgDerotAlgo", "Algo1", {"costas", "citroen1", "citroen2"}, 0);
    RgAlgo = radio("RgAlgo", "Algo2", {"CNR>7dB", "CNR<7dB", "native"}, 2);
    Rgloop1 = radio("Rgloop1", "loop1", {"0", "1"}, 0);
    rgLoop2 = radio("rgLoop2", "loop2", {"0", "1"}, 0);
    SRmaxTuningRange = radio("SRmaxTuningRange", "SRmax", {"mclk/2", "mclk/4", "mclk/8"}, 2);
    FreqScanWidthRg = radio("FreqScanWidthRg", "Scan Width",
                            {"+/-8000kHz", "+/-4000kHz", "+/-2000kHz", "+/-1000kHz", "+/-500kHz", "+/-250kHz",
                             "+/-125kHz"},
                            0);
    nbSSCTxt = makeLabel(panel, "nbSSCTxt", "0");
    NbOneSearchTxt = makeLabel(panel, "NbOneSearchTxt", "0");
    offsetparametreTxt = makeLabel(panel, "offsetparametreTxt");
    verifCFRinit1Txt = makeLabel(panel, "verifCFRinit1Txt");
    verifCFRinit0Txt = makeLabel(panel, "verifCFRinit0Txt");
    DMDCFG2txt = makeLabel(panel, "DMDCFG2txt");

    // DVB mode, modulation and code rate.
    DVBmodeRg = radio("DVBmodeRg", "DVB mode", {"DVB-S", "DVB-S2", "Auto"}, 2);
    SelectModRg = radio("SelectModRg", "FEC mode", {"Auto", "Manual"}, -1);
    Select2ModRgOld = radio("Select2ModRgOld", "Select mode", {"blind", "solo fec", "complet"}, -1);
    AllFECPanel = makePanel(panel, "AllFECPanel", new QVBoxLayout);
    panel->layout()->addWidget(AllFECPanel);
    ManualFECPanel = makePanel(panel, "ManualFECPanel", new QVBoxLayout);
    panel->layout()->addWidget(ManualFECPanel);
    ManualFECPanel->setVisible(false);
    auto manualRadio = [this](const char* name, const char* caption, const QStringList& items, int item) {
        TRadioGroup* r = makeRadio(ManualFECPanel, name, items);
        r->setCaption(caption);
        r->setItemIndex(item);
        return r;
    };
    auto ratesOf = [](int modulation) {
        QStringList l;
        for (std::string_view r : vt::CodeRatesOf(modulation)) l << QString::fromUtf8(r.data(), int(r.size()));
        return l;
    };
    ModulationRg = manualRadio("ModulationRg", "Modulation", {"QPSK", "8PSK", "16APSK", "32APSK"}, 0);
    FrameRg = manualRadio("FrameRg", "Frame", {"Long", "Short"}, 0);
    PilotsRg = manualRadio("PilotsRg", "Pilots", {"On", "Off"}, 0);
    FecSQPSKrg = manualRadio("FecSQPSKrg", "FEC DVBS", {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"}, 0);
    FecS2QPSKrg = manualRadio("FecS2QPSKrg", "FEC QPSK", ratesOf(vt::QPSK), -1);
    Fec8PSKrg = manualRadio("Fec8PSKrg", "FEC_8PSK", ratesOf(vt::PSK8), -1);
    FEC16APSKrg = manualRadio("FEC16APSKrg", "FEC_16APSK", ratesOf(vt::APSK16), -1);
    FEC32APSKrg = manualRadio("FEC32APSKrg", "FEC_32APSK", ratesOf(vt::APSK32), -1);
    ISSCheckBox = makeCheck(AllFECPanel, "ISSCheckBox", "ISS");
    const char* modulationBoxes[] = {"chkQPSK", "chk8PSK", "chk16APSK", "chk32APSK"};
    const char* modulationCaptions[] = {"QPSK", "8PSK", "16APSK", "32APSK"};
    for (int i = 0; i < 4; ++i) {
        ModulationBoxes[i] = makeCheck(AllFECPanel, modulationBoxes[i], modulationCaptions[i]);
        ModulationBoxes[i]->setChecked(true);
    }
    const char* rateBoxes[] = {"Cbox14", "Cbox13", "Cbox25", "CBox12", "Cbox35", "Cbox23", "Cbox34",
                               "Cbox45", "Cbox56", "Cbox67", "Cbox78", "Cbox89", "Cbox910"};
    for (int i = 0; i < 13; ++i) {
        const std::string_view r = vt::kCodeRateBoxes[static_cast<std::size_t>(i)];
        CodeRateBoxes[i] = makeCheck(AllFECPanel, rateBoxes[i], QString::fromUtf8(r.data(), int(r.size())));
        CodeRateBoxes[i]->setChecked(true);
    }

    connectHandlers();
}

Tuning::~Tuning() = default;

void Tuning::connectHandlers() {
    using controls::TRadioGroup;
    using controls::TzcCheckBox;
    using controls::TzGradBtn;
    QObject* ctx = context_.get();
    auto onRadio = [ctx](TRadioGroup* r, auto f) { QObject::connect(r, &TRadioGroup::OnClick, ctx, f); };
    auto onCheck = [ctx](TzcCheckBox* c, auto f) { QObject::connect(c, &TzcCheckBox::OnClick, ctx, f); };
    auto onButton = [ctx](TzGradBtn* b, auto f) { QObject::connect(b, &TzGradBtn::OnClick, ctx, f); };

    fieldFilter_ = std::make_unique<TuningFieldFilter>();
    fieldFilter_->onExit = [this](QObject* o) {
        if (o == mskSymbolRate) mskSymbolRateChange();
        else mskFrequencyChange();
    };
    fieldFilter_->onEnter = [this](QObject* o) {
        if (o == mskSymbolRate) mskSymbolRateKeyPress(13);
        else mskFrequencyKeyPress(13);
    };
    for (QLineEdit* e : {static_cast<QLineEdit*>(mskFrequency), static_cast<QLineEdit*>(MskLNBOffset),
                         static_cast<QLineEdit*>(mskSymbolRate)})
        e->installEventFilter(fieldFilter_.get());
    QObject::connect(mskFrequency, &QLineEdit::textChanged, ctx, [this] { mskFrequencyPrepareChange(); });
    QObject::connect(MskLNBOffset, &QLineEdit::textChanged, ctx, [this] { mskFrequencyPrepareChange(); });
    QObject::connect(mskSymbolRate, &QLineEdit::textChanged, ctx, [this] { mskSymbolRatePrepareChange(); });

    onButton(OffsetSignBtn, [this] { OffsetSignBtnClick(); });
    onButton(CopyFreqBtn, [this] { CopyFreqBtnClick(); });
    onButton(CorrectLNBFreqBtn, [this] { CorrectLNBFreqBtnClick(); });
    onCheck(DopplerCheckbox, [this] { DopplerCheckboxClick(); });
    onCheck(KeepItcheckbox, [this] { DopplerCheckboxClick(); });
    onRadio(RgLNB, [this] { setVoltageLNBClick(); });
    onRadio(Rg22kHz, [this] { Switch22kHzOnOffClick(); });
    onRadio(FplugChoiceRg, [this] { FplugChoiceRgClick(); });

    for (TzcCheckBox* c : {WideSRScan, Autopllcorr8PSK, AutopllcorrAPSK, AutoPllCorrQPSK2, autoPllCorrQPSK})
        onCheck(c, [this] { mskSymbolRateChange(); });
    onButton(Button3, [this] { StartSearchClick(); });
    onButton(Onesearch, [this] { OnesearchClick(); });
    QObject::connect(WarmScanCheck, &QCheckBox::toggled, ctx, [this] { WarmScanCheckClick(); });
    onButton(ResetColdBtn, [this] { ResetColdBtnClick(); });
    onRadio(AlgoDeRecherche, [this] { ChangeAlgoRecherche(); });
    onRadio(RgDerotAlgo, [this] { RgDerotAlgoClick(); });
    onRadio(RgAlgo, [this] { RgAlgoClick(); });
    onCheck(LowSRcheck, [this] { LowSRonoff(); });

    onRadio(DVBmodeRg, [this] { DVBmodeRgClick(); });
    onRadio(SelectModRg, [this] { SelectModRgClick(); });
    onRadio(Select2ModRgOld, [this] { Select2ModRgOldClick(); });
    onRadio(ModulationRg, [this] { ModulationRgClick(); });
    for (TRadioGroup* r : {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg, FrameRg, PilotsRg})
        onRadio(r, [this] { FEC_DVBS2_RgClick(); });
    onRadio(FecSQPSKrg, [this] { FEC_DVBSRgClick(); });
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool Tuning::debug() const { return frm_.debugPanelVisible(); }
int Tuning::nim() const { return frm_.state().NimState; }
double Tuning::ppm() const { return frm_.state().CalibrationPpm; }
const hw::NimProfile& Tuning::profile() const {
    return hw::ProfileOf(hw::NimTypeFromNumber(nim()).value_or(hw::NimType::None));
}

bool Tuning::s2Shown() const {
    const vs::LockMonitor* m = frm_.lockMonitor();
    return m && m->dvbs2Shown();
}

bool Tuning::lampOn(vs::Lamp l) const {
    const vs::LockMonitor* m = frm_.lockMonitor();
    return m && m->lamp(l);
}

std::uint32_t Tuning::masterClock() const {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return 0;
    return dualPath() ? hw->demod.MasterClockDual : hw->demod.MasterClock;
}

template <class W>
W* Tuning::peer(const char* name) const {
    return frm_.findChild<W*>(name);
}

void Tuning::setPeerText(const char* name, const QString& text) const {
    if (auto* l = peer<QLabel>(name)) l->setText(text);
}
void Tuning::setPeerVisible(const char* name, bool visible) const {
    if (auto* w = peer<QWidget>(name)) w->setVisible(visible);
}
void Tuning::selectPeerItem(const char* name, int item) const {
    if (auto* r = peer<controls::TRadioGroup>(name)) r->setItemIndex(item);
}
void Tuning::setPeerBar(const char* name, int position) const {
    if (auto* s = peer<QSlider>(name)) s->setValue(position);
}

void Tuning::resetPacketCounters() {
    vortle::stream::IntakeState& intake = frm_.stream().intake();
    intake.SyncErrorCount = 0;
    intake.IncompleteBlockCount = 0;
    intake.ShortReadCount = 0;
}

void Tuning::setBothFrequencyColours(gdi::TColor c) {
    mskFrequency->setColor(c);
    MskLNBOffset->setColor(c);
}

void Tuning::rearmAutoPid() {
    TImageSwitch* b = frm_.playback().AutoPIDbtn;
    if (frm_.settings().Setting("AutoPID") != "no" && b->Tag() == 0) {
        b->setTag(1);
        b->showPicture("BoutonOrangeInCyan");
        frm_.playback().ButtonGetPidSwitched();
    }
}

const StartupShutdown::DigoleLayout& Tuning::digoleColumns() const {
    return StartupShutdown::DigoleLayoutFor(frm_.state().DigoleSetting);
}

void Tuning::frontPanelText(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage,
                            int oledFont, const std::string& oled) {
    ReceiverHardware* hw = frm_.hardware();
    const ReceiverState& st = frm_.state();
    if (!hw) return;
    if (st.DigoleOn) {
        hw->digole.DigoleSetTextPosition(static_cast<std::uint8_t>(digoleColumn), static_cast<std::uint8_t>(digoleRow));
        hw->digole.DigolePrintText(digole);
    }
    if (st.OledOn) hw->oled.SSD1306WriteText(oledColumn, oledPage, oled, oledFont);
}

template <class F>
bool Tuning::runSearch(F&& step) {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return false;
    ReceiverState& st = frm_.state();
    vt::SearchState ss;
    ss.SearchCounter = static_cast<std::uint32_t>(st.SearchCounter);
    ss.CarrierInit = st.CarrierInit;
    ss.CarrierUp = st.CarrierUp;
    ss.CarrierLow = st.CarrierLow;
    ss.DeviationTarget = st.DeviationTarget;
    ss.AlgoDeRecherche = AlgoDeRecherche->ItemIndex();

    vt::SearchInputs in;
    in.nimType = nim();
    in.ppm = ppm();
    in.ifAsked = st.IFAsked;
    in.tunerActualKHz = st.TunerActualFrequency;
    in.tunerFrequencyKHz = st.TunerFrequency;
    in.symbolRateKs = st.SymbolRateKs;
    in.preOffsetHz = st.PreOffset;
    in.coldLockSeen = st.ColdLockSeenFlag;
    in.dxMode = DXmodeChk->Checked();
    in.doppler = DopplerCheckbox->Checked();
    auto* srFix = peer<controls::TRadioGroup>("RgSRfix");
    in.srScan = srFix && srFix->ItemIndex() == 1;
    in.srMaxItem = SRmaxTuningRange->ItemIndex() < 0 ? 2 : SRmaxTuningRange->ItemIndex();
    in.s2Shown = s2Shown();
    in.dvbModeItem = DVBmodeRg->ItemIndex();

    vt::CarrierSearch search(hw->demod, ss, *hooks_);
    const bool ok = step(search, in);
    st.SearchCounter = static_cast<int>(ss.SearchCounter);
    st.CarrierInit = ss.CarrierInit;
    st.CarrierUp = ss.CarrierUp;
    st.CarrierLow = ss.CarrierLow;
    st.DeviationTarget = ss.DeviationTarget;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Tuning request

void Tuning::mskFrequencyChange() {
    ReceiverState& st = frm_.state();
    Playback& p = frm_.playback();
    // 1-5.
    if (debug()) frm_.log("appel à mskFrequencyChange");
    p.VLC_btnStopClick();
    p.ChangeVideoCodec();
    st.NewTuningFlag = true;
    st.ColdLockSeenFlag = false;
    ShowColdWarm(false);
    st.WarmStartFlag = false;
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    setPeerText("ProviderTxt", "- - - - -");
    setPeerText("ProgramRcvTxt", "");
    if (QObject* chart = peer<QObject>("Chart1")) chart->setProperty("Title", "Payload Diagram\rNew Station");
    if (s2Shown() || DVBmodeRg->ItemIndex() == 1 || DVBmodeRg->ItemIndex() == 2) pending_.Activate_modcod_Full();

    // 6-7. The fields.
    const std::string freqText = mskFrequency->text().toStdString();
    const auto freq = vt::ParseKHz(freqText);
    if (!freq) {
        frm_.log("Could not convert frequency " + freqText + " .");
        return;
    }
    st.FrequencyAsked = *freq;
    const std::string offsetText = MskLNBOffset->text().toStdString();
    const auto offset = vt::ParseKHz(offsetText);
    if (!offset) {
        frm_.log("Could not convert Offset: " + offsetText + " .");
        return;
    }
    st.LNBOffset = *offset;

    // 8-11. Intermediate frequency, pre-offset, calibration, limits.
    vt::TuningInput in;
    in.frequencyAsked = *freq;
    in.lnbOffset = *offset;
    in.minusSign = OffsetSignBtn->Caption() == "-";
    in.symbolRateKs = st.SymbolRateKs;
    in.nimType = nim();
    in.limits = {st.TunerLowLimit, st.TunerHighLimit};
    in.ppm = ppm();
    const vt::TuningPlan plan = vt::PlanTuning(in);
    st.IFAsked = plan.ifAsked;
    FrequenceIFDemandeeTxt->setText(kHz(static_cast<std::int64_t>(plan.ifAsked)));
    FreqWithLNBAsked->setText(kHz(*freq));
    OffsetFreqBar->setValue(plan.offsetBarPosition);
    FreqOffsetTxt->setText(QString::fromStdString(plan.freqOffsetText));
    st.PreOffset = plan.preOffsetHz;
    st.TunerFrequency = plan.tunerFrequency;
    if (plan.refused) {
        setBothFrequencyColours(gdi::clRed);
        frm_.log(plan.refusal);
        return;
    }

    // 12. The tuner; on success the carrier search.
    bool tuned = false;
    if (ReceiverHardware* hw = frm_.hardware()) {
        const vt::TunerWriteResult r = vt::ProgramTuner(hw->tuners, nim(), FplugChoiceRg->ItemIndex(),
                                                        static_cast<std::uint32_t>(plan.tunerFrequency));
        if (!r.logLine.empty()) frm_.log(r.logLine);
        tuned = r.ok;
        // A failed write leaves the synthesiser where it was.
        if (r.ok) st.TunerActualFrequency = static_cast<std::int32_t>(r.actualKHz);
    }
    if (tuned) {
        setBothFrequencyColours(gdi::clLime);
        setPeerText("ByteReceivedTxt", "-----kb/s");
        StartSearchClick();
    } else {
        setBothFrequencyColours(gdi::clGray);
    }

    // 13-14.
    st.DeviationTarget = vt::DeviationAfterTuning(st.IFAsked, ppm(), st.TunerActualFrequency);
    DeviationCibleTxt->setText(kHz(st.DeviationTarget));
    rearmAutoPid();

    // 15. Tuner displays of the expert panel.
    switch (profile().tunerKind()) {
    case hw::TunerKind::STV6110:
        pending_.AfficheSTV6110Frequency();
        if (debug()) pending_.AfficheContenuSTV6110();
        break;
    case hw::TunerKind::STB6100:
        pending_.AfficheSTB6100Frequency();
        if (debug()) pending_.AfficheContenuSTB6100();
        break;
    case hw::TunerKind::STV6111:
        pending_.AfficheSTV6111Frequency();
        if (debug()) pending_.AfficheContenuSTV6111();
        break;
    case hw::TunerKind::STV6120:
        pending_.AfficheSTV6120Frequency();
        if (debug()) {
            pending_.AfficheContenuSTV6120();
            pending_.AfficheSTV6120Frequency2();
        }
        break;
    default:
        break;
    }

    // 16-18.
    if (const auto gain = vt::LnaGainEstimate(nim(), st.TunerFrequency))
        LNAgainTxt->setText(QString::number(*gain) + " dB");
    frontPanelText(digoleColumns().frequencyColumn, 3, freqText, 0, 3, 1, "Freq: " + freqText + " KHz");
    resetPacketCounters();
}

void Tuning::mskFrequencyPrepareChange() { setBothFrequencyColours(gdi::clMoneyGreen); }

bool Tuning::mskFrequencyKeyPress(int key) {
    if (!isEnter(key)) return false;
    mskFrequencyChange();
    if (frm_.state().WindowShown && frm_.PanelDecodage->isVisibleTo(&frm_)) frm_.playback().AutoPIDbtn->setFocus();
    return true;
}

void Tuning::OffsetSignBtnClick() {
    OffsetSignBtn->setCaption(OffsetSignBtn->Caption() == "+" ? "-" : "+");
    mskFrequencyChange();
}

void Tuning::CopyFreqBtnClick() {
    const ReceiverState& st = frm_.state();
    const bool minus = OffsetSignBtn->Caption() == "-";
    const std::int64_t found = vt::FoundIntermediateFrequency(st.CarrierDeviation, st.TunerReadFrequency, st.IFAsked, ppm());
    const auto text = vt::CopiedFrequencyText(found, st.LNBOffset, minus);
    if (!text) {
        // The carrier found and the offset give no frequency: the field keeps what it has.
        frm_.log("Bad frequency: " + std::to_string(minus ? found + st.LNBOffset : found - st.LNBOffset));
        return;
    }
    mskFrequency->setText(QString::fromStdString(*text));
    mskFrequencyChange();
}

void Tuning::CorrectLNBFreqBtnClick() {
    if (!lampOn(vs::Lamp::Definitive)) return;
    const ReceiverState& st = frm_.state();
    const std::int64_t found = vt::FoundIntermediateFrequency(st.CarrierDeviation, st.TunerReadFrequency, st.IFAsked, ppm());
    const vt::AdaptedOffset a = vt::AdaptOffset(st.FrequencyAsked, found);
    OffsetSignBtn->setCaption(a.minusSign ? "-" : "+");
    MskLNBOffset->setText(QString::fromStdString(a.offsetText));
    mskFrequencyChange();
}

void Tuning::DopplerCheckboxClick() { StartSearchClick(); }

// ---------------------------------------------------------------------------------------------
// LNB

namespace {
vt::LnbState lnbStateOf(const ReceiverState& st) { return {st.LnbSupplyA, st.LnbSupplyB, st.Lnb22kHzA, st.Lnb22kHzB}; }
void storeLnbState(ReceiverState& st, const vt::LnbState& s) {
    st.LnbSupplyA = s.supplyA;
    st.LnbSupplyB = s.supplyB;
    st.Lnb22kHzA = s.toneA;
    st.Lnb22kHzB = s.toneB;
}
}  // namespace

void Tuning::setVoltageLNBClick() {
    ReceiverHardware* hw = frm_.hardware();
    ReceiverState& st = frm_.state();
    if (!hw) return;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const auto w = vt::SupplyDecision(RgLNB->ItemIndex(), board, RgLNB->Caption().toStdString());
    if (!w) return;
    vt::LnbState s = lnbStateOf(st);
    vt::ApplySupply(hw->i2c, *w, s);
    storeLnbState(st, s);
}

void Tuning::Switch22kHzOnOffClick() {
    ReceiverHardware* hw = frm_.hardware();
    ReceiverState& st = frm_.state();
    if (!hw) return;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const auto w = vt::ToneDecision(nim(), Rg22kHz->ItemIndex(), lampOn(vs::Lamp::StreamThread), board,
                                    Rg22kHz->Caption().toStdString(), hw->demod.MasterClock, hw->demod.MasterClockDual);
    if (!w) return;
    vt::LnbState s = lnbStateOf(st);
    vt::ApplyTone(hw->demod, *w, s);
    storeLnbState(st, s);
}

void Tuning::FplugChoiceRgClick() {
    ReceiverState& st = frm_.state();
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const vt::RfInputDecision d = vt::RfInputChoice(nim(), FplugChoiceRg->ItemIndex(), board, lnbStateOf(st));
    if (!d.applies) {
        FplugChoiceRg->setItemIndex(d.fplugItem);
        return;
    }
    auto setPeerChecked = [this](const char* name, bool on) {
        if (QObject* o = peer<QObject>(name)) {
            if (!o->setProperty("Checked", on)) o->setProperty("checked", on);
        }
    };
    setPeerChecked("LNABonoff", d.lnaB);
    setPeerChecked("LNAConoff", d.lnaC);
    selectPeerItem("RFinputPath1Rg", d.rfInputPath1);
    selectPeerItem("RFinputPath2Rg", d.rfInputPath2);
    if (d.followLnb) {
        RgLNB->setCaption(QString::fromStdString(d.lnbCaption));
        if (d.lnbItem) RgLNB->setItemIndex(*d.lnbItem);
        Rg22kHz->setCaption(QString::fromStdString(d.toneCaption));
        Rg22kHz->setItemIndex(d.toneItem);
    }
    if (d.stv6120Paths) {
        frm_.expert().setSTV6120RFinputPath();
        frm_.expert().setSTV6120LNAandBandPath();
    }
    frontPanelText(digoleColumns().tunerColumn, 2, d.digoleText, 40, 0, 2, d.oledText);
}

// ---------------------------------------------------------------------------------------------
// Symbol rate

void Tuning::mskSymbolRatePrepareChange() { mskSymbolRate->setColor(gdi::clSilver); }

bool Tuning::mskSymbolRateKeyPress(int key) {
    if (!isEnter(key)) return false;
    mskSymbolRateChange();
    if (frm_.state().WindowShown && frm_.PanelDecodage->isVisibleTo(&frm_)) frm_.playback().AutoPIDbtn->setFocus();
    return true;
}

void Tuning::mskSymbolRateChange() {
    ReceiverState& st = frm_.state();
    ExpertPanel& x = frm_.expert();
    QFrame* trace = frm_.layout().TracePanel;
    // 1-3.
    if (debug()) frm_.log("applel à MskSymbolRateChanged");
    ++symbolRateChanges_;
    trace->setVisible(!(x.ExpertOnOff->Tag() == 1 && symbolRateChanges_ <= 4));
    st.NewTuningFlag = true;
    frm_.playback().VLC_btnStopClick();

    // 4.
    const auto sr = vt::ParseSymbolRateKs(mskSymbolRate->text().toStdString());
    if (!sr || *sr > 4294967u) return;
    st.SymbolRateKs = *sr;
    st.SymbolRate = *sr * 1000u;

    // 5. Low-symbol-rate box (checking or unchecking it runs LowSRonoff, which comes back here).
    const vt::LowSrBox box = vt::LowSrBoxFor(nim(), st.SymbolRate, {LowSRcheck->Checked(), LowSRcheck->isEnabled(), false});
    if (box.forceSrMaxItem2) SRmaxTuningRange->setItemIndex(2);
    LowSRcheck->setEnabled(box.enabled);
    LowSRcheck->setChecked(box.checked);

    // 6.
    if (st.SymbolRate < st.MinSymbolRate) {
        mskSymbolRate->setColor(gdi::clRed);
        return;
    }
    // 7.
    SRmaxTuningRange->setItemIndex(vt::SrMaxTuningItem(st.SymbolRate, nim(), LowSRcheck->Checked()));

    // 8. Mode register with the tuning range.
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    auto* srFix = peer<controls::TRadioGroup>("RgSRfix");
    const auto mode = vt::WriteSymbolRateRange(hw->demod, SRmaxTuningRange->ItemIndex(), srFix && srFix->ItemIndex() == 1);
    if (!mode) return;
    pending_.readDMDCFGMDbtnClick();

    // 9. Debug read-backs.
    if (debug()) {
        setPeerText("DMDCFGMDtxt", hex2(*mode));
        const std::uint32_t mclk = masterClock();
        setPeerText("MasterClockTxt", hzWithSeparators(mclk));
        auto divide = [this, mclk](std::uint32_t d) -> std::uint32_t {
            if (dualPath()) return static_cast<std::uint32_t>(vt::RoundToInt64(static_cast<long double>(mclk) / d));
            return mclk / d;
        };
        QStringList maxItems;
        for (std::uint32_t d : {2000000u, 4000000u, 8000000u}) maxItems << QString::number(divide(d)) + "MS/s";
        {
            const QSignalBlocker quiet(SRmaxTuningRange);
            const int keep = SRmaxTuningRange->ItemIndex();
            SRmaxTuningRange->setItems(maxItems);
            SRmaxTuningRange->setItemIndex(keep);
        }
        auto* srMini = peer<controls::TRadioGroup>("SRminiTuningRg");
        if (srMini) {
            QStringList miniItems;
            for (std::uint32_t d : {32000u, 128000u, 512000u, 2048000u}) miniItems << QString::number(divide(d)) + "kS/s";
            const QSignalBlocker quiet(srMini);
            const int keep = srMini->ItemIndex();
            srMini->setItems(miniItems);
            srMini->setItemIndex(keep);
        }
        std::uint8_t v = 0;
        if (dualPath()) {
            if (!hw->demod.ReadSTVRegister(hw::reg::P2_TMGCFG3, v)) return;
            setPeerText("TMGCFG3txt", hex2(v));
        }
        if (!hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::TMGCFG - hw->demod.PathOffset), v)) return;
        if (srMini) srMini->setItemIndex(v & 3);
        setPeerText("TMGCFGtxt", hex2(v));
    }

    // 10-12.
    const bool programmed = vt::ProgramSymbolRate(hw->demod, nim(), st.SymbolRateKs, WideSRScan->Checked());
    mskSymbolRate->setColor(programmed ? gdi::clLime : gdi::clRed);
    OptimiseParametres();
    if (!hw->demod.WaitMicrosecondsSTV(50000)) return;

    // 13-15.
    frm_.measurement().AfficheSymbolrateDeviationAndCarrierWidth();
    if (debug()) {
        x.GetSFRInit();
        x.GetSFRUp();
        x.GetSFRLow();
    }
    st.AnalysisRingTarget = vt::AnalysisRingCapacity(st.SymbolRateKs);
    if (auto* source = peer<controls::TRadioGroup>("TSdisplayModeRg")) {
        if (vt::StreamSourceForced(st.SymbolRateKs)) {
            rememberedStreamSourceItem_ = source->ItemIndex();
            source->setItemIndex(1);
            source->setEnabled(false);
        } else {
            source->setItemIndex(rememberedStreamSourceItem_);
            source->setEnabled(true);
        }
    }

    // 16. Tuner bandwidth.
    bandwidthToTuner();

    // 17-18.
    mskFrequencyChange();
    FreqScanWidthRg->setItemIndex(vt::ScanWidthItem(st.SymbolRateKs));

    // 19-20.
    pending_.AfficheDerotatorConfig();
    const std::string text = mskSymbolRate->text().toStdString();
    frontPanelText(digoleColumns().symbolRateColumn, 4, text, 0, 4, 1, "SR:      " + text + " kS/s");
    st.SymbolRateChanged = true;
    resetPacketCounters();
    trace->setVisible(true);
    frm_.settings().enableQO100FrqBtn();
}

void Tuning::bandwidthToTuner() {
    ExpertPanel& x = frm_.expert();
    QSlider* bar = x.TBarBandWidth;
    bar->setValue(vt::BandwidthBarPosition(frm_.state().SymbolRateKs, nim(), bar->maximum()));
    switch (profile().tunerKind()) {
    case hw::TunerKind::STV6110: x.setSTV6110BandWidth(); break;
    case hw::TunerKind::STB6100: x.setSTB6100BandWidth(); break;
    case hw::TunerKind::STV6111: x.setSTV6111BandWidth(); break;
    case hw::TunerKind::STV6120: x.setSTV6120BandWidth(); break;
    case hw::TunerKind::None: break;
    }
}

void Tuning::LowSRonoff() {
    ReceiverState& st = frm_.state();
    // 1. Stream-rate measurement and its displays.
    pending_.ResetStreamRateMeasurement();
    for (const char* n : {"ByteReceivedTxt", "Input_bitrateTxt", "TS_bitrateTxt"}) setPeerText(n, "-----kb/s");
    for (const char* n : {"TSbitrateTxt", "ComputedTSBitrateTxt"}) setPeerText(n, "- - - - - - - - kb/s");
    for (const char* n : {"VideoPacketsBitrateTxt", "AudioPacketsBitrateTxt"}) setPeerText(n, "---- kb/s");

    // 2. Master clock.
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    const vt::LowSrModeResult r =
        vt::ApplyLowSymbolRateMode(hw->demod, nim(), LowSRcheck->Checked(), debug(), DVBmodeRg->ItemIndex());
    if (!r.ok) return;
    if (r.minSymbolRate) st.MinSymbolRate = *r.minSymbolRate;
    if (r.agc2RefBar) setPeerBar("AGC2RefBar", *r.agc2RefBar);

    // 3-4. Every register derived from the master clock again.
    if (debug())
        frm_.log("LowSRonOff va faire un mskSymbolRateChange (avec sa valeurSRmise avant) pour mettre à jour "
                 "masterclock");
    mskSymbolRateChange();

    // 5.
    if (debug()) {
        std::uint8_t v = 0;
        if (!hw->demod.ReadSTVRegister(hw::reg::SYNTCTRL, v)) return;
        setPeerText("SYNTCTRLtxt", hex(v));
        if (!hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::DEMOD - hw->demod.PathOffset), v)) return;
        setPeerText("DemodTxt", hex(v));
        setPeerText("MasterClockTxt", hzWithSeparators(masterClock()));
        for (const char* n : {"DeltaAfficheTimeTxt", "ResetTSbtn", "ReconfigBtn", "RgSRfix"}) setPeerVisible(n, true);
        WarmScanCheck->setVisible(true);
    }
    // 6. The tone divider follows the master clock.
    if (Rg22kHz->ItemIndex() != 0) Switch22kHzOnOffClick();
}

// ---------------------------------------------------------------------------------------------
// Carrier search

void Tuning::OffsetFrequencyChange(std::int32_t offsetKHz) {
    runSearch([offsetKHz](vt::CarrierSearch& s, const vt::SearchInputs& in) { return s.OffsetFrequencyChange(offsetKHz, in); });
}

void Tuning::StartSearchClick() {
    runSearch([](vt::CarrierSearch& s, const vt::SearchInputs& in) { return s.StartSearchClick(in); });
}

void Tuning::OnesearchClick() {
    runSearch([](vt::CarrierSearch& s, const vt::SearchInputs& in) { return s.OnesearchClick(in); });
}

void Tuning::MiniSearchClick() {
    const bool locked = !profile().dualPath ? lampOn(vs::Lamp::Carrier) && lampOn(vs::Lamp::Timing) : lampOn(vs::Lamp::Definitive);
    if (!locked) OnesearchClick();
}

void Tuning::WarmScanCheckClick() {
    AlgoDeRecherche->setItemIndex(WarmScanCheck->isChecked() ? vt::AlgoWarmStart : vt::AlgoColdStart);
    OnesearchClick();
}

void Tuning::ResetColdBtnClick() {
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    frm_.state().ColdLockSeenFlag = false;
    ChangeAlgoRecherche();
}

void Tuning::ChangeAlgoRecherche() {
    ReceiverState& st = frm_.state();
    const int item = AlgoDeRecherche->ItemIndex();
    if (item == vt::AlgoColdStart) {
        ShowColdWarm(false);
        st.WarmStartFlag = false;
    } else if (item == vt::AlgoWarmStart) {
        ShowColdWarm(true);
        st.WarmStartFlag = true;
    }
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    const vt::AlgoChange r = vt::ChangeAlgoRecherche(hw->demod, item);
    if (r.ok) frm_.measurement().AfficheDemodMode();
    else if (!r.logLine.empty()) frm_.log(r.logLine);
}

void Tuning::RgDerotAlgoClick() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    // The loop handlers change no search state; the re-search they end with keeps its own.
    vt::SearchState unused;
    vt::CarrierSearch search(hw->demod, unused, *hooks_);
    search.RgDerotAlgoClick({Rgloop1->ItemIndex(), RgDerotAlgo->ItemIndex(), rgLoop2->ItemIndex(), RgAlgo->ItemIndex()});
}

void Tuning::RgAlgoClick() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    vt::SearchState unused;
    vt::CarrierSearch search(hw->demod, unused, *hooks_);
    search.RgAlgoClick({Rgloop1->ItemIndex(), RgDerotAlgo->ItemIndex(), rgLoop2->ItemIndex(), RgAlgo->ItemIndex()});
}

// ---------------------------------------------------------------------------------------------
// What the lock logic reads and shows

Measurement::TuningChoices Tuning::measurementChoices() const {
    Measurement::TuningChoices c;
    c.lock.carrierLoopItem = RgAlgo->ItemIndex();
    c.lock.dvbModeItem = DVBmodeRg->ItemIndex();
    c.lock.searchAlgoItem = AlgoDeRecherche->ItemIndex();
    c.dvbsCodeRateItem = FecSQPSKrg->ItemIndex();
    return c;
}

void Tuning::ShowDeviationTarget(std::int32_t v) { DeviationCibleTxt->setText(kHz(v)); }

void Tuning::ShowColdWarm(bool shown) {
    frm_.state().ColdWarmShown = shown;
    ColdWarmTxt->setVisible(shown);
}

void Tuning::StreamThreadTone(bool running) {
    // Items of the tone choice: "OFF", "ON", "TS".
    ReceiverHardware* hw = frm_.hardware();
    if (Rg22kHz->ItemIndex() != 2 || !hw) return;
    hw->demod.WriteSTVRegister(profile().dualPath ? hw::reg::P2_DISTXCFG : hw::reg::DISTXCTL, running ? 0 : 2);
}

// ---------------------------------------------------------------------------------------------
// DVB mode, modulation and code rate

void Tuning::applyErrorCounterGroups(bool s2) {
    setPeerVisible("ErrTypeGroupDVBS", !s2);
    setPeerVisible("ErrTypeGroupDVBS2", s2);
    auto* source = peer<controls::TRadioGroup>("TSdisplayModeRg");
    const char* group = s2 ? "ErrTypeGroupDVBS2" : "ErrTypeGroupDVBS";
    if (source && source->ItemIndex() == 3) {
        selectPeerItem(group, 15);
        selectPeerItem("NbrOfEventGrp", 7);
    } else {
        selectPeerItem(group, s2 ? 2 : 1);
        selectPeerItem("NbrOfEventGrp", s2 ? 1 : 0);
    }
}

void Tuning::showCodeRate(int item) {
    if (const auto rate = vt::DvbsCodeRateText(item)) {
        setPeerText("FecTxt", QString::fromUtf8(rate->data(), int(rate->size())));
        std::string cn = frm_.settings().Setting(*vt::DvbsCnSettingKey(item));
        if (cn.size() < 2 || cn.compare(cn.size() - 2, 2, "dB") != 0) cn += "dB";
        setPeerText("CNneededTxt", QString::fromStdString(cn));
    }
    if (item < 0 || item > 6) return;
    auto* needed = peer<QLabel>("CNneededTxt");
    const auto value = needed ? vt::CnNeededFromText(needed->text().toStdString()) : std::nullopt;
    if (value) {
        frm_.state().CnNeeded = *value;
        setPeerVisible("CNmustbeTxt", true);
        setPeerVisible("CNneededTxt", true);
    } else {
        frm_.log("error CNneeded");
    }
}

void Tuning::DVBmodeRgClick() {
    ReceiverState& st = frm_.state();
    Measurement& m = frm_.measurement();
    ReceiverHardware* hw = frm_.hardware();
    auto dlog = [this](const char* line) {
        if (debug()) frm_.log(line);
    };
    auto writeMode = [hw](std::uint8_t v) {
        return hw && hw->demod.WriteSTVRegister(static_cast<std::uint16_t>(hw::reg::DMDCFGMD - hw->demod.PathOffset), v);
    };
    auto lowSr = [this] { return LowSRcheck->Checked(); };
    auto showS2Groups = [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{FrameRg, PilotsRg, ModulationRg, FecS2QPSKrg, Fec8PSKrg,
                                                          FEC16APSKrg, FEC32APSKrg})
            w->setVisible(on);
    };
    auto s2Counters = [&] {
        applyErrorCounterGroups(true);
        setPeerText("StVber", "LDPC");
        setPeerVisible("NbErr3Txt", true);
        m.SetErrorTypeControl();
    };
    auto sCounters = [&] {
        applyErrorCounterGroups(false);
        setPeerVisible("GgVber", true);
        setPeerText("StVber", "Vber");
        setPeerVisible("NbErr3Txt", false);
        m.SetErrorTypeControl();
    };

    // 1-2.
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    dlog("DVBmodeRgClic appelé");
    if (DVBmodeRg->ItemIndex() == vt::DvbModeAuto && SelectModRg->ItemIndex() == 1) SelectModRg->setItemIndex(0);
    const int mode = DVBmodeRg->ItemIndex();

    if (SelectModRg->ItemIndex() == 1) {
        // 3. Manual.
        ManualFECPanel->setVisible(true);
        AllFECPanel->setVisible(false);
        if (mode == vt::DvbModeS2) {
            setPeerText("InfoProgramTxt", "DVB-S2");
            dlog("réglage DVBmode mode solo DVB S2");
            showS2Groups(true);
            FecSQPSKrg->setVisible(false);
            FecSQPSKrg->setEnabled(false);
            for (int i = 0; i < 4; ++i)
                if (ModulationBoxes[i]->Checked()) {
                    ModulationRg->setItemIndex(i);
                    break;
                }
            ISSCheckBox->setChecked(false);
            ISSCheckBox->setEnabled(false);
            setPeerVisible("CNmustbeTxt", true);
            setPeerVisible("CNneededTxt", true);
            setPeerVisible("CNbadIcon", false);
            setPeerVisible("ReportTxt", false);
            setPeerBar("AGC2RefBar", 56);
            if (!writeMode(0x99)) return;
            const int modulation = ModulationRg->ItemIndex();
            ModulationRg->setItemIndex(-1);
            ModulationRg->setItemIndex(modulation);
            FrameRg->setItemIndex(0);
            PilotsRg->setItemIndex(0);
            frm_.measurement().SetLDPCmode();
            s2Counters();
        } else {
            setPeerText("InfoProgramTxt", "DVB-S");
            dlog("Réglage choix modulation DVB S_QPSK");
            ModulationRg->setItemIndex(vt::QPSK);
            ModulationRg->setEnabled(false);
            showS2Groups(false);
            FecSQPSKrg->setVisible(true);
            FecSQPSKrg->setEnabled(true);
            if (FecSQPSKrg->ItemIndex() == 0) {
                setPeerVisible("CNmustbeTxt", false);
                setPeerVisible("CNneededTxt", false);
                std::array<bool, 7> checked{};
                const int boxOfItem[7] = {-1, 3, 5, 6, 8, 9, 10};  // CBox12, Cbox23, Cbox34, Cbox56, Cbox67, Cbox78
                for (int i = 1; i < 7; ++i) checked[i] = CodeRateBoxes[boxOfItem[i]]->Checked();
                FecSQPSKrg->setItemIndex(vt::HighestCheckedDvbsItem(checked).value_or(-1));
            } else {
                showCodeRate(FecSQPSKrg->ItemIndex());
            }
            setPeerVisible("CNbadIcon", false);
            setPeerVisible("ReportTxt", false);
            dlog("réglage DVBmode mode solo DVB S avec choix des FECs");
            setPeerBar("AGC2RefBar", vt::Agc2RefForDvbMode(vt::DvbModeS, lowSr()));
            if (!writeMode(0x59)) return;
            frm_.measurement().StopLDPCmode();
            sCounters();
        }
        pending_.readDMDCFGMDbtnClick();
    } else if (SelectModRg->ItemIndex() == 0) {
        // 4. Auto.
        AllFECPanel->setVisible(true);
        ManualFECPanel->setVisible(false);
        if (mode < 0) return;
        if (mode == vt::DvbModeS) {
            setPeerText("InfoProgramTxt", "DVB-S");
            FecSQPSKrg->setEnabled(true);
            if (FecSQPSKrg->ItemIndex() == 0) {
                setPeerVisible("CNmustbeTxt", false);
                setPeerVisible("CNneededTxt", false);
            } else {
                showCodeRate(FecSQPSKrg->ItemIndex());
            }
            setPeerVisible("CNbadIcon", false);
            setPeerVisible("ReportTxt", false);
            st.RollOffFactor = 0.35;
            dlog("réglage DVBmode mode blind DVBS");
            setPeerBar("AGC2RefBar", vt::Agc2RefForDvbMode(vt::DvbModeS, lowSr()));
            if (!writeMode(0x59)) return;
            frm_.measurement().StopLDPCmode();
            sCounters();
        } else if (mode == vt::DvbModeS2) {
            setPeerText("InfoProgramTxt", "DVB-S2");
            FecSQPSKrg->setEnabled(false);
            dlog("réglage DVBmode mode blind DVBS2");
            ISSCheckBox->setChecked(false);
            ISSCheckBox->setEnabled(false);
            setPeerVisible("CNmustbeTxt", true);
            setPeerVisible("CNneededTxt", true);
            setPeerVisible("CNbadIcon", false);
            setPeerVisible("ReportTxt", false);
            setPeerBar("AGC2RefBar", 56);
            if (!writeMode(0x99)) return;
            frm_.measurement().SetLDPCmode();
            s2Counters();
        } else {
            setPeerText("InfoProgramTxt", "");
            if (FecSQPSKrg->ItemIndex() > 0) showCodeRate(FecSQPSKrg->ItemIndex());
            setPeerVisible("CNbadIcon", false);
            setPeerVisible("ReportTxt", false);
            FecSQPSKrg->setEnabled(false);
            FecSQPSKrg->setItemIndex(0);
            dlog("réglage DVBmode mode blind AutoDVB");
            setPeerBar("AGC2RefBar", 56);
            if (!writeMode(0xD9)) return;
        }
        pending_.readDMDCFGMDbtnClick();
        OptimiseParametres();
        m.SetErrorTypeControl();
        rearmAutoPid();
    }
    // 6.
    mskFrequencyChange();
    dlog("Fin de DVBmodeRgClic ");
}

void Tuning::SelectModRgClick() {
    auto dlog = [this](const char* line) {
        if (debug()) frm_.log(line);
    };
    dlog("Selectmode clicked");
    pending_.ClearStationMessageFields();
    if (DVBmodeRg->ItemIndex() == vt::DvbModeAuto && SelectModRg->ItemIndex() == 1) {
        const QSignalBlocker quiet(SelectModRg);
        SelectModRg->setItemIndex(0);
    }
    if (SelectModRg->ItemIndex() == 1) {
        ManualFECPanel->setVisible(true);
        AllFECPanel->setVisible(false);
        if (DVBmodeRg->ItemIndex() == vt::DvbModeS) {
            dlog("Réglage choix modulation DVB S_QPSK");
            ModulationRg->setItemIndex(vt::QPSK);
            for (QWidget* w : std::initializer_list<QWidget*>{FrameRg, PilotsRg, ModulationRg, FecS2QPSKrg, Fec8PSKrg,
                                                              FEC16APSKrg, FEC32APSKrg})
                w->setVisible(false);
            ModulationRg->setEnabled(false);
            FecSQPSKrg->setVisible(true);
            FecSQPSKrg->setEnabled(true);
            std::array<bool, 7> checked{};
            const int boxOfItem[7] = {-1, 3, 5, 6, 8, 9, 10};
            for (int i = 1; i < 7; ++i) checked[i] = CodeRateBoxes[boxOfItem[i]]->Checked();
            FecSQPSKrg->setItemIndex(vt::HighestCheckedDvbsItem(checked).value_or(-1));
        } else if (DVBmodeRg->ItemIndex() == vt::DvbModeS2) {
            dlog("Appel aux réglages correspondant au choix de modulation DVBS2");
            for (QWidget* w : std::initializer_list<QWidget*>{FrameRg, PilotsRg, ModulationRg, FecS2QPSKrg, Fec8PSKrg,
                                                              FEC16APSKrg, FEC32APSKrg}) {
                w->setVisible(true);
                w->setEnabled(true);
            }
            FecSQPSKrg->setVisible(false);
            ModulationRg->setItemIndex(-1);
            for (int i = 0; i < 4; ++i)
                if (ModulationBoxes[i]->Checked()) {
                    ModulationRg->setItemIndex(i);
                    break;
                }
        }
    } else if (SelectModRg->ItemIndex() == 0) {
        AllFECPanel->setVisible(true);
        ManualFECPanel->setVisible(false);
        pending_.setSTV0903FECvalues();
        DVBmodeRgClick();
        frm_.expert().getSTV0903FECvalues();
    }
}

void Tuning::Select2ModRgOldClick() {
    if (debug()) frm_.log("Selectmode clicked ***");
    pending_.ClearStationMessageFields();
    if (DVBmodeRg->ItemIndex() == vt::DvbModeAuto) DVBmodeRg->setItemIndex(vt::DvbModeS);
    if (SelectModRg->ItemIndex() == 1) {
        for (QWidget* w : std::initializer_list<QWidget*>{FplugChoiceRg, RgLNB, Rg22kHz}) w->setVisible(false);
        if (DVBmodeRg->ItemIndex() == vt::DvbModeS) FecSQPSKrg->setEnabled(true);
    } else if (SelectModRg->ItemIndex() == 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{FplugChoiceRg, RgLNB, Rg22kHz}) w->setVisible(true);
    }
    if (debug()) frm_.log("Fin de SelectmodeRgclic");
}

void Tuning::ModulationRgClick() {
    if (DVBmodeRg->ItemIndex() == vt::DvbModeS) return;
    // 1. A modulation the NIM cannot receive leaves the group without an item.
    int modulation = ModulationRg->ItemIndex();
    if (vt::AllowedModulationItem(modulation, nim()) != modulation) {
        ModulationRg->setItemIndex(-1);
        modulation = -1;
    }
    // 2.
    controls::TRadioGroup* groups[4] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    for (int i = 0; i < 4; ++i) groups[i]->setVisible(i == modulation);
    if (modulation == vt::QPSK && debug()) frm_.log("Réglage choix FECs pour modulation solo S2_QPSK");
    // 3. The code rate: the one last measured, else the highest checked box.
    if (modulation >= 0) {
        const bool measured = frm_.measurement().CodeRateKnown() || lampOn(vs::Lamp::Fec);
        const ReceiverState& st = frm_.state();
        const auto fromModcod = st.MeasuredModcod >= 0 ? vt::ModcodToItem(static_cast<unsigned>(st.MeasuredModcod))
                                                       : std::nullopt;
        if (measured && fromModcod) {
            groups[fromModcod->modulation]->setItemIndex(fromModcod->item);
        } else if (!measured) {
            std::array<bool, 13> checked{};
            for (int i = 0; i < 13; ++i) checked[i] = CodeRateBoxes[i]->Checked();
            groups[modulation]->setItemIndex(vt::HighestCheckedS2Item(modulation, checked).value_or(-1));
        }
        if (measured && st.MeasuredFrameType >= 0) {
            const vt::FrameItems f = vt::FrameItemsFor(static_cast<unsigned>(st.MeasuredFrameType));
            FrameRg->setItemIndex(f.frame);
            PilotsRg->setItemIndex(f.pilots);
        }
    }
    // 4.
    if (AlgoDeRecherche->ItemIndex() == vt::AlgoWarmStart) AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
}

void Tuning::FEC_DVBS2_RgClick() {
    ReceiverState& st = frm_.state();
    st.ColdLockSeenFlag = false;
    ShowColdWarm(false);
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    if (s2Shown() || DVBmodeRg->ItemIndex() == vt::DvbModeS2) {
        frm_.measurement().SetLDPCmode();
        OptimiseParametres();
        rearmAutoPid();
    }
    StartSearchClick();
}

void Tuning::FEC_DVBSRgClick() {
    ReceiverState& st = frm_.state();
    // 1-2.
    st.ColdLockSeenFlag = false;
    st.WarmStartFlag = false;
    ShowColdWarm(false);
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    if (!(s2Shown() || DVBmodeRg->ItemIndex() == vt::DvbModeS2)) {
        // 3-5.
        if (DVBmodeRg->ItemIndex() == vt::DvbModeS) frm_.measurement().StopLDPCmode();
        const int item = FecSQPSKrg->ItemIndex();
        const std::uint8_t value = vt::PunctureMask(item);
        if (item < 0) {
            setPeerVisible("CNmustbeTxt", false);
            setPeerVisible("CNneededTxt", false);
        } else {
            showCodeRate(item);
        }
        // 6.
        ReceiverHardware* hw = frm_.hardware();
        if (!hw || !hw::SetViterbiPunctures(hw->demod, value, hw->demod.PathOffset)) return;
        OptimiseParametres();
        rearmAutoPid();
        if (debug()) {
            frm_.log("PRVIT Maj par choix fec DVBS");
            setPeerText("PRVITtxt", hex2(static_cast<std::uint8_t>(value & 0x3F)));
        }
    }
    // 7.
    StartSearchClick();
}

void Tuning::OptimiseParametres() {
    ReceiverState& st = frm_.state();
    const vt::OptimiseRow row = vt::OptimiseParametres(st.SymbolRate, nim(), LowSRcheck->Checked(), autoPllCorrQPSK->Checked());
    st.Aclc = row.aclc;
    st.Bclc = row.bclc;
    st.Agc1Ceiling = row.agc1Ceiling;
    st.Agc1Floor = row.agc1Floor;
    st.Agc2Ceiling = row.agc2Ceiling;
    setPeerBar("TrackBarACLCe", row.trackBarACLCe);
    setPeerBar("TrackBarBCLCe", row.trackBarBCLCe);
    setPeerBar("TBarPllcorrQPSK", row.tbarPllcorrQPSK);
}

}  // namespace receiver
