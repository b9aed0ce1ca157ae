// The window's side of the watch on the box's link: the stream thread's losses told to the link,
// and the stream thread stopped and started around the core's recovery of a lost box (on the
// restart button, and on a new tuning request through the core). With the bus thread running,
// the recovery holds the core there as one job, after every job queued before it (a tuning request
// that asked for it follows it); the window's thread shows its progress meanwhile.
#include <chrono>
#include <thread>

#include "common/box/BoxLink.h"
#include "receiver/CoreHold.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"

namespace receiver {

namespace {

// The recovery's window steps: ending the stream thread, starting it again.
constexpr int kRecoverySteps = 4;

}  // namespace

void TfrmMain::wireBoxLink() {
    if (!boxLink()) return;
    // A stream loss the stream thread declared is said at once (a passing fault is not a loss).
    stream_->StreamLossDeclared = [this](platform::FT_STATUS status) { boxLink()->ChannelBFailed(status); };
    stream_->RestartWhenBoxAnswers = [this](std::function<void()> restart) { RecoverBox(std::move(restart)); };
    rx::BoxCore::RecoveryHooks& h = core_->box().recovery;
    // Neither the stream thread nor the bus thread reads the box while it is opened again. Made by
    // work holding the core (on the bus thread), the stream thread's end is waited for there and
    // the bus thread runs on.
    const auto window = [this](const std::function<void()>& step) {
        if (recoveryWindow_) (*recoveryWindow_)(step);
        else rx::WindowRelay::run(step);
    };
    h.stopStreamThread = [this, window] {
        if (rx::WindowRelay::active()) return streamThreadEnding().made(*core_, window, CoreHold::PollUntilEnded);
        stream_->StopGetTSThread(false);
        stopConstellationThread();
    };
    h.startStreamThread = [this, window] {
        if (rx::WindowRelay::active()) return window([this] { stream_->StartGetTSThread(); });
        stream_->StartGetTSThread();
        startConstellationThread();
    };
    h.channelBack = [this] { stream_->intake().LastChannelStatus.store(platform::FT_OK); };
    h.elsewhere = [this](std::function<void()> then) {
        // Within work holding the core: made there.
        if (rx::WindowRelay::active()) return false;
        // Other work holds the core: it is left to it.
        if (coreHold_->holding()) return true;
        if (!boxLink()->Lost() || !ConstellThread || !ConstellThread->Threaded()) return false;
        return coreHold_->Post(
            *ConstellThread, kRecoverySteps,
            [this](const CoreHold::Hand& window, const CoreHold::UntilEnded&) {
                // The chips' work is made in its place here: requests and searches asked on the
                // way wait for no other job. The tuning jobs queued meanwhile (the request that
                // asked for the recovery) follow it.
                rx::TuningCore::BusWorkHere here(core_->tuning(), rx::TuningCore::BusWorkHere::Queued::Follow);
                recoveryWindow_ = &window;
                core_->box().RecoverLink();
                recoveryWindow_ = nullptr;
            },
            std::move(then));
    };
}

bool TfrmMain::RecoverBox(std::function<void()> then) { return core_->box().RecoverLink(std::move(then)); }

}  // namespace receiver
