// Demodulator detection and chip initialisation on the window: the detection with its controls,
// the default sequences, tuner and amplifier detection and start values with the per-type control
// ranges, the start-up chip sequence, the stream-output set-up, the FIFO reset button and the NIM
// reset button.
#pragma once

#include "common/box/NimBringUp.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

using vortle::box::NimBringUp;

class TfrmMain;

class DemodDetection {
public:
    DemodDetection(TfrmMain& frm, QWidget* panel);

    controls::TzGradBtn* ResetNIM;
    controls::TzGradBtn* zGradBtn3;  // "reset TS"

    bool DetectDemodulateur();
    void InitDemod();
    void detectsynthetiseur();
    void detectLNA();
    // Tuner start values and per-type controls; atStartup adds the start-up's control ranges
    // (AGC1 reference, oscilloscope scale) and the amplifier steps of type 6.
    void InitTuner(bool atStartup);
    // The start-up's chip sequence, in its order.
    void StartupChipSequence();
    void InitSTV0903TS();
    void ResetSTV0903Hardware();
    // The whole NIM re-initialisation.
    void ResetNIMClick();

private:
    NimBringUp bringUp();
    void tunerGainAndBandwidth(bool atStartup);
    void searchAndLoopSettings(bool atStartup);

    TfrmMain& frm_;
};

}  // namespace receiver
