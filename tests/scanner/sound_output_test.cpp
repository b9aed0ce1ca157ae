// What the scanner says of the machine's sound output at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/VlcLibrary.h"
#include "controls/mixer/SoundOutputs.h"
#include "platform/MessageSink.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/mixer/FakeSoundOutputs.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

// An entry point the start must not call: every one but the version is bound to it, so that the
// library binds.
void Unexpected() { ADD_FAILURE() << "the start called a player entry point"; }
bool BindStandIn(vortle::VlcLibrary& lib) {
    return lib.bind([](const char* name) -> void* {
        if (std::string(name) == "libvlc_get_version") return reinterpret_cast<void*>(+[] { return "3.0-stand-in"; });
        return reinterpret_cast<void*>(&Unexpected);
    });
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace

// Without a sound output the scanner's log says once, after the player library is bound, that its
// picture plays without sound, as the receiver says it; with one it says nothing of it. The first
// showing made, then shown again, says it no more.
TEST(ScannerSound, scanner_says_no_sound_output) {
    const std::string line = controls::NoSoundOutputLine("the player");
    EXPECT_EQ(line, "no sound output: the picture plays without sound in the player");
    for (const mixertest::SoundOutputCase& c : mixertest::SoundOutputCases()) {
        SCOPED_TRACE(c.name);
        boxtest::SimulatedBox b(sim::Scenario::builtinText("default"));
        platform::RecordingMessageSink messages;
        const std::unique_ptr<scanner::TfrmMain> window =
            scannertest::makeWindow(*b.ftdi, b.clock, messages, boxtest::freshFolder(), false, {},
                                    [&c](scanner::ScannerServices& s) {
                                        s.loadPlayerLibrary = BindStandIn;
                                        s.soundOutputs = std::make_shared<mixertest::FakeSoundOutputs>(c.outputs);
                                    });
        scanner::TfrmMain& frm = *window;
        ASSERT_EQ(frm.FormCreate(), scanner::TfrmMain::StartResult::Run);
        frm.show();
        frm.AfficheMesuresTmr->stop();
        frm.hide();
        frm.show();
        std::vector<std::string> log;
        for (const QString& l : frm.ScanMemo1->Lines().Strings()) log.push_back(l.toStdString());
        EXPECT_EQ(count(log, line), c.said);
        // After the player's library lines.
        const auto bound = std::find(log.begin(), log.end(), "All functions succeeded to load");
        ASSERT_NE(bound, log.end());
        if (c.said) {
            EXPECT_NE(std::find(bound, log.end(), line), log.end());
        }
        // Said in the log only: no message box.
        EXPECT_TRUE(messages.texts().empty());
        frm.btnExitClick();
    }
}
