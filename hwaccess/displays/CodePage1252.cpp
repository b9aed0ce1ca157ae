/*
 * Converts UTF-8 text to Windows-1252 bytes, one output byte per decoded character. Each sequence
 * is checked by its lead-byte length and its continuation-byte marks. Malformed input and
 * characters the code page lacks both become '?'.
 */
#include "hwaccess/displays/CodePage1252.h"

#include <cstdint>

namespace hw {

namespace {
// Code points of the bytes 0x80-0x9F of Windows-1252 (0 where the code page has none).
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char Encode(char32_t cp) {
    // C1 code points U+0080..U+009F match no kHigh entry and become '?'; U+20AC is found at index
    // 0 and gives 0x80.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}
}  // namespace

std::string ToCodePage1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        }
        // A stray continuation byte, a lead byte of 0xF8 or above, or a sequence cut off by the
        // end of the text fails here.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<std::uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            // For é, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, the same byte in the code page.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back('?');
            // Only one byte is skipped, so the next byte is decoded as a new lead; a lone C3
            // before 'A' gives "?A".
            ++i;
            continue;
        }
        out.push_back(Encode(cp));
        i += len;
    }
    return out;
}

}  // namespace hw
