#include "controls/mixer/ApplicationMixerBackend.h"

#include <fcntl.h>
#include <unistd.h>

namespace controls {

namespace {
// lineControl matches on these ids, and only the wave line owns controls, so a lookup on the
// speakers line finds nothing.
constexpr std::uint32_t kSpeakersLine = 1;
constexpr std::uint32_t kWaveLine = 2;
}  // namespace

ApplicationMixerBackend::ApplicationMixerBackend(ApplicationVolume& volume) : volume_(&volume) {
    // The pipe gives the owner a descriptor to watch, as a card's mixer does; if it fails, both
    // ends are -1 and notificationDescriptors returns none.
    if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    // context_ owns the connection, so it is dropped when this object is destroyed and the lambda
    // cannot run afterwards.
    QObject::connect(&volume, &ApplicationVolume::changed, &context_, [this] { volumeChanged(); });
}

ApplicationMixerBackend::~ApplicationMixerBackend() {
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
}

bool ApplicationMixerBackend::open(int card) {
    // The snapshot taken here is what volumeChanged compares against, so only changes made after
    // opening are reported.
    open_ = card == 0 && volume_ != nullptr;
    if (open_) {
        lastValue_ = volume_->value();
        lastMuted_ = volume_->muted();
    }
    return open_;
}

bool ApplicationMixerBackend::close() {
    open_ = false;
    pending_.clear();
    return true;
}

std::uint32_t ApplicationMixerBackend::destinationCount() { return open_ ? 1 : 0; }

bool ApplicationMixerBackend::destinationLine(std::uint32_t destination, MixerLine& line) {
    if (!open_ || destination != 0) return false;
    line = {};
    line.lineId = kSpeakersLine;
    line.componentType = mixerline::DstSpeakers;
    line.channels = 2;
    line.connections = 1;
    line.name = "Application";
    line.shortName = "Application";
    return true;
}

bool ApplicationMixerBackend::sourceLine(std::uint32_t destination, std::uint32_t source, MixerLine& line) {
    if (!open_ || destination != 0 || source != 0) return false;
    line = {};
    line.lineId = kWaveLine;
    line.componentType = mixerline::SrcWaveOut;
    line.channels = 2;
    line.controls = 2;
    line.name = "Wave";
    line.shortName = "Wave";
    return true;
}

bool ApplicationMixerBackend::lineControl(std::uint32_t lineId, std::uint32_t type, MixerControl& control) {
    if (!open_ || lineId != kWaveLine) return false;
    control = {};
    control.type = type;
    if (type == mixercontrol::Volume) {
        control.id = VolumeId;
        control.maximum = 65535;
        control.steps = 65535;
        control.name = control.shortName = "Wave Volume";
        return true;
    }
    if (type == mixercontrol::Mute) {
        control.id = MuteId;
        control.flags = mixercontrol::FlagUniform;
        control.maximum = 1;
        control.steps = 1;
        control.name = control.shortName = "Wave Mute";
        return true;
    }
    return false;
}

bool ApplicationMixerBackend::getDetails(std::uint32_t controlId, std::uint32_t channels, std::int32_t* values) {
    // Only 1 or 2 channels are accepted; with 1, only values[0] is filled, which for volume is the
    // left channel.
    if (!open_ || !volume_ || channels < 1 || channels > 2) return false;
    if (controlId == VolumeId) {
        values[0] = volume_->left();
        if (channels == 2) values[1] = volume_->right();
        return true;
    }
    if (controlId == MuteId) {
        values[0] = volume_->muted() ? 1 : 0;
        if (channels == 2) values[1] = values[0];
        return true;
    }
    return false;
}

bool ApplicationMixerBackend::setDetails(std::uint32_t controlId, std::uint32_t channels, const std::int32_t* values) {
    if (!open_ || !volume_ || channels < 1 || channels > 2) return false;
    if (controlId == VolumeId) {
        // With one channel both sides take values[0]: channels 1 with {30000} sets both to 30000,
        // giving the packed value 0x75307530.
        const std::int32_t l = values[0], r = channels == 2 ? values[1] : values[0];
        // Out-of-range values are refused rather than clipped, so the casts below never truncate.
        if (l < 0 || l > 65535 || r < 0 || r > 65535) return false;
        volume_->setVolume(static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(r));
        return true;
    }
    if (controlId == MuteId) {
        if (values[0] != 0 && values[0] != 1) return false;
        volume_->setMuted(values[0] == 1);
        return true;
    }
    return false;
}

void ApplicationMixerBackend::post(std::uint32_t id) {
    pending_.push_back(id);
    // The byte only wakes the watcher; its count does not matter, because processNotifications
    // reads every byte and then takes the whole queue.
    [[maybe_unused]] auto n = ::write(pipe_[1], "c", 1);
}

void ApplicationMixerBackend::volumeChanged() {
    if (!open_ || !volume_) return;
    // Reported like a card's change, through the descriptor; our own writes
    // included, as a card does.
    if (volume_->value() != lastValue_) {
        lastValue_ = volume_->value();
        post(VolumeId);
    }
    // Value and mute each post their own id, so changing both queues two ids.
    if (volume_->muted() != lastMuted_) {
        lastMuted_ = volume_->muted();
        post(MuteId);
    }
}

std::vector<int> ApplicationMixerBackend::notificationDescriptors() {
    if (!open_ || pipe_[0] < 0) return {};
    return {pipe_[0]};
}

bool ApplicationMixerBackend::processNotifications() {
    char buf[64];
    while (pipe_[0] >= 0 && ::read(pipe_[0], buf, sizeof buf) > 0) {
    }
    std::deque<std::uint32_t> now;
    // The queue is swapped out first, so ids posted while the sink runs (for example, by a sink
    // that writes the volume) go to the fresh queue and are handled on the next call.
    now.swap(pending_);
    for (auto id : now) notifyControlChange(static_cast<std::int32_t>(id));
    return true;
}

}  // namespace controls
