// The two display fonts, drawn for this project: 6 x 8 pixels for the codes 32-123 and 8 x 16
// pixels for the codes 32-126, stored column by column with bit 0 at the top, as the OLED's
// page memory takes them.
#pragma once

#include <cstdint>

namespace hw {

constexpr int kFont1First = 32;
constexpr int kFont1Last = 123;
constexpr int kFont1Width = 6;  // bytes per glyph, one per column
constexpr int kFont2First = 32;
constexpr int kFont2Last = 126;
constexpr int kFont2Bytes = 16;  // 8 columns of the upper page, then 8 of the lower

// The whole tables: glyph of code c at (c - 32) x 6 and (c - 32) x 16.
const std::uint8_t* Font6x8Table();
const std::uint8_t* Font8x16Table();

// The glyph of a character, or nullptr when the font has none for it.
const std::uint8_t* Font6x8Glyph(unsigned char c);
const std::uint8_t* Font8x16Glyph(unsigned char c);

}  // namespace hw
