// Helpers of the scanner's tests on a real screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scanner/SweepPanel.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

namespace fittest {

// The scanner's window over the simulated box of `scenario` on a 1366 x 768 screen of the test's
// own (Xvfb, openbox, xcb), started, shown and settled; null when the screen did not come up (its
// failure said). The screen lives as long as `display`.
inline std::unique_ptr<scannertest::WindowOnBox> ScannerShown(std::unique_ptr<testsupport::VirtualDisplay>& display,
                                                               const std::string& scenario) {
    UpOnRealScreen("1366x768", display);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    auto s = std::make_unique<scannertest::WindowOnBox>(scenario);
    s->start();
    s->frm->show();
    Settle(true);
    return s;
}

// Sweeps the band once (its steps made here, one after the other).
inline void SweepOnce(scanner::SweepPanel& p) {
    for (int guard = 0; guard < 1000; ++guard) {
        p.AfficheScan();
        if (p.sweep()->SweepPosition == 0) break;
    }
}

}  // namespace fittest
