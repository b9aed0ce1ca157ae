// The scan set-up: which of its two panels (scan frequency and width, QO-100 presets) a choice
// shows and where they go, and which lines of the detection log their showing silences. Free of
// widgets: it decides from the scanner's state.
#pragma once

#include <cmath>

#include "scanner/ScannerState.h"

namespace scanner {

// Items of scanSetuprg.
enum ScanSetupItem { kScanSetupNo = 0, kScanSetupGeneric = 1, kScanSetupQO100 = 2 };

struct ScanSetupPanels {
    bool freqAndWidth = false;
    bool qo100 = false;
    bool operator==(const ScanSetupPanels&) const = default;
};

// The panels after choosing `item` with the debug view on or off. "No" hides the frequency and
// width panel, "generic" shows it, "QO-100" shows the presets; the other panel is hidden too
// unless the debug view is on, in which case it keeps its state.
inline ScanSetupPanels ScanSetupPanelsAfter(int item, bool debugView, ScanSetupPanels p) {
    switch (item) {
    case kScanSetupNo:
        p.freqAndWidth = false;
        if (!debugView) p.qo100 = false;
        break;
    case kScanSetupGeneric:
        p.freqAndWidth = true;
        if (!debugView) p.qo100 = false;
        break;
    case kScanSetupQO100:
        p.qo100 = true;
        if (!debugView) p.freqAndWidth = false;
        break;
    default:
        break;
    }
    return p;
}

inline ScanSetupPanels ShownScanSetupPanels(const ScannerState& s) { return {s.ScanFreqAndWidthShown, s.QO100PanelShown}; }

// The station lines of scanMemo4 (a station tried, a carrier supposed, a station detected) are
// written while neither set-up panel is shown.
inline bool StationLinesLogged(const ScannerState& s) { return !s.ScanFreqAndWidthShown && !s.QO100PanelShown; }
// The sweep's edge lines need the debug view as well.
inline bool EdgeLinesLogged(const ScannerState& s) { return s.DebugViewOn && StationLinesLogged(s); }

// Where "generic" places the frequency-and-width panel in the window: (170, 54) design units
// times the pixel scale.
struct ScanSetupPlacement {
    int left = 0;
    int top = 0;
};
inline ScanSetupPlacement ScanSetupPanelPlace(double pixelScale) {
    return {static_cast<int>(std::nearbyint(170 * pixelScale)), static_cast<int>(std::nearbyint(54 * pixelScale))};
}

}  // namespace scanner
