// Measurement tick, lock status, signal-quality display and constellation. The controls the
// start-up reads are here; the operations are filled by the measurement work.
#pragma once

#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class Measurement {
public:
    Measurement(TfrmMain& frm, QWidget* panel) : frm_(frm) {
        ConstellOnOffButton = makeSwitch(panel, "ConstellOnOffButton");
        ConstellOnOffButton->showPicture("BoutonOrangeOut");
        CBoxOscilloScale = makeCheck(panel, "CBoxOscilloScale", "Scale");
    }

    TImageSwitch* ConstellOnOffButton;
    controls::TzcCheckBox* CBoxOscilloScale;

    // Colours of the measurement display (0x00BBGGRR).
    std::uint32_t OrangeColour = 0;
    std::uint32_t GreenColour = 0;
    void SetMeasureColours(std::uint32_t orange, std::uint32_t green) {
        OrangeColour = orange;
        GreenColour = green;
    }

    // Filled by the measurement work (each does nothing yet).
    void InitLed() {}
    void AfficheDemodMode() {}
    void SetErrorTypeControl() {}
    void SetConstellModeAndPointOfMeasure() {}
    void SetConstellSpeed() {}
    void AfficheConstellSpeed() {}
    void setOscilloScale() {}
    void ApplyPieChartRadius() {}

private:
    [[maybe_unused]] TfrmMain& frm_;
};

}  // namespace receiver
