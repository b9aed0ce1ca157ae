// The sound-card mixer as the mixer component sees it: numbered destination
// lines (speakers, headphones, recording), each with numbered source lines
// (wave output, CD, microphone, ...), and controls on the lines (volume, mute,
// bass, treble, peak meter) found by their type and read or written as a few
// 32-bit channel values. A back-end maps one real mixer onto this shape.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace controls {

// Component types of the lines.
namespace mixerline {
constexpr std::uint32_t DstUndefined = 0x0000;
constexpr std::uint32_t DstDigital = 0x0001;
constexpr std::uint32_t DstLine = 0x0002;
constexpr std::uint32_t DstMonitor = 0x0003;
constexpr std::uint32_t DstSpeakers = 0x0004;
constexpr std::uint32_t DstHeadphones = 0x0005;
constexpr std::uint32_t DstTelephone = 0x0006;
constexpr std::uint32_t DstWaveIn = 0x0007;
constexpr std::uint32_t DstVoiceIn = 0x0008;
constexpr std::uint32_t SrcUndefined = 0x1000;
constexpr std::uint32_t SrcDigital = 0x1001;
constexpr std::uint32_t SrcLine = 0x1002;
constexpr std::uint32_t SrcMicrophone = 0x1003;
constexpr std::uint32_t SrcSynthesizer = 0x1004;
constexpr std::uint32_t SrcCompactDisc = 0x1005;
constexpr std::uint32_t SrcTelephone = 0x1006;
constexpr std::uint32_t SrcPcSpeaker = 0x1007;
constexpr std::uint32_t SrcWaveOut = 0x1008;
constexpr std::uint32_t SrcAuxiliary = 0x1009;
constexpr std::uint32_t SrcAnalog = 0x100A;
}  // namespace mixerline

// Control types, and the flag of a control whose channels move together.
namespace mixercontrol {
constexpr std::uint32_t Volume = 0x50030001;
constexpr std::uint32_t Mute = 0x20010002;
constexpr std::uint32_t Bass = 0x50030002;
constexpr std::uint32_t Treble = 0x50030003;
constexpr std::uint32_t PeakMeter = 0x10020001;
constexpr std::uint32_t FlagUniform = 0x0001;
}  // namespace mixercontrol

struct MixerLine {
    std::uint32_t destination = 0;
    std::uint32_t source = 0;
    std::uint32_t lineId = 0;
    std::uint32_t componentType = 0;
    std::uint32_t channels = 0;
    std::uint32_t connections = 0;  // number of source lines of a destination
    std::uint32_t controls = 0;
    std::string shortName;
    std::string name;
};

// The full record of one control.
struct MixerControl {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t multipleItems = 0;
    std::string shortName;
    std::string name;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::uint32_t steps = 0;

    bool uniform() const { return (flags & mixercontrol::FlagUniform) != 0; }
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;

    // Opens mixer device `card` (0..7); false when there is no such mixer.
    virtual bool open(int card) = 0;
    // False when the mixer could not be closed cleanly; it is closed anyway.
    virtual bool close() = 0;

    virtual std::uint32_t destinationCount() = 0;
    virtual bool destinationLine(std::uint32_t destination, MixerLine& line) = 0;
    virtual bool sourceLine(std::uint32_t destination, std::uint32_t source, MixerLine& line) = 0;
    // The one control of `type` on the line.
    virtual bool lineControl(std::uint32_t lineId, std::uint32_t type, MixerControl& control) = 0;
    // `values` holds one value per channel (1 or 2).
    virtual bool getDetails(std::uint32_t controlId, std::uint32_t channels, std::int32_t* values) = 0;
    virtual bool setDetails(std::uint32_t controlId, std::uint32_t channels, const std::int32_t* values) = 0;

    // Change notifications. The owner watches the descriptors for reading and
    // then calls processNotifications(), which handles what is pending without
    // blocking and passes the identifier of every changed control to the sink.
    // It returns false once the descriptors are dead (the card went away); the
    // owner then stops watching them.
    using ControlChangeSink = std::function<void(std::int32_t controlId)>;
    void setControlChangeSink(ControlChangeSink sink) { sink_ = std::move(sink); }
    virtual std::vector<int> notificationDescriptors() = 0;
    virtual bool processNotifications() = 0;

protected:
    void notifyControlChange(std::int32_t controlId) {
        if (sink_) sink_(controlId);
    }

private:
    ControlChangeSink sink_;
};

}  // namespace controls
