// The window's side of the watch on the box's link: the stream thread's losses told to the link,
// and the stream thread stopped and started around the core's recovery of a lost box (on the
// restart button, and on a new tuning request through the core).
#include "common/box/BoxLink.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"

namespace receiver {

void TfrmMain::wireBoxLink() {
    if (!boxLink()) return;
    // A stream loss the stream thread declared is said at once (a passing fault is not a loss).
    stream_->StreamLossDeclared = [this](platform::FT_STATUS status) { boxLink()->ChannelBFailed(status); };
    stream_->BeforeRestart = [this] { RecoverBox(); };
    rx::BoxCore::StreamThreadHooks& t = core_->box().streamThread;
    // Neither the stream thread nor the bus thread reads the box while it is opened again.
    t.stop = [this] {
        stream_->StopGetTSThread(false);
        stopConstellationThread();
    };
    t.start = [this] {
        stream_->StartGetTSThread();
        startConstellationThread();
    };
    t.channelBack = [this] { stream_->intake().LastChannelStatus.store(platform::FT_OK); };
}

bool TfrmMain::RecoverBox() { return core_->box().RecoverLink(); }

}  // namespace receiver
