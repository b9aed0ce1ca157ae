#include "hwaccess/demod/DemodTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hw {

namespace {

// A run of table levels: from, from + step, ..., to.
struct Segment {
    int from, to, step;
};
// A measured point of a calibration curve.
struct Anchor {
    int level, value;
};

// num / den rounded to the nearest integer, halves to even (den > 0).
constexpr long long RoundedDivision(long long num, long long den) {
    long long q = num / den;
    long long r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q % 2) != 0)) q += 1;
    return q;
}

// Rows on the level grid; each value interpolated linearly between the two measured points
// around its level. Every measured point must lie on the grid and the grid must give N rows;
// otherwise the table does not compile.
template <class T, std::size_t N, std::size_t G, std::size_t A>
constexpr std::array<CalRow<T>, N> Interpolated(const Segment (&grid)[G], const Anchor (&points)[A]) {
    std::array<CalRow<T>, N> rows{};
    std::size_t n = 0;
    std::size_t pointsHit = 0;
    for (const Segment& s : grid) {
        for (int level = s.from; level <= s.to; level += s.step) {
            if (n == N) throw "level grid longer than the table";
            if (level < points[0].level || level > points[A - 1].level)
                throw "level outside the measured points";
            std::size_t k = 0;
            while (k + 1 < A && points[k + 1].level <= level) ++k;
            long long value;
            if (points[k].level == level) {
                value = points[k].value;
                ++pointsHit;
            } else {
                const Anchor& a = points[k];
                const Anchor& b = points[k + 1];
                value = a.value + RoundedDivision(static_cast<long long>(b.value - a.value) * (level - a.level),
                                                  b.level - a.level);
            }
            rows[n++] = CalRow<T>{static_cast<T>(level), static_cast<T>(value)};
        }
    }
    if (n != N) throw "level grid shorter than the table";
    if (pointsHit != A) throw "a measured point is not on the level grid";
    return rows;
}

template <class T, std::size_t N>
constexpr bool StrictlyFalling(const std::array<CalRow<T>, N>& rows) {
    for (std::size_t i = 1; i < N; ++i)
        if (!(rows[i].level > rows[i - 1].level && rows[i].value < rows[i - 1].value)) return false;
    return true;
}

}  // namespace

// Level grids: 1 dB steps for the RF level; for C/N 0.5 dB (or 0.1 dB in the fine tables) where
// the noise reading moves fast, 1 dB above.
constexpr std::array<CalRow16, 68> RfLevelTable12 = Interpolated<std::uint16_t, 68>(
    {{40, 710, 10}},
    {{40, 50500}, {100, 49773}, {200, 46850}, {300, 43550}, {500, 35503}, {600, 29375}, {700, 3220},
     {710, 0}});
constexpr std::array<CalRow16, 75> RfLevelTable3 = Interpolated<std::uint16_t, 75>(
    {{30, 770, 10}},
    {{30, 50500}, {100, 47000}, {200, 42992}, {300, 37135}, {400, 33520}, {500, 30168}, {600, 18684},
     {700, 11746}, {770, 0}});
constexpr std::array<CalRow16, 68> RfLevelTable567 = Interpolated<std::uint16_t, 68>(
    {{30, 700, 10}},
    {{30, 47000}, {100, 41900}, {300, 36395}, {400, 34192}, {500, 31952}, {600, 28720}, {690, 19100},
     {700, 0}});
constexpr std::array<CalRow16, 54> CnTableS1 = Interpolated<std::uint16_t, 54>(
    {{0, 130, 5}, {140, 400, 10}},
    {{0, 8917}, {5, 8801}, {50, 7026}, {100, 4417}, {200, 1466}, {300, 573}, {380, 381}, {400, 377}});
constexpr std::array<CalRow16, 174> CnTableS1Fine = Interpolated<std::uint16_t, 174>(
    {{0, 135, 1}, {140, 510, 10}},
    {{0, 9242}, {1, 9215}, {50, 7136}, {100, 4467}, {200, 1499}, {300, 613}, {400, 445}, {510, 425}});
constexpr std::array<CalRow32, 55> CnTableS2 = Interpolated<std::int32_t, 55>(
    {{-30, 120, 5}, {130, 360, 10}},
    {{-30, 13348}, {-20, 12640}, {0, 11101}, {100, 4408}, {200, 1495}, {300, 650}, {360, 481}});
constexpr std::array<CalRow32, 56> CnTableS2Ref87 = Interpolated<std::int32_t, 56>(
    {{-30, 120, 5}, {130, 370, 10}},
    {{-30, 11694}, {0, 9770}, {100, 4043}, {200, 1550}, {300, 826}, {370, 652}});
constexpr std::array<CalRow32, 184> CnTableS2Fine = Interpolated<std::int32_t, 184>(
    {{-30, 0, 5}, {1, 140, 1}, {150, 510, 10}},
    {{-30, 13950}, {-25, 13580}, {0, 11520}, {100, 4425}, {200, 1485}, {400, 480}, {510, 463}});

// The lookups below rely on strictly monotonic tables (one register band per row).
static_assert(StrictlyFalling(RfLevelTable12) && StrictlyFalling(RfLevelTable3) &&
              StrictlyFalling(RfLevelTable567));
static_assert(StrictlyFalling(CnTableS1) && StrictlyFalling(CnTableS1Fine));
static_assert(StrictlyFalling(CnTableS2) && StrictlyFalling(CnTableS2Ref87) &&
              StrictlyFalling(CnTableS2Fine));

namespace {

// A C/N table seen as (level, value) pairs of either width.
struct TableView {
    const void* rows;
    std::size_t size;
    bool wide;
    std::int32_t level(std::size_t i) const {
        return wide ? static_cast<const CalRow32*>(rows)[i].level
                    : static_cast<const CalRow16*>(rows)[i].level;
    }
    std::int32_t value(std::size_t i) const {
        return wide ? static_cast<const CalRow32*>(rows)[i].value
                    : static_cast<const CalRow16*>(rows)[i].value;
    }
};
template <std::size_t N>
TableView View(const std::array<CalRow16, N>& t) { return {t.data(), N, false}; }
template <std::size_t N>
TableView View(const std::array<CalRow32, N>& t) { return {t.data(), N, true}; }

// How one estimate reads its table: which table, how a register value becomes the threshold the
// mean is compared with, and whether the C/N found is divided by 1.7.
struct CnRule {
    TableView table;
    int thresholdKind;  // 0: value, 1: value + 80, 2: value * 1.35, 3: (value - 375) * 1.25 + 4650
    bool divideBy17;
};

std::optional<CnRule> RuleFor(CnEstimate estimate, std::uint8_t agc2Ref) {
    switch (estimate) {
    case CnEstimate::NOSDATAT:
        if (agc2Ref == 56) return CnRule{View(CnTableS1), 1, false};
        if (agc2Ref == 87) return CnRule{View(CnTableS1), 2, false};
        if (agc2Ref == 211) return CnRule{View(CnTableS1), 3, false};
        return std::nullopt;
    case CnEstimate::NNOSDATAT:
        return CnRule{View(CnTableS1Fine), 0, agc2Ref == 211};
    case CnEstimate::NNOSPLHT:
        return agc2Ref == 87 ? CnRule{View(CnTableS2Ref87), 0, false} : CnRule{View(CnTableS2), 0, false};
    case CnEstimate::NNOSPLHT2:
        return agc2Ref == 87 ? CnRule{View(CnTableS2Ref87), 0, false}
                             : CnRule{View(CnTableS2Fine), 0, agc2Ref == 211};
    }
    return std::nullopt;
}

double Threshold(const CnRule& rule, std::size_t row) {
    const double v = rule.table.value(row);
    switch (rule.thresholdKind) {
    case 1: return v + 80;
    case 2: return v * 1.35;
    case 3: return (v - 375) * 1.25 + 4650;
    default: return v;
    }
}

std::int32_t Reported(const CnRule& rule, std::size_t row) {
    const std::int32_t level = rule.table.level(row);
    return rule.divideBy17 ? static_cast<std::int32_t>(std::nearbyint(level / 1.7)) : level;
}

// Row of the downward search: from the last row, move down while the row's threshold is at most
// the mean and the row is not the first.
std::size_t CnRow(const CnRule& rule, std::uint16_t mean) {
    std::size_t i = rule.table.size - 1;
    while (i > 0 && Threshold(rule, i) <= mean) --i;
    return i;
}

std::uint16_t Clamp16(double v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
}

}  // namespace

std::span<const CalRow16> RfLevelTableFor(NimType nimType) {
    switch (ProfileOf(nimType).rfLevelTable) {
    case RfLevelTable::Types012: return RfLevelTable12;
    case RfLevelTable::Type3: return RfLevelTable3;
    case RfLevelTable::Types567: return RfLevelTable567;
    case RfLevelTable::None: break;
    }
    return {};
}

int RfLevelFromTable(std::span<const CalRow16> table, std::uint16_t v) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].value <= v) return table[i].level;
    return table.back().level;
}

std::optional<int> RfLevelFromAgcIqIn(NimType nimType, std::uint16_t v) {
    const auto table = RfLevelTableFor(nimType);
    if (table.empty()) return std::nullopt;
    return RfLevelFromTable(table, v);
}

std::optional<std::uint16_t> AgcIqInForRfLevel(NimType nimType, int levelTenths) {
    const auto t = RfLevelTableFor(nimType);
    if (t.empty()) return std::nullopt;
    std::size_t k = 0;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (std::abs(t[i].level - levelTenths) < std::abs(t[k].level - levelTenths)) k = i;
    // Row k answers values in [value(k), value(k-1)); take the middle of that band. Row 0 answers
    // everything from its value up; the middle of a band as wide as the next one.
    if (k == 0) return Clamp16(t[0].value + (t[0].value - t[1].value) / 2.0);
    return static_cast<std::uint16_t>(t[k].value + (t[k - 1].value - 1 - t[k].value) / 2);
}

std::optional<std::int32_t> CnFromNoise(CnEstimate estimate, std::uint8_t agc2Ref, std::uint16_t mean) {
    const auto rule = RuleFor(estimate, agc2Ref);
    if (!rule) return std::nullopt;
    return Reported(*rule, CnRow(*rule, mean));
}

std::optional<std::uint16_t> NoiseForCn(CnEstimate estimate, std::uint8_t agc2Ref, std::int32_t cnTenths) {
    const auto rule = RuleFor(estimate, agc2Ref);
    if (!rule) return std::nullopt;
    const std::size_t last = rule->table.size - 1;
    std::size_t k = 0;
    for (std::size_t i = 1; i <= last; ++i)
        if (std::abs(Reported(*rule, i) - cnTenths) < std::abs(Reported(*rule, k) - cnTenths)) k = i;
    // Row k answers means m with threshold(k+1) <= m < threshold(k) (the last row: every m below
    // its threshold; the first row: every m from threshold(1) up). Take the middle of that band.
    double lo, hi;
    if (k == last) {
        hi = std::ceil(Threshold(*rule, last)) - 1;
        lo = hi - (Threshold(*rule, last - 1) - Threshold(*rule, last));
    } else if (k == 0) {
        lo = std::ceil(Threshold(*rule, 1));
        hi = Threshold(*rule, 0) + (Threshold(*rule, 0) - Threshold(*rule, 1));
    } else {
        lo = std::ceil(Threshold(*rule, k + 1));
        hi = std::ceil(Threshold(*rule, k)) - 1;
    }
    return Clamp16(std::floor((lo + hi) / 2));
}

}  // namespace hw
