/*
 * Detects whether the machine has sound for the player and loads the media player library at run
 * time. Sound detection gathers /proc/asound/cards, PULSE_SERVER and the runtime folder's pulse
 * socket into a SoundSystem. HasSound judges that SoundSystem, and PlayerEnvironmentArguments
 * turns no sound into the dummy audio output. The loader pairs entryNames() with slot() index by
 * index, so each name is resolved into the function-pointer member at the same position. bind()
 * keeps all of the members or none, and load() and unload() own the dlopen handle around it.
 */
#include "common/VlcLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vortle {

SoundSystem SoundSystemOfThisMachine() {
    SoundSystem s;
    if (std::FILE* f = std::fopen("/proc/asound/cards", "r")) {
        char buf[512];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && s.asoundCards.size() < 8192) s.asoundCards.append(buf, n);
        std::fclose(f);
    }
    if (const char* p = std::getenv("PULSE_SERVER")) s.pulseServer = p;
    std::string runtime;
    // An unset or empty XDG_RUNTIME_DIR falls back to /run/user/<uid>, for example /run/user/1000.
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) runtime = r;
    else runtime = "/run/user/" + std::to_string(::getuid());
    struct stat st {};
    // Any file at that path counts: stat only has to succeed, and the file's type is not checked.
    s.pulseSocket = ::stat((runtime + "/pulse/native").c_str(), &st) == 0;
    return s;
}

bool HasSound(const SoundSystem& s) {
    // A sound server wins over the cards file.
    if (!s.pulseServer.empty() || s.pulseSocket) return true;
    const auto first = s.asoundCards.find_first_not_of(" \t\r\n");
    // A missing or blank cards file means no sound.
    if (first == std::string::npos) return false;
    // Any other text counts as a card unless it contains "no soundcards".
    return s.asoundCards.find("no soundcards") == std::string::npos;
}

std::vector<std::string> PlayerEnvironmentArguments(const SoundSystem& sound) {
    std::vector<std::string> args;
    // With sound the list is empty, and the library chooses its own output.
    if (!HasSound(sound)) args.emplace_back("--aout=dummy");
    return args;
}

const std::vector<const char*>& VlcLibrary::entryNames() {
    // The order must match slot(): the name at index i is resolved into the member that slot(i)
    // returns. The doubled libvlc_video_get_track at indices 34 and 35 fills both
    // libvlc_video_get_track and libvlc_video_get_track2 from the same symbol.
    static const std::vector<const char*> names = {
        "libvlc_new",
        "libvlc_release",
        "libvlc_get_version",
        "libvlc_media_new_location",
        "libvlc_media_new_path",
        "libvlc_media_release",
        "libvlc_media_get_mrl",
        "libvlc_media_get_state",
        "libvlc_media_get_stats",
        "libvlc_media_add_option",
        "libvlc_media_player_new_from_media",
        "libvlc_media_player_play",
        "libvlc_media_player_pause",
        "libvlc_media_player_release",
        "libvlc_media_player_set_hwnd",
        "libvlc_media_player_is_playing",
        "libvlc_media_player_stop",
        "libvlc_media_player_get_state",
        "libvlc_media_player_get_fps",
        "libvlc_media_player_get_position",
        "libvlc_media_player_set_position",
        "libvlc_video_set_aspect_ratio",
        "libvlc_video_get_aspect_ratio",
        "libvlc_video_take_snapshot",
        "libvlc_video_get_height",
        "libvlc_video_get_width",
        "libvlc_video_set_scale",
        "libvlc_video_get_scale",
        "libvlc_audio_get_volume",
        "libvlc_audio_set_volume",
        "libvlc_audio_get_mute",
        "libvlc_audio_set_mute",
        "libvlc_video_set_mouse_input",
        "libvlc_video_get_size",
        "libvlc_video_get_track",
        "libvlc_video_get_track",
        "libvlc_audio_get_track",
        "libvlc_set_fullscreen",
        "libvlc_get_fullscreen",
        "libvlc_toggle_fullscreen",
    };
    return names;
}

void** VlcLibrary::slot(std::size_t index) {
    // Built on each call from this object's members. Each address is cast to void** so that one
    // loop can store resolved pointers into members of different function types. index must be
    // below 40.
    void** slots[] = {
        reinterpret_cast<void**>(&libvlc_new),
        reinterpret_cast<void**>(&libvlc_release),
        reinterpret_cast<void**>(&libvlc_get_version),
        reinterpret_cast<void**>(&libvlc_media_new_location),
        reinterpret_cast<void**>(&libvlc_media_new_path),
        reinterpret_cast<void**>(&libvlc_media_release),
        reinterpret_cast<void**>(&libvlc_media_get_mrl),
        reinterpret_cast<void**>(&libvlc_media_get_state),
        reinterpret_cast<void**>(&libvlc_media_get_stats),
        reinterpret_cast<void**>(&libvlc_media_add_option),
        reinterpret_cast<void**>(&libvlc_media_player_new_from_media),
        reinterpret_cast<void**>(&libvlc_media_player_play),
        reinterpret_cast<void**>(&libvlc_media_player_pause),
        reinterpret_cast<void**>(&libvlc_media_player_release),
        reinterpret_cast<void**>(&libvlc_media_player_set_hwnd),
        reinterpret_cast<void**>(&libvlc_media_player_is_playing),
        reinterpret_cast<void**>(&libvlc_media_player_stop),
        reinterpret_cast<void**>(&libvlc_media_player_get_state),
        reinterpret_cast<void**>(&libvlc_media_player_get_fps),
        reinterpret_cast<void**>(&libvlc_media_player_get_position),
        reinterpret_cast<void**>(&libvlc_media_player_set_position),
        reinterpret_cast<void**>(&libvlc_video_set_aspect_ratio),
        reinterpret_cast<void**>(&libvlc_video_get_aspect_ratio),
        reinterpret_cast<void**>(&libvlc_video_take_snapshot),
        reinterpret_cast<void**>(&libvlc_video_get_height),
        reinterpret_cast<void**>(&libvlc_video_get_width),
        reinterpret_cast<void**>(&libvlc_video_set_scale),
        reinterpret_cast<void**>(&libvlc_video_get_scale),
        reinterpret_cast<void**>(&libvlc_audio_get_volume),
        reinterpret_cast<void**>(&libvlc_audio_set_volume),
        reinterpret_cast<void**>(&libvlc_audio_get_mute),
        reinterpret_cast<void**>(&libvlc_audio_set_mute),
        reinterpret_cast<void**>(&libvlc_video_set_mouse_input),
        reinterpret_cast<void**>(&libvlc_video_get_size),
        reinterpret_cast<void**>(&libvlc_video_get_track),
        reinterpret_cast<void**>(&libvlc_video_get_track2),
        reinterpret_cast<void**>(&libvlc_audio_get_track),
        reinterpret_cast<void**>(&libvlc_set_fullscreen),
        reinterpret_cast<void**>(&libvlc_get_fullscreen),
        reinterpret_cast<void**>(&libvlc_toggle_fullscreen),
    };
    // Only this array's length is checked at compile time; the length of entryNames() is not.
    static_assert(sizeof(slots) / sizeof(slots[0]) == 40, "one slot per entry point");
    return slots[index];
}

void VlcLibrary::clearSlots() {
    // Used by a failed bind and by unload, so no member is left pointing into a library that is
    // not bound.
    for (std::size_t i = 0; i < entryNames().size(); ++i) *slot(i) = nullptr;
}

VlcLibrary::~VlcLibrary() { unload(); }

bool VlcLibrary::bind(const Resolver& resolver) {
    // Only the current attempt's misses are kept.
    missing_.clear();
    const auto& names = entryNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Every name is resolved even after a miss, so missing() lists all of them, not just the
        // first.
        void* p = resolver(names[i]);
        *slot(i) = p;
        if (!p) missing_.emplace_back(names[i]);
    }
    loaded_ = missing_.empty();
    // All or nothing: a partial binding is wiped, so after bind the members are either all set or
    // all null.
    if (!loaded_) clearSlots();
    return loaded_;
}

bool VlcLibrary::load(const std::string& fileName) {
    // A previous library is released first, so repeated loads never keep two handles.
    unload();
    // RTLD_NOW resolves the library's own references at open, so an unloadable file fails here
    // rather than at a first call. RTLD_LOCAL keeps its symbols out of the global scope.
    handle_ = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    void* h = handle_;
    // Resolves each name with dlsym on this handle. On any missing name bind has already cleared
    // the members, and the handle is closed again.
    if (!bind([h](const char* name) { return ::dlsym(h, name); })) {
        ::dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

void VlcLibrary::unload() {
    // The members are cleared before the dlclose so none outlives the code it points into. With no
    // handle this only clears them, so calling it twice, or after bind from a resolver, is
    // harmless.
    clearSlots();
    loaded_ = false;
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace vortle
