// What the scanner's window knows, free of widgets: the box, the found station on the receive
// path, the calibration in force and the sweep geometry taken from the settings.
#pragma once

#include <array>
#include <cstdint>

#include "common/box/BoxState.h"

namespace scanner {

struct ScannerState {
    vortle::box::BoxState Box;

    // Found station on the receive path, 1 to 8; 9 for none.
    std::uint8_t CurrentStation = 9;
    bool BeaconPending = false;

    double CalibrationPPM = 0;
    double SavedPPM = 0;

    // Sweep geometry (the design size: 267 channels on three spectra of 96, 96 and 75).
    double PixelScale = 1.0;
    int ScanStep = 2;
    int SamplesPerSweep = 0;
    // Widths (kHz) of the six width preset buttons, from the settings keys ScanWidth1 .. ScanWidth6.
    std::array<std::uint16_t, 6> ScanWidthPreset{6000, 6000, 6000, 6000, 6000, 6000};
    std::uint32_t ScanSymbolRate = 66000;  // S/s

    // Receive-path DVB mode item (0 DVB-S, 1 DVB-S2, 2 automatic) and the UDP output switch.
    int DvbModeItem = 2;
    bool UdpOutputOn = false;

    // The debug view is on (DebugViewChk).
    bool DebugViewOn = false;

    // The position the scan spectrum panel stands for, shown by the scan set-up with the debug
    // view (0 as the window starts).
    int ScanSpectrumPanelTag = 0;
    // The scan set-up's panels shown: the scan frequency-and-width panel and the QO-100 panel.
    bool ScanFreqAndWidthShown = false;
    bool QO100PanelShown = false;

    bool FirstShowDone = false;
    bool Destroyed = false;
};

}  // namespace scanner
