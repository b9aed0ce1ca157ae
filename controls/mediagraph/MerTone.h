// The tone that sounds the MER: a short 8-bit mono WAVE image built in memory and played through
// the sound card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediagraph {

inline constexpr int kToneSampleRate = 11025;

// The WAVE image ("RIFF" ... "data") of a sine of frequencyHz lasting durationMs, samples
// trunc(sin(2 pi f m / 11025) x amplitude) + 127; empty above 0.6 x 11025 Hz.
std::vector<std::uint8_t> MakeToneWave(int frequencyHz, int durationMs, int amplitude);

// The samples of a WAVE image made by MakeToneWave (empty when it is not one).
std::vector<std::uint8_t> WaveSamples(const std::vector<std::uint8_t>& wave);

// The samples of an 8-bit image scaled around their middle (127) by gain (0 to 1): what the image
// sounds like through an output at that volume.
std::vector<std::uint8_t> ScaledSamples(const std::vector<std::uint8_t>& samples, double gain);

// Plays the image at the output volume gain (0 to 1) on the default ALSA device and waits until it
// has sounded. False with the reason when there is no device or it refuses the format.
bool PlayWave(const std::vector<std::uint8_t>& wave, double gain, std::string& failure);

}  // namespace mediagraph
