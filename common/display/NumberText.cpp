/*
 * Builds locale-independent number texts. FormatThousands inserts commas into the integer part of
 * a FormatFixed result, and HexUpper prints upper-case hexadecimal.
 */
#include "common/display/NumberText.h"

#include "common/settings/Numbers.h"

#include <cstdio>

namespace vortle::display {

std::string FormatThousands(double value, int decimals) {
    std::string fixed = vortle::settings::FormatFixed(value, decimals);
    const std::size_t sign = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    std::size_t intEnd = fixed.find('.');
    if (intEnd == std::string::npos) intEnd = fixed.size();
    std::string out = fixed.substr(0, sign);
    const std::size_t digits = intEnd - sign;
    for (std::size_t i = 0; i < digits; ++i) {
        // A comma goes before every digit that has a multiple of three digits after it. For
        // example, "-1234567.50" has sign 1 and 7 digits, so commas go before indexes 1 and 4,
        // giving "-1,234,567.50".
        if (i > 0 && (digits - i) % 3 == 0) out += ',';
        out += fixed[sign + i];
    }
    out += fixed.substr(intEnd);
    return out;
}

std::string HexUpper(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
    return buf;
}

}  // namespace vortle::display
