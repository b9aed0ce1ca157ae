// Codec keys carried by the graph name ("decod " + video word + audio word + ".grf").
#pragma once

#include <string>
#include <string_view>

namespace mediagraph {

enum class VideoKey { Unknown, Mpeg2, H264, H265 };
enum class AudioKey { Unknown, Mpa, Aac, Ac3 };

// The characters from position 7 (1-based), upper-cased: "MPEG2" over 5 characters, "H264" and
// "H265" over 4. A name too short for a word gives Unknown.
VideoKey VideoKeyFromGraphName(std::string_view name);
// The three characters before the last four, upper-cased: "MPA", "AAC" or "AC3". A name shorter
// than seven characters gives Unknown.
AudioKey AudioKeyFromGraphName(std::string_view name);

const char* VideoKeyText(VideoKey k);
const char* AudioKeyText(AudioKey k);

}  // namespace mediagraph
