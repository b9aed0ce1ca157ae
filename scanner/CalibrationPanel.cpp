/*
 * Runs the scanner's PPM calibration mode. The image button toggles detection: it narrows the
 * sweep to step 1 and 250 kHz, then later restores the kept step and width. The sweep's analyses
 * arrive through ScanAnalysed, which fills the readouts and enables "get ppm". That button folds
 * the measured offset into the shared ScannerState's CalibrationPPM, with SavedPPM following it.
 * "write ppm" asks its question on the window thread, writes the record on the bus, and shows the
 * outcome back through ShownAfter::Later. Attach supplies the user area and EEPROM words; without
 * them, the dump, clear and write actions only log or return.
 */
#include "scanner/CalibrationPanel.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSignalBlocker>

#include <cmath>

#include "common/settings/Numbers.h"
#include "common/calibration/PpmRecord.h"
#include "controls/MovablePanel.h"
#include "scanner/FormControls.h"
#include "scanner/ShownAfter.h"
#include "scanner/SweepPanel.h"

namespace scanner {

namespace {
// This is the sweep width asked while detection is on. The width in force before is kept in
// keptScanWidth_ and asked again on leaving.
constexpr std::uint32_t kPpmScanWidth = 250;  // kHz
// This is the readout text while no measurement stands; clearReadouts puts it back.
const QString kNoValue = QStringLiteral("........");

QString q(const std::string& s) { return QString::fromStdString(s); }
// Two decimals are used, and the same text serves both the display and the write's question.
std::string ppmText(double ppm) { return vortle::settings::FormatFixed(ppm, 2); }
}  // namespace

CalibrationPanel::CalibrationPanel(const Wiring& w, QWidget* parent) : QFrame(parent), w_(w), pictures_(this) {
    setObjectName("CalibrationPanel");
    setFrameShape(QFrame::StyledPanel);
    // The mode button stays in view; the panel of the mode floats where the window places it, and
    // the operator may drag it elsewhere.
    PPM_Panel = new controls::MovablePanel(this);
    PPM_Panel->setObjectName("PPM_Panel");
    PPM_Panel->setFrameShape(QFrame::StyledPanel);
    PPM_Panel->setAutoFillBackground(true);
    // The lamp's two pictures are looked up once from the standard set. setLamp switches between
    // them.
    pictures_.AddStandard();
    lampPictures_.on = pictures_.Find("LedVerteCyan");
    lampPictures_.off = pictures_.Find("ledRougeCyan");

    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    auto* grid = new QGridLayout(PPM_Panel);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    auto caption = [this](const char* text) { return new QLabel(QString::fromUtf8(text), PPM_Panel); };
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };

    DetectPPMbtn = named(new instruments::TImage(this), "DetectPPMbtn");
    DetectPPMbtn->AssignPicture(pictures_.Find("BoutonOrangeOutCyan"));
    DetectPPMbtn->setFixedSize(24, 24);
    getPPMbtn = FormButton(PPM_Panel, "get ppm", "getPPMbtn");
    ZeroPPMchk = FormCheckBox(PPM_Panel, "0 ppm", "ZeroPPMchk");
    scanWritePPMbtn = FormButton(PPM_Panel, "write ppm", "scanWritePPMbtn");
    exitPPMmodeBtn = FormButton(PPM_Panel, "exit PPM", "exitPPMmodeBtn");
    DecalagePPMtxt = named(new QLabel(kNoValue, PPM_Panel), "DecalagePPMtxt");
    scanSignalwidth = named(new QLabel(kNoValue, PPM_Panel), "scanSignalwidth");
    PPMcorrectionTxt = named(new QLabel(kNoValue, PPM_Panel), "PPMcorrectionTxt");
    scanledPPM_OK = named(new instruments::TImage(PPM_Panel), "scanledPPM_OK");
    scanledPPM_OK->AssignPicture(lampPictures_.off);
    scanledPPM_OK->setFixedSize(16, 16);
    ReadEEprom128btn = FormButton(PPM_Panel, "ReadEEprom128", "ReadEEprom128btn");
    ReadEEpromBtn = FormButton(PPM_Panel, "ReadEEprom256", "ReadEEpromBtn");
    scanMemo3 = named(new controls::TzcMemo(PPM_Panel), "scanMemo3");
    // These stay disabled until ScanAnalysed accepts an analysis.
    getPPMbtn->setEnabled(false);
    scanWritePPMbtn->setEnabled(false);
    // The log of the mode takes what room the window gives the panel.
    scanMemo3->setMinimumHeight(40);

    outer->addWidget(new QLabel("Width", this), 0, 0);
    outer->addWidget(DetectPPMbtn, 0, 1);
    // Two rows of controls over the log: the measurement and what adopts it, then the way out
    // and the EEPROM dumps.
    grid->addWidget(caption("offset"), 0, 0);
    grid->addWidget(DecalagePPMtxt, 0, 1);
    grid->addWidget(caption("width"), 0, 2);
    grid->addWidget(scanSignalwidth, 0, 3);
    grid->addWidget(caption("ppm"), 0, 4);
    grid->addWidget(PPMcorrectionTxt, 0, 5);
    grid->addWidget(scanledPPM_OK, 0, 6);
    grid->addWidget(getPPMbtn, 0, 7);
    grid->addWidget(ZeroPPMchk, 0, 8);
    grid->addWidget(scanWritePPMbtn, 0, 9);
    grid->addWidget(exitPPMmodeBtn, 1, 0, 1, 2);
    grid->addWidget(ReadEEprom128btn, 1, 2, 1, 2);
    grid->addWidget(ReadEEpromBtn, 1, 4, 1, 2);
    grid->addWidget(scanMemo3, 2, 0, 1, 11);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(10, 1);

    // The question accepts only on OK. Cancel is the default button, so pressing Enter declines
    // the write. The member is a std::function and may be replaced.
    confirm = [this](const std::string& question) {
        QMessageBox box(QMessageBox::Critical, "Warning ", q(question), QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok;
    };

    connect(DetectPPMbtn, &instruments::TImage::OnClick, this, &CalibrationPanel::DetectPPMbtnClick);
    connect(getPPMbtn, &controls::TzGradBtn::OnClick, this, &CalibrationPanel::getPPMbtnClick);
    connect(ZeroPPMchk, &controls::TzcCheckBox::OnClick, this, &CalibrationPanel::ZeroPPMchkClick);
    connect(scanWritePPMbtn, &controls::TzGradBtn::OnClick, this, &CalibrationPanel::scanWritePPMbtnClick);
    connect(exitPPMmodeBtn, &controls::TzGradBtn::OnClick, this, &CalibrationPanel::exitPPMmodeBtnClick);
    connect(ReadEEprom128btn, &controls::TzGradBtn::OnClick, this, &CalibrationPanel::ReadEEprom128btnClick);
    connect(ReadEEpromBtn, &controls::TzGradBtn::OnClick, this, &CalibrationPanel::ReadEEpromBtnClick);
    // The panel stays hidden until affichePPMmode decides where it belongs.
    PPM_Panel->hide();
}

CalibrationPanel::~CalibrationPanel() = default;

void CalibrationPanel::Attach(std::unique_ptr<UserAreaStore> area, EepromWordSource words) {
    area_ = std::move(area);
    words_ = std::move(words);
}

// Bus work is posted under the kAlways kind, so it is not tied to one of the job kinds.
void CalibrationPanel::onBus(std::function<void()> work) { PostShown(bus_, vortle::BusWorker::kAlways, std::move(work)); }

// Lines produced on the bus reach the memos only through ShownAfter::Later, on the window's side.
void CalibrationPanel::log3Later(const std::string& line) {
    ShownAfter::Later([this, line] { log3(line); }, true);
}

void CalibrationPanel::log1Later(const std::string& line) {
    ShownAfter::Later([this, line] { log1(line); }, true);
}

// Without a user area, nothing is dumped. The dump runs on the bus, and its two line sinks post to
// scanMemo3 and to the window's memo.
void CalibrationPanel::dump(EepromDumpKind kind) {
    if (!area_) return;
    onBus([this, kind] {
        DumpEeprom(kind, *area_, words_,
                   {[this](const std::string& s) { log3Later(s); }, [this](const std::string& s) { log1Later(s); }});
    });
}

void CalibrationPanel::ReadEEprom128btnClick() { dump(EepromDumpKind::Bytes128); }

void CalibrationPanel::ReadEEpromBtnClick() { dump(EepromDumpKind::Bytes256); }

void CalibrationPanel::log3(const std::string& line) { scanMemo3->Lines().Add(q(line)); }

// Lines are dropped when the window gave no memo.
void CalibrationPanel::log1(const std::string& line) {
    if (w_.ScanMemo1) w_.ScanMemo1->Lines().Add(q(line));
}

// Listeners receive the new value after the text is set.
void CalibrationPanel::showCalibration() {
    if (w_.calibration_ppmTxt) w_.calibration_ppmTxt->setText(q(ppmText(w_.state->CalibrationPPM)));
    emit calibrationChanged(w_.state->CalibrationPPM);
}

void CalibrationPanel::setLamp(bool on) {
    // The lamp shows what the analysis decided; its Tag follows for the window's convention.
    lampPictures_.Switch(*scanledPPM_OK, on);
}

void CalibrationPanel::clearReadouts() {
    DecalagePPMtxt->setText(kNoValue);
    scanSignalwidth->setText(kNoValue);
    PPMcorrectionTxt->setText(kNoValue);
}

void CalibrationPanel::DetectPPMbtnClick() {
    ScannerState& st = *w_.state;
    BandSweep* sweep = w_.sweep ? w_.sweep->sweep() : nullptr;
    // On entering, the step and the sweep's asked width are kept, then step 1 and 250 kHz are
    // asked. The kept width is updated only when a sweep exists.
    if (!detectTag_) {
        analyseScanAsked_ = true;
        keptScanStep_ = st.ScanStep;
        keptScanWidth_ = w_.sweep && sweep ? w_.sweep->ScanWidthAsked() : keptScanWidth_;
        st.ScanStep = 1;
        if (w_.ScanPixelStepTxt) w_.ScanPixelStepTxt->setText("1");
        if (sweep) w_.sweep->AskScanWidth(kPpmScanWidth);
        DetectPPMbtn->AssignPicture(pictures_.Find("BoutonOrangeInCyan"));
        detectTag_ = true;
    } else {
        analyseScanAsked_ = false;
        st.ScanStep = keptScanStep_;
        if (w_.ScanPixelStepTxt) w_.ScanPixelStepTxt->setText(QString::number(st.ScanStep));
        if (sweep) w_.sweep->AskScanWidth(keptScanWidth_);
        DetectPPMbtn->AssignPicture(pictures_.Find("BoutonOrangeOutCyan"));
        detectTag_ = false;
    }
    DetectPPMbtn->setTag(detectTag_ ? 1 : 0);
    // The sweep's flag follows the panel's own flag. SetScanWidthPosition then runs, and
    // affichePPMmode comes last so the readouts and the panel's place match the new state.
    if (sweep) sweep->AnalyseScanAsked = analyseScanAsked_;
    if (w_.sweep) w_.sweep->SetScanWidthPosition();
    affichePPMmode();
}

// This leaves analysis without touching detectTag_, the button's picture, the step or the width.
// The button's next click takes the leaving branch and restores them.
void CalibrationPanel::exitPPMmodeBtnClick() {
    analyseScanAsked_ = false;
    if (w_.sweep && w_.sweep->sweep()) w_.sweep->sweep()->AnalyseScanAsked = false;
    affichePPMmode();
}

// Every call withdraws "get ppm" and the write until the next analysis. The readouts and lamp are
// reset only while analysis is asked. The panel is hidden before placePpmPanel runs and shown
// after it, so the callback moves a panel that is not visible.
void CalibrationPanel::affichePPMmode() {
    getPPMbtn->setEnabled(false);
    scanWritePPMbtn->setEnabled(false);
    lamp_.WriteEnabled = false;
    if (analyseScanAsked_) {
        clearReadouts();
        setLamp(false);
        lamp_.LampOn = false;
    }
    const PpmPanelAt at = analyseScanAsked_    ? PpmPanelAt::InTheWindow
                          : w_.state->DebugViewOn ? PpmPanelAt::InTheDebugView
                                                  : PpmPanelAt::Hidden;
    if (at == PpmPanelAt::Hidden) PPM_Panel->hide();
    if (placePpmPanel) placePpmPanel(at);
    if (at != PpmPanelAt::Hidden) PPM_Panel->show();
}

CalibrationRecordWriter::AreaClear CalibrationPanel::ClearEEprombtnClick() {
    // With no box, a default AreaClear is returned after the log line.
    if (!area_) {
        log1("no box: nothing cleared");
        return {};
    }
    return CalibrationRecordWriter(*area_, [this](const std::string& s) { log1(s); }).ClearUserArea();
}

void CalibrationPanel::ScanAnalysed(const ScanAnalysis& a) {
    // Analyses arriving while the mode is off, or not flagged as analysed, change nothing.
    if (!analyseScanAsked_ || !a.Analysed) return;
    scanSignalwidth->setText(q(a.WidthText));
    DecalagePPMtxt->setText(q(a.OffsetText));
    // lamp_.Update turns the offset into LampOn and WriteEnabled, which the lamp and the write
    // button then follow.
    lamp_.Update(a.OffsetkHz);
    setLamp(lamp_.LampOn);
    // No write is offered for a calibration the record cannot hold ("get ppm" said so).
    scanWritePPMbtn->setEnabled(lamp_.WriteEnabled && !NotWritableLine(w_.state->CalibrationPPM));
    // The measured value is kept until "get ppm" adopts it.
    measuredPPM_ = a.MeasuredPPM;
    PPMcorrectionTxt->setText(q(a.PpmText));
    getPPMbtn->setEnabled(true);
}

void CalibrationPanel::getPPMbtnClick() {
    ScannerState& st = *w_.state;
    // With 0 ppm ticked, the calibration in force is 0, so the measurement replaces it. Otherwise
    // the measurement is added, for example 1.50 + 0.25 = 1.75.
    if (ZeroPPMchk->Checked()) {
        st.CalibrationPPM = measuredPPM_;
        // Unticked without its handler: that would put the saved calibration back in force.
        const QSignalBlocker block(ZeroPPMchk);
        ZeroPPMchk->setChecked(false);
    } else {
        st.CalibrationPPM += measuredPPM_;
    }
    // SavedPPM follows, so a later tick and untick of 0 ppm comes back to the adopted value.
    st.SavedPPM = st.CalibrationPPM;
    showCalibration();
    // The calibration in force may lie outside what the box's record holds: it corrects the
    // tunings of this run, and the operator is told here that it will not be offered for writing.
    if (const auto line = NotWritableLine(st.CalibrationPPM)) log3(*line + ": it is used until the program ends");
    // The sweep is retuned with the new calibration. Both buttons then wait for a fresh analysis.
    if (w_.sweep) w_.sweep->ScanmskFrequencyChangeP1();
    getPPMbtn->setEnabled(false);
    scanWritePPMbtn->setEnabled(false);
    lamp_.WriteEnabled = false;
    clearReadouts();
}

void CalibrationPanel::ZeroPPMchkClick() {
    ScannerState& st = *w_.state;
    // A tick saves the calibration and applies 0. An untick puts the saved value back.
    if (ZeroPPMchk->Checked()) {
        st.SavedPPM = st.CalibrationPPM;
        st.CalibrationPPM = 0;
    } else {
        st.CalibrationPPM = st.SavedPPM;
    }
    showCalibration();
    // The receive path retuned once the sweep's band is, as in place.
    auto retune = [this] { emit receivePathRetuneRequested(); };
    if (w_.sweep) w_.sweep->ScanmskFrequencyChangeP1(retune);
    else retune();
}

void CalibrationPanel::scanWritePPMbtnClick() {
    ScannerState& st = *w_.state;
    // With no box, nothing is asked and nothing is posted.
    if (!area_) {
        log3("no box: nothing written");
        return;
    }
    namespace cal = vortle::calibration;
    const double ppm = st.CalibrationPPM;
    const std::string shown = ppmText(ppm);
    // The question is asked here, before the write is posted, for a value the record holds (with
    // the key the write is to use); a value it cannot hold is refused in the write's turn, unasked.
    const cal::RecordKey key = recordKeys ? recordKeys() : cal::DrawRecordKey();
    // The answer is true only when the value converts to hundredths, encodes with the key, and the
    // operator confirms. Otherwise false is carried to the writer without asking.
    const bool answer = cal::CalibrationToHundredths(ppm) && cal::EncodePPMRecord(ppm, key) && confirm &&
                        confirm(CalibrationRecordWriter::Question(shown));
    onBus([this, ppm, shown, key, answer] {
        CalibrationRecordWriter writer(
            *area_, [this](const std::string& s) { log3Later(s); }, false, [key] { return key; });
        const RecordWriteResult r =
            writer.scanWritePPMbtnClick(ppm, shown, [answer](const std::string&) { return answer; });
        // The result is stored and applied on the window's side after the bus job ends.
        ShownAfter::Later([this, r] {
            lastWrite_ = r;
            // Only a record read back as written replaces the calibration in force (by its
            // rounded value); every other outcome keeps the one in force.
            if (r.Outcome == RecordWriteOutcome::Written) w_.state->CalibrationPPM = r.CalibrationPPM;
            showCalibration();
        });
    });
}

}  // namespace scanner
