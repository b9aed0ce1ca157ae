// The media player library (libvlc 3), loaded at run time by name and bound entry point by entry
// point, as the receiver and the scanner use it.
#pragma once

#include <vlc/vlc.h>

#include <functional>
#include <string>
#include <vector>

namespace vortle {

// Where the machine's sound can be found, for the choice of the player's audio output.
struct SoundSystem {
    std::string asoundCards;      // the text of /proc/asound/cards ("" when absent)
    std::string pulseServer;      // the environment's PULSE_SERVER
    bool pulseSocket = false;     // a PulseAudio (or PipeWire) socket in the user's runtime folder
};
SoundSystem SoundSystemOfThisMachine();
// True when the machine has a sound card or a sound server the player could play to.
bool HasSound(const SoundSystem& s);
// The player arguments that follow the machine: without sound the dummy audio output (else the
// library's audio modules fill the terminal with their failures to find one). The program's own
// messages and the library's other messages stay as they are.
std::vector<std::string> PlayerEnvironmentArguments(const SoundSystem& sound);

class VlcLibrary {
public:
    // Resolves one exported name; nullptr when missing.
    using Resolver = std::function<void*(const char* name)>;

    VlcLibrary() = default;
    ~VlcLibrary();
    VlcLibrary(const VlcLibrary&) = delete;
    VlcLibrary& operator=(const VlcLibrary&) = delete;

    // The entry points, in the order they are resolved (libvlc_video_get_track twice).
    static const std::vector<const char*>& entryNames();

    // Loads the shared library by file name (searched the usual way) and binds every entry point.
    // False when the file cannot be loaded (loaded() stays false) or when names are missing
    // (missing() lists them; the library is unloaded again).
    bool load(const std::string& fileName = "libvlc.so.5");
    // Binds from a resolver instead of a file (tests).
    bool bind(const Resolver& resolver);
    void unload();

    bool loaded() const { return loaded_; }
    const std::vector<std::string>& missing() const { return missing_; }

    // The bound entry points (some are deprecated in libvlc 3; the player binding names them all).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decltype(&::libvlc_new) libvlc_new = nullptr;
    decltype(&::libvlc_release) libvlc_release = nullptr;
    decltype(&::libvlc_get_version) libvlc_get_version = nullptr;
    decltype(&::libvlc_media_new_location) libvlc_media_new_location = nullptr;
    decltype(&::libvlc_media_new_path) libvlc_media_new_path = nullptr;
    decltype(&::libvlc_media_release) libvlc_media_release = nullptr;
    decltype(&::libvlc_media_get_mrl) libvlc_media_get_mrl = nullptr;
    decltype(&::libvlc_media_get_state) libvlc_media_get_state = nullptr;
    decltype(&::libvlc_media_get_stats) libvlc_media_get_stats = nullptr;
    decltype(&::libvlc_media_add_option) libvlc_media_add_option = nullptr;
    decltype(&::libvlc_media_player_new_from_media) libvlc_media_player_new_from_media = nullptr;
    decltype(&::libvlc_media_player_play) libvlc_media_player_play = nullptr;
    decltype(&::libvlc_media_player_pause) libvlc_media_player_pause = nullptr;
    decltype(&::libvlc_media_player_release) libvlc_media_player_release = nullptr;
    decltype(&::libvlc_media_player_set_hwnd) libvlc_media_player_set_hwnd = nullptr;
    decltype(&::libvlc_media_player_is_playing) libvlc_media_player_is_playing = nullptr;
    decltype(&::libvlc_media_player_stop) libvlc_media_player_stop = nullptr;
    decltype(&::libvlc_media_player_get_state) libvlc_media_player_get_state = nullptr;
    float (*libvlc_media_player_get_fps)(libvlc_media_player_t*) = nullptr;
    decltype(&::libvlc_media_player_get_position) libvlc_media_player_get_position = nullptr;
    decltype(&::libvlc_media_player_set_position) libvlc_media_player_set_position = nullptr;
    decltype(&::libvlc_video_set_aspect_ratio) libvlc_video_set_aspect_ratio = nullptr;
    decltype(&::libvlc_video_get_aspect_ratio) libvlc_video_get_aspect_ratio = nullptr;
    decltype(&::libvlc_video_take_snapshot) libvlc_video_take_snapshot = nullptr;
    decltype(&::libvlc_video_get_height) libvlc_video_get_height = nullptr;
    decltype(&::libvlc_video_get_width) libvlc_video_get_width = nullptr;
    decltype(&::libvlc_video_set_scale) libvlc_video_set_scale = nullptr;
    decltype(&::libvlc_video_get_scale) libvlc_video_get_scale = nullptr;
    decltype(&::libvlc_audio_get_volume) libvlc_audio_get_volume = nullptr;
    decltype(&::libvlc_audio_set_volume) libvlc_audio_set_volume = nullptr;
    decltype(&::libvlc_audio_get_mute) libvlc_audio_get_mute = nullptr;
    decltype(&::libvlc_audio_set_mute) libvlc_audio_set_mute = nullptr;
    decltype(&::libvlc_video_set_mouse_input) libvlc_video_set_mouse_input = nullptr;
    decltype(&::libvlc_video_get_size) libvlc_video_get_size = nullptr;
    decltype(&::libvlc_video_get_track) libvlc_video_get_track = nullptr;
    decltype(&::libvlc_video_get_track) libvlc_video_get_track2 = nullptr;
    decltype(&::libvlc_audio_get_track) libvlc_audio_get_track = nullptr;
    decltype(&::libvlc_set_fullscreen) libvlc_set_fullscreen = nullptr;
    decltype(&::libvlc_get_fullscreen) libvlc_get_fullscreen = nullptr;
    decltype(&::libvlc_toggle_fullscreen) libvlc_toggle_fullscreen = nullptr;
#pragma GCC diagnostic pop

private:
    void** slot(std::size_t index);
    void clearSlots();

    void* handle_ = nullptr;
    bool loaded_ = false;
    std::vector<std::string> missing_;
};

}  // namespace vortle
