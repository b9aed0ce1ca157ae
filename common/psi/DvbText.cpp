/*
 * Decodes DVB service-table text to UTF-8. DvbTextTableOf reads the selection bytes into an iconv
 * charset name and a start offset. DecodeDvbText then converts the rest through Convert, turns
 * both line-break codes into blanks and keeps only printable code points; when the table is not
 * known, it keeps printable ASCII bytes instead. KeepPrintableText filters an existing UTF-8
 * string with the same printable rule.
 */
#include "common/psi/DvbText.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "common/settings/TextEncoding.h"

namespace vortle::psi {

namespace {

// Either form of the tables' line-break code becomes a blank in DecodeDvbText.
constexpr char32_t kLineBreak = 0x8A;
constexpr char32_t kLineBreakPrivate = 0xE08A;

constexpr const char* kDefaultTable = "ISO_6937";
// The one character of the default table that ISO/IEC 6937 leaves out.
constexpr std::uint8_t kEuroByte = 0xA4;
constexpr char32_t kEuro = 0x20AC;

// The bytes converted to UTF-32 by iconv; a byte that starts no character of the table is
// skipped, an incomplete character at the end dropped.
std::u32string Convert(const std::string& charset, const std::uint8_t* bytes, std::size_t n) {
    const bool defaultTable = charset == kDefaultTable;
    std::u32string out;
    iconv_t cd = ::iconv_open("UTF-32LE", charset.c_str());
    // iconv_open fails for a charset name the library does not know, and the text is then empty.
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::vector<char> in(bytes, bytes + n);
    char* src = in.data();
    std::size_t left = in.size();
    // Room for four output bytes per input byte plus slack; if it still fills, E2BIG loops again
    // and the buffer is reused from its start.
    std::vector<char> buf(4 * (n + 4));
    while (left > 0) {
        char* dst = buf.data();
        std::size_t room = buf.size();
        const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
        const std::size_t made = (buf.size() - room) / 4;
        for (std::size_t i = 0; i < made; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(buf.data() + 4 * i);
            // Rebuilds the code point from little-endian bytes, because UTF-32LE was the target.
            out += static_cast<char32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<char32_t>(p[3]) << 24);
        }
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ) break;  // EINVAL: a character cut short at the end
        // The default table's 0xA4 is rejected by iconv, so the euro sign is added here before the
        // byte is skipped and the converter state reset.
        if (defaultTable && static_cast<std::uint8_t>(*src) == kEuroByte) out += kEuro;
        ++src;
        --left;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    return out;
}

}  // namespace

DvbTextTable DvbTextTableOf(const std::uint8_t* bytes, std::size_t n) {
    // An empty text, or a first byte of 0x20 or more, uses the default table starting at byte 0.
    if (n == 0 || bytes[0] >= 0x20) return {kDefaultTable, 0};
    const std::uint8_t b = bytes[0];
    // First byte b names ISO-8859-(b+4): 0x01 gives -5, 0x0B gives -15, and 0x08 is left out, like
    // part 12 below.
    if (b >= 0x01 && b <= 0x0B && b != 0x08) return {"ISO-8859-" + std::to_string(b + 4), 1};
    if (b == 0x10) {
        // With fewer than three bytes, start equals n, so DecodeDvbText returns an empty text.
        if (n < 3) return {"", n};
        // Bytes 1 and 2 form the part number: 0x10 0x00 0x02 gives ISO-8859-2, with text from byte
        // 3.
        const int part = bytes[1] << 8 | bytes[2];
        if (part >= 1 && part <= 15 && part != 12) return {"ISO-8859-" + std::to_string(part), 3};
        return {"", 3};
    }
    switch (b) {
    case 0x11: return {"UCS-2BE", 1};
    case 0x12: return {"EUC-KR", 1};
    case 0x13: return {"GB2312", 1};
    case 0x14: return {"BIG5", 1};
    case 0x15: return {"UTF-8", 1};
    case 0x1F: return {"", 2};  // an encoding_type_id follows
    default: return {"", 1};
    }
}

bool PrintableCharacter(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80 && c <= 0x9F) return false;
    if (c >= 0xE080 && c <= 0xE09F) return false;
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

std::string KeepPrintableText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        // The lead byte gives the sequence length; a stray continuation byte or 0xF8 and above
        // gives 0 and is skipped one byte at a time.
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        bool whole = len > 0 && i + len <= n;
        for (std::size_t k = 1; whole && k < len; ++k) whole = (s[i + k] & 0xC0) == 0x80;
        if (!whole) {
            ++i;
            continue;
        }
        // Masks off the length marker: 0x7F >> 2 keeps five bits of a two-byte lead, >> 3 four
        // bits, >> 4 three.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) c = c << 6 | (s[i + k] & 0x3F);
        // Overlong forms are no characters.
        const bool shortest = len == 1 || (len == 2 && c >= 0x80) || (len == 3 && c >= 0x800) || (len == 4 && c >= 0x10000);
        if (shortest && PrintableCharacter(c)) out.append(utf8, i, len);
        i += len;
    }
    return out;
}

std::string DecodeDvbText(const std::uint8_t* bytes, std::size_t n) {
    const DvbTextTable table = DvbTextTableOf(bytes, n);
    std::string out;
    // Selection bytes that take up the whole text leave nothing to decode.
    if (table.start >= n) return out;
    const std::uint8_t* text = bytes + table.start;
    const std::size_t size = n - table.start;
    if (table.charset.empty()) {
        for (std::size_t i = 0; i < size; ++i)
            if (text[i] >= 0x20 && text[i] <= 0x7E) out += static_cast<char>(text[i]);
        return out;
    }
    for (const char32_t c : Convert(table.charset, text, size)) {
        if (c == kLineBreak || c == kLineBreakPrivate) out += ' ';
        else if (PrintableCharacter(c)) settings::AppendUtf8(out, c);
    }
    return out;
}

}  // namespace vortle::psi
