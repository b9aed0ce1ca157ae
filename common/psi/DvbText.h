// Texts of the service tables (service and provider names) in the DVB character tables: the
// first byte of a text chooses its table. A byte of 0x20 or more is already a character of the
// default table (ISO/IEC 6937 with the euro sign at 0xA4: Latin, its diacritical marks written
// before the letter); 0x01 to 0x0B name
// ISO/IEC 8859-5 to -15, 0x10 0x00 NN names ISO/IEC 8859-NN, 0x11 two-byte Unicode (BMP), 0x12
// Korean (KS X 1001), 0x13 simplified Chinese (GB 2312), 0x14 Big5, 0x15 UTF-8. The conversion
// itself is iconv's. The tables' control codes (emphasis on and off, line break) and any other
// control character are dropped, a line break becoming a blank. A text in a table that is not
// known keeps its printable ASCII bytes only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vortle::psi {

struct DvbTextTable {
    std::string charset;    // iconv's name of the table; empty: a table not known
    std::size_t start = 0;  // where the characters begin, after the table's selection bytes
};
// The table that a text's first bytes choose.
DvbTextTable DvbTextTableOf(const std::uint8_t* bytes, std::size_t n);

// The text as UTF-8. Bytes that are not a character of their table are dropped.
std::string DecodeDvbText(const std::uint8_t* bytes, std::size_t n);

// Whether a character (code point) is printable: not a C0 or C1 control, not DEL, and not one of
// the control codes the DVB tables place at U+E080 to U+E09F.
bool PrintableCharacter(char32_t c);
// A UTF-8 text with its printable characters only (bytes that are no UTF-8 are dropped too).
std::string KeepPrintableText(const std::string& utf8);

}  // namespace vortle::psi
