#include "RxStreamSupport.h"

#include <sys/time.h>

#include <QMouseEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "receiver/Playback.h"
#include "receiver/ServiceTables.h"
#include "receiver/StreamIntake.h"

namespace rxstream {

namespace {

char gInstance, gMedia, gPlayer;

void Call(const std::string& c) { Stub().calls.push_back(c); }

libvlc_instance_t* New(int argc, const char* const*) {
    Call("new " + std::to_string(argc));
    // With failInstance set, creation returns null, as a library that cannot make an instance.
    return Stub().failInstance ? nullptr : reinterpret_cast<libvlc_instance_t*>(&gInstance);
}
void Release(libvlc_instance_t*) { Call("release"); }
const char* Version() { return "3.0.stub"; }
libvlc_media_t* MediaNewLocation(libvlc_instance_t*, const char* mrl) {
    Call(std::string("media_new_location ") + mrl);
    return reinterpret_cast<libvlc_media_t*>(&gMedia);
}
void MediaRelease(libvlc_media_t*) { Call("media_release"); }
int MediaGetStats(libvlc_media_t*, libvlc_media_stats_t* s) {
    Call("media_get_stats");
    // Only the input bitrate is filled; the other fields of the stats are left as the caller
    // passed them.
    s->f_input_bitrate = Stub().inputBitrate;
    return 1;
}
void MediaAddOption(libvlc_media_t*, const char* o) { Call(std::string("media_add_option ") + o); }
libvlc_media_player_t* PlayerNew(libvlc_media_t*) {
    Call("player_new_from_media");
    return reinterpret_cast<libvlc_media_player_t*>(&gPlayer);
}
int Play(libvlc_media_player_t*) {
    Call("play");
    Stub().playing = true;
    return 0;
}
void PlayerRelease(libvlc_media_player_t*) { Call("player_release"); }
void SetHwnd(libvlc_media_player_t*, void*) { Call("set_hwnd"); }
int IsPlaying(libvlc_media_player_t*) {
    Call("is_playing");
    StubPlayer& s = Stub();
    if (s.playing) return 1;
    // After a stop, the call still answers 1 for isPlayingAnswers more calls, counting down each
    // time. A negative count is never decremented, so it always answers 1. With the default 2, the
    // answers after a stop are 1, 1, then 0.
    if (s.isPlayingAnswers != 0) {
        if (s.isPlayingAnswers > 0) --s.isPlayingAnswers;
        return 1;
    }
    return 0;
}
void Stop(libvlc_media_player_t*) {
    Call("stop");
    Stub().playing = false;
}
void SetAspect(libvlc_media_player_t*, const char* a) {
    Call(std::string("set_aspect_ratio ") + a);
    Stub().aspect = a;
}
char* GetAspect(libvlc_media_player_t*) {
    Call("get_aspect_ratio");
    // The aspect is returned as a fresh strdup copy, which the caller must free, or as null when
    // none was set.
    return Stub().aspect.empty() ? nullptr : ::strdup(Stub().aspect.c_str());
}
int GetHeight(libvlc_media_player_t*) {
    Call("get_height");
    return Stub().height;
}
int GetWidth(libvlc_media_player_t*) {
    Call("get_width");
    return Stub().width;
}
int GetMute(libvlc_media_player_t*) {
    Call("get_mute");
    return Stub().mute;
}
void SetMute(libvlc_media_player_t*, int m) {
    Call("set_mute " + std::to_string(m));
    Stub().mute = m;
}
int SetVolume(libvlc_media_player_t*, int v) {
    Call("set_volume " + std::to_string(v));
    Stub().volume = v;
    return 0;
}
void MouseInput(libvlc_media_player_t*, unsigned on) { Call("set_mouse_input " + std::to_string(on)); }
int VideoTrack(libvlc_media_player_t*) {
    Call("video_get_track");
    return Stub().videoTrack;
}
int AudioTrack(libvlc_media_player_t*) {
    Call("audio_get_track");
    return Stub().audioTrack;
}
// An entry point the receiver must not call.
void Unexpected() { ADD_FAILURE() << "the receiver called an entry point it does not use"; }

const std::map<std::string, void*>& Exports() {
    // Built once on the first call and shared by every later lookup.
    static const std::map<std::string, void*> m = {
        {"libvlc_new", reinterpret_cast<void*>(&New)},
        {"libvlc_release", reinterpret_cast<void*>(&Release)},
        {"libvlc_get_version", reinterpret_cast<void*>(&Version)},
        {"libvlc_media_new_location", reinterpret_cast<void*>(&MediaNewLocation)},
        {"libvlc_media_release", reinterpret_cast<void*>(&MediaRelease)},
        {"libvlc_media_get_stats", reinterpret_cast<void*>(&MediaGetStats)},
        {"libvlc_media_add_option", reinterpret_cast<void*>(&MediaAddOption)},
        {"libvlc_media_player_new_from_media", reinterpret_cast<void*>(&PlayerNew)},
        {"libvlc_media_player_play", reinterpret_cast<void*>(&Play)},
        {"libvlc_media_player_release", reinterpret_cast<void*>(&PlayerRelease)},
        {"libvlc_media_player_set_hwnd", reinterpret_cast<void*>(&SetHwnd)},
        {"libvlc_media_player_is_playing", reinterpret_cast<void*>(&IsPlaying)},
        {"libvlc_media_player_stop", reinterpret_cast<void*>(&Stop)},
        {"libvlc_video_set_aspect_ratio", reinterpret_cast<void*>(&SetAspect)},
        {"libvlc_video_get_aspect_ratio", reinterpret_cast<void*>(&GetAspect)},
        {"libvlc_video_get_height", reinterpret_cast<void*>(&GetHeight)},
        {"libvlc_video_get_width", reinterpret_cast<void*>(&GetWidth)},
        {"libvlc_audio_get_mute", reinterpret_cast<void*>(&GetMute)},
        {"libvlc_audio_set_mute", reinterpret_cast<void*>(&SetMute)},
        {"libvlc_audio_set_volume", reinterpret_cast<void*>(&SetVolume)},
        {"libvlc_video_set_mouse_input", reinterpret_cast<void*>(&MouseInput)},
        {"libvlc_video_get_track", reinterpret_cast<void*>(&VideoTrack)},
        {"libvlc_audio_get_track", reinterpret_cast<void*>(&AudioTrack)},
    };
    return m;
}

}  // namespace

void Click(QWidget* w) {
    // The widget's centre in its own coordinates, e.g. (50, 20) for a 100x40 widget; mapToGlobal
    // gives the matching screen position.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The release carries NoButton as the held buttons, since no button is down once it is
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once on this thread, so the widget has handled the whole click when
    // Click returns.
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

void FillAnalysisRing(StreamWindow& w, const Bytes& ts) {
    receiver::Playback& p = w.frm->playback();
    // A Tag of 1 is read as the switch being on. Clicking it first turns it off, so the next click
    // always turns it on.
    if (p.AutoPIDbtn->Tag() == 1) Click(p.AutoPIDbtn);
    Click(p.AutoPIDbtn);
    // The stream-thread and Viterbi/LDPC lamps lit.
    w.frm->serviceTables().SetLampSource([](vortle::session::Lamp l) {
        return l == vortle::session::Lamp::StreamThread || l == vortle::session::Lamp::ViterbiOrLdpc;
    });
    w.frm->state().TSLocked = true;
    auto& ring = w.frm->stream().ring();
    // Only whole 1316-byte blocks are offered. For 3000 bytes, blocks start at 0 and 1316, and the
    // last 368 bytes are dropped.
    for (std::size_t at = 0; at + 1316 <= ts.size(); at += 1316) ring.OfferBlock(ts.data() + at);
}

StubPlayer& Stub() {
    static StubPlayer s;
    return s;
}

// Assigning a default object clears calls and missing and puts every field back to its initial
// value, e.g. isPlayingAnswers to 2.
void ResetStub() { Stub() = StubPlayer{}; }

bool BindStub(vortle::VlcLibrary& lib) {
    return lib.bind([](const char* name) -> void* {
        // Names in missing resolve to null before the exports are searched, so they can hide an
        // exported entry point.
        for (const std::string& m : Stub().missing)
            if (m == name) return nullptr;
        const auto& e = Exports();
        auto it = e.find(name);
        // Unknown names get Unexpected instead of null, so binding succeeds but any call through
        // them fails the test.
        return it != e.end() ? it->second : reinterpret_cast<void*>(&Unexpected);
    });
}

std::vector<std::string> CallsFrom(std::size_t index) {
    const auto& c = Stub().calls;
    // An index at or past the end gives an empty list instead of an out-of-range copy.
    return index >= c.size() ? std::vector<std::string>{} : std::vector<std::string>(c.begin() + index, c.end());
}

Bytes ReadFile(const std::string& path) {
    Bytes out;
    // A file that cannot be opened gives empty Bytes, the same as an empty file. Otherwise it is
    // read in 64 KiB chunks.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

TempWorkFolder::TempWorkFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vortle-rxstream-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place and creates the folder. When it fails, path stays empty.
    if (::mkdtemp(tmpl.data())) path = tmpl;
}

TempWorkFolder::~TempWorkFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when path is empty or already
    // removed.
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> TsFilesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".TS") out.push_back(e.path().string());
    return out;
}

}  // namespace rxstream
