// The window's side of the watch on the box's link: the stream thread's losses told to the link,
// and the stream thread stopped and started around the core's recovery of a lost box (on the
// restart button, and on a new tuning request through the core). With the bus thread running, the
// recovery holds the core there as one job, after every job queued before it (a tuning request
// that asked for it follows it), and so does the restart button's work (a lost box's recovery,
// then the stream thread's replacement with its waits); the window's thread shows their progress
// meanwhile and makes only the thread's own steps.
#include "common/box/BoxLink.h"
#include "receiver/CoreHold.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"

namespace receiver {

namespace {

// The window steps of the recovery (ending the stream thread, starting it again) and of the
// replacement (ending it, making, starting and releasing the new one, the flags).
constexpr int kRecoverySteps = 5;
constexpr int kReplacementSteps = 8;

}  // namespace

void TfrmMain::wireBoxLink() {
    if (!boxLink()) return;
    // A stream loss the stream thread declared is said at once (a passing fault is not a loss).
    stream_->StreamLossDeclared = [this](platform::FT_STATUS status) { boxLink()->ChannelBFailed(status); };
    stream_->StreamReturnDeclared = [this] { boxLink()->ChannelBReturned(); };
    stream_->RestartClicked = [this] { RestartStreamThread(); };
    rx::BoxCore::RecoveryHooks& h = core_->box().recovery;
    // Neither the stream thread nor the bus thread reads the box while it is opened again. Made by
    // work holding the core (on the bus thread), the stream thread's end is waited for there and
    // the bus thread runs on.
    h.stopStreamThread = [this] {
        if (rx::WindowRelay::active()) return void(stream_->StopGetTSThread(false, heldPlace()));
        stream_->StopGetTSThread(false);
        stopConstellationThread();
    };
    h.startStreamThread = [this] {
        if (rx::WindowRelay::active()) return void(stream_->StartGetTSThread(true, heldPlace()));
        stream_->StartGetTSThread();
        startConstellationThread();
    };
    h.channelBack = [this] { stream_->intake().LastChannelStatus.store(platform::FT_OK); };
    h.elsewhere = [this] {
        // Within work holding the core: made there.
        if (rx::WindowRelay::active()) return false;
        // Other work holds the core: it is left to it.
        if (coreHold_->holding()) return true;
        vortle::BusWorker* bus = ConstellThread.get();
        if (!boxLink()->Lost() || !bus) return false;
        return coreHold_->Post(*bus, kRecoverySteps, [this](const CoreHold::Hand& window) {
            held(window, [this] { core_->box().RecoverLink(); });
        });
    };
}

void TfrmMain::held(const CoreHold::Hand& window, const std::function<void()>& work) {
    // The chips' work is made in its place here: requests and searches asked on the way wait for
    // no other job. The tuning jobs queued meanwhile (a request that asked for a recovery) follow.
    rx::TuningCore::BusWorkHere here(core_->tuning(), rx::TuningCore::BusWorkHere::Queued::Follow);
    struct Steps {
        const CoreHold::Hand*& at;
        ~Steps() { at = nullptr; }
    } steps{heldWindow_ = &window};
    work();
}

CoreHold::Hand TfrmMain::heldWindow() const {
    if (heldWindow_) return *heldWindow_;
    return [](const std::function<void()>& step) { rx::WindowRelay::run(step); };
}

vortle::stream::StreamThreadControl::Place TfrmMain::heldPlace() const { return {heldWindow(), CoreHold::UntilEnded}; }

bool TfrmMain::RecoverBox() { return core_->box().RecoverLink(); }

void TfrmMain::RestartStreamThread() {
    if (coreHold_->holding()) return;
    vortle::BusWorker* bus = ConstellThread.get();
    const auto restart = [this](const CoreHold::Hand& window) {
        held(window, [this] {
            core_->box().RecoverLink();
            stream_->StopOldStartNewGetTSbtnClick(heldPlace());
        });
    };
    const int steps = kReplacementSteps + (boxLink() && boxLink()->Lost() ? kRecoverySteps : 0);
    if (bus && coreHold_->Post(*bus, steps, restart)) return;
    RecoverBox();
    stream_->StopOldStartNewGetTSbtnClick();
}

}  // namespace receiver
