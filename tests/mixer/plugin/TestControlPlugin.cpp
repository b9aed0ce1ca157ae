// A sound card for the tests, as an ALSA control plugin: a fixed set of mixer
// elements held in memory. Like a kernel card it is one card for every handle
// opened on it, and a change written through one handle is reported to every
// subscribed handle, the writer included, through its poll descriptor.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One mixer control of the card: a boolean or an integer with `count` channels, each kept within
// [min, max]. `value` holds one entry per channel; for the one-channel elements in the table the
// second entry is never read or written.
struct Element {
    const char* name;
    bool boolean;
    unsigned count;
    long min, max;
    long value[2];
};

// Function-local static, so every handle opened in this process sees the same values: a value
// written through one handle is what every other handle reads. An element's position in this table
// is its key: elemList takes it as the offset, findElem returns it, and the event queues store it.
std::vector<Element>& card() {
    static std::vector<Element> elements = {
        {"Master Playback Volume", false, 2, 0, 87, {60, 50}},
        {"Master Playback Switch", true, 2, 0, 1, {1, 1}},
        {"Headphone Playback Volume", false, 2, 0, 87, {10, 10}},
        {"Headphone Playback Switch", true, 2, 0, 1, {1, 1}},
        {"PCM Playback Volume", false, 2, 0, 255, {200, 190}},
        {"PCM Playback Switch", true, 2, 0, 1, {1, 1}},
        {"CD Playback Volume", false, 1, 0, 31, {12, 0}},
        {"Front Playback Volume", false, 2, 0, 87, {40, 40}},
        {"Mic Playback Volume", false, 2, 0, 31, {3, 3}},
        {"Tone Control - Bass", false, 1, 0, 15, {7, 0}},
        {"Tone Control - Treble", false, 1, 0, 15, {8, 0}},
        {"Capture Volume", false, 2, 0, 63, {30, 30}},
        {"Capture Switch", true, 2, 0, 1, {1, 1}},
        {"Mic Capture Volume", false, 1, 0, 63, {20, 0}},
    };
    return elements;
}

// State of one opened control handle. The pipe's read end is the poll descriptor. Each queued
// event has one byte in the pipe, so the descriptor polls readable exactly while `events` is not
// empty.
struct Handle {
    snd_ctl_ext_t ext{};
    int pipe[2] = {-1, -1};
    bool subscribed = false;
    std::deque<unsigned> events;  // element indices
};

// Guards the element values, the list of handles, and each handle's `subscribed` flag and `events`
// queue.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::vector<Handle*>& handles() {
    static std::vector<Handle*> h;
    return h;
}

// `private_data` is set to the owning Handle when the plugin opens it.
Handle* of(snd_ctl_ext_t* ext) { return static_cast<Handle*>(ext->private_data); }

// Callers must hold lock(). Every subscribed handle gets the event, including the one that wrote.
// The pipe is non-blocking, so a full pipe loses the wake-up byte instead of blocking while the
// lock is held; the index is queued either way.
void changed(unsigned index) {
    for (Handle* h : handles()) {
        if (!h->subscribed) continue;
        h->events.push_back(index);
        [[maybe_unused]] auto n = ::write(h->pipe[1], "e", 1);
    }
}

// The handle leaves the shared list under the lock before its pipe is closed. After that,
// changed() can no longer write to its descriptors or touch it once it is deleted.
void closeHandle(snd_ctl_ext_t* ext) {
    Handle* h = of(ext);
    {
        std::lock_guard g(lock());
        auto& all = handles();
        all.erase(std::remove(all.begin(), all.end(), h), all.end());
    }
    ::close(h->pipe[0]);
    ::close(h->pipe[1]);
    delete h;
}

int elemCount(snd_ctl_ext_t*) { return static_cast<int>(card().size()); }

// The offset indexes the table directly; an offset at or past its size gets -EINVAL.
int elemList(snd_ctl_ext_t*, unsigned offset, snd_ctl_elem_id_t* id) {
    if (offset >= card().size()) return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, card()[offset].name);
    return 0;
}

// Matching compares the name only, not the interface or the index. The key returned is the table
// position.
snd_ctl_ext_key_t findElem(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id) {
    const char* name = snd_ctl_elem_id_get_name(id);
    for (std::size_t i = 0; i < card().size(); ++i)
        if (std::strcmp(card()[i].name, name) == 0) return i;
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

// `at()` throws std::out_of_range for a key outside the table. Boolean elements report the boolean
// type, but their values still pass through readInteger and writeInteger.
int getAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned* acc, unsigned* count) {
    const Element& e = card().at(key);
    *type = e.boolean ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
    *acc = SND_CTL_EXT_ACCESS_READWRITE;
    *count = e.count;
    return 0;
}

int getIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* mn, long* mx, long* step) {
    const Element& e = card().at(key);
    *mn = e.min;
    *mx = e.max;
    *step = 1;
    return 0;
}

// `value` must have room for `count` entries.
int readInteger(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value) {
    std::lock_guard g(lock());
    const Element& e = card().at(key);
    for (unsigned i = 0; i < e.count; ++i) value[i] = e.value[i];
    return 0;
}

// Example with Master at {60, 50}: writing {60, 88} returns -EINVAL and changes nothing; writing
// {60, 50} returns 0 and queues no event; writing {61, 50} stores the new values, queues an event
// on each subscribed handle and returns 1. Every channel is checked before any is stored, so a
// rejected write leaves the element as it was.
int writeInteger(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value) {
    std::lock_guard g(lock());
    Element& e = card().at(key);
    bool change = false;
    for (unsigned i = 0; i < e.count; ++i) {
        if (value[i] < e.min || value[i] > e.max) return -EINVAL;
        change = change || e.value[i] != value[i];
    }
    if (!change) return 0;
    for (unsigned i = 0; i < e.count; ++i) e.value[i] = value[i];
    changed(static_cast<unsigned>(key));
    return 1;
}

// Only the flag changes. Events already queued stay readable after unsubscribing.
void subscribeEvents(snd_ctl_ext_t* ext, int subscribe) {
    std::lock_guard g(lock());
    of(ext)->subscribed = subscribe != 0;
}

// The queue entry and its pipe byte are taken together, which keeps poll readiness in step with
// the queue. With nothing queued it returns -EAGAIN. Every event reports a value change only.
int readEvent(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned* mask) {
    std::lock_guard g(lock());
    Handle* h = of(ext);
    if (h->events.empty()) return -EAGAIN;
    const unsigned index = h->events.front();
    h->events.pop_front();
    char c;
    [[maybe_unused]] auto n = ::read(h->pipe[0], &c, 1);
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, card()[index].name);
    *mask = SND_CTL_EVENT_MASK_VALUE;
    return 1;
}

// Built once and zero-initialised, so every callback not set here stays null. All handles share
// this table.
const snd_ctl_ext_callback_t kCallbacks = [] {
    snd_ctl_ext_callback_t cb{};
    cb.close = closeHandle;
    cb.elem_count = elemCount;
    cb.elem_list = elemList;
    cb.find_elem = findElem;
    cb.get_attribute = getAttribute;
    cb.get_integer_info = getIntegerInfo;
    cb.read_integer = readInteger;
    cb.write_integer = writeInteger;
    cb.subscribe_events = subscribeEvents;
    cb.read_event = readEvent;
    return cb;
}();

}  // namespace

extern "C" {

// The macro supplies root, conf, name, mode and handlep. The pipe is non-blocking so readEvent and
// changed() never block on it; close-on-exec keeps it out of child processes.
SND_CTL_PLUGIN_DEFINE_FUNC(vortletest) {
    (void)root;
    (void)conf;
    auto* h = new Handle;
    if (::pipe2(h->pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        delete h;
        return -errno;
    }
    h->ext.version = SND_CTL_EXT_VERSION;
    h->ext.card_idx = 0;
    std::strcpy(h->ext.id, "VortleTest");
    std::strcpy(h->ext.driver, "VortleTest");
    std::strcpy(h->ext.name, "Vortle test card");
    std::strcpy(h->ext.longname, "Vortle test card");
    std::strcpy(h->ext.mixername, "Vortle test mixer");
    h->ext.poll_fd = h->pipe[0];
    h->ext.callback = &kCallbacks;
    h->ext.private_data = h;
    // If creation fails, the pipe and the Handle are released here, because the close callback
    // will never run for this handle.
    const int err = snd_ctl_ext_create(&h->ext, name, mode);
    if (err < 0) {
        ::close(h->pipe[0]);
        ::close(h->pipe[1]);
        delete h;
        return err;
    }
    {
        // The handle joins the shared list only once creation has succeeded, so changed() never
        // reaches a half-made handle.
        std::lock_guard g(lock());
        handles().push_back(h);
    }
    *handlep = h->ext.handle;
    return 0;
}

// Exports the open function under the plugin name "vortletest", the name the ALSA library looks
// up.
SND_CTL_PLUGIN_SYMBOL(vortletest)

}  // extern "C"
