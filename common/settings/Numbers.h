// Locale-free reading and writing of the numbers kept as text in the settings files and shown on
// the windows: "." is always the decimal point, whatever the process locale says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortle::settings {

// Whole-number reading as the platform's integer conversion does it: leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$" or "0x"/"0X". Nothing may follow the
// number (a trailing blank makes the text unreadable). Decimal values must fit 32 bits signed;
// hexadecimal values up to $FFFFFFFF are taken as their 32-bit two's-complement value.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// Decimal reading: blanks around the number are allowed; an optional sign, digits with an optional
// "." and fraction (".5" and "5." are accepted), an optional exponent ("e" or "E", optional sign,
// digits). No thousands separators, no "inf" or "nan"; out-of-range values are unreadable.
std::optional<double> ParseDecimal(std::string_view text);

// A decimal reading that also refuses a number outside [low, high]: a setting far beyond what the
// quantity can be is as unusable as one that does not read at all.
std::optional<double> ParseDecimalWithin(std::string_view text, double low, double high);

// A decimal integer: an optional sign and decimal digits, nothing else, at most 18 characters (so
// that it always fits 64 bits).
std::optional<std::int64_t> ParseDecimalInteger(std::string_view text);

// A frequency or an LNB offset in kHz as the eight-digit tuning fields hold it ("%.8d"): a number
// of at most eight digits, either sign. A number beyond the field cannot be shown there, and its
// magnitude always fits 32 bits.
inline constexpr std::int32_t kMaxKilohertz = 99999999;
// Read as a whole number (ParseWholeNumber), as the receiver reads its presets.
std::optional<std::int32_t> ParseKilohertz(std::string_view text);
// Read as a decimal integer (ParseDecimalInteger), as the scanner reads its presets.
std::optional<std::int32_t> ParseDecimalKilohertz(std::string_view text);
// A frequency (not an offset) in kHz: as above, but never below 0. A negative number is no
// frequency: a field that showed it would show a sign in place of a digit, and a tuning that took
// it would take it through an unsigned number as another frequency.
std::optional<std::int32_t> ParseFrequencyKilohertz(std::string_view text);
std::optional<std::int32_t> ParseDecimalFrequencyKilohertz(std::string_view text);
// What a frequency setting must be, as the lines about one that cannot be used name it.
inline constexpr const char* kFrequencyKilohertzWhat = "frequency in kHz (0 to 99999999)";

// A whole number in the form ParseWholeNumber reads, of any size, brought into [low, high]: a
// number beyond ends at the nearer limit (a setting of 99999999999999999999 is as far beyond as it
// can be, not unreadable). Nothing when the text is no whole number.
std::optional<std::int64_t> ParseWholeNumberWithin(std::string_view text, std::int64_t low, std::int64_t high);

// A symbol rate in kS/s of a settings file, as the five-digit symbol-rate fields of both programs
// take it: a whole number in the form ParseWholeNumber reads, kept in 16 bits (70000 gives 4464,
// as the line about it says). Nothing when the text is no whole number within 32 bits or the
// number is negative (no symbol rate: the field keeps its own).
std::optional<std::uint16_t> ReadSymbolRateSetting(std::string_view text);
// What a symbol-rate setting must be, as the lines about one that cannot be used as it stands
// name it.
inline constexpr const char* kSymbolRateWhat = "symbol rate in kS/s (0 to 65535)";

// A UDP port: a whole number (ParseWholeNumber) from 1 to 65535.
std::optional<int> ParseUdpPort(std::string_view text);
// An IPv4 address in dotted decimal form ("230.0.0.1"), as the sockets take it; a multicast group
// is one from 224.0.0.0 to 239.255.255.255.
bool IsIPv4Address(std::string_view text);
bool IsMulticastGroup(std::string_view text);

// The low 16 bits and the low byte of a whole number, unsigned.
constexpr std::uint16_t Low16(std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu); }
constexpr std::uint8_t LowByte(std::int32_t v) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFFu); }

// "%.<decimals>f" without the locale; a negative zero is written as zero ("0.00").
std::string FormatFixed(double value, int decimals);

// "%.<digits>d": at least that many digits, zero-padded, a minus sign before them when negative.
std::string FormatZeroPadded(std::int64_t value, int digits);

}  // namespace vortle::settings
