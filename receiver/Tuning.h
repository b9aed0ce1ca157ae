// Tuning request, LNB control, symbol rate and carrier search, DVB mode selection. The controls
// the start-up sets are here; the operations are filled by the tuning work.
#pragma once

#include <QLineEdit>

#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class Tuning {
public:
    Tuning(TfrmMain& frm, QWidget* panel) : frm_(frm) {
        mskFrequency = makeEdit(panel, "mskFrequency", "10491500");
        mskSymbolRate = makeEdit(panel, "mskSymbolRate", "1500");
        FplugChoiceRg = makeRadio(panel, "FplugChoiceRg", {"A", "B"});
        RgLNB = makeRadio(panel, "RgLNB", {"Off", "13 V", "18 V"});
        Rg22kHz = makeRadio(panel, "Rg22kHz", {"Off", "22 kHz"});
        AlgoDeRecherche = makeRadio(panel, "AlgoDeRecherche", {"blind", "cold", "warm"});
        RgDerotAlgo = makeRadio(panel, "RgDerotAlgo", {"0", "1"});
        QObject::connect(FplugChoiceRg, &controls::TRadioGroup::OnClick, [this] { FplugChoiceRgClick(); });
    }

    QLineEdit* mskFrequency;
    QLineEdit* mskSymbolRate;
    controls::TRadioGroup* FplugChoiceRg;
    controls::TRadioGroup* RgLNB;
    controls::TRadioGroup* Rg22kHz;
    controls::TRadioGroup* AlgoDeRecherche;
    controls::TRadioGroup* RgDerotAlgo;

    // Filled by the tuning work (each does nothing yet).
    void mskFrequencyChange() {}
    void mskSymbolRateChange() {}
    void FplugChoiceRgClick() {}
    void setVoltageLNBClick() {}
    void LowSRonoff() {}
    void ChangeAlgoRecherche() {}

private:
    [[maybe_unused]] TfrmMain& frm_;
};

}  // namespace receiver
