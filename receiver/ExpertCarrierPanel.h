// The carrier-loop, timing and search controls of the expert panel: loop coefficients (mantissa
// and exponent bars), the carrier and timing loop set-up, the frame delineator, the LDPC decoder
// settings of the most used code rates and the demodulator's search configuration. A view of the
// core's expert controls (their rows are the core's).
#pragma once

#include <QLabel>
#include <QSlider>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/RadioGroup.h"
#include "controls/zcCheckBox.h"
#include "receiver/Core.h"
#include "receiver/ExpertControlsView.h"

class QWidget;

namespace receiver {

class ExpertCarrierPanel {
public:
    ExpertCarrierPanel(ReceiverCore& core, QWidget* panel);
    ~ExpertCarrierPanel();

    // The "read it" button's handler.
    void readDMDCFGMDbtnClick();

    // Controls by the names the rows give them (bars, boxes, groups, texts), for wiring and tests.
    QSlider* bar(std::string_view name) const;
    controls::TzcCheckBox* box(std::string_view name) const;
    controls::TRadioGroup* group(std::string_view name) const;
    QLabel* text(std::string_view name) const;

    QSlider* TrackBarCFRINC = nullptr;
    QLabel *CFRIncTxt = nullptr, *CFRinc_Txt = nullptr, *SFRinitTxt = nullptr, *SFRUpTxt = nullptr,
           *SFRLowTxt = nullptr, *CFRupTxt = nullptr, *CFRlowTxt = nullptr;
    QWidget* readDMDCFGMDbtn = nullptr;
    QLabel *DMDCFGMDtxt = nullptr, *SYNTCTRLtxt = nullptr, *MasterClockTxt = nullptr, *TMGCFGtxt = nullptr,
           *TMGCFG3txt = nullptr;
    controls::TRadioGroup* SRminiTuningRg = nullptr;  // display only: the timing loop's minimum rate
    QSlider *TrackBarACLCe = nullptr, *TrackBarBCLCe = nullptr, *TBarPllcorrQPSK = nullptr;
    // The panel itself (the window places it as a unit).
    QWidget* DebugCarrierPanel = nullptr;
    // The delineator display of the measurement side, run after the DVB-S2 loop registers are
    // written so that the panel shows what the chip took.
    std::function<void()> ShowDelineatorStatus;

private:
    struct Control {
        std::string name;
        QWidget* widget = nullptr;
        QLabel* text = nullptr;
    };
    ReceiverCore& core_;
    std::vector<Control> controls_;
    std::unique_ptr<ExpertControlsView> view_;
};

}  // namespace receiver
