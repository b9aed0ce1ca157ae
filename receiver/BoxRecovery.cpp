// The window's side of the watch on the box's link: a loss is said in the log (by the link) and
// in one notice that waits for nobody; the restart button and a new tuning request open a lost
// box again and bring it up before they go on.
#include "common/box/BoxLink.h"
#include "common/session/LockMonitor.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"

namespace receiver {

void TfrmMain::wireBoxLink() {
    if (!boxLink() || !lockMonitor()) return;
    boxLink()->events.lost = [this](vortle::box::LinkFault, const std::string& text) {
        messages().notify(text, platform::MessageKind::Warning);
    };
    lockMonitor()->events.statusAnswered = [this](bool answered) {
        boxLink()->ChannelARead(answered);
        // What the stream thread's channel restart reported is said too.
        boxLink()->Poll();
    };
    // A stream loss the stream thread declared is said at once (a passing fault is not a loss).
    stream_->StreamLossDeclared = [this](platform::FT_STATUS status) { boxLink()->ChannelBFailed(status); };
    stream_->BeforeRestart = [this] { RecoverBox(); };
    core_->tuning().session().events.requestBegun = [this] { RecoverBox(); };
}

bool TfrmMain::RecoverBox() {
    if (!boxLink() || !boxLink()->Lost()) return true;
    if (recovering_) return false;  // the bring-up below may tune, which comes back here
    recovering_ = true;
    // No thread reads a channel while it is closed and opened again.
    stream_->StopGetTSThread(false);
    const bool busThread = ConstellThread != nullptr;
    stopConstellationThread();
    if (boxLink()->Fault() == vortle::box::LinkFault::ChannelB) {
        // Channel A and the chips answered all along: channel B alone is opened again.
        const bool back = boxLink()->ReopenChannelB();
        if (back) stream_->intake().LastChannelStatus.store(platform::FT_OK);
        stream_->StartGetTSThread();
        if (busThread) startConstellationThread();
        recovering_ = false;
        return back;
    }
    const bool back = boxLink()->Reopen();
    if (back) {
        stream_->intake().LastChannelStatus.store(platform::FT_OK);
        // The box came back from power-on: its chips are detected and brought up as at start-up
        // (the window's choices stay as they are), and a held stream thread waits for the lock.
        core_->box().DetectDemodulateur();
        core_->box().StartupChipSequence();
        stream_->StartGetTSThread();
    }
    if (busThread) startConstellationThread();
    recovering_ = false;
    return back;
}

}  // namespace receiver
