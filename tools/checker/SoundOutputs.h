// The machine's sound outputs as the checker counts them: on Linux the ALSA cards, each with its
// name; the volume the checker reads and sets is the program's own output volume.
#pragma once

#include <memory>
#include <string>

namespace checker {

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

std::unique_ptr<SoundOutputs> AlsaSoundOutputs();

}  // namespace checker
