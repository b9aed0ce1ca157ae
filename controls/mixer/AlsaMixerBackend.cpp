/*
 * Models a card's active ALSA simple mixer elements as mixer lines and controls: destination lines
 * (speakers named "Master", at most one headphones line, a "Capture" wave-in line), source lines
 * under them, and Volume, Mute, Bass and Treble controls on lines. open resets the state, loads
 * the card and builds the model; lines and controls are then addressed by ids equal to their
 * position plus one. Every element's callback points at the State, so when processNotifications
 * hands pending events to ALSA, elementEvent compares the affected controls with their last-seen
 * values and reports only real changes through notify.
 */
#include "controls/mixer/AlsaMixerBackend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <strings.h>

#include <cerrno>

namespace controls {

namespace {

struct NamedKind {
    const char* name;
    std::uint32_t kind;
};

constexpr NamedKind kSourceNames[] = {
    {"PCM", mixerline::SrcWaveOut},         {"Wave", mixerline::SrcWaveOut},
    {"CD", mixerline::SrcCompactDisc},      {"Line", mixerline::SrcLine},
    {"Mic", mixerline::SrcMicrophone},      {"Aux", mixerline::SrcAuxiliary},
    {"Synth", mixerline::SrcSynthesizer},   {"Beep", mixerline::SrcPcSpeaker},
    {"PC Speaker", mixerline::SrcPcSpeaker}, {"PC Beep", mixerline::SrcPcSpeaker},
    {"Phone", mixerline::SrcTelephone},     {"IEC958", mixerline::SrcDigital},
    {"Digital", mixerline::SrcDigital},
};

// Case-insensitive, so "master" and "MASTER" both match.
bool sameName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

bool isBass(const std::string& n) { return sameName(n, "Bass") || sameName(n, "Tone Control - Bass"); }
bool isTreble(const std::string& n) { return sameName(n, "Treble") || sameName(n, "Tone Control - Treble"); }

bool hasPlayback(snd_mixer_elem_t* e) {
    return snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e);
}
bool hasCapture(snd_mixer_elem_t* e) {
    return snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e);
}

// An indexed element gets its index appended, e.g. "Mic" with index 1 becomes "Mic 1", which then
// matches no entry of kSourceNames and none of the special names in build.
std::string elementName(snd_mixer_elem_t* e) {
    std::string n = snd_mixer_selem_get_name(e);
    const unsigned index = snd_mixer_selem_get_index(e);
    if (index > 0) n += " " + std::to_string(index);
    return n;
}

}  // namespace

struct AlsaMixerBackend::State {
    struct Ctl {
        MixerControl info;
        snd_mixer_elem_t* elem = nullptr;  // null once the element is gone
        bool capture = false;
        bool isSwitch = false;
        // Seeded from the read made when the control is built, left at 0 if that read fails.
        std::int32_t last[2] = {0, 0};  // values last seen, to report changes only
    };
    struct Line {
        MixerLine info;
        std::vector<std::size_t> ctls;
        std::vector<std::size_t> sources;  // indices into lines
    };

    snd_mixer_t* mixer = nullptr;
    std::vector<Line> lines;
    std::vector<std::size_t> destinations;  // indices into lines
    std::vector<Ctl> ctls;                  // control id = index + 1
    std::function<void(std::int32_t)> notify;

    // Id 0 and ids past the end give null.
    Ctl* ctl(std::uint32_t id) { return id >= 1 && id <= ctls.size() ? &ctls[id - 1] : nullptr; }

    // On failure (element removed or an ALSA error) out is left untouched.
    bool readRaw(const Ctl& c, std::int32_t out[2]) const {
        snd_mixer_elem_t* e = c.elem;
        if (!e) return false;
        if (c.isSwitch) {
            int sw = 0;
            const int err = c.capture ? snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &sw)
                                      : snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &sw);
            if (err < 0) return false;
            // Gives the Mute sense: a switch that is on, letting sound through, reads 0 and one
            // that is off reads 1; only the front-left switch is read.
            out[0] = out[1] = sw ? 0 : 1;
            return true;
        }
        long l = 0, r = 0;
        const bool mono = c.capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e);
        auto get = [&](snd_mixer_selem_channel_id_t ch, long* v) {
            return c.capture ? snd_mixer_selem_get_capture_volume(e, ch, v)
                             : snd_mixer_selem_get_playback_volume(e, ch, v);
        };
        if (get(SND_MIXER_SCHN_FRONT_LEFT, &l) < 0) return false;
        // A mono element reports its single value on both channels.
        if (mono)
            r = l;
        else if (get(SND_MIXER_SCHN_FRONT_RIGHT, &r) < 0)
            return false;
        out[0] = static_cast<std::int32_t>(l);
        out[1] = static_cast<std::int32_t>(r);
        return true;
    }

    // Line ids are position + 1, so the first line is 1; every line says 2 channels, and names are
    // cut to 63 and 15 characters.
    std::size_t addLine(std::uint32_t type, const std::string& name, std::uint32_t dest, std::uint32_t source) {
        Line line;
        line.info.componentType = type;
        line.info.destination = dest;
        line.info.source = source;
        line.info.lineId = static_cast<std::uint32_t>(lines.size() + 1);
        line.info.channels = 2;
        line.info.name = name.substr(0, 63);
        line.info.shortName = name.substr(0, 15);
        lines.push_back(std::move(line));
        return lines.size() - 1;
    }

    void addControl(std::size_t line, snd_mixer_elem_t* e, bool capture, bool isSwitch, std::uint32_t type) {
        Ctl c;
        c.elem = e;
        c.capture = capture;
        c.isSwitch = isSwitch;
        c.info.id = static_cast<std::uint32_t>(ctls.size() + 1);
        c.info.type = type;
        const std::string name = elementName(e) + (isSwitch ? " Mute" : " Volume");
        c.info.name = name.substr(0, 63);
        c.info.shortName = name.substr(0, 15);
        if (isSwitch) {
            c.info.flags = mixercontrol::FlagUniform;
            c.info.minimum = 0;
            c.info.maximum = 1;
        } else {
            long mn = 0, mx = 0;
            if (capture) {
                snd_mixer_selem_get_capture_volume_range(e, &mn, &mx);
                if (snd_mixer_selem_is_capture_mono(e)) c.info.flags = mixercontrol::FlagUniform;
            } else {
                snd_mixer_selem_get_playback_volume_range(e, &mn, &mx);
                if (snd_mixer_selem_is_playback_mono(e)) c.info.flags = mixercontrol::FlagUniform;
            }
            c.info.minimum = static_cast<std::int32_t>(mn);
            c.info.maximum = static_cast<std::int32_t>(mx);
        }
        // A switch gets 1 step; a volume ranging 0..87 gets 87.
        c.info.steps = static_cast<std::uint32_t>(c.info.maximum - c.info.minimum);
        // Seeds last so the first value event is compared with the value at build time.
        readRaw(c, c.last);
        ctls.push_back(std::move(c));
        lines[line].ctls.push_back(ctls.size() - 1);
        lines[line].info.controls = static_cast<std::uint32_t>(lines[line].ctls.size());
    }

    void addLineControls(std::size_t line, snd_mixer_elem_t* e, bool capture) {
        // An element with both a volume and a switch gives two controls on the same line, Volume
        // first, then Mute.
        const bool vol = capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
        const bool sw = capture ? snd_mixer_selem_has_capture_switch(e) : snd_mixer_selem_has_playback_switch(e);
        if (vol) addControl(line, e, capture, false, mixercontrol::Volume);
        if (sw) addControl(line, e, capture, true, mixercontrol::Mute);
    }

    void addSource(std::size_t dest, std::uint32_t kind, const std::string& name) {
        Line& d = lines[dest];
        // The new source line carries its destination's index and, as source, its position among
        // that destination's sources.
        const auto destIndex = d.info.destination;
        const auto sourceIndex = static_cast<std::uint32_t>(d.sources.size());
        const std::size_t s = addLine(kind, name, destIndex, sourceIndex);
        // Indexes lines again instead of using d, because addLine's push_back may have moved the
        // vector's storage.
        lines[dest].sources.push_back(s);
        lines[dest].info.connections = static_cast<std::uint32_t>(lines[dest].sources.size());
    }

    void build() {
        std::vector<snd_mixer_elem_t*> elems;
        // Inactive elements get no lines, no controls and no callback.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_is_active(e)) elems.push_back(e);

        auto newDestination = [&](std::uint32_t type, const std::string& name) {
            const std::size_t l = addLine(type, name, static_cast<std::uint32_t>(destinations.size()), 0);
            destinations.push_back(l);
            return l;
        };

        bool anyPlayback = false, anyCapture = false;
        for (auto* e : elems) {
            anyPlayback = anyPlayback || hasPlayback(e);
            anyCapture = anyCapture || hasCapture(e);
        }

        // The speakers destination is made whenever any playback element exists, even if none is
        // named "Master"; it then has no controls of its own.
        if (anyPlayback) {
            std::size_t speakers = newDestination(mixerline::DstSpeakers, "Master");
            std::size_t headphones = SIZE_MAX;
            for (auto* e : elems) {
                if (!hasPlayback(e)) continue;
                const std::string n = elementName(e);
                if (sameName(n, "Master")) {
                    addLineControls(speakers, e, false);
                } else if (isBass(n) || isTreble(n)) {
                    // A bass or treble element without a playback volume adds nothing.
                    if (snd_mixer_selem_has_playback_volume(e))
                        addControl(speakers, e, false, false, isBass(n) ? mixercontrol::Bass : mixercontrol::Treble);
                } else if (sameName(n, "Headphone")) {
                    // Only the first "Headphone" element makes the headphones destination, so that
                    // destination's index depends on where the element falls in the list.
                    if (headphones == SIZE_MAX) {
                        headphones = newDestination(mixerline::DstHeadphones, n);
                        addLineControls(headphones, e, false);
                    }
                } else {
                    // Every other playback element becomes a source of the speakers; its controls
                    // go on the source line just added, which is the last in lines.
                    addSource(speakers, sourceKindOfName(n), n);
                    addLineControls(lines.size() - 1, e, false);
                }
            }
        }
        if (anyCapture) {
            std::size_t wavein = newDestination(mixerline::DstWaveIn, "Capture");
            for (auto* e : elems) {
                if (!hasCapture(e)) continue;
                const std::string n = elementName(e);
                // The "Capture" element's controls go on the wave-in destination and every other
                // capture element becomes its source; an element with both playback and capture
                // appears under both destinations.
                if (sameName(n, "Capture")) {
                    addLineControls(wavein, e, true);
                } else {
                    addSource(wavein, sourceKindOfName(n), n);
                    addLineControls(lines.size() - 1, e, true);
                }
            }
        }
        // Installed only after all controls exist, so an event always finds the full ctls list;
        // the callback data is this State, which elementEvent casts back.
        for (auto* e : elems) {
            snd_mixer_elem_set_callback_private(e, this);
            snd_mixer_elem_set_callback(e, &State::elementEvent);
        }
    }

    static int elementEvent(snd_mixer_elem_t* e, unsigned int mask) {
        auto* self = static_cast<State*>(snd_mixer_elem_get_callback_private(e));
        if (!self) return 0;
        // A removal clears elem in every control of that element, so later reads and writes of
        // those controls return false without calling ALSA.
        if (mask == SND_CTL_EVENT_MASK_REMOVE) {
            for (auto& c : self->ctls)
                if (c.elem == e) c.elem = nullptr;
            return 0;
        }
        if (!(mask & SND_CTL_EVENT_MASK_VALUE)) return 0;
        // Several controls can share one element (its volume and its mute); each is read, compared
        // and reported under its own id.
        for (auto& c : self->ctls) {
            if (c.elem != e) continue;
            std::int32_t now[2];
            if (!self->readRaw(c, now)) continue;
            if (now[0] == c.last[0] && now[1] == c.last[1]) continue;
            c.last[0] = now[0];
            c.last[1] = now[1];
            if (self->notify) self->notify(static_cast<std::int32_t>(c.info.id));
        }
        return 0;
    }

    // Also run by the destructor and at the start of open, so a failed open leaves an empty model.
    void reset() {
        if (mixer) snd_mixer_close(mixer);
        mixer = nullptr;
        lines.clear();
        destinations.clear();
        ctls.clear();
    }
};

AlsaMixerBackend::AlsaMixerBackend() : s_(std::make_unique<State>()) {
    // Each change reported by elementEvent reaches notifyControlChange with the control's id.
    s_->notify = [this](std::int32_t id) { notifyControlChange(id); };
}

AlsaMixerBackend::~AlsaMixerBackend() { s_->reset(); }

// Card 0 is ALSA's default device and cards 1 to 7 map to hw:0 to hw:6 (card 3 gives "hw:2"); any
// other number gives an empty name, which makes open fail.
std::string AlsaMixerBackend::deviceName(int card) {
    if (card == 0) return "default";
    if (card >= 1 && card <= 7) return "hw:" + std::to_string(card - 1);
    return {};
}

std::uint32_t AlsaMixerBackend::sourceKindOfName(const std::string& name) {
    for (const auto& k : kSourceNames)
        if (sameName(name, k.name)) return k.kind;
    return mixerline::SrcUndefined;
}

bool AlsaMixerBackend::open(int card) {
    s_->reset();
    const std::string name = deviceName(card);
    if (name.empty()) return false;
    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0) return false;
    // A handle that fails to attach, register or load is closed here, and the model stays empty.
    if (snd_mixer_attach(m, name.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
        snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return false;
    }
    s_->mixer = m;
    s_->build();
    return true;
}

bool AlsaMixerBackend::close() {
    if (!s_->mixer) return true;
    const int err = snd_mixer_close(s_->mixer);
    // Cleared before reset so that reset does not close the handle a second time.
    s_->mixer = nullptr;
    s_->reset();
    return err >= 0;
}

std::uint32_t AlsaMixerBackend::destinationCount() { return static_cast<std::uint32_t>(s_->destinations.size()); }

bool AlsaMixerBackend::destinationLine(std::uint32_t destination, MixerLine& line) {
    // destination is a 0-based position among the destinations, not a line id.
    if (destination >= s_->destinations.size()) return false;
    line = s_->lines[s_->destinations[destination]].info;
    return true;
}

bool AlsaMixerBackend::sourceLine(std::uint32_t destination, std::uint32_t source, MixerLine& line) {
    if (destination >= s_->destinations.size()) return false;
    const auto& d = s_->lines[s_->destinations[destination]];
    if (source >= d.sources.size()) return false;
    line = s_->lines[d.sources[source]].info;
    return true;
}

bool AlsaMixerBackend::lineControl(std::uint32_t lineId, std::uint32_t type, MixerControl& control) {
    // Takes a 1-based line id and returns the first control of the requested type on that line.
    if (lineId < 1 || lineId > s_->lines.size()) return false;
    for (std::size_t i : s_->lines[lineId - 1].ctls) {
        if (s_->ctls[i].info.type == type) {
            control = s_->ctls[i].info;
            return true;
        }
    }
    return false;
}

bool AlsaMixerBackend::getDetails(std::uint32_t controlId, std::uint32_t channels, std::int32_t* values) {
    auto* c = s_->ctl(controlId);
    // Only one or two channels; with one, only the left value is copied.
    if (!c || channels < 1 || channels > 2) return false;
    std::int32_t now[2];
    if (!s_->readRaw(*c, now)) return false;
    for (std::uint32_t i = 0; i < channels; ++i) values[i] = now[i];
    return true;
}

bool AlsaMixerBackend::setDetails(std::uint32_t controlId, std::uint32_t channels, const std::int32_t* values) {
    auto* c = s_->ctl(controlId);
    if (!c || !c->elem || channels < 1 || channels > 2) return false;
    snd_mixer_elem_t* e = c->elem;
    int err = 0;
    if (c->isSwitch) {
        // Mute takes only 0 or 1, and 1 turns the switch off on all channels.
        if (values[0] != 0 && values[0] != 1) return false;
        const int on = values[0] ? 0 : 1;
        err = c->capture ? snd_mixer_selem_set_capture_switch_all(e, on) : snd_mixer_selem_set_playback_switch_all(e, on);
    } else {
        // A value outside the control's range rejects the whole call before anything is written.
        for (std::uint32_t i = 0; i < channels; ++i)
            if (values[i] < c->info.minimum || values[i] > c->info.maximum) return false;
        // One value sets all channels alike; two set left, then right, and right is not written if
        // left fails.
        if (channels == 1) {
            err = c->capture ? snd_mixer_selem_set_capture_volume_all(e, values[0])
                             : snd_mixer_selem_set_playback_volume_all(e, values[0]);
        } else if (c->capture) {
            err = snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, values[0]);
            if (err >= 0) err = snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, values[1]);
        } else {
            err = snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, values[0]);
            if (err >= 0) err = snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, values[1]);
        }
    }
    // What the card holds now is no change to report when its echo comes.
    s_->readRaw(*c, c->last);
    return err >= 0;
}

std::vector<int> AlsaMixerBackend::notificationDescriptors() {
    std::vector<int> fds;
    if (!s_->mixer) return fds;
    // Empty without an open mixer; the caller watches these descriptors and calls
    // processNotifications once one becomes readable.
    const int n = snd_mixer_poll_descriptors_count(s_->mixer);
    if (n <= 0) return fds;
    std::vector<pollfd> p(static_cast<std::size_t>(n));
    const int got = snd_mixer_poll_descriptors(s_->mixer, p.data(), static_cast<unsigned>(n));
    for (int i = 0; i < got; ++i) fds.push_back(p[static_cast<std::size_t>(i)].fd);
    return fds;
}

bool AlsaMixerBackend::processNotifications() {
    if (!s_->mixer) return true;
    const int n = snd_mixer_poll_descriptors_count(s_->mixer);
    if (n <= 0) return true;
    std::vector<pollfd> p(static_cast<std::size_t>(n));
    const int got = snd_mixer_poll_descriptors(s_->mixer, p.data(), static_cast<unsigned>(n));
    if (got <= 0) return true;
    // A zero timeout only checks and never waits; an interrupted poll counts as success.
    const int ready = ::poll(p.data(), static_cast<nfds_t>(got), 0);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    unsigned short revents = 0;
    // ALSA translates the polled events; an error, a hangup or an invalid descriptor returns
    // false.
    if (snd_mixer_poll_descriptors_revents(s_->mixer, p.data(), static_cast<unsigned>(got), &revents) < 0)
        return false;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    // snd_mixer_handle_events runs elementEvent for each pending element event, which may call
    // notify.
    if (revents & POLLIN) return snd_mixer_handle_events(s_->mixer) >= 0;
    return true;
}

}  // namespace controls
