/*
 * Lists sound cards by parsing the kernel's card list instead of probing devices. It reports each
 * card's ALSA name through SoundOutputs and builds on that the single check that logs a missing
 * sound output.
 */
#include "controls/mixer/SoundOutputs.h"

#include <alsa/asoundlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace controls {

// Read from the list rather than by trying each card's control device, which would open some
// sixty device files on a machine without sound.
std::vector<int> ListedSoundCards(const std::string& list) {
    std::vector<int> cards;
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int card = -1;
        std::string id;
        // A card line starts with a number and then a bracketed id: " 1 [Device ]: ..." yields 1.
        // "--- no soundcards ---" fails the number read, and a missing file yields no lines.
        if (fields >> card >> id && card >= 0 && !id.empty() && id.front() == '[') cards.push_back(card);
    }
    return cards;
}

namespace {

class AlsaOutputs final : public SoundOutputs {
public:
    // The list is read once, at construction, so count and caps describe the machine at that
    // moment.
    AlsaOutputs() : cards_(ListedSoundCards("/proc/asound/cards")) {}
    int count() override { return static_cast<int>(cards_.size()); }
    bool caps(int index, SoundOutputCaps& out) override {
        if (index < 0 || index >= count()) return false;
        char* name = nullptr;
        // The name is allocated by snd_card_get_name and freed after it has been copied.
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

std::string NoSoundOutputLine(const std::string& players) {
    return "no sound output: the picture plays without sound in " + players;
}

bool SayMissingSoundOutput(SoundOutputs* outputs, const std::string& players,
                           const std::function<void(const std::string&)>& say) {
    std::unique_ptr<SoundOutputs> machine;
    // With no outputs given, the machine's cards are read here, and `machine` owns them until
    // return.
    if (!outputs) {
        machine = AlsaSoundOutputs();
        outputs = machine.get();
    }
    if (HasSoundOutput(*outputs)) return false;
    if (say) say(NoSoundOutputLine(players));
    return true;
}

}  // namespace controls
