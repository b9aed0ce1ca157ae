// What the receiver says of the machine's sound output at its start.
#include "tests/receiver/ReceiverTestSupport.h"

#include <string>
#include <vector>

#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"

using rcvtest::Window;
using receiver::TfrmMain;

// Without a sound output the log says once, after the player's library is bound, that the picture
// plays without sound; with one it says nothing of it.
TEST(ReceiverSound, no_sound_output_is_said) {
    const std::string line = "no sound output: the picture plays without sound in both renderers, Graph and VLCdll";
    for (const mixertest::SoundOutputCase& c : mixertest::SoundOutputCases()) {
        SCOPED_TRACE(c.name);
        Window w(Window::Sound{c.outputs}, rcvtest::kProBox);
        ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
        w.frm->show();
        // The sound settings of the first showing, applied again, say nothing more.
        w.frm->playback().ApplyMuteState();
        w.frm->playback().ApplyApplicationVolume();
        const std::vector<std::string> memo = w.memo();
        EXPECT_EQ(rcvtest::count(memo, line), c.said);
        if (c.said) {
            EXPECT_TRUE(rcvtest::InOrder(memo, {"All functions succeeded to load", "*********************************", line}));
        }
        // Said in the log only: no message box.
        EXPECT_TRUE(w.messages.texts().empty());
    }
}
