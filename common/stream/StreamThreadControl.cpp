#include "common/stream/StreamThreadControl.h"

namespace vortle::stream {

namespace {
constexpr std::int64_t kHalfSecond = 500000;
}

StreamThreadControl::StreamThreadControl(Factory factory, hw::D2XXUnit2devices& ftdi, platform::Clock& clock,
                                         IntakeState& state, Options options)
    : factory_(std::move(factory)), ftdi_(ftdi), clock_(clock), state_(state), options_(std::move(options)) {}

StreamThreadControl::~StreamThreadControl() {
    if (thread_) {
        thread_->Terminate();
        thread_->Resume();
        thread_->WaitFor(options_.endWaitMicros);
    }
}

void StreamThreadControl::clearFlags() {
    state_.LastReadLength.store(0);
    state_.TSThreadRunning.store(false);
    if (options_.clearStreamWanted) options_.clearStreamWanted();
}

bool StreamThreadControl::endThread(bool purgeChannel) {
    if (!thread_) return true;
    thread_->Terminate();
    if (!wait(kHalfSecond)) return false;
    if (purgeChannel) {
        ftdi_.StopFTInTask(options_.channel);
        ftdi_.PurgeFTTx(options_.channel);
        ftdi_.PurgeFTRx(options_.channel);
    }
    if (thread_->Suspended()) thread_->Resume();
    if (!purgeChannel && !wait(kHalfSecond)) return false;
    if (!thread_->WaitFor(options_.endWaitMicros)) return false;
    thread_.reset();
    return true;
}

bool StreamThreadControl::StartGetTSThread() {
    if (!endThread(false)) return false;
    if (!wait(kHalfSecond)) return false;
    thread_ = factory_();
    thread_->start(true);
    clearFlags();
    return true;
}

bool StreamThreadControl::StopOldStartNew() {
    if (options_.pauseBeforeReplaceMicros > 0) clock_.sleepMicros(options_.pauseBeforeReplaceMicros);
    if (!endThread(true)) return false;
    clearFlags();
    if (!StartGetTSThread()) return false;
    thread_->Resume();
    if (!wait(kHalfSecond)) return false;
    state_.TSThreadRunning.store(true);
    return true;
}

void StreamThreadControl::Hold() {
    if (thread_) thread_->Suspend();
    clearFlags();
}

bool StreamThreadControl::Release() {
    if (!thread_) return false;
    thread_->Resume();
    if (!wait(kHalfSecond)) return false;
    state_.TSThreadRunning.store(true);
    return true;
}

bool StreamThreadControl::Stop() {
    if (!thread_) return true;
    thread_->Terminate();
    wait(kHalfSecond);
    if (thread_->Suspended()) thread_->Resume();
    wait(20000);
    if (!thread_->WaitFor(options_.endWaitMicros)) return false;
    thread_.reset();
    return true;
}

}  // namespace vortle::stream
