// A mixer back-end over a table of lines and controls. Like a real card it
// reports every change, our own writes included, through a descriptor that
// becomes readable (a pipe), so the mixer's socket notifier is exercised too.
#pragma once

#include "controls/mixer/MixerBackend.h"
#include "tests/support/PumpUntil.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace mixertest {

using namespace controls;

// Keeps all of its card state in the public tables below, so a test fills or changes them
// directly. Each successful setDetails and each externalChange queues the control id and writes
// one byte to the pipe. processNotifications empties the pipe and hands every queued id to
// notifyControlChange. So nothing reaches the mixer until it reads the descriptor, or until
// something calls processNotifications.
class FakeMixerBackend : public MixerBackend {
public:
    // A destination or a source line; controls holds ids that must be keys of the controls map,
    // and only destinations use sources, since sourceLine reads one level down.
    struct Line {
        MixerLine info;
        std::vector<std::uint32_t> controls;
        std::vector<Line> sources;
    };
    // One setDetails call as the card received it; v1 is 0 for a one-channel write, so tests
    // compare whole writes with ==.
    struct Write {
        std::uint32_t id;
        std::uint32_t channels;
        std::int32_t v0;
        std::int32_t v1;
        bool operator==(const Write&) const = default;
    };

    // Non-blocking, so the drain loop in processNotifications stops on an empty pipe instead of
    // waiting; if the pipe cannot be made, both ends stay -1 and no wake-up can arrive.
    FakeMixerBackend() {
        if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    }
    ~FakeMixerBackend() override {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

    // The card.
    std::vector<Line> destinations;
    // Looked up with at() in lineControl, so an id listed on a line but missing here throws
    // instead of returning false.
    std::map<std::uint32_t, MixerControl> controls;
    // Two slots per control; a one-channel write fills both with the same value, and getDetails
    // copies only as many slots as it is asked for.
    std::map<std::uint32_t, std::array<std::int32_t, 2>> values;
    // failGet makes getDetails fail, failSet makes setDetails fail after recording the write, and
    // failDestination makes destinationLine fail for those destination indices.
    std::set<std::uint32_t> failGet, failSet, failDestination;
    // openOk decides both what open returns and whether the descriptor is offered; closeOk changes
    // only what close returns.
    bool openOk = true, closeOk = true;

    // What happened.
    int openedCard = -1;
    int opens = 0, closes = 0;
    // Every setDetails call in order, including ones refused through failSet.
    std::vector<Write> writes;
    // Counted per id taken from the queue, so the echoes of our own writes are counted too.
    int delivered = 0;  // notifications handed to the mixer

    // A change made by someone else (another program, the card's own knob).
    void externalChange(std::uint32_t id, std::int32_t v0, std::int32_t v1 = 0) {
        // A mono change stores v1 as 0, unlike setDetails, which copies v0 into both slots.
        values[id] = {v0, v1};
        post(static_cast<std::int32_t>(id));
    }

    // open_ follows openOk, so a failed open leaves notificationDescriptors empty.
    bool open(int card) override {
        ++opens;
        openedCard = card;
        open_ = openOk;
        return openOk;
    }
    // Marks the card closed even when closeOk is false, so a failed close still stops the
    // descriptor from being offered.
    bool close() override {
        ++closes;
        open_ = false;
        return closeOk;
    }
    std::uint32_t destinationCount() override { return static_cast<std::uint32_t>(destinations.size()); }
    // connections is filled in from the number of sources and replaces whatever info held, so the
    // mixer's walk over sources matches the table.
    bool destinationLine(std::uint32_t d, MixerLine& line) override {
        if (d >= destinations.size() || failDestination.count(d)) return false;
        line = destinations[d].info;
        line.connections = static_cast<std::uint32_t>(destinations[d].sources.size());
        return true;
    }
    bool sourceLine(std::uint32_t d, std::uint32_t s, MixerLine& line) override {
        if (d >= destinations.size() || s >= destinations[d].sources.size()) return false;
        line = destinations[d].sources[s].info;
        return true;
    }
    bool lineControl(std::uint32_t lineId, std::uint32_t type, MixerControl& control) override {
        const Line* l = findLine(lineId);
        if (!l) return false;
        for (auto id : l->controls) {
            if (controls.at(id).type == type) {
                control = controls.at(id);
                return true;
            }
        }
        return false;
    }
    // An id with no stored value fails like one in failGet.
    bool getDetails(std::uint32_t id, std::uint32_t channels, std::int32_t* v) override {
        if (failGet.count(id) || !values.count(id)) return false;
        for (std::uint32_t i = 0; i < channels; ++i) v[i] = values[id][i];
        return true;
    }
    // The write is recorded before the failSet check, so tests see refused attempts too. For CdVol
    // with one channel and 60, the recorded write is {8, 1, 60, 0} and the stored value is {60,
    // 60}. Only an accepted write is echoed.
    bool setDetails(std::uint32_t id, std::uint32_t channels, const std::int32_t* v) override {
        writes.push_back({id, channels, v[0], channels > 1 ? v[1] : 0});
        if (failSet.count(id)) return false;
        values[id] = {v[0], channels > 1 ? v[1] : v[0]};
        post(static_cast<std::int32_t>(id));  // the card's echo
        return true;
    }
    // Empty while closed, so the mixer has nothing to watch.
    std::vector<int> notificationDescriptors() override {
        return open_ ? std::vector<int>{pipe_[0]} : std::vector<int>{};
    }
    // First reads away every wake byte, then swaps the queue out. Ids posted by handlers during
    // this delivery, such as echoes of writes those handlers make, wait for the next call. Always
    // returns true.
    bool processNotifications() override {
        char buf[64];
        while (::read(pipe_[0], buf, sizeof buf) > 0) {
        }
        std::deque<std::int32_t> now;
        now.swap(pending_);
        for (auto id : now) {
            ++delivered;
            notifyControlChange(id);
        }
        return true;
    }

    // Lets a test wait until a change has been taken even when it gives no event.
    bool hasPending() const { return !pending_.empty(); }

private:
    // One byte per id; a write that fails because the pipe is full or missing is ignored, but the
    // id stays queued.
    void post(std::int32_t id) {
        pending_.push_back(id);
        [[maybe_unused]] auto n = ::write(pipe_[1], "x", 1);
    }
    // Searches each destination before its sources, and the first match wins; the pointer is only
    // good while destinations is not changed.
    const Line* findLine(std::uint32_t lineId) const {
        for (const auto& d : destinations) {
            if (d.info.lineId == lineId) return &d;
            for (const auto& s : d.sources)
                if (s.info.lineId == lineId) return &s;
        }
        return nullptr;
    }

    int pipe_[2] = {-1, -1};
    bool open_ = false;
    std::deque<std::int32_t> pending_;
};

// The short name is the first 10 characters, for example "Master Volume" becomes "Master Vol";
// uniform sets FlagUniform, which the single-valued controls below use.
inline MixerControl control(std::uint32_t id, std::uint32_t type, bool uniform, std::int32_t min, std::int32_t max,
                            const char* name) {
    MixerControl c;
    c.id = id;
    c.type = type;
    c.flags = uniform ? mixercontrol::FlagUniform : 0;
    c.minimum = min;
    c.maximum = max;
    c.name = name;
    c.shortName = std::string(name).substr(0, 10);
    return c;
}

// connections is left unset here; destinationLine supplies it from sources.
inline FakeMixerBackend::Line line(std::uint32_t lineId, std::uint32_t type, const char* name, const char* shortName,
                                   std::vector<std::uint32_t> controls) {
    FakeMixerBackend::Line l;
    l.info.lineId = lineId;
    l.info.componentType = type;
    l.info.name = name;
    l.info.shortName = shortName;
    l.controls = std::move(controls);
    return l;
}

// A card with speakers (master volume and mute, bass, treble; sources wave
// out with volume, mute and peak meter, and CD with a mono volume only) and a
// recording destination with a long name (source microphone).
namespace ids {
constexpr std::uint32_t MasterVol = 1, MasterMute = 2, Bass = 3, Treble = 4, WaveVol = 5, WaveMute = 6,
                        WavePeak = 7, CdVol = 8, MicVol = 9, MicMute = 10;
}

// 74 characters, longer than the 64 the mixer keeps.
inline const char* kLongRecordingName = "Recording Control of the first sound card with a name far too long to keep";

// The controls are added to the map before the lines that name them, because lineControl needs
// every listed id to be a key.
inline std::unique_ptr<FakeMixerBackend> typicalCard() {
    auto f = std::make_unique<FakeMixerBackend>();
    using namespace ids;
    for (auto c : {control(MasterVol, mixercontrol::Volume, false, 0, 65535, "Master Volume"),
                   control(MasterMute, mixercontrol::Mute, true, 0, 1, "Master Mute"),
                   control(Bass, mixercontrol::Bass, true, 0, 65535, "Bass"),
                   control(Treble, mixercontrol::Treble, true, 0, 65535, "Treble"),
                   control(WaveVol, mixercontrol::Volume, false, 0, 65535, "Wave Volume"),
                   control(WaveMute, mixercontrol::Mute, true, 0, 1, "Wave Mute"),
                   control(WavePeak, mixercontrol::PeakMeter, false, -32768, 32767, "Wave Peak"),
                   control(CdVol, mixercontrol::Volume, true, 0, 100, "CD Volume"),
                   control(MicVol, mixercontrol::Volume, false, 0, 65535, "Mic Volume"),
                   control(MicMute, mixercontrol::Mute, true, 0, 1, "Mic Mute")})
        f->controls[c.id] = c;
    // Uniform controls leave their second slot at 0; WaveMute at 1 starts wave out muted.
    f->values = {{MasterVol, {40000, 30000}}, {MasterMute, {0, 0}}, {Bass, {1000, 0}},   {Treble, {2000, 0}},
                 {WaveVol, {20000, 21000}},   {WaveMute, {1, 0}},   {WavePeak, {-5, 7}}, {CdVol, {50, 0}},
                 {MicVol, {100, 100}},        {MicMute, {0, 0}}};
    auto speakers = line(100, mixerline::DstSpeakers, "Speakers", "Spk", {MasterVol, MasterMute, Bass, Treble});
    speakers.sources = {line(101, mixerline::SrcWaveOut, "Wave", "Wave", {WaveVol, WaveMute, WavePeak}),
                        line(102, mixerline::SrcCompactDisc, "CD Audio", "CD", {CdVol})};
    // No controls of its own; its short name is also longer than the 16 characters the mixer
    // keeps.
    auto recording = line(200, mixerline::DstWaveIn, kLongRecordingName, "Recording Control Short", {});
    recording.sources = {line(201, mixerline::SrcMicrophone, "Microphone", "Mic", {MicVol, MicMute})};
    f->destinations = {speakers, recording};
    return f;
}

using testsupport::pumpUntil;

}  // namespace mixertest
