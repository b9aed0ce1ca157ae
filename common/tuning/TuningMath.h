// Rounding and range helpers of the tuning arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vortle::tuning {

// Nearest whole number, halves to even; saturates instead of overflowing (NaN gives 0).
inline std::int64_t RoundToInt64(long double x) {
    if (std::isnan(x)) return 0;
    const long double r = std::nearbyint(x);
    if (r >= 9.2e18L) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18L) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// a + b, held at the ends of the 64-bit range instead of overflowing.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

inline std::int32_t ClampToInt32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace vortle::tuning
