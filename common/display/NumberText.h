// Locale-free texts of the numbers the reception displays show: "." is always the decimal point,
// "," the thousands separator, hexadecimal digits are upper case.
#pragma once

#include <cstdint>
#include <string>

namespace vortle::display {

// "%.<decimals>n": fixed decimals with thousands separators ("1,234.500"); a negative zero is
// written as zero. Rounding is that of the binary value (exact ties go to even).
std::string FormatThousands(double value, int decimals);

// "%x" with upper-case digits (no prefix, no padding).
std::string HexUpper(std::uint32_t value);

}  // namespace vortle::display
