// The player library as it behaves on a busy machine, for a program that a test runs: a library
// file named as the real one ("libvlc.so.5"), found first through LD_LIBRARY_PATH, whose entry
// points go to the real library. The calls that wait for the player's own threads or make them (a
// player stopped or let go, an instance made or let go, a snapshot written) take longer, as they
// do when other work shares the cores: by the milliseconds in VORTLE_SLOW_PLAYER_MS (400 without
// it). The others answer as the real library does.
#include <dlfcn.h>

#include <vlc/vlc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void* RealLibrary() {
    static void* const h = [] {
        void* lib = ::dlopen(REAL_PLAYER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "slow player: %s\n", ::dlerror());
            std::abort();
        }
        return lib;
    }();
    return h;
}

template <class F>
F Entry(const char* name) {
    return reinterpret_cast<F>(::dlsym(RealLibrary(), name));
}

void Slowly() {
    static const int ms = [] {
        const char* v = std::getenv("VORTLE_SLOW_PLAYER_MS");
        return v && *v ? std::atoi(v) : 400;
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

#define FORWARD(ret, name, params, args)                            \
    extern "C" ret name params {                                    \
        static const auto real = Entry<ret(*) params>(#name);       \
        return real args;                                           \
    }
#define SLOWLY(ret, name, params, args)                             \
    extern "C" ret name params {                                    \
        static const auto real = Entry<ret(*) params>(#name);       \
        Slowly();                                                   \
        return real args;                                           \
    }

using P = libvlc_media_player_t*;

SLOWLY(libvlc_instance_t*, libvlc_new, (int argc, const char* const* argv), (argc, argv))
SLOWLY(void, libvlc_release, (libvlc_instance_t * i), (i))
FORWARD(const char*, libvlc_get_version, (void), ())
FORWARD(libvlc_media_t*, libvlc_media_new_location, (libvlc_instance_t * i, const char* mrl), (i, mrl))
FORWARD(libvlc_media_t*, libvlc_media_new_path, (libvlc_instance_t * i, const char* path), (i, path))
FORWARD(void, libvlc_media_release, (libvlc_media_t * m), (m))
FORWARD(char*, libvlc_media_get_mrl, (libvlc_media_t * m), (m))
FORWARD(libvlc_state_t, libvlc_media_get_state, (libvlc_media_t * m), (m))
FORWARD(int, libvlc_media_get_stats, (libvlc_media_t * m, libvlc_media_stats_t* s), (m, s))
FORWARD(void, libvlc_media_add_option, (libvlc_media_t * m, const char* o), (m, o))
FORWARD(libvlc_media_player_t*, libvlc_media_player_new_from_media, (libvlc_media_t * m), (m))
FORWARD(int, libvlc_media_player_play, (P p), (p))
FORWARD(void, libvlc_media_player_pause, (P p), (p))
SLOWLY(void, libvlc_media_player_release, (P p), (p))
FORWARD(void, libvlc_media_player_set_hwnd, (P p, void* drawable), (p, drawable))
FORWARD(int, libvlc_media_player_is_playing, (P p), (p))
SLOWLY(void, libvlc_media_player_stop, (P p), (p))
FORWARD(libvlc_state_t, libvlc_media_player_get_state, (P p), (p))
FORWARD(float, libvlc_media_player_get_fps, (P p), (p))
FORWARD(float, libvlc_media_player_get_position, (P p), (p))
FORWARD(void, libvlc_media_player_set_position, (P p, float f), (p, f))
FORWARD(void, libvlc_video_set_aspect_ratio, (P p, const char* a), (p, a))
FORWARD(char*, libvlc_video_get_aspect_ratio, (P p), (p))
SLOWLY(int, libvlc_video_take_snapshot, (P p, unsigned n, const char* f, unsigned w, unsigned h), (p, n, f, w, h))
FORWARD(int, libvlc_video_get_height, (P p), (p))
FORWARD(int, libvlc_video_get_width, (P p), (p))
FORWARD(void, libvlc_video_set_scale, (P p, float f), (p, f))
FORWARD(float, libvlc_video_get_scale, (P p), (p))
FORWARD(int, libvlc_audio_get_volume, (P p), (p))
FORWARD(int, libvlc_audio_set_volume, (P p, int v), (p, v))
FORWARD(int, libvlc_audio_get_mute, (P p), (p))
FORWARD(void, libvlc_audio_set_mute, (P p, int m), (p, m))
FORWARD(void, libvlc_video_set_mouse_input, (P p, unsigned on), (p, on))
FORWARD(int, libvlc_video_get_size, (P p, unsigned n, unsigned* x, unsigned* y), (p, n, x, y))
FORWARD(int, libvlc_video_get_track, (P p), (p))
FORWARD(int, libvlc_audio_get_track, (P p), (p))
FORWARD(void, libvlc_set_fullscreen, (P p, int f), (p, f))
FORWARD(int, libvlc_get_fullscreen, (P p), (p))
FORWARD(void, libvlc_toggle_fullscreen, (P p), (p))
// The pictures drawn into the program's own panel.
FORWARD(void, libvlc_video_set_callbacks,
        (P p, libvlc_video_lock_cb l, libvlc_video_unlock_cb u, libvlc_video_display_cb d, void* o), (p, l, u, d, o))
FORWARD(void, libvlc_video_set_format, (P p, const char* c, unsigned w, unsigned h, unsigned pitch), (p, c, w, h, pitch))
FORWARD(void, libvlc_video_set_format_callbacks, (P p, libvlc_video_format_cb f, libvlc_video_cleanup_cb c), (p, f, c))
