/*
 * Builds a sine tone as an in-memory 8-bit mono PCM WAVE image with a fixed 46-byte header, reads
 * the samples back out of such an image, scales them for a volume and plays them through ALSA.
 * PlayWave chains the steps: WaveSamples, then ScaledSamples, then one blocking write and drain,
 * so a malformed image ends as the "no tone" failure.
 */
#include "controls/mediagraph/MerTone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mediagraph {

namespace {

void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void PutTag(std::vector<std::uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// The offsets used below follow from it: the "data" tag sits at 38 and the sample count at 42.
constexpr std::size_t kHeaderBytes = 46;  // RIFF + size + WAVE + fmt + 18 + record(18) + data + n

}  // namespace

std::vector<std::uint8_t> MakeToneWave(int frequencyHz, int durationMs, int amplitude) {
    if (frequencyHz > 0.6 * kToneSampleRate || durationMs <= 0) return {};
    // E.g. 200 ms gives 200 x 11025 / 1000 = 2205 samples and a 2251-byte image.
    const std::uint32_t n = static_cast<std::uint32_t>(durationMs) * kToneSampleRate / 1000;
    std::vector<std::uint8_t> w;
    w.reserve(kHeaderBytes + n);
    PutTag(w, "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 46 - 8 + n.
    Put32(w, n + 38);
    PutTag(w, "WAVE");
    PutTag(w, "fmt ");
    Put32(w, 18);
    Put16(w, 1);                 // PCM
    Put16(w, 1);                 // mono
    Put32(w, kToneSampleRate);   // samples per second
    Put32(w, kToneSampleRate);   // bytes per second
    Put16(w, 1);                 // block alignment
    Put16(w, 8);                 // bits per sample
    Put16(w, 0);                 // extra size
    PutTag(w, "data");
    Put32(w, n);
    for (std::uint32_t m = 0; m < n; ++m) {
        const double s = std::sin(2 * std::numbers::pi * frequencyHz * m / kToneSampleRate) * amplitude;
        // With amplitude 100 the samples span 27 to 227 around 127.
        w.push_back(static_cast<std::uint8_t>(static_cast<int>(std::trunc(s)) + 127));
    }
    return w;
}

std::vector<std::uint8_t> WaveSamples(const std::vector<std::uint8_t>& wave) {
    if (wave.size() < kHeaderBytes || std::memcmp(wave.data(), "RIFF", 4) != 0 ||
        std::memcmp(wave.data() + 38, "data", 4) != 0)
        return {};
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(wave[42 + i]) << (8 * i);
    // Rejects an image whose declared sample count runs past its end.
    if (wave.size() - kHeaderBytes < n) return {};
    return {wave.begin() + kHeaderBytes, wave.begin() + kHeaderBytes + n};
}

std::vector<std::uint8_t> ScaledSamples(const std::vector<std::uint8_t>& samples, double gain) {
    gain = std::clamp(gain, 0.0, 1.0);
    std::vector<std::uint8_t> out;
    out.reserve(samples.size());
    for (const std::uint8_t s : samples)
        out.push_back(static_cast<std::uint8_t>(127 + static_cast<int>(std::lround((s - 127) * gain))));
    return out;
}

bool PlayWave(const std::vector<std::uint8_t>& wave, double gain, std::string& failure) {
    const std::vector<std::uint8_t> samples = ScaledSamples(WaveSamples(wave), gain);
    if (samples.empty()) {
        failure = "no tone";
        return false;
    }
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        failure = snd_strerror(rc);
        return false;
    }
    // Unsigned 8-bit samples, one channel at 11025 Hz, ALSA resampling allowed, 100 ms latency.
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kToneSampleRate, 1, 100000);
    if (rc >= 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data(), samples.size());
        // A write error goes to snd_pcm_recover; if that fails too, its error becomes rc,
        // otherwise the drain blocks until the queued samples have played.
        if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
        rc = written < 0 ? static_cast<int>(written) : snd_pcm_drain(pcm);
    }
    // Reached on every path after a successful open, whether or not the parameters were accepted.
    snd_pcm_close(pcm);
    if (rc < 0) {
        failure = snd_strerror(rc);
        return false;
    }
    return true;
}

}  // namespace mediagraph
