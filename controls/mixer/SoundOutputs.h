// The machine's sound outputs: on Linux the ALSA cards, each with its name. Whether there is one
// at all is decided here once for every program: the checker's sound test and the receiver's
// start-up ask the same question.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace controls {

struct SoundOutputCaps {
    std::string productName;
    int channels = 2;
    bool volumeControl = true;
};

class SoundOutputs {
public:
    virtual ~SoundOutputs() = default;
    virtual int count() = 0;
    virtual bool caps(int index, SoundOutputCaps& out) = 0;
};

// The card numbers in the kernel's list of sound cards (the file "/proc/asound/cards": a line
// " N [id ]: ..." per card, or "--- no soundcards ---"); none when the file is not there, as on a
// machine without the sound core.
std::vector<int> ListedSoundCards(const std::string& list);

// The sound cards of this machine, as the kernel lists them when called.
std::unique_ptr<SoundOutputs> AlsaSoundOutputs();

// True when the outputs hold at least one sound output (a program's sound can be heard).
bool HasSoundOutput(SoundOutputs& outputs);

}  // namespace controls
