#include "common/display/NumberText.h"
#include "receiver/Tuning.h"

#include "hwaccess/regfields/RegisterField.h"
#include "receiver/Stations.h"
#include "receiver/ServiceTables.h"
#include "receiver/StreamRate.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <cmath>
#include <cstdio>
#include <functional>

#include "common/session/LockMonitor.h"
#include "common/stream/IntakeState.h"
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
#include "receiver/Playback.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/SettingsPresets.h"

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
QString hzWithSeparators(std::uint32_t hz) { return QString::fromStdString(vortle::display::FormatThousands(hz, 0) + " Hz"); }

// New captions for a group's items; the chosen item stays and its handler does not run.
void RelabelKeepingItem(controls::TRadioGroup* g, const QStringList& items) {
    const QSignalBlocker quiet(g);
    const int keep = g->ItemIndex();
    g->setItems(items);
    g->setItemIndex(keep);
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

    void Log(std::string_view line) override { t_.log(std::string(line)); }
    void OnSearchStart(std::uint32_t counter) override {
        t_.nbSSCTxt->setText(QString::number(counter));
        t_.measurement().ClearForNewSearch();
        t_.RgAlgo->setItemIndex(2);
        if (Tuning::WideBandSignal(t_.st_.SymbolRateKs)) t_.WideBandSearchStep();
    }
    void OnReSearchStart(std::uint32_t counter) override {
        t_.nbSSCTxt->setText(QString::number(counter));
        t_.NbOneSearchTxt->setText(QString::number(counter));
    }
    void SelectAlgoDeRecherche(int item) override { t_.AlgoDeRecherche->setItemIndex(item); }
    void SelectDCOffsetComp(int item) override { t_.pending_.SelectDCOffsetComp(item); }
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
    void AfficheDerotCarrierOffsetInit() override { t_.measurement().AfficheDerotCarrierOffsetInit(); }
    void MiniSearchClick() override { t_.MiniSearchClick(); }

private:
    Tuning& t_;
};

// ---------------------------------------------------------------------------------------------
// Controls

Tuning::Tuning(TuningContext ctx, QWidget* panel)
    : ctx_(std::move(ctx)), st_(ctx_.state), hooks_(std::make_unique<TuningSearchHooks>(*this)), context_(std::make_unique<QObject>()) {
    pending_.core = &ctx_.core;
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
    VITSCALEtxt = makeLabel(panel, "VITSCALEtxt");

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

    // The tuning session and what the window shows of its decisions.
    ReceiverState& st = st_;
    ReceiverHardware* hw = ctx_.hardware;
    session_ = std::make_unique<vortle::session::TuningSession>(
        hw ? &hw->demod : nullptr, hw ? &hw->tuners : nullptr,
        vortle::session::TuningShared{st.FrequencyAsked, st.LNBOffset, st.IFAsked, st.TunerFrequency,
                                      st.TunerActualFrequency, st.PreOffset, st.DeviationTarget, st.SearchCounter,
                                      st.CarrierInit, st.CarrierUp, st.CarrierLow, st.NewTuningFlag,
                                      st.ColdLockSeenFlag, st.WarmStartFlag});
    vortle::session::TuningSession::Events& e = session_->events;
    e.log = [this](const std::string& line) { log(line); };
    e.planned = [this](const vt::TuningPlan& plan, std::uint32_t frequencyKHz) {
        FrequenceIFDemandeeTxt->setText(kHz(static_cast<std::int64_t>(plan.ifAsked)));
        FreqWithLNBAsked->setText(kHz(frequencyKHz));
        OffsetFreqBar->setValue(plan.offsetBarPosition);
        FreqOffsetTxt->setText(QString::fromStdString(plan.freqOffsetText));
    };
    e.verdict = [this](vortle::session::EntryVerdict v) {
        using V = vortle::session::EntryVerdict;
        setBothFrequencyColours(v == V::Accepted ? gdi::clLime : v == V::Refused ? gdi::clRed : gdi::clGray);
        if (v == V::Accepted) measurement().ShowNoByteRate();
    };
    e.searchWanted = [this] { StartSearchClick(); };
    e.deviationTarget = [this](std::int32_t v) { ShowDeviationTarget(v); };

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

bool Tuning::debug() const { return ctx_.debugShown(); }
hw::NimType Tuning::nim() const { return st_.NimState; }
double Tuning::ppm() const { return st_.CalibrationPpm; }
const hw::NimProfile& Tuning::profile() const {
    return hw::ProfileOf(nim());
}

bool Tuning::s2Shown() const {
    const vs::LockMonitor* m = ctx_.lock;
    return m && m->dvbs2Shown();
}

bool Tuning::lampOn(vs::Lamp l) const {
    const vs::LockMonitor* m = ctx_.lock;
    return m && m->lamp(l);
}

std::uint32_t Tuning::masterClock() const {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return 0;
    return dualPath() ? hw->demod.MasterClockDual : hw->demod.MasterClock;
}

void Tuning::resetPacketCounters() {
    vortle::stream::IntakeState& intake = *peers_.intake;
    intake.SyncErrorCount = 0;
    intake.IncompleteBlockCount = 0;
    intake.ShortReadCount = 0;
}

void Tuning::setBothFrequencyColours(gdi::TColor c) {
    mskFrequency->setColor(c);
    MskLNBOffset->setColor(c);
}

void Tuning::rearmAutoPid() { playback().RearmAutoPid(); }

const StartupShutdown::DigoleLayout& Tuning::digoleColumns() const {
    return StartupShutdown::DigoleLayoutFor(st_.DigoleSetting);
}

void Tuning::frontPanelText(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage,
                            int oledFont, const std::string& oled) {
    ReceiverHardware* hw = ctx_.hardware;
    const ReceiverState& st = st_;
    if (!hw) return;
    if (st.DigoleOn) {
        hw->digole.DigoleSetTextPosition(static_cast<std::uint8_t>(digoleColumn), static_cast<std::uint8_t>(digoleRow));
        hw->digole.DigolePrintText(digole);
    }
    if (st.OledOn) hw->oled.SSD1306WriteText(oledColumn, oledPage, oled, oledFont);
}

vt::SearchInputs Tuning::searchInputs() const {
    const ReceiverState& st = st_;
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
    in.srScan = pending_.SymbolRateScanChosen();
    in.srMaxItem = SRmaxTuningRange->ItemIndex() < 0 ? 2 : SRmaxTuningRange->ItemIndex();
    in.s2Shown = s2Shown();
    in.dvbModeItem = DVBmodeRg->ItemIndex();
    return in;
}

// ---------------------------------------------------------------------------------------------
// Tuning request

void Tuning::mskFrequencyChange() {
    const ReceiverState& st = st_;
    Playback& p = playback();
    // 1-5.
    if (debug()) log("appel à mskFrequencyChange");
    p.VLC_btnStopClick();
    p.ChangeVideoCodec();
    session_->beginRequest();
    ShowColdWarm(false);
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    pending_.ClearProgramTexts();
    measurement().ShowNewStationChart();
    if (s2Shown() || DVBmodeRg->ItemIndex() == 1 || DVBmodeRg->ItemIndex() == 2) measurement().Activate_modcod_Full();

    // 6-14. The request: fields, plan, limits, tuner, search, expected carrier position.
    vortle::session::TuningRequest request;
    request.frequencyText = mskFrequency->text().toStdString();
    request.offsetText = MskLNBOffset->text().toStdString();
    request.minusSign = st.LnbOffsetMinus;
    request.symbolRateKs = st.SymbolRateKs;
    request.nimType = nim();
    request.lowLimitKHz = st.TunerLowLimit;
    request.highLimitKHz = st.TunerHighLimit;
    request.ppm = ppm();
    request.fplugItem = FplugChoiceRg->ItemIndex();
    using Outcome = vortle::session::TuningSession::Outcome;
    const Outcome outcome = session_->tune(request);
    if (outcome != Outcome::Tuned && outcome != Outcome::NotTuned) return;
    rearmAutoPid();
    const std::string& freqText = request.frequencyText;

    // 15. Tuner displays of the expert panel.
    ctx_.core.expert().ShowTunerDisplays(debug());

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
    if (st_.WindowShown && ctx_.decodingPanelShown()) playback().FocusAutoPid();
    return true;
}

void Tuning::SetOffsetSign(bool minus) {
    st_.LnbOffsetMinus = minus;
    OffsetSignBtn->setCaption(minus ? "-" : "+");
}

void Tuning::OffsetSignBtnClick() {
    SetOffsetSign(!st_.LnbOffsetMinus);
    mskFrequencyChange();
}

void Tuning::CopyFreqBtnClick() {
    const ReceiverState& st = st_;
    const bool minus = st.LnbOffsetMinus;
    const std::int64_t found = vt::FoundIntermediateFrequency(st.CarrierDeviation, st.TunerReadFrequency, st.IFAsked, ppm());
    const auto text = vt::CopiedFrequencyText(found, st.LNBOffset, minus);
    if (!text) {
        // The carrier found and the offset give no frequency: the field keeps what it has.
        log("Bad frequency: " + std::to_string(minus ? found + st.LNBOffset : found - st.LNBOffset));
        return;
    }
    mskFrequency->setText(QString::fromStdString(*text));
    mskFrequencyChange();
}

void Tuning::CorrectLNBFreqBtnClick() {
    if (!lampOn(vs::Lamp::Definitive)) return;
    const ReceiverState& st = st_;
    const std::int64_t found = vt::FoundIntermediateFrequency(st.CarrierDeviation, st.TunerReadFrequency, st.IFAsked, ppm());
    const vt::AdaptedOffset a = vt::AdaptOffset(st.FrequencyAsked, found);
    SetOffsetSign(a.minusSign);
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
    ReceiverHardware* hw = ctx_.hardware;
    ReceiverState& st = st_;
    if (!hw) return;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const auto w = vt::SupplyDecision(RgLNB->ItemIndex(), board, lnbCaption_);
    if (!w) return;
    vt::LnbState s = lnbStateOf(st);
    vt::ApplySupply(hw->i2c, *w, s);
    storeLnbState(st, s);
}

void Tuning::Switch22kHzOnOffClick() {
    ReceiverHardware* hw = ctx_.hardware;
    ReceiverState& st = st_;
    if (!hw) return;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const auto w = vt::ToneDecision(nim(), Rg22kHz->ItemIndex(), lampOn(vs::Lamp::StreamThread), board,
                                    toneCaption_, hw->demod.MasterClock, hw->demod.MasterClockDual);
    if (!w) return;
    vt::LnbState s = lnbStateOf(st);
    vt::ApplyTone(hw->demod, *w, s);
    storeLnbState(st, s);
}

void Tuning::FplugChoiceRgClick() {
    ReceiverState& st = st_;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const vt::RfInputDecision d = vt::RfInputChoice(nim(), FplugChoiceRg->ItemIndex(), board, lnbStateOf(st));
    if (!d.applies) {
        FplugChoiceRg->setItemIndex(d.fplugItem);
        return;
    }
    pending_.SetAmplifierInputs(d.lnaB, d.lnaC, d.rfInputPath1, d.rfInputPath2);
    if (d.followLnb) {
        lnbCaption_ = d.lnbCaption;
        RgLNB->setCaption(QString::fromStdString(d.lnbCaption));
        if (d.lnbItem) RgLNB->setItemIndex(*d.lnbItem);
        toneCaption_ = d.toneCaption;
        Rg22kHz->setCaption(QString::fromStdString(d.toneCaption));
        Rg22kHz->setItemIndex(d.toneItem);
    }
    if (d.stv6120Paths) {
        ctx_.core.expert().setSTV6120RFinputPath();
        ctx_.core.expert().setSTV6120LNAandBandPath();
    }
    frontPanelText(digoleColumns().tunerColumn, 2, d.digoleText, 40, 0, 2, d.oledText);
}

// ---------------------------------------------------------------------------------------------
// Symbol rate

void Tuning::mskSymbolRatePrepareChange() { mskSymbolRate->setColor(gdi::clSilver); }

bool Tuning::mskSymbolRateKeyPress(int key) {
    if (!isEnter(key)) return false;
    mskSymbolRateChange();
    if (st_.WindowShown && ctx_.decodingPanelShown()) playback().FocusAutoPid();
    return true;
}

void Tuning::mskSymbolRateChange() {
    ReceiverState& st = st_;
    rx::ExpertCore& x = ctx_.core.expert();
    Layout& panels = layout();
    // 1-3.
    if (debug()) log("applel à MskSymbolRateChanged");
    ++symbolRateChanges_;
    panels.ShowTrace(!(x.expertOn() && symbolRateChanges_ <= 4));
    st.NewTuningFlag = true;
    playback().VLC_btnStopClick();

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
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    const auto mode = vt::WriteSymbolRateRange(hw->demod, SRmaxTuningRange->ItemIndex(), pending_.SymbolRateScanChosen());
    if (!mode) return;
    pending_.readDMDCFGMDbtnClick();

    // 9. Debug read-backs.
    if (debug()) {
        pending_.ShowDMDCFGMD(hex2(*mode));
        const std::uint32_t mclk = masterClock();
        pending_.ShowMasterClock(hzWithSeparators(mclk));
        auto divide = [this, mclk](std::uint32_t d) -> std::uint32_t {
            if (dualPath()) return static_cast<std::uint32_t>(vt::RoundToInt64(static_cast<long double>(mclk) / d));
            return mclk / d;
        };
        QStringList maxItems;
        for (std::uint32_t d : {2000000u, 4000000u, 8000000u}) maxItems << QString::number(divide(d)) + "MS/s";
        RelabelKeepingItem(SRmaxTuningRange, maxItems);
        QStringList miniItems;
        for (std::uint32_t d : {32000u, 128000u, 512000u, 2048000u}) miniItems << QString::number(divide(d)) + "kS/s";
        pending_.SetSymbolRateMinimumItems(miniItems);
        std::uint8_t v = 0;
        if (dualPath()) {
            if (!hw->demod.ReadSTVRegister(hw::reg::P2_TMGCFG3, v)) return;
            pending_.ShowTMGCFG3(hex2(v));
        }
        if (!hw->demod.ReadSTVRegister(hw::reg::OnPath(hw::reg::TMGCFG, hw->demod.PathOffset), v)) return;
        pending_.SelectSymbolRateMinimum(v & 3);
        pending_.ShowTMGCFG(hex2(v));
    }

    // 10-12.
    const bool programmed = vt::ProgramSymbolRate(hw->demod, nim(), st.SymbolRateKs, WideSRScan->Checked());
    mskSymbolRate->setColor(programmed ? gdi::clLime : gdi::clRed);
    OptimiseParametres();
    if (!hw->demod.WaitMicrosecondsSTV(50000)) return;

    // 13-15.
    measurement().AfficheSymbolrateDeviationAndCarrierWidth();
    if (debug()) {
        x.GetSFRInit();
        x.GetSFRUp();
        x.GetSFRLow();
    }
    st.AnalysisRingTarget = vt::AnalysisRingCapacity(st.SymbolRateKs);
    {
        rx::MeasurementCore& m = measurement();
        if (vt::StreamSourceForced(st.SymbolRateKs)) {
            rememberedStreamSourceItem_ = m.choices().rateSource;
            m.chooseRateSource(1);
            m.setRateSourceEnabled(false);
        } else {
            m.chooseRateSource(rememberedStreamSourceItem_);
            m.setRateSourceEnabled(true);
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
    panels.ShowTrace(true);
    settings().enableQO100FrqBtn();
}

void Tuning::bandwidthToTuner() { ctx_.core.expert().BandWidthForSymbolRate(st_.SymbolRateKs); }

void Tuning::LowSRonoff() {
    ReceiverState& st = st_;
    // 1. Stream-rate measurement and its displays.
    measurement().ResetStreamRateMeasurement();
    measurement().ShowNoRates();
    playback().ShowNoInputRate();
    measurement().ShowNoStreamRates();

    // 2. Master clock.
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    const vt::LowSrModeResult r =
        vt::ApplyLowSymbolRateMode(hw->demod, nim(), LowSRcheck->Checked(), debug(), DVBmodeRg->ItemIndex());
    if (!r.ok) return;
    if (r.minSymbolRate) st.MinSymbolRate = *r.minSymbolRate;
    if (r.agc2RefBar) pending_.SetAgc2Ref(*r.agc2RefBar);

    // 3-4. Every register derived from the master clock again.
    if (debug())
        log("LowSRonOff va faire un mskSymbolRateChange (avec sa valeurSRmise avant) pour mettre à jour "
                 "masterclock");
    mskSymbolRateChange();

    // 5.
    if (debug()) {
        std::uint8_t v = 0;
        if (!hw->demod.ReadSTVRegister(hw::reg::SYNTCTRL, v)) return;
        pending_.ShowSYNTCTRL(hex(v));
        if (!hw->demod.ReadSTVRegister(hw::reg::OnPath(hw::reg::DEMOD, hw->demod.PathOffset), v)) return;
        measurement().ShowDemodRegister(hex(v).toStdString());
        pending_.ShowMasterClock(hzWithSeparators(masterClock()));
        measurement().ShowTickDurationText();
        if (reconfigButton_) reconfigButton_->setVisible(true);
        pending_.ShowStreamResetAndScanChoice();
        WarmScanCheck->setVisible(true);
    }
    // 6. The tone divider follows the master clock.
    if (Rg22kHz->ItemIndex() != 0) Switch22kHzOnOffClick();
}

// ---------------------------------------------------------------------------------------------
// Carrier search

void Tuning::OffsetFrequencyChange(std::int32_t offsetKHz) {
    session_->setSearchAlgorithm(AlgoDeRecherche->ItemIndex());
    session_->offsetFrequency(offsetKHz, searchInputs(), *hooks_);
}

void Tuning::StartSearchClick() {
    session_->setSearchAlgorithm(AlgoDeRecherche->ItemIndex());
    session_->startSearch(searchInputs(), *hooks_);
}

bool Tuning::WideBandSignal(std::uint32_t symbolRateKs) {
    return std::nearbyint(static_cast<double>(symbolRateKs) * 2.25) >= 32000.0;
}

void Tuning::WideBandSearchStep() {
    ReceiverHardware* hw = ctx_.hardware;
    const auto chip = hw::DemodChipOfNimType(st_.NimState);
    if (!hw || !chip) return;
    ctx_.core.expert().SetEqualCfg();
    auto write = [&](const char* reg, std::uint8_t value) {
        const auto a = hw::regfields::ResolveRegister(*chip, reg, st_.PathOffset);
        const bool ok = a && hw->demod.WriteSTVRegister(*a, value);
        if (!ok) log("raté");
        return ok;
    };
    write("FFECFG", 0x41);
    if (write("VITSCALE", 0x82)) VITSCALEtxt->setText(hex(0x82));
    write("VAVSRVIT", 0x00);
}

void Tuning::OnesearchClick() {
    session_->setSearchAlgorithm(AlgoDeRecherche->ItemIndex());
    session_->searchAgain(searchInputs(), *hooks_);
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
    st_.ColdLockSeenFlag = false;
    ChangeAlgoRecherche();
}

void Tuning::ChangeAlgoRecherche() {
    ReceiverState& st = st_;
    const int item = AlgoDeRecherche->ItemIndex();
    if (item == vt::AlgoColdStart) {
        ShowColdWarm(false);
        st.WarmStartFlag = false;
    } else if (item == vt::AlgoWarmStart) {
        ShowColdWarm(true);
        st.WarmStartFlag = true;
    }
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    const vt::AlgoChange r = vt::ChangeAlgoRecherche(hw->demod, item);
    if (r.ok) measurement().AfficheDemodMode();
    else if (!r.logLine.empty()) log(r.logLine);
}

void Tuning::RgDerotAlgoClick() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    // The loop handlers change no search state; the re-search they end with keeps its own.
    vt::SearchState unused;
    vt::CarrierSearch search(hw->demod, unused, *hooks_);
    search.RgDerotAlgoClick({Rgloop1->ItemIndex(), RgDerotAlgo->ItemIndex(), rgLoop2->ItemIndex(), RgAlgo->ItemIndex()});
}

void Tuning::RgAlgoClick() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    vt::SearchState unused;
    vt::CarrierSearch search(hw->demod, unused, *hooks_);
    search.RgAlgoClick({Rgloop1->ItemIndex(), RgDerotAlgo->ItemIndex(), rgLoop2->ItemIndex(), RgAlgo->ItemIndex()});
}

// ---------------------------------------------------------------------------------------------
// What the lock logic reads and shows

rx::TuningChoicesForMeasurement Tuning::measurementChoices() const {
    rx::TuningChoicesForMeasurement c;
    c.lock.carrierLoopItem = RgAlgo->ItemIndex();
    c.lock.dvbModeItem = DVBmodeRg->ItemIndex();
    c.lock.searchAlgoItem = AlgoDeRecherche->ItemIndex();
    c.dvbsCodeRateItem = FecSQPSKrg->ItemIndex();
    c.lowSymbolRate = LowSRcheck->Checked();
    c.fecManual = SelectModRg->ItemIndex() == 1;
    c.modulationItem = ModulationRg->ItemIndex();
    const controls::TRadioGroup* rates[] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    c.s2RateItem = c.modulationItem >= 0 && c.modulationItem <= 3 ? rates[c.modulationItem]->ItemIndex() : -1;
    c.shortFrame = FrameRg->ItemIndex() == 1;
    c.pilotsItem = PilotsRg->ItemIndex();
    return c;
}

void Tuning::ShowDeviationTarget(std::int32_t v) { DeviationCibleTxt->setText(kHz(v)); }

void Tuning::ShowColdWarm(bool shown) {
    st_.ColdWarmShown = shown;
    ColdWarmTxt->setVisible(shown);
}

void Tuning::StreamThreadTone(bool running) {
    // Items of the tone choice: "OFF", "ON", "TS".
    ReceiverHardware* hw = ctx_.hardware;
    if (Rg22kHz->ItemIndex() != 2 || !hw) return;
    hw->demod.WriteSTVRegister(profile().dualPath ? hw::reg::P2_DISTXCFG : hw::reg::DISTXCTL, running ? 0 : 2);
}

// ---------------------------------------------------------------------------------------------
// DVB mode, modulation and code rate

void Tuning::applyErrorCounterGroups(bool s2) {
    const bool demodSource = measurement().DemodRateMeasured();
    measurement().ShowErrorCounters(s2, demodSource);
    measurement().chooseEventCount(demodSource ? 7 : s2 ? 1 : 0);
}

void Tuning::showCodeRate(int item) {
    rx::MeasurementCore& m = measurement();
    if (const auto rate = vt::DvbsCodeRateText(item)) {
        m.ShowCodeRate(std::string(*rate));
        std::string cn = settings().Setting(*vt::DvbsCnSettingKey(item));
        if (cn.size() < 2 || cn.compare(cn.size() - 2, 2, "dB") != 0) cn += "dB";
        m.ShowCnNeeded(cn);
    }
    if (item < 0 || item > 6) return;
    const auto value = vt::CnNeededFromText(m.CnNeededText());
    if (value) {
        st_.CnNeeded = *value;
        m.ShowCnNeededVisible(true);
    } else {
        log("error CNneeded");
    }
}

void Tuning::DVBmodeRgClick() {
    ReceiverState& st = st_;
    rx::MeasurementCore& m = measurement();
    ReceiverHardware* hw = ctx_.hardware;
    auto dlog = [this](const char* line) {
        if (debug()) log(line);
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
        m.ShowThirdErrorCount(true);
        m.SetErrorTypeControl();
    };
    auto sCounters = [&] {
        applyErrorCounterGroups(false);
        m.ShowThirdErrorCount(false);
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
            st_.InfoProgramTxt = "DVB-S2";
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
            m.ShowCnNeededVisible(true);
            m.HideSignalReport();
            pending_.SetAgc2Ref(56);
            if (!writeMode(0x99)) return;
            const int modulation = ModulationRg->ItemIndex();
            ModulationRg->setItemIndex(-1);
            ModulationRg->setItemIndex(modulation);
            FrameRg->setItemIndex(0);
            PilotsRg->setItemIndex(0);
            measurement().SetLDPCmode();
            s2Counters();
        } else {
            st_.InfoProgramTxt = "DVB-S";
            dlog("Réglage choix modulation DVB S_QPSK");
            ModulationRg->setItemIndex(vt::QPSK);
            ModulationRg->setEnabled(false);
            showS2Groups(false);
            FecSQPSKrg->setVisible(true);
            FecSQPSKrg->setEnabled(true);
            if (FecSQPSKrg->ItemIndex() == 0) {
                m.ShowCnNeededVisible(false);
                std::array<bool, 7> checked{};
                const int boxOfItem[7] = {-1, 3, 5, 6, 8, 9, 10};  // CBox12, Cbox23, Cbox34, Cbox56, Cbox67, Cbox78
                for (int i = 1; i < 7; ++i) checked[i] = CodeRateBoxes[boxOfItem[i]]->Checked();
                FecSQPSKrg->setItemIndex(vt::HighestCheckedDvbsItem(checked).value_or(-1));
            } else {
                showCodeRate(FecSQPSKrg->ItemIndex());
            }
            m.HideSignalReport();
            dlog("réglage DVBmode mode solo DVB S avec choix des FECs");
            pending_.SetAgc2Ref(vt::Agc2RefForDvbMode(vt::DvbModeS, lowSr()));
            if (!writeMode(0x59)) return;
            measurement().StopLDPCmode();
            sCounters();
        }
        pending_.readDMDCFGMDbtnClick();
    } else if (SelectModRg->ItemIndex() == 0) {
        // 4. Auto.
        AllFECPanel->setVisible(true);
        ManualFECPanel->setVisible(false);
        if (mode < 0) return;
        if (mode == vt::DvbModeS) {
            st_.InfoProgramTxt = "DVB-S";
            FecSQPSKrg->setEnabled(true);
            if (FecSQPSKrg->ItemIndex() == 0) {
                m.ShowCnNeededVisible(false);
            } else {
                showCodeRate(FecSQPSKrg->ItemIndex());
            }
            m.HideSignalReport();
            st.RollOffFactor = 0.35;
            dlog("réglage DVBmode mode blind DVBS");
            pending_.SetAgc2Ref(vt::Agc2RefForDvbMode(vt::DvbModeS, lowSr()));
            if (!writeMode(0x59)) return;
            measurement().StopLDPCmode();
            sCounters();
        } else if (mode == vt::DvbModeS2) {
            st_.InfoProgramTxt = "DVB-S2";
            FecSQPSKrg->setEnabled(false);
            dlog("réglage DVBmode mode blind DVBS2");
            ISSCheckBox->setChecked(false);
            ISSCheckBox->setEnabled(false);
            m.ShowCnNeededVisible(true);
            m.HideSignalReport();
            pending_.SetAgc2Ref(56);
            if (!writeMode(0x99)) return;
            measurement().SetLDPCmode();
            s2Counters();
        } else {
            st_.InfoProgramTxt = "";
            if (FecSQPSKrg->ItemIndex() > 0) showCodeRate(FecSQPSKrg->ItemIndex());
            m.HideSignalReport();
            FecSQPSKrg->setEnabled(false);
            FecSQPSKrg->setItemIndex(0);
            dlog("réglage DVBmode mode blind AutoDVB");
            pending_.SetAgc2Ref(56);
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
        if (debug()) log(line);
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
        expert().fec().getSTV0903FECvalues();
    }
}

void Tuning::Select2ModRgOldClick() {
    if (debug()) log("Selectmode clicked ***");
    pending_.ClearStationMessageFields();
    if (DVBmodeRg->ItemIndex() == vt::DvbModeAuto) DVBmodeRg->setItemIndex(vt::DvbModeS);
    if (SelectModRg->ItemIndex() == 1) {
        for (QWidget* w : std::initializer_list<QWidget*>{FplugChoiceRg, RgLNB, Rg22kHz}) w->setVisible(false);
        if (DVBmodeRg->ItemIndex() == vt::DvbModeS) FecSQPSKrg->setEnabled(true);
    } else if (SelectModRg->ItemIndex() == 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{FplugChoiceRg, RgLNB, Rg22kHz}) w->setVisible(true);
    }
    if (debug()) log("Fin de SelectmodeRgclic");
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
    if (modulation == vt::QPSK && debug()) log("Réglage choix FECs pour modulation solo S2_QPSK");
    // 3. The code rate: the one last measured, else the highest checked box.
    if (modulation >= 0) {
        const bool measured = measurement().CodeRateKnown() || lampOn(vs::Lamp::Fec);
        const ReceiverState& st = st_;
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
    ReceiverState& st = st_;
    st.ColdLockSeenFlag = false;
    ShowColdWarm(false);
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    if (s2Shown() || DVBmodeRg->ItemIndex() == vt::DvbModeS2) {
        measurement().SetLDPCmode();
        OptimiseParametres();
        rearmAutoPid();
    }
    StartSearchClick();
}

void Tuning::FEC_DVBSRgClick() {
    ReceiverState& st = st_;
    // 1-2.
    st.ColdLockSeenFlag = false;
    st.WarmStartFlag = false;
    ShowColdWarm(false);
    AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    if (!(s2Shown() || DVBmodeRg->ItemIndex() == vt::DvbModeS2)) {
        // 3-5.
        if (DVBmodeRg->ItemIndex() == vt::DvbModeS) measurement().StopLDPCmode();
        const int item = FecSQPSKrg->ItemIndex();
        const std::uint8_t value = vt::PunctureMask(item);
        if (item < 0) {
            measurement().ShowCnNeededVisible(false);
        } else {
            showCodeRate(item);
        }
        // 6.
        ReceiverHardware* hw = ctx_.hardware;
        if (!hw || !hw::SetViterbiPunctures(hw->demod, value, hw->demod.PathOffset)) return;
        OptimiseParametres();
        rearmAutoPid();
        if (debug()) {
            log("PRVIT Maj par choix fec DVBS");
            pending_.ShowPRVIT(hex2(static_cast<std::uint8_t>(value & 0x3F)));
        }
    }
    // 7.
    StartSearchClick();
}

void Tuning::OptimiseParametres() {
    ReceiverState& st = st_;
    const vt::OptimiseRow row = vt::OptimiseParametres(st.SymbolRate, nim(), LowSRcheck->Checked(), autoPllCorrQPSK->Checked());
    st.Aclc = row.aclc;
    st.Bclc = row.bclc;
    st.Agc1Ceiling = row.agc1Ceiling;
    st.Agc1Floor = row.agc1Floor;
    st.Agc2Ceiling = row.agc2Ceiling;
    pending_.SetCarrierLoopBars(row.trackBarACLCe, row.trackBarBCLCe, row.tbarPllcorrQPSK);
}

}  // namespace receiver

namespace receiver {

// The expert side's controls moved by a tuning run their operations as the operator's change would.
void Tuning::PendingPeerOperations::SelectDCOffsetComp(int item) {
    if (core) core->expert().controls().change("RgDCoffsetComp", item);
}
void Tuning::PendingPeerOperations::readDMDCFGMDbtnClick() {
    if (core) core->expert().readDMDCFGMDbtnClick();
}
void Tuning::PendingPeerOperations::AfficheDerotatorConfig() {
    if (core) core->expert().AfficheDerotatorConfig();
}
void Tuning::PendingPeerOperations::SetAgc2Ref(int position) {
    if (core) core->expert().controls().change("AGC2RefBar", position);
}
bool Tuning::PendingPeerOperations::SymbolRateScanChosen() const {
    return expert && expert->tuner().RgSRfix->ItemIndex() == 1;
}
void Tuning::PendingPeerOperations::SetAmplifierInputs(bool lnaB, bool lnaC, int rfPath1, int rfPath2) {
    if (core) core->expert().SetAmplifierInputs(lnaB, lnaC, rfPath1, rfPath2);
}

// The MODCOD filter, FEC values and register read-backs of the expert panel.
void Tuning::PendingPeerOperations::setSTV0903FECvalues() {
    if (expert) expert->fec().setSTV0903FECvalues();
}
void Tuning::PendingPeerOperations::ShowPRVIT(const QString& text) {
    if (expert) expert->fec().PRVITtxt->setText(text);
}
void Tuning::PendingPeerOperations::ShowDMDCFGMD(const QString& text) {
    if (core) core->expert().controls().showText("DMDCFGMDtxt", text.toStdString());
}
void Tuning::PendingPeerOperations::ShowSYNTCTRL(const QString& text) {
    if (core) core->expert().controls().showText("SYNTCTRLtxt", text.toStdString());
}
void Tuning::PendingPeerOperations::ShowMasterClock(const QString& text) {
    if (core) core->expert().controls().showText("MasterClockTxt", text.toStdString());
}
void Tuning::PendingPeerOperations::ShowTMGCFG(const QString& text) {
    if (core) core->expert().controls().showText("TMGCFGtxt", text.toStdString());
}
void Tuning::PendingPeerOperations::ShowTMGCFG3(const QString& text) {
    if (core) core->expert().controls().showText("TMGCFG3txt", text.toStdString());
}
void Tuning::PendingPeerOperations::SetSymbolRateMinimumItems(const QStringList& items) {
    if (!core) return;
    std::vector<std::string> names;
    for (const QString& i : items) names.push_back(i.toStdString());
    core->expert().controls().setItems("SRminiTuningRg", std::move(names));
}
void Tuning::PendingPeerOperations::SelectSymbolRateMinimum(int item) {
    if (core) core->expert().ShowSymbolRateMinimum(item);
}
void Tuning::PendingPeerOperations::SetCarrierLoopBars(int aclc, int bclc, int pllQpsk) {
    if (core) core->expert().SetCarrierLoopBars(aclc, bclc, pllQpsk);
}
// The search-mode choice is an expert control, shown with the debug panel's controls.
void Tuning::PendingPeerOperations::ShowStreamResetAndScanChoice() {
    if (expert) expert->tuner().RgSRfix->setVisible(true);
}
void Tuning::PendingPeerOperations::ClearProgramTexts() {
    if (!serviceTables) return;
    serviceTables->ProviderTxt->setText("- - - - -");
    serviceTables->ProgramRcvTxt->clear();
}
void Tuning::PendingPeerOperations::ClearStationMessageFields() {
    if (stations) stations->ClearStationMessageFields();
}

}  // namespace receiver
