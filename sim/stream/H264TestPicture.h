// The picture of the generated transport stream: colour bars as one H.264 access unit (access
// unit delimiter, sequence and picture parameter sets, one IDR slice) that any decoder shows on
// its own. Each bar's top macroblock carries its samples as they stand (I_PCM); every other
// macroblock repeats its left or upper neighbour by intra prediction without residual, so the
// access unit stays a few kilobytes whatever the picture's height.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct H264TestPicture {
    int bars = 8;       // 1 to 8 colour bars (white, yellow, cyan, green, magenta, red, blue, black)
    int barMbs = 2;     // macroblocks across each bar
    int rowsMbs = 9;    // macroblocks down
    int widthPixels() const { return bars * barMbs * 16; }
    int heightPixels() const { return rowsMbs * 16; }
};

// The access unit in Annex B byte-stream form; idrPicId tells consecutive pictures apart (0 or 1).
std::vector<std::uint8_t> H264TestAccessUnit(const H264TestPicture& picture, unsigned idrPicId);

// The bar picture with the most bars whose access unit takes at most `bytes` (nothing fits: bars 0).
H264TestPicture H264TestPictureFitting(std::size_t bytes);

}  // namespace sim
