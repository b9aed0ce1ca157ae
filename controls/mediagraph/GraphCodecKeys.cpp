/*
 * Reads the video and audio codec keys from fixed positions of a graph name and turns each key
 * back into its word. The words it writes are the same upper-case spellings it compares, so a
 * key's text matches the name word it was read from.
 */
#include "controls/mediagraph/GraphCodecKeys.h"

#include <cctype>

namespace mediagraph {

namespace {

// True when name holds word (upper-cased comparison) at pos; false when it does not reach.
bool WordAt(std::string_view name, std::size_t pos, std::string_view word) {
    // The size check comes first so the loop never reads past the name's end. Only the name's
    // characters are upper-cased, so word must already be upper case.
    if (name.size() < pos + word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(name[pos + i])) != word[i]) return false;
    }
    return true;
}

}  // namespace

VideoKey VideoKeyFromGraphName(std::string_view name) {
    // Index 6 is the seventh character, just after "decod ": in "decod H264AAC.grf" it is the 'H'
    // of "H264".
    constexpr std::size_t pos = 6;
    if (WordAt(name, pos, "MPEG2")) return VideoKey::Mpeg2;
    if (WordAt(name, pos, "H264")) return VideoKey::H264;
    if (WordAt(name, pos, "H265")) return VideoKey::H265;
    return VideoKey::Unknown;
}

AudioKey AudioKeyFromGraphName(std::string_view name) {
    if (name.size() < 7) return AudioKey::Unknown;
    // For "decod H264AAC.grf" (17 characters) pos is 10, which is the "AAC" just before ".grf".
    const std::size_t pos = name.size() - 7;
    if (WordAt(name, pos, "MPA")) return AudioKey::Mpa;
    if (WordAt(name, pos, "AAC")) return AudioKey::Aac;
    if (WordAt(name, pos, "AC3")) return AudioKey::Ac3;
    return AudioKey::Unknown;
}

const char* VideoKeyText(VideoKey k) {
    switch (k) {
        case VideoKey::Mpeg2: return "MPEG2";
        case VideoKey::H264: return "H264";
        case VideoKey::H265: return "H265";
        case VideoKey::Unknown: break;
    }
    // Unknown, or any other value, gives an empty text.
    return "";
}

const char* AudioKeyText(AudioKey k) {
    switch (k) {
        case AudioKey::Mpa: return "MPA";
        case AudioKey::Aac: return "AAC";
        case AudioKey::Ac3: return "AC3";
        case AudioKey::Unknown: break;
    }
    return "";
}

}  // namespace mediagraph
