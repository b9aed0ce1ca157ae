// The mixer of a sound card through ALSA's simple mixer.
//
// Device 0 is ALSA's "default" mixer, device n (1..7) the card "hw:<n-1>".
// The simple elements become lines by their names: "Master" holds the
// controls of the speakers destination, "Headphone" those of a headphones
// destination and "Capture" those of the recording (wave-in) destination; the
// other playback elements are the speakers' sources and the other capture
// elements the recording sources, their kind taken from the name ("PCM" is the
// wave output, "CD", "Line", "Mic", "Aux", "Synth", "Beep", "Phone", "IEC958";
// any other name is an undefined source). "Bass" and "Treble" are the tone
// controls of the speakers. A line has a volume control when its element has a
// volume, and a mute control when it has a switch (muted = switch off). ALSA
// has no peak meters. Volumes keep the element's own range.
#pragma once

#include "controls/mixer/MixerBackend.h"

#include <memory>

namespace controls {

class AlsaMixerBackend : public MixerBackend {
public:
    AlsaMixerBackend();
    ~AlsaMixerBackend() override;
    AlsaMixerBackend(const AlsaMixerBackend&) = delete;
    AlsaMixerBackend& operator=(const AlsaMixerBackend&) = delete;

    // The ALSA name of mixer device `card`; empty outside 0..7.
    static std::string deviceName(int card);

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

    // Line kind of a simple element name, for the sources.
    static std::uint32_t sourceKindOfName(const std::string& name);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace controls
