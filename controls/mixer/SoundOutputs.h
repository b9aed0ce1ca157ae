// The machine's sound outputs: on Linux the ALSA cards, each with its name. Whether there is one
// at all is decided here once for every program: the checker's sound test and the receiver's and
// the scanner's start-ups ask the same question, and the two players say the same line.
#pragma once

#include <functional>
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

// The line a program's log says when the machine has no sound output: "no sound output: the
// picture plays without sound in " + where the program plays it ("both renderers, Graph and
// VLCdll" for the receiver).
std::string NoSoundOutputLine(const std::string& players);

// Says NoSoundOutputLine(players) through `say` when `outputs` (the machine's sound cards when
// null) hold no sound output; true when it was said.
bool SayMissingSoundOutput(SoundOutputs* outputs, const std::string& players,
                           const std::function<void(const std::string&)>& say);

}  // namespace controls
