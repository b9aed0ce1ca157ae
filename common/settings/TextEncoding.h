// Text of the settings files: they are written by hand on Windows, so they come in the Windows
// code page (cp1252) or in UTF-8, with or without a byte-order mark. Everything inside the
// programs is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vortle::settings {

// Bytes of a settings file to UTF-8: a UTF-16 byte-order mark (either order) makes the file
// UTF-16; a UTF-8 byte-order mark is dropped; then text that is valid UTF-8 stays as it is and
// anything else is read as cp1252 (bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which cp1252 leaves undefined, become the code
// points of the same value, as the platform's conversion does).
std::string SettingsBytesToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// Appends one character (code point) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// The first n characters (code points) of a UTF-8 text; never splits a character.
std::string FirstCharacters(std::string_view utf8, std::size_t n);

// Number of characters (code points) of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace vortle::settings
