#include "controls/mixer/SoundOutputs.h"

#include <alsa/asoundlib.h>

#include <vector>

namespace controls {

namespace {

class AlsaOutputs final : public SoundOutputs {
public:
    AlsaOutputs() {
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0) cards_.push_back(card);
    }
    int count() override { return static_cast<int>(cards_.size()); }
    bool caps(int index, SoundOutputCaps& out) override {
        if (index < 0 || index >= count()) return false;
        char* name = nullptr;
        if (snd_card_get_name(cards_[static_cast<std::size_t>(index)], &name) != 0 || !name) return false;
        out.productName = name;
        free(name);
        out.channels = 2;
        out.volumeControl = true;
        return true;
    }

private:
    std::vector<int> cards_;
};

}  // namespace

std::unique_ptr<SoundOutputs> AlsaSoundOutputs() { return std::make_unique<AlsaOutputs>(); }

bool HasSoundOutput(SoundOutputs& outputs) { return outputs.count() > 0; }

}  // namespace controls
