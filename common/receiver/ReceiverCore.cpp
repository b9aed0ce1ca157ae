#include "common/receiver/ReceiverCore.h"

#include "common/box/BoxLink.h"
#include "common/receiver/ExpertCore.h"
#include "common/session/LockMonitor.h"

namespace vortle::rx {

namespace {
platform::MessageSink& fallbackSink() {
    static platform::RecordingMessageSink sink;
    return sink;
}
}  // namespace

ReceiverCore::ReceiverCore(CoreServices services) : services_(std::move(services)) {
    if (!services_.clock) services_.clock = &platform::systemClock();
    if (!services_.mainThreadCalls) services_.mainThreadCalls = &MainThreadCalls::instance();
    if (!services_.messages) services_.messages = &fallbackSink();
    if (services_.ftdi) {
        hardware_ = std::make_unique<box::BoxHardware>(*services_.ftdi, *services_.messages, *services_.clock);
        lockMonitor_ = std::make_unique<session::LockMonitor>(
            hardware_->demod,
            session::LockShared{state_.NewTuningFlag, state_.ColdLockSeenFlag, state_.WarmStartFlag,
                                state_.ColdWarmShown, state_.DeviationTarget, state_.TSLocked,
                                state_.TSThreadRunning, state_.LockedDvbMode});
        boxLink_ = std::make_unique<box::BoxLink>(*hardware_, state_, [this](const std::string& line) { log(line); });
    }
    expert_ = std::make_unique<ExpertCore>(*this);
}

ReceiverCore::~ReceiverCore() = default;

}  // namespace vortle::rx
