/*
 * Locale-independent parsers and formatters for settings text. Whole numbers go through
 * ReadNumberForm, which finds the sign, the hexadecimal mark and where the digits start;
 * ParseWholeNumber then accumulates in 64 bits with a stop at the limit, and the kilohertz,
 * symbol-rate and port readers narrow its result. ParseDecimal checks the shape itself before
 * handing a rebuilt string to from_chars, and the formatters use to_chars and to_string, which
 * consult no locale.
 */
#include "common/settings/Numbers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vortle::settings {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a non-hex character, which callers treat as unreadable.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole number's written form: blanks, a sign, a hexadecimal mark ("$" or "0x"), then its digits
// from `digits` on (none: not a number).
struct NumberForm {
    bool negative = false;
    bool hex = false;
    std::size_t digits = 0;
};

// Only blanks before the sign are skipped; a blank after the sign or mark fails later as a
// non-digit. Nothing left for digits gives no number, so "", "-", "$" and "0x" all fail.
std::optional<NumberForm> ReadNumberForm(std::string_view s) {
    NumberForm f;
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) f.negative = s[i++] == '-';
    if (i < s.size() && s[i] == '$') {
        f.hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        f.hex = true;
        i += 2;
    }
    if (i >= s.size()) return std::nullopt;
    f.digits = i;
    return f;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view s) {
    const std::optional<NumberForm> form = ReadNumberForm(s);
    if (!form) return std::nullopt;
    const bool negative = form->negative, hex = form->hex;
    std::size_t i = form->digits;
    std::uint64_t magnitude = 0;
    // Decimal may reach 0x80000000 so that -2147483648 reads; checking after every digit keeps
    // magnitude far from 64-bit overflow.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : 0x80000000ull;
    for (; i < s.size(); ++i) {
        const int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (magnitude > limit) return std::nullopt;
    }
    if (hex) {
        const auto bits = static_cast<std::uint32_t>(magnitude);
        const auto value = static_cast<std::int32_t>(bits);
        // Hex keeps the bit pattern: "$FFFFFFFF" gives -1, and a minus negates modulo 2^32, so
        // "-$1" gives -1 and "-$80000000" gives INT32_MIN.
        return negative ? static_cast<std::int32_t>(0u - bits) : value;
    }
    // A positive decimal stops at 2147483647; 2147483648 is only readable with a minus.
    if (!negative && magnitude > 0x7FFFFFFFull) return std::nullopt;
    const std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(v);
}

std::optional<std::int64_t> ParseDecimalInteger(std::string_view text) {
    // Eighteen characters hold at most 18 digits, below 10^18, so v cannot overflow 64 bits.
    // Unlike ParseWholeNumber no blanks or hex are taken.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') i = 1;
    if (i == text.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

namespace {

// Bounds both signs to eight digits, so the narrowing cast is exact.
std::optional<std::int32_t> WithinKilohertzField(std::optional<std::int64_t> v) {
    if (!v || *v < -kMaxKilohertz || *v > kMaxKilohertz) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

}  // namespace

std::optional<std::int32_t> ParseKilohertz(std::string_view text) { return WithinKilohertzField(ParseWholeNumber(text)); }

std::optional<std::int32_t> ParseDecimalKilohertz(std::string_view text) {
    return WithinKilohertzField(ParseDecimalInteger(text));
}

std::optional<std::int32_t> ParseFrequencyKilohertz(std::string_view text) {
    const auto v = ParseKilohertz(text);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

std::optional<std::int32_t> ParseDecimalFrequencyKilohertz(std::string_view text) {
    const auto v = ParseDecimalKilohertz(text);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

std::optional<std::int64_t> ParseWholeNumberWithin(std::string_view s, std::int64_t low, std::int64_t high) {
    if (const auto v = ParseWholeNumber(s)) return std::clamp<std::int64_t>(*v, low, high);
    // Not within 32 bits: the same form with more digits is a number beyond either limit.
    const std::optional<NumberForm> form = ReadNumberForm(s);
    if (!form) return std::nullopt;
    // Every remaining character must be a digit of the form's base; then size was the only
    // failure, so the sign picks the limit: "-99999999999" gives low, "$100000000" gives high.
    for (std::size_t i = form->digits; i < s.size(); ++i)
        if (form->hex ? HexValue(s[i]) < 0 : !IsDigit(s[i])) return std::nullopt;
    return form->negative ? low : high;
}

std::optional<std::uint16_t> ReadSymbolRateSetting(std::string_view text) {
    const auto v = ParseWholeNumber(text);
    if (!v || *v < 0) return std::nullopt;
    // Keeps the low 16 bits: 70000 gives 70000 - 65536 = 4464.
    return Low16(*v);
}

std::optional<int> ParseUdpPort(std::string_view text) {
    const auto v = ParseWholeNumber(text);
    if (!v || *v < 1 || *v > 65535) return std::nullopt;
    return *v;
}

namespace {

std::optional<std::uint32_t> IPv4Of(std::string_view text) {
    in_addr a{};
    // An embedded NUL would end the C string early and let the text pass as its prefix.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (::inet_pton(AF_INET, std::string(text).c_str(), &a) != 1) return std::nullopt;
    // Host order, so the first dotted part is the top byte.
    return ntohl(a.s_addr);
}

}  // namespace

bool IsIPv4Address(std::string_view text) { return IPv4Of(text).has_value(); }

bool IsMulticastGroup(std::string_view text) {
    const auto a = IPv4Of(text);
    return a && (*a >> 28) == 0xE;
}

std::optional<double> ParseDecimal(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    std::string_view t = s.substr(b, e - b);
    // Check the shape first: from_chars alone would take "inf", "nan" and hexadecimal floats.
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    std::string body;  // the unsigned number rebuilt for from_chars (no '+', no bare '.')
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < t.size() && IsDigit(t[i])) body += t[i++], ++intDigits;
    // A missing integer part becomes 0, so ".5" is passed as "0.5"; "5." loses its bare point and
    // is passed as "5".
    if (intDigits == 0) body += '0';
    if (i < t.size() && t[i] == '.') {
        ++i;
        std::string frac;
        while (i < t.size() && IsDigit(t[i])) frac += t[i++], ++fracDigits;
        if (fracDigits > 0) body += "." + frac;
    }
    // At least one digit on either side of the point: "." and "" fail.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        body += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) body += t[i++];
        std::size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) body += t[i++], ++expDigits;
        // An exponent mark without digits fails, as "1e" does.
        if (expDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Out-of-range values are refused through the error code or the finiteness check.
    if (r.ec != std::errc() || r.ptr != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
    // The sign is applied here because body holds only the unsigned number.
    return negative ? -value : value;
}

std::optional<double> ParseDecimalWithin(std::string_view text, double low, double high) {
    const auto v = ParseDecimal(text);
    if (!v || *v < low || *v > high) return std::nullopt;
    return v;
}

std::string FormatFixed(double value, int decimals) {
    // -0.0 compares equal to 0 and becomes +0.0.
    if (value == 0) value = 0.0;  // no "-0.00"
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // A result too long for the buffer gives "?".
    if (r.ec != std::errc()) return "?";
    std::string out(buf, r.ptr);
    // A tiny negative value rounds to "-0.00": write it as zero too.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string FormatZeroPadded(std::int64_t value, int digits) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude has no signed form.
    const std::uint64_t magnitude = negative ? 0ull - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string d = std::to_string(magnitude);
    // Padding counts digits only: (-42, 4) gives "-0042".
    if (static_cast<int>(d.size()) < digits) d.insert(0, static_cast<std::size_t>(digits) - d.size(), '0');
    return negative ? "-" + d : d;
}

}  // namespace vortle::settings
