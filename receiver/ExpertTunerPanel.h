// The tuner side of the expert panel: the STV6120's input paths and amplifier switches, the two
// variable-gain amplifiers of NIM type 6 with their gain, the box's high GPIO byte, the frequency
// the tuner's synthesisers report and its raw registers, and the symbol-rate search mode of the
// trace panel. Each group of controls is a sub-panel (a frame with a grid) that the window places
// as one unit. A view of the core's expert controls.
#pragma once

#include <QFrame>
#include <QLabel>

#include <array>
#include <memory>

#include "controls/RadioGroup.h"
#include "controls/zGradBtn.h"
#include "controls/zcCheckBox.h"
#include "receiver/Core.h"
#include "receiver/ExpertControlsView.h"

namespace receiver {

class ExpertTunerPanel {
public:
    // lnaGainText: the tuning panel's amplifier gain text.
    ExpertTunerPanel(ReceiverCore& core, QWidget* panel, QLabel* lnaGainText);
    ~ExpertTunerPanel();

    // Sub-panels.
    QFrame* STV0910Panel = nullptr;    // STV6120 paths and amplifiers, GPIO
    QFrame* VGLNAPanel = nullptr;      // the amplifiers' gain registers
    QFrame* TunerReadPanel = nullptr;  // synthesiser frequencies and registers
    QFrame* SRmodePanel = nullptr;     // symbol-rate search mode

    controls::TzcCheckBox *Path1 = nullptr, *Path2 = nullptr, *LNAAonoff = nullptr, *LNABonoff = nullptr,
                          *LNAConoff = nullptr, *LNADonOff = nullptr, *SYN1 = nullptr, *SD1off = nullptr,
                          *SYN2 = nullptr, *SD2off = nullptr;
    controls::TRadioGroup *RFinputPath1Rg = nullptr, *RFinputPath2Rg = nullptr;
    std::array<QLabel*, 4> VGLNA1reg{}, VGLNA2reg{};
    controls::TzGradBtn* VGLNAinitBtn = nullptr;
    QLabel *LNAgainTxt = nullptr, *LNAoverload = nullptr;
    controls::TzGradBtn* ReadGPIOHbtn = nullptr;
    QLabel* GPIOHvalue = nullptr;
    QLabel *FreqMiseTxt = nullptr, *Freq2MiseTxt = nullptr, *RegTunertxt = nullptr;
    QLabel* StaticText82 = nullptr;  // FreqMiseTxt's caption
    controls::TRadioGroup* RgSRfix = nullptr;

    void VGLNAinitBtnClick();
    void ReadGPIOHbtnClick();

private:
    ReceiverCore& core_;
    std::unique_ptr<ExpertControlsView> view_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::size_t tuningListener_ = 0;
};

}  // namespace receiver
