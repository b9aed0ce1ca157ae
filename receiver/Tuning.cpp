/*
 * Builds the receiver window's tuning controls on a panel, connects them so each operator input
 * becomes one call on the core's tuning object, and redraws them all whenever that object
 * publishes its panel. The constructor creates the widgets and wires the handlers through
 * onOperator, with context_ as receiver. It then subscribes to the change signal and draws once.
 * Drawing runs inside a Showing scope, so the signals that setting controls raises reach no
 * handler. The three entry fields share an event filter that turns focus loss and Enter into the
 * same requests as the key handlers; movingFocusAfterEntry_ stops the focus move that follows
 * Enter from sending a second request.
 */
#include "receiver/Tuning.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include <functional>

#include "common/tuning/DvbMode.h"
#include "receiver/ExpertControlsView.h"
#include "receiver/ViewSync.h"

namespace receiver {

namespace vt = vortle::tuning;

namespace {
// Accepts the raw value 13, which the filter's onEnter passes, as well as Qt's Return and Enter
// key codes, so both routes count as Enter.
bool isEnter(int key) { return key == 13 || key == Qt::Key_Return || key == Qt::Key_Enter; }
}  // namespace

// OnExit (focus leaves the field) and OnKeyPress of the entry fields.
class TuningFieldFilter : public QObject {
public:
    TuningFieldFilter() = default;
    std::function<void(QObject*)> onExit;
    std::function<void(QObject*)> onEnter;

    // Always returns false, so the field still receives every key and focus event after the
    // callbacks have run.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusOut) {
            // Another window or a popup taking the focus does not leave the field.
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            // Loss of focus to another window or to a popup is not treated as leaving the field.
            // Each callback runs only when it has been set.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && onExit) onExit(o);
        } else if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // Both Return and the keypad Enter count; the key event is still passed on to the
            // field.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && onEnter) onEnter(o);
        }
        return false;
    }
};

// ---------------------------------------------------------------------------------------------
// Controls

Tuning::Tuning(ReceiverCore& core, QWidget* panel) : core_(core), context_(std::make_unique<QObject>()) {
    using controls::TRadioGroup;
    // Creates a group on the panel and sets its caption and starting item. Draw then sets the item
    // from the core for each group it draws.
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
    // Range -1500..1500. The bar is disabled and only shows p.offsetBar from draw.
    OffsetFreqBar = makeTrackBar(panel, "OffsetFreqBar", -1500, 1500);
    OffsetFreqBar->setEnabled(false);  // display only
    FreqOffsetTxt = makeLabel(panel, "FreqOffsetTxt", "000kHz");
    DeviationCibleTxt = makeLabel(panel, "DeviationCibleTxt");
    LNAgainTxt = makeLabel(panel, "LNAgainTxt");
    ColdWarmTxt = makeLabel(panel, "ColdWarmTxt", "warm");
    ColdWarmTxt->setVisible(false);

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
    // Starts at item 4, "Warm start", until the first draw sets p.searchAlgorithm.
    AlgoDeRecherche = radio("AlgoDeRecherche", "Search Algorithm",
                            {"Blind scan at freq int", "Blind scan best guess", "Cold start SRinit CFR=0",
                             "Cold start SRinit CFRinit", "Warm start", "Warm start DVBS", "Warm start DVBS2", "Stop",
                             "Reset", "Next Channel", "Bandwidth scan"},
                            4);
    RgDerotAlgo = radio("RgDerotAlgo", "Algo1", {"costas", "citroen1", "citroen2"}, 0);
    RgAlgo = radio("RgAlgo", "Algo2", {"CNR>7dB", "CNR<7dB", "native"}, 2);
    Rgloop1 = radio("Rgloop1", "loop1", {"Off", "On"}, 0);
    rgLoop2 = radio("rgLoop2", "loop2", {"Off", "On"}, 0);
    SRmaxTuningRange = radio("SRmaxTuningRange", "SRmax", {"mclk/2", "mclk/4", "mclk/8"}, 2);
    FreqScanWidthRg = radio("FreqScanWidthRg", "Scan Width",
                            {"+/- 8000 kHz", "+/- 4000 kHz", "+/- 2000 kHz", "+/- 1000 kHz", "+/- 500 kHz",
                             "+/- 250 kHz", "+/-125 kHz"},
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
    // The panel must already have a layout here, because both FEC panels are added to
    // panel->layout().
    AllFECPanel = new QGroupBox(QStringLiteral("All FEC mode"), panel);
    AllFECPanel->setObjectName("AllFECPanel");
    AllFECPanel->setLayout(new QVBoxLayout);
    panel->layout()->addWidget(AllFECPanel);
    ManualFECPanel = makePanel(panel, "ManualFECPanel", new QVBoxLayout);
    panel->layout()->addWidget(ManualFECPanel);
    // Stays hidden until a draw sets p.manualFecShown.
    ManualFECPanel->setVisible(false);
    // Places its groups in ManualFECPanel rather than on the panel, so hiding that frame hides all
    // of them together.
    auto manualRadio = [this](const char* name, const char* caption, const QStringList& items, int item) {
        TRadioGroup* r = makeRadio(ManualFECPanel, name, items);
        r->setCaption(caption);
        r->setItemIndex(item);
        return r;
    };
    // Takes the item captions from the core's code-rate table for one modulation. Each string_view
    // is converted with its explicit length, because it need not end in a null.
    auto ratesOf = [](int modulation) {
        QStringList l;
        for (std::string_view r : vt::CodeRatesOf(modulation)) l << QString::fromUtf8(r.data(), int(r.size()));
        return l;
    };
    ModulationRg = manualRadio("ModulationRg", "Modulation", {"QPSK", "8PSK", "16APSK", "32APSK"}, 0);
    FrameRg = manualRadio("FrameRg", "Frame", {"Long", "Short"}, 0);
    PilotsRg = manualRadio("PilotsRg", "Pilots", {"On", "Off"}, 0);
    FecSQPSKrg = manualRadio("FecSQPSKrg", "FEC DVBS", {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"}, 0);
    // The four S2 rate groups follow the order QPSK, 8PSK, 16APSK, 32APSK. connectHandlers and
    // draw use the same order, with index i in chooseS2Rate and p.s2Rates.
    FecS2QPSKrg = manualRadio("FecS2QPSKrg", "FEC QPSK", ratesOf(vt::QPSK), -1);
    Fec8PSKrg = manualRadio("Fec8PSKrg", "FEC_8PSK", ratesOf(vt::PSK8), -1);
    FEC16APSKrg = manualRadio("FEC16APSKrg", "FEC_16APSK", ratesOf(vt::APSK16), -1);
    FEC32APSKrg = manualRadio("FEC32APSKrg", "FEC_32APSK", ratesOf(vt::APSK32), -1);
    ISSCheckBox = makeCheck(AllFECPanel, "ISSCheckBox", "ISS");
    const char* modulationBoxes[] = {"chkQPSK", "chk8PSK", "chk16APSK", "chk32APSK"};
    const char* modulationCaptions[] = {"QPSK", "8PSK", "16APSK", "32APSK"};
    // All four boxes start checked. Index i matches modulationBoxes and modulationCaptions, and
    // later p.modulationBoxes[i].
    for (int i = 0; i < 4; ++i) {
        ModulationBoxes[i] = makeCheck(AllFECPanel, modulationBoxes[i], modulationCaptions[i]);
        ModulationBoxes[i]->setChecked(true);
    }
    const char* rateBoxes[] = {"Cbox14", "Cbox13", "Cbox25", "CBox12", "Cbox35", "Cbox23", "Cbox34",
                               "Cbox45", "Cbox56", "Cbox67", "Cbox78", "Cbox89", "Cbox910"};
    // Index i takes its object name from rateBoxes and its caption from vt::kCodeRateBoxes at the
    // same position, so both arrays must keep the same rate order.
    for (int i = 0; i < 13; ++i) {
        const std::string_view r = vt::kCodeRateBoxes[static_cast<std::size_t>(i)];
        CodeRateBoxes[i] = makeCheck(AllFECPanel, rateBoxes[i], QString::fromUtf8(r.data(), int(r.size())));
        CodeRateBoxes[i]->setChecked(true);
    }

    // Handlers are connected before the first draw. That draw runs in a Showing scope, so the
    // values it sets send nothing back to the core.
    connectHandlers();
    // listener_ keeps the connection id, which the destructor needs in order to disconnect.
    listener_ = t().changed.connect([this](const rx::TuningPanel& p) { draw(p); });
    draw(t().panel());
}

// Disconnects from the core before the members are destroyed, so a later publish cannot call draw
// on this view.
Tuning::~Tuning() { core_.tuning().changed.disconnect(listener_); }

void Tuning::connectHandlers() {
    using controls::TRadioGroup;
    using controls::TzcCheckBox;
    using controls::TzGradBtn;
    QObject* ctx = context_.get();
    // Radio and check handlers go through onOperator and are skipped while a view is drawing.
    // Buttons connect directly, without that check.
    auto onRadio = [ctx](TRadioGroup* r, auto f) { onOperator(r, &TRadioGroup::OnClick, ctx, f); };
    auto onCheck = [ctx](TzcCheckBox* c, auto f) { onOperator(c, &TzcCheckBox::OnClick, ctx, f); };
    auto onButton = [ctx](TzGradBtn* b, auto f) { QObject::connect(b, &TzGradBtn::OnClick, ctx, f); };

    fieldFilter_ = std::make_unique<TuningFieldFilter>();
    // While an Enter request is moving the focus on, the exit it causes is ignored. The
    // symbol-rate field sends its own request; the frequency and LNB offset fields both send
    // mskFrequencyChange, which reads both texts.
    fieldFilter_->onExit = [this](QObject* o) {
        if (movingFocusAfterEntry_) return;
        if (o == mskSymbolRate) mskSymbolRateChange();
        else mskFrequencyChange();
    };
    // Passes 13 so the key-press handlers' isEnter test succeeds and they also move the focus.
    fieldFilter_->onEnter = [this](QObject* o) {
        if (o == mskSymbolRate) mskSymbolRateKeyPress(13);
        else mskFrequencyKeyPress(13);
    };
    for (QLineEdit* e : {static_cast<QLineEdit*>(mskFrequency), static_cast<QLineEdit*>(MskLNBOffset),
                         static_cast<QLineEdit*>(mskSymbolRate)})
        e->installEventFilter(fieldFilter_.get());
    // Every edit of either field sends both texts as "edited". The entered request comes only from
    // exit or Enter.
    onOperator(mskFrequency, &QLineEdit::textChanged, ctx, [this] { mskFrequencyPrepareChange(); });
    onOperator(MskLNBOffset, &QLineEdit::textChanged, ctx, [this] { mskFrequencyPrepareChange(); });
    onOperator(mskSymbolRate, &QLineEdit::textChanged, ctx, [this] { mskSymbolRatePrepareChange(); });

    onButton(OffsetSignBtn, [this] { OffsetSignBtnClick(); });
    onButton(CopyFreqBtn, [this] { CopyFreqBtnClick(); });
    onButton(CorrectLNBFreqBtn, [this] { CorrectLNBFreqBtnClick(); });
    onCheck(DopplerCheckbox, [this] { DopplerCheckboxClick(); });
    onCheck(KeepItcheckbox, [this] { t().setKeepOffset(KeepItcheckbox->Checked(), rx::Change::Always); });
    onRadio(RgLNB, [this] { setVoltageLNBClick(); });
    onRadio(Rg22kHz, [this] { Switch22kHzOnOffClick(); });
    onRadio(FplugChoiceRg, [this] { FplugChoiceRgClick(); });

    onCheck(WideSRScan, [this] { t().setWideScan(WideSRScan->Checked(), rx::Change::Always); });
    TzcCheckBox* pll[] = {Autopllcorr8PSK, AutopllcorrAPSK, AutoPllCorrQPSK2, autoPllCorrQPSK};
    // pll is a local array, so each lambda captures its box pointer c by value instead of reading
    // the array later. i follows the order 8PSK, APSK, QPSK2, QPSK given to setAutoPll.
    for (int i = 0; i < 4; ++i) onCheck(pll[i], [this, i, c = pll[i]] { t().setAutoPll(i, c->Checked(), rx::Change::Always); });
    onCheck(DXmodeChk, [this] { t().setDxMode(DXmodeChk->Checked()); });
    onButton(Button3, [this] { StartSearchClick(); });
    onButton(Onesearch, [this] { OnesearchClick(); });
    // A plain QCheckBox's toggled signal also fires for setChecked from code, and onOperator is
    // what keeps draw's setChecked from calling setWarmScan.
    onOperator(WarmScanCheck, &QCheckBox::toggled, ctx, [this] { WarmScanCheckClick(); });
    onButton(ResetColdBtn, [this] { ResetColdBtnClick(); });
    onRadio(AlgoDeRecherche, [this] { ChangeAlgoRecherche(); });
    onRadio(RgDerotAlgo, [this] { RgDerotAlgoClick(); });
    onRadio(RgAlgo, [this] { RgAlgoClick(); });
    // The loop switches are the expert controls of the chip's loop bits: a click switches the loop
    // on the chip (the derotator cleared, a new search when switched on), and each read-out of the
    // derotator's set-up shows the chip's bits on them.
    loopView_ = std::make_unique<ExpertControlsView>(core_.expert().controls());
    loopView_->bind(Rgloop1, "Rgloop1");
    loopView_->bind(rgLoop2, "rgLoop2");
    // The chosen index is passed to the core as it is: 0..2 for SRmax and 0..6 for the scan width.
    onRadio(SRmaxTuningRange, [this] { t().chooseSrMax(SRmaxTuningRange->ItemIndex()); });
    onRadio(FreqScanWidthRg, [this] { t().chooseScanWidth(FreqScanWidthRg->ItemIndex()); });
    onCheck(LowSRcheck, [this] { LowSRonoff(); });

    onRadio(DVBmodeRg, [this] { DVBmodeRgClick(); });
    onRadio(SelectModRg, [this] { SelectModRgClick(); });
    onRadio(Select2ModRgOld, [this] { Select2ModRgOldClick(); });
    onRadio(ModulationRg, [this] { ModulationRgClick(); });
    onRadio(FrameRg, [this] { t().chooseFrame(FrameRg->ItemIndex(), rx::Change::Always); });
    onRadio(PilotsRg, [this] { t().choosePilots(PilotsRg->ItemIndex(), rx::Change::Always); });
    TRadioGroup* s2[] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    // Same capture pattern as the PLL boxes, because s2 is local to this function.
    for (int i = 0; i < 4; ++i) onRadio(s2[i], [this, i, g = s2[i]] { t().chooseS2Rate(i, g->ItemIndex(), rx::Change::Always); });
    onRadio(FecSQPSKrg, [this] { FEC_DVBSRgClick(); });
    onCheck(ISSCheckBox, [this] { t().setIss(ISSCheckBox->Checked()); });
    for (int i = 0; i < 4; ++i)
        onCheck(ModulationBoxes[static_cast<std::size_t>(i)], [this, i] {
            // Reads the box from the member array when the handler runs; that array lives as long
            // as this object.
            controls::TzcCheckBox* c = ModulationBoxes[static_cast<std::size_t>(i)];
            // A box set from code, not clicked, is only kept.
            if (c->hasFocus())
                t().fecBoxClicked(rx::FecBoxGroup::Modulation, i, c->Checked());
            else
                t().setFecBox(rx::FecBoxGroup::Modulation, i, c->Checked());
        });
    // Code-rate boxes always go through fecBoxClicked, with no focus test, unlike the modulation
    // boxes.
    for (int i = 0; i < 13; ++i)
        onCheck(CodeRateBoxes[static_cast<std::size_t>(i)], [this, i] {
            t().fecBoxClicked(rx::FecBoxGroup::CodeRate, i, CodeRateBoxes[static_cast<std::size_t>(i)]->Checked());
        });
}

// ---------------------------------------------------------------------------------------------
// Handlers

void Tuning::mskFrequencyChange() { t().enterFrequency(mskFrequency->text().toStdString(), MskLNBOffset->text().toStdString()); }

// Runs on every text change, so the core sees each keystroke in either field.
void Tuning::mskFrequencyPrepareChange() {
    t().frequencyEdited(mskFrequency->text().toStdString(), MskLNBOffset->text().toStdString());
}

// Any key other than Enter returns false and does nothing. For Enter, the request is sent first;
// then the flag is held true only while focusAfterEntry runs, and the rollback restores it when
// the scope ends.
bool Tuning::mskFrequencyKeyPress(int key) {
    if (!isEnter(key)) return false;
    mskFrequencyChange();
    const QScopedValueRollback<bool> moving(movingFocusAfterEntry_, true);
    // The focus moves only when the window is shown, the decoding panel exists and a callback has
    // been set.
    if (core_.state().WindowShown && core_.panels.decoding && focusAfterEntry) focusAfterEntry();
    return true;
}

void Tuning::OffsetSignBtnClick() { t().toggleOffsetSign(); }
void Tuning::CopyFreqBtnClick() { t().copyFoundFrequency(); }
void Tuning::CorrectLNBFreqBtnClick() { t().adaptLnbOffset(); }
void Tuning::DopplerCheckboxClick() { t().setDoppler(DopplerCheckbox->Checked(), rx::Change::Always); }
void Tuning::setVoltageLNBClick() { t().chooseLnbSupply(RgLNB->ItemIndex(), rx::Change::Always); }
void Tuning::Switch22kHzOnOffClick() { t().chooseTone(Rg22kHz->ItemIndex(), rx::Change::Always); }
void Tuning::FplugChoiceRgClick() { t().chooseRfInput(FplugChoiceRg->ItemIndex(), rx::Change::Always); }

void Tuning::mskSymbolRatePrepareChange() { t().symbolRateEdited(mskSymbolRate->text().toStdString()); }

// Same sequence as mskFrequencyKeyPress: request, then a guarded focus move, then true.
bool Tuning::mskSymbolRateKeyPress(int key) {
    if (!isEnter(key)) return false;
    mskSymbolRateChange();
    const QScopedValueRollback<bool> moving(movingFocusAfterEntry_, true);
    if (core_.state().WindowShown && core_.panels.decoding && focusAfterEntry) focusAfterEntry();
    return true;
}

// Sends only the symbol-rate text. Frequency and offset travel with mskFrequencyChange.
void Tuning::mskSymbolRateChange() { t().enterSymbolRate(mskSymbolRate->text().toStdString()); }
void Tuning::StartSearchClick() { t().StartSearchClick(); }
void Tuning::OnesearchClick() { t().OnesearchClick(); }
void Tuning::WarmScanCheckClick() { t().setWarmScan(WarmScanCheck->isChecked(), rx::Change::Always); }
void Tuning::ResetColdBtnClick() { t().ResetColdBtnClick(); }
// The index 0..10 follows the AlgoDeRecherche items, from "Blind scan at freq int" to "Bandwidth
// scan".
void Tuning::ChangeAlgoRecherche() { t().AlgoDeRechercheClick(AlgoDeRecherche->ItemIndex()); }
void Tuning::RgDerotAlgoClick() { t().chooseDerotatorAlgorithm(RgDerotAlgo->ItemIndex(), rx::Change::Always); }
void Tuning::RgAlgoClick() { t().chooseCarrierLoopAlgorithm(RgAlgo->ItemIndex(), rx::Change::Always); }
void Tuning::LowSRonoff() { t().setLowSymbolRate(LowSRcheck->Checked(), rx::Change::Always); }
void Tuning::DVBmodeRgClick() { t().chooseDvbMode(DVBmodeRg->ItemIndex(), rx::Change::Always); }
void Tuning::SelectModRgClick() { t().chooseFecMode(SelectModRg->ItemIndex(), rx::Change::Always); }
void Tuning::Select2ModRgOldClick() { t().chooseSelectMode(Select2ModRgOld->ItemIndex(), rx::Change::Always); }
void Tuning::ModulationRgClick() { t().chooseModulation(ModulationRg->ItemIndex(), rx::Change::Always); }
void Tuning::FEC_DVBS2_RgClick() { t().FEC_DVBS2_RgClick(); }
void Tuning::FEC_DVBSRgClick() { t().chooseDvbsRate(FecSQPSKrg->ItemIndex(), rx::Change::Always); }
void Tuning::OptimiseParametres() { t().OptimiseParametres(); }

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {
// Sets the item, enabled state and visibility on every draw. An empty caption keeps the group's
// current caption.
void drawGroup(controls::TRadioGroup* g, const rx::GroupChoice& c) {
    g->setItemIndex(c.item);
    g->setEnabled(c.enabled);
    g->setVisible(c.shown);
    if (!c.caption.empty()) g->setCaption(QString::fromStdString(c.caption));
}
// Calls setText only when the text differs, so unchanged labels are not rewritten on each publish.
void drawText(QLabel* l, const std::string& s) {
    const QString t = QString::fromStdString(s);
    if (l->text() != t) l->setText(t);
}
}  // namespace

void Tuning::draw(const rx::TuningPanel& p) {
    // While quiet exists, every onOperator handler ignores the signals that the setters below
    // raise.
    const Showing quiet;
    const ReceiverState& st = core_.state();
    // Field texts are rewritten only when the core bumps entrySerial. Example: the operator types
    // a digit, textChanged calls frequencyEdited, and the core publishes with the same serial; the
    // typed text stays, and only the colours below change.
    if (p.entrySerial != drawnEntries_) {
        drawnEntries_ = p.entrySerial;
        auto field = [](QLineEdit* e, const std::string& text) {
            const QString t = QString::fromStdString(text);
            if (e->text() != t) e->setText(t);
        };
        field(mskFrequency, p.frequencyText);
        field(MskLNBOffset, p.offsetText);
        field(mskSymbolRate, p.symbolRateText);
    }
    mskFrequency->setColor(p.frequencyColour);
    MskLNBOffset->setColor(p.frequencyColour);
    // The sign caption comes from the receiver state, not from the panel struct.
    OffsetSignBtn->setCaption(st.LnbOffsetMinus ? "-" : "+");
    DopplerCheckbox->setChecked(p.doppler);
    KeepItcheckbox->setChecked(p.keepOffset);
    drawGroup(RgLNB, p.lnb);
    drawGroup(Rg22kHz, p.tone);
    drawGroup(FplugChoiceRg, p.rfInput);
    drawText(FrequenceIFDemandeeTxt, p.ifAsked);
    drawText(FreqWithLNBAsked, p.frequencyAsked);
    OffsetFreqBar->setValue(p.offsetBar);
    drawText(FreqOffsetTxt, p.frequencyOffset);
    drawText(DeviationCibleTxt, p.deviationTarget);
    // Cold/warm visibility is likewise read from the receiver state.
    ColdWarmTxt->setVisible(st.ColdWarmShown);

    mskSymbolRate->setColor(p.symbolRateColour);
    WideSRScan->setChecked(p.wideScan);
    Autopllcorr8PSK->setChecked(p.autoPll8Psk);
    AutopllcorrAPSK->setChecked(p.autoPllApsk);
    AutoPllCorrQPSK2->setChecked(p.autoPllQpsk2);
    autoPllCorrQPSK->setChecked(p.autoPllQpsk);
    LowSRcheck->setChecked(p.lowSymbolRate.checked);
    LowSRcheck->setEnabled(p.lowSymbolRate.enabled);
    DXmodeChk->setChecked(p.dxMode);
    WarmScanCheck->setChecked(p.warmScan.checked);
    WarmScanCheck->setVisible(p.warmScan.shown);
    AlgoDeRecherche->setItemIndex(p.searchAlgorithm);
    RgDerotAlgo->setItemIndex(p.derotatorAlgorithm);
    RgAlgo->setItemIndex(p.carrierLoopAlgorithm);
    // An empty first entry leaves the current items in place. Otherwise the list is replaced only
    // when it differs, and only then does drawGroup choose the item.
    if (!p.srMaxItems[0].empty()) {
        QStringList items;
        for (const std::string& i : p.srMaxItems) items << QString::fromStdString(i);
        if (SRmaxTuningRange->Items() != items) SRmaxTuningRange->setItems(items);
    }
    drawGroup(SRmaxTuningRange, p.srMax);
    FreqScanWidthRg->setItemIndex(p.scanWidth);
    drawText(nbSSCTxt, p.searchCount);
    drawText(NbOneSearchTxt, p.reSearchCount);
    drawText(offsetparametreTxt, p.carrierInitOffset);
    drawText(verifCFRinit1Txt, p.carrierInitHigh);
    drawText(verifCFRinit0Txt, p.carrierInitLow);
    drawText(DMDCFG2txt, p.dmdcfg2);
    drawText(VITSCALEtxt, p.vitscale);
    // Only ever shows the button and never hides it, and does nothing until SetReconfigButton has
    // been called.
    if (reconfigButton_ && p.reconfigShown) reconfigButton_->setVisible(true);

    DVBmodeRg->setItemIndex(p.dvbMode);
    SelectModRg->setItemIndex(p.fecMode);
    Select2ModRgOld->setItemIndex(p.selectMode);
    drawGroup(ModulationRg, p.modulation);
    drawGroup(FrameRg, p.frame);
    drawGroup(PilotsRg, p.pilots);
    drawGroup(FecSQPSKrg, p.dvbsRate);
    // Same modulation order as in the constructor and connectHandlers.
    controls::TRadioGroup* s2[] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    for (std::size_t i = 0; i < 4; ++i) drawGroup(s2[i], p.s2Rates[i]);
    AllFECPanel->setVisible(p.allFecShown);
    ManualFECPanel->setVisible(p.manualFecShown);
    ISSCheckBox->setChecked(p.iss.checked);
    ISSCheckBox->setEnabled(p.iss.enabled);
    // Because this runs inside the Showing scope, none of these setChecked calls reaches
    // fecBoxClicked or setFecBox.
    for (std::size_t i = 0; i < 4; ++i) ModulationBoxes[i]->setChecked(p.modulationBoxes[i]);
    for (std::size_t i = 0; i < 13; ++i) CodeRateBoxes[i]->setChecked(p.codeRateBoxes[i]);
}

}  // namespace receiver
