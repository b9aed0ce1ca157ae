// The ppm panel of the scanner's window: the ppm mode (a narrow, fine sweep whose every finished
// sweep is analysed for the reference-crystal error), "get ppm" (adopt the error measured), "0 ppm",
// "write ppm" (the calibration record in the box's EEPROM, through CalibrationRecordWriter) and the
// EEPROM log scanMemo3.
#pragma once

#include <QFrame>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/BusWorker.h"
#include "controls/instruments/ImageControls.h"
#include "controls/zGradBtn.h"
#include "controls/zMovePanel.h"
#include "controls/zcCheckBox.h"
#include "controls/zcMemo.h"
#include "scanner/CalibrationRecord.h"
#include "scanner/ScannerState.h"
#include "scanner/SweepDetector.h"

namespace scanner {

class SweepPanel;

class CalibrationPanel : public QFrame {
    Q_OBJECT
public:
    struct Wiring {
        ScannerState* state = nullptr;
        SweepPanel* sweep = nullptr;
        QLabel* calibration_ppmTxt = nullptr;
        QLabel* ScanPixelStepTxt = nullptr;
        controls::TzcMemo* ScanMemo1 = nullptr;
    };
    CalibrationPanel(const Wiring& w, QWidget* parent = nullptr);
    ~CalibrationPanel() override;

    // The user area and the EEPROM words of the box that the start-up brought up.
    void Attach(std::unique_ptr<UserAreaStore> area, EepromWordSource words);
    // The program's bus thread: the EEPROM's reads and writes run there, one after another in the
    // order asked, and what they log is shown here after (none: in place).
    void SetBus(vortle::BusWorker* bus) { bus_ = bus; }

    // The write question: a dialog in the program; tests answer it themselves.
    std::function<bool(const std::string& question)> confirm;
    // Draws the scramble key of a record write (tests draw their own).
    CalibrationRecordWriter::KeySource recordKeys = vortle::calibration::DrawRecordKey;
    // Where PPM_Panel shows: nowhere, in the window's room for it while the ppm mode is on, or
    // in the debug view while that is on (its EEPROM dumps and log stay in reach there).
    enum class PpmPanelAt { Hidden, InTheWindow, InTheDebugView };
    // Puts PPM_Panel where it is to show, before it is shown (and gives back its room once it
    // is hidden).
    std::function<void(PpmPanelAt at)> placePpmPanel;

    bool PpmModeOn() const { return analyseScanAsked_; }
    double MeasuredPPM() const { return measuredPPM_; }
    const RecordWriteResult& LastWrite() const { return lastWrite_; }

    // ---- handlers ----
    void DetectPPMbtnClick();
    void getPPMbtnClick();
    void ZeroPPMchkClick();
    void scanWritePPMbtnClick();
    void exitPPMmodeBtnClick();
    // The panel of the mode: shown while the mode is on, and while the debug view is on (its
    // EEPROM dumps and log stay reachable; in the debug view then); hidden otherwise.
    void affichePPMmode();
    void ReadEEprom128btnClick();
    void ReadEEpromBtnClick();
    // Clears the box's EEPROM user area but bytes 64 to 67 (log in ScanMemo1); no control calls it.
    CalibrationRecordWriter::AreaClear ClearEEprombtnClick();
    // A finished sweep was analysed (the sweep's end-of-sweep analysis).
    void ScanAnalysed(const scanner::ScanAnalysis& analysis);

    // ---- controls ----
    instruments::TImage* DetectPPMbtn = nullptr;
    controls::TzMovePanel* PPM_Panel = nullptr;
    controls::TzGradBtn* getPPMbtn = nullptr;
    controls::TzcCheckBox* ZeroPPMchk = nullptr;
    controls::TzGradBtn* scanWritePPMbtn = nullptr;
    controls::TzGradBtn* exitPPMmodeBtn = nullptr;
    QLabel* DecalagePPMtxt = nullptr;
    QLabel* scanSignalwidth = nullptr;
    QLabel* PPMcorrectionTxt = nullptr;
    instruments::TImage* scanledPPM_OK = nullptr;
    controls::TzGradBtn* ReadEEprom128btn = nullptr;
    controls::TzGradBtn* ReadEEpromBtn = nullptr;
    controls::TzcMemo* scanMemo3 = nullptr;

signals:
    // Both paths are to be tuned again with the new calibration; path 1 is re-tuned here, this
    // asks the receive path to do the same.
    void receivePathRetuneRequested();
    void calibrationChanged(double ppm);

private:
    void log3(const std::string& line);
    void log1(const std::string& line);
    void showCalibration();
    void setLamp(bool on);
    void clearReadouts();
    // EEPROM work on the bus thread in its turn (in place without one); see ShownAfter.
    void onBus(std::function<void()> work);
    // Lines of that work, shown here in its order.
    void log3Later(const std::string& line);
    void log1Later(const std::string& line);
    void dump(EepromDumpKind kind);

    Wiring w_;
    std::unique_ptr<UserAreaStore> area_;
    EepromWordSource words_;
    vortle::BusWorker* bus_ = nullptr;
    instruments::TPictureHolders pictures_;
    instruments::TPicturePair lampPictures_;
    bool detectTag_ = false;
    bool analyseScanAsked_ = false;
    int keptScanStep_ = 2;
    std::uint32_t keptScanWidth_ = 6000;
    double measuredPPM_ = 0;
    PpmLamp lamp_;
    RecordWriteResult lastWrite_;
};

}  // namespace scanner
