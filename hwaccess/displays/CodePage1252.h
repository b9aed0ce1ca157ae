// The system's 8-bit code page (Windows-1252) for texts sent to displays and written to dump
// files: our strings are UTF-8 in memory.
#pragma once

#include <string>
#include <string_view>

namespace hw {

// UTF-8 -> Windows-1252; a character the code page lacks (or a malformed sequence) becomes '?'.
std::string ToCodePage1252(std::string_view utf8);

}  // namespace hw
