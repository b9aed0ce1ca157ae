// The settings that reach the chips (DVB mode and FEC choice, TS cross switch, PLL corrections,
// symbol rate, RF input, preset 1, the read-backs) are applied by the receiver core in its own
// start-up: with no window the demodulator gets the same writes, in the same order, as under the
// window's start-up, and a settings file's choices reach the chips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../receiver/CoreTestSupport.h"
#include "../receiver/ReceiverTestSupport.h"
#include "receiver/SettingsPresets.h"
#include "sim/chips/tuners/SimTuners.h"

namespace {

// An empty program folder of the test's own holding the settings file (none for empty text).
std::filesystem::path programFolder(const std::string& settings) {
    const std::filesystem::path p = boxtest::freshFolder("vortle-coresettings-");
    if (!settings.empty()) std::ofstream(p / "minivortleConfig.ini", std::ios::binary) << settings;
    return p;
}

double loKHz(sim::SimBox& box) {
    auto* t = dynamic_cast<sim::SimTunerChip*>(box.chip("tuner"));
    return t ? t->loFrequencyKHz(1) : -1;
}

}  // namespace

TEST(CoreSettings, WithNoWindowTheChipsGetTheWindowsWritesInOrder) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"no-file", ""},
        {"dvbs2-preset", "[modulation]\r\nDVBmode=DVBS2\r\n[buttons]\r\nTS=1\r\n"
                         "[ScanAndLock]\r\npllcorrection=0\r\nSRsearchMode=0\r\n"
                         "[SRPresetButtons]\r\nSR1Value=2000\r\n"
                         "[FreqPresetButtons]\r\nFreq1Value=1268000\r\nFreq1Offset=0\r\nFreq1Fplug=B\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = programFolder(c.file);

        rcvtest::Window window;
        window.frm->settings().setProgramFolder(folder);
        ASSERT_EQ(window.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);

        rcvtest::CoreOnBox core(rcvtest::kProBox, /*start=*/false);
        core.st().ProgramDirectory = folder.string() + "/";
        ASSERT_TRUE(core.core->StartUp().running());

        // The core's writes are the window's, in order; the window's own side adds none before
        // the end of the start-up.
        const auto& byCore = core.demod()->writeLog();
        const auto& byWindow = window.demod()->writeLog();
        ASSERT_GT(byCore.size(), 100u);
        ASSERT_GE(byWindow.size(), byCore.size());
        for (std::size_t i = 0; i < byCore.size(); ++i)
            ASSERT_EQ(byCore[i], byWindow[i]) << "write " << i << " of " << byCore.size() << ": register $" << std::hex
                                              << byCore[i].reg;
        EXPECT_EQ(loKHz(*core.box), loKHz(*window.box));
        EXPECT_EQ(core.core->fullInitialisation().stepsRun(), window.frm->settings().stepsRun());
        const vortle::rx::TuningPanel& p = core.tuning().panel();
        EXPECT_EQ(p.frequencyText, window.frm->core().tuning().panel().frequencyText);
        EXPECT_EQ(p.dvbMode, window.frm->core().tuning().panel().dvbMode);
    }
}

// The file's choices as the chips and the core have them after a start-up with no window.
TEST(CoreSettings, AFilesDvbModeSymbolRateAndPresetReachTheChipsWithNoWindow) {
    const auto folder = programFolder("[modulation]\r\nDVBmode=DVBS2\r\n"
                                      "[SRPresetButtons]\r\nSR1Value=2000\r\n"
                                      "[FreqPresetButtons]\r\nFreq1Value=1268000\r\nFreq1Offset=0\r\nFreq1Fplug=B\r\n");
    rcvtest::CoreOnBox core(rcvtest::kProBox, /*start=*/false);
    core.st().ProgramDirectory = folder.string() + "/";
    ASSERT_TRUE(core.core->StartUp().running());
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    EXPECT_EQ(p.dvbMode, 1);
    EXPECT_EQ(p.fecMode, 0);
    EXPECT_EQ(core.demod()->reg(0xF414 - 0x200) & 0xC0, 0x80);  // DMDCFGMD: DVB-S2 only
    EXPECT_EQ(p.symbolRateText, "02000");
    EXPECT_EQ(core.st().SymbolRateKs, 2000u);
    EXPECT_EQ(p.frequencyText, "01268000");
    EXPECT_EQ(p.rfInput.item, 1);
    EXPECT_EQ(core.st().LastFreqPreset, 1);
    // A wide signal: the tuner sits on the carrier.
    EXPECT_NEAR(loKHz(*core.box), 1268000, 1000);
}
