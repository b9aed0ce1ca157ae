// Helpers of the tuning part's sources.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vortle::rx {

// A register byte as the panels show it: "$" and two upper-case hex digits.
inline std::string RegisterByteText(std::uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "$%.2X", v);
    return b;
}

}  // namespace vortle::rx
