// The receiver core's log (Memo1) as its parts see it: the lines they say, and the window's panels
// that what they say and read back follows. The core owns the log's signal and the panels; each
// part is given this view of them.
#pragma once

#include <string>

#include "common/receiver/Signal.h"

namespace vortle::rx {

// The panels of the window that the core's decisions follow (what is logged, which read-backs are
// made): the window says when one is shown or hidden.
struct PanelsShown {
    bool debug = false;     // PanelDebug
    bool settings = false;  // PanelReglages
    bool decoding = true;   // PanelDecodage
    bool extra = false;     // ExtraPanel
};

class CoreLog {
public:
    CoreLog(const Signal<const std::string&>& logged, const PanelsShown& panels) : logged_(logged), panels_(panels) {}

    void log(const std::string& line) const { logged_.send(line); }
    // A line only while the debug panel is shown.
    void debugLog(const std::string& line) const {
        if (panels_.debug) log(line);
    }
    bool debugShown() const { return panels_.debug; }
    const PanelsShown& panels() const { return panels_; }

private:
    const Signal<const std::string&>& logged_;
    const PanelsShown& panels_;
};

}  // namespace vortle::rx
