// The receiver as a new user first sees it on the real screen: the starter settings in a folder of
// the test's own, the default simulated box, locked on its first preset with the read-outs of forty
// measurement ticks. The measurement and constellation timers are stopped so that the test drives
// the window from there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "receiver/Measurement.h"
#include "receiver/SettingsPresets.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"

namespace fittest {

// Starts `w` (made on the default box) and locks it; a failed start is a test failure.
inline void StartLockedOnDefaultBox(rcvtest::Window& w, const std::string& folderPrefix) {
    const auto folder = std::filesystem::path(boxtest::freshFolder(folderPrefix));
    {
        std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
        std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << in.rdbuf();
    }
    w.frm->settings().setProgramFolder(folder);
    ASSERT_EQ(w.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
    receiver::TfrmMain& f = *w.frm;
    f.show();
    f.tmrUpdate->stop();
    f.TmrConstell->stop();
    for (int i = 0; i < 40; ++i) {
        w.clock.advance(200000);
        f.measurement().AfficheMesures();
        f.mainThreadCalls().serve();
    }
}

}  // namespace fittest
