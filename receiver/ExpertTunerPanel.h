// The tuner side of the expert panel: the STV6120's input paths and amplifier switches, the two
// variable-gain amplifiers of NIM type 6 with their gain, the box's high GPIO byte, the frequency
// the tuner's synthesisers report and its raw registers, and the symbol-rate search mode of the
// trace panel. Each group of controls is a sub-panel (a frame with a grid) that the window places
// as one unit.
#pragma once

#include <QFrame>
#include <QLabel>

#include <array>
#include <memory>
#include <optional>

#include "controls/RadioGroup.h"
#include "controls/zcCheckBox.h"
#include "controls/zGradBtn.h"
#include "hwaccess/regfields/TunerFields.h"
#include "hwaccess/tuners/TunerChip.h"

namespace receiver {

class TfrmMain;

class ExpertTunerPanel {
public:
    ExpertTunerPanel(TfrmMain& frm, QWidget* panel);
    ~ExpertTunerPanel();

    // Sub-panels.
    QFrame* STV0910Panel = nullptr;    // STV6120 paths and amplifiers, GPIO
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
    controls::TRadioGroup* RgSRfix = nullptr;

    // STV6120 routing.
    void setSTV6120LNAandBandPath();
    void getSTV6120LNAbandPath();
    void setSTV6120RFinputPath();
    // The amplifier and input choice of an RF input (no handler runs; the caller applies them).
    void SetAmplifierInputs(bool lnaB, bool lnaC, int rfPath1, int rfPath2);

    // Amplifiers of NIM type 6 and the GPIO byte.
    void ReadLNAregisters();
    void VGLNAinitBtnClick();
    void ReadGPIOHbtnClick();

    // Synthesiser frequencies and register texts.
    void AfficheSTV6110Frequency();
    void AfficheSTB6100Frequency();
    void AfficheSTV6111Frequency();
    void AfficheSTV6120Frequency();
    void AfficheSTV6120Frequency2();
    void AfficheContenuSTV6110();
    void AfficheContenuSTV6111();
    void AfficheContenuSTV6120();
    void AfficheContenuSTB6100();

    // Symbol-rate search mode: item 1 "scan".
    bool SymbolRateScanChosen() const { return RgSRfix->ItemIndex() == 1; }
    void RgSRfixClick();

private:
    void log(const std::string& line);
    bool debugVisible() const;
    hw::regfields::TunerFieldSet* routing();
    void showFrequency(const std::optional<hw::FrequencyReading>& reading, QLabel* text, bool intoState);

    TfrmMain& frm_;
    std::unique_ptr<hw::regfields::TunerFieldSet> routing_;
    std::vector<std::unique_ptr<hw::regfields::FieldControl>> bindings_;
};

}  // namespace receiver
