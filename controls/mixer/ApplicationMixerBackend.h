// A mixer whose only line is the program's own wave output: one speakers
// destination with one wave-out source, whose volume (0..65535 per channel)
// and mute are those of an ApplicationVolume. A mixer component over it mutes
// and sets the program's sound without touching the sound card or the
// desktop. It is mixer device 0; other devices do not open.
#pragma once

#include "controls/mixer/ApplicationVolume.h"
#include "controls/mixer/MixerBackend.h"

#include <QObject>
#include <QPointer>

#include <deque>

namespace controls {

class ApplicationMixerBackend : public MixerBackend {
public:
    explicit ApplicationMixerBackend(ApplicationVolume& volume = ApplicationVolume::process());
    ~ApplicationMixerBackend() override;
    ApplicationMixerBackend(const ApplicationMixerBackend&) = delete;
    ApplicationMixerBackend& operator=(const ApplicationMixerBackend&) = delete;

    static constexpr std::uint32_t VolumeId = 1;
    static constexpr std::uint32_t MuteId = 2;

    bool open(int card) override;
    bool close() override;
    std::uint32_t destinationCount() override;
    bool destinationLine(std::uint32_t destination, MixerLine& line) override;
    bool sourceLine(std::uint32_t destination, std::uint32_t source, MixerLine& line) override;
    bool lineControl(std::uint32_t lineId, std::uint32_t type, MixerControl& control) override;
    bool getDetails(std::uint32_t controlId, std::uint32_t channels, std::int32_t* values) override;
    bool setDetails(std::uint32_t controlId, std::uint32_t channels, const std::int32_t* values) override;
    std::vector<int> notificationDescriptors() override;
    bool processNotifications() override;

private:
    void volumeChanged();
    void post(std::uint32_t id);

    QPointer<ApplicationVolume> volume_;
    QObject context_;  // holds the connection to the volume's change signal
    bool open_ = false;
    std::uint32_t lastValue_ = 0;
    bool lastMuted_ = false;
    int pipe_[2] = {-1, -1};
    std::deque<std::uint32_t> pending_;
};

}  // namespace controls
