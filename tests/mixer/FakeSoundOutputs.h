// The machine's sound outputs as a test chooses them: a list of outputs, or none.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/mixer/SoundOutputs.h"

namespace mixertest {

class FakeSoundOutputs final : public controls::SoundOutputs {
public:
    explicit FakeSoundOutputs(std::vector<controls::SoundOutputCaps> outputs) : outputs_(std::move(outputs)) {}
    int count() override { return static_cast<int>(outputs_.size()); }
    bool caps(int i, controls::SoundOutputCaps& out) override {
        if (i < 0 || i >= count()) return false;
        out = outputs_[static_cast<std::size_t>(i)];
        return true;
    }

private:
    std::vector<controls::SoundOutputCaps> outputs_;
};

// One stereo card with a volume control: a machine that can play sound.
inline std::vector<controls::SoundOutputCaps> OneTestCard() { return {{"Test card", 2, true}}; }

// The machines a program's start is tried on, and how many times it says it has no sound output.
struct SoundOutputCase {
    const char* name;
    std::vector<controls::SoundOutputCaps> outputs;
    int said;
};
inline std::vector<SoundOutputCase> SoundOutputCases() {
    return {{"no sound output", {}, 1},
            {"one sound card", OneTestCard(), 0},
            {"two sound cards", {{"Card 1", 2, true}, {"Card 2", 1, false}}, 0}};
}

}  // namespace mixertest
