// Calibration tables: the measured points are rows of the tables, every table falls strictly,
// and the inverse look-ups give readings that the forward look-ups turn back into the same row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "hwaccess/demod/DemodTables.h"
#include "tests/support/NimNumbers.h"

namespace {

using namespace hw;

// A measured calibration point: a level and the table value expected at that level.
struct Point {
    int level, value;
};

// Checks the row count, that the first and last levels equal the first and last points, that every
// point is a row with the same value, and that levels rise strictly while values fall strictly.
// Values are cast to int so 16- and 32-bit rows compare alike.
template <class Row>
void ExpectPointsAndShape(std::span<const Row> table, std::size_t rows, const std::vector<Point>& points,
                          const char* name) {
    SCOPED_TRACE(name);
    // The assertion stops a short or empty table here, before front() and back() are used.
    ASSERT_EQ(table.size(), rows);
    EXPECT_EQ(table.front().level, points.front().level);
    EXPECT_EQ(table.back().level, points.back().level);
    for (const Point& p : points) {
        bool found = false;
        // The scan does not stop at a match, so a level listed twice would have both of its rows
        // checked.
        for (const Row& r : table)
            if (r.level == p.level) {
                found = true;
                EXPECT_EQ(static_cast<int>(r.value), p.value) << "level " << p.level;
            }
        EXPECT_TRUE(found) << "level " << p.level;
    }
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_GT(table[i].level, table[i - 1].level) << i;
        EXPECT_LT(table[i].value, table[i - 1].value) << i;
    }
}

TEST(DemodTables, MeasuredPointsAreRowsAndTablesFall) {
    // Rows come every 10 levels from 40 to 710: (710 - 40) / 10 + 1 = 68.
    ExpectPointsAndShape<CalRow16>(RfLevelTable12, 68,
                                   {{40, 50500}, {100, 49773}, {200, 46850}, {300, 43550}, {500, 35503},
                                    {600, 29375}, {700, 3220}, {710, 0}},
                                   "RfLevelTable12");
    // (770 - 30) / 10 + 1 = 75 rows.
    ExpectPointsAndShape<CalRow16>(RfLevelTable3, 75,
                                   {{30, 50500}, {100, 47000}, {200, 42992}, {300, 37135}, {400, 33520},
                                    {500, 30168}, {600, 18684}, {700, 11746}, {770, 0}},
                                   "RfLevelTable3");
    ExpectPointsAndShape<CalRow16>(RfLevelTable567, 68,
                                   {{30, 47000}, {100, 41900}, {300, 36395}, {400, 34192}, {500, 31952},
                                    {600, 28720}, {690, 19100}, {700, 0}},
                                   "RfLevelTable567");
    ExpectPointsAndShape<CalRow16>(CnTableS1, 54,
                                   {{0, 8917}, {5, 8801}, {50, 7026}, {100, 4417}, {200, 1466}, {300, 573},
                                    {380, 381}, {400, 377}},
                                   "CnTableS1");
    ExpectPointsAndShape<CalRow16>(CnTableS1Fine, 174,
                                   {{0, 9242}, {1, 9215}, {50, 7136}, {100, 4467}, {200, 1499}, {300, 613},
                                    {400, 445}, {510, 425}},
                                   "CnTableS1Fine");
    ExpectPointsAndShape<CalRow32>(CnTableS2, 55,
                                   {{-30, 13348}, {-20, 12640}, {0, 11101}, {100, 4408}, {200, 1495},
                                    {300, 650}, {360, 481}},
                                   "CnTableS2");
    ExpectPointsAndShape<CalRow32>(CnTableS2Ref87, 56,
                                   {{-30, 11694}, {0, 9770}, {100, 4043}, {200, 1550}, {300, 826}, {370, 652}},
                                   "CnTableS2Ref87");
    ExpectPointsAndShape<CalRow32>(CnTableS2Fine, 184,
                                   {{-30, 13950}, {-25, 13580}, {0, 11520}, {100, 4425}, {200, 1485},
                                    {400, 480}, {510, 463}},
                                   "CnTableS2Fine");
}

TEST(DemodTables, InterpolatedRowsLieOnTheLineBetweenMeasuredPoints) {
    // Halfway between (200, 46850) and (300, 43550), and between (0, 11101) and (100, 4408).
    EXPECT_EQ(RfLevelTable12[(250 - 40) / 10].value, (46850 + 43550) / 2);
    for (const auto& r : CnTableS2)
        if (r.level == 50) {
            // (11101 + 4408) / 2 = 7754.5, so a stored 7754 or 7755 passes.
            EXPECT_NEAR(r.value, (11101 + 4408) / 2.0, 0.5);
        }
}

TEST(DemodTables, RfLevelLookupSearchesUpwardWithoutInterpolation) {
    // The search returns the first row whose value is at or below the reading. 50499 is below the
    // 40 row's 50500, so the 50 row answers.
    EXPECT_EQ(RfLevelFromAgcIqIn(Nim(1), 65535), 40);         // above the first row: first row
    EXPECT_EQ(RfLevelFromAgcIqIn(Nim(1), 50500), 40);         // equal to a row's value: that row
    EXPECT_EQ(RfLevelFromAgcIqIn(Nim(1), 50499), 50);         // just below: next row
    EXPECT_EQ(RfLevelFromAgcIqIn(Nim(3), 0), 770);            // the last row holds 0
    EXPECT_EQ(RfLevelFromAgcIqIn(Nim(0), 3220), 700);         // type 0 uses the table of types 1 and 2
    EXPECT_EQ(RfLevelFromAgcIqIn(Nim(6), 19100), 690);
    // Type 4 has no RF table, so both directions give nothing.
    EXPECT_FALSE(RfLevelFromAgcIqIn(Nim(4), 30000).has_value());
    EXPECT_FALSE(AgcIqInForRfLevel(Nim(4), 300).has_value());
}

TEST(DemodTables, RfLevelInverseReadsBackAsTheNearestRow) {
    // Every type except 4, which has no table.
    for (int n : {0, 1, 2, 3, 5, 6, 7}) {
        const hw::NimType nim = Nim(n);
        const auto table = RfLevelTableFor(nim);
        for (const auto& row : table) {
            const auto v = AgcIqInForRfLevel(nim, row.level);
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(RfLevelFromAgcIqIn(nim, *v), row.level) << "type " << n << " level " << row.level;
        }
        // Between rows and beyond the ends.
        EXPECT_EQ(RfLevelFromAgcIqIn(nim, *AgcIqInForRfLevel(nim, table[3].level + 4)), table[3].level);
        EXPECT_EQ(RfLevelFromAgcIqIn(nim, *AgcIqInForRfLevel(nim, -1000)), table.front().level);
        // Levels far outside the table read back as the end rows.
        EXPECT_EQ(RfLevelFromAgcIqIn(nim, *AgcIqInForRfLevel(nim, 5000)), table.back().level);
    }
}

TEST(DemodTables, CnLookupEndsAndThresholds) {
    using E = CnEstimate;
    // Downward search: a mean at or above the first threshold gives the first row, a mean below
    // every threshold the last row.
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT, 56, 60000), -30);
    // 13348 is the value of CnTableS2's first row, level -30, and it is reached here by equality.
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT, 56, 13348), -30);
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT, 56, 0), 360);
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT, 87, 0), 370);      // reference 87: its own table
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT2, 56, 0), 510);     // fine table
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT2, 211, 0), 300);    // 510 / 1.7
    EXPECT_EQ(CnFromNoise(E::NNOSDATAT, 211, 0), 300);
    EXPECT_EQ(CnFromNoise(E::NNOSDATAT, 56, 0), 510);
    // A mean equal to a row's threshold moves past that row.
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT, 56, 481), 350);
    EXPECT_EQ(CnFromNoise(E::NNOSPLHT, 56, 480), 360);
    // NOSDATAT thresholds by reference: +80, x1.35, (v - 375) x 1.25 + 4650. The first row
    // answers every mean from the second row's threshold up.
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 56, 8801 + 80), 0);
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 56, 8801 + 79), 5);
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 87, 11882), 0);    // 8801 x 1.35 = 11881.35
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 87, 11881), 5);
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 211, 15183), 0);   // (8801 - 375) x 1.25 + 4650 = 15182.5
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 211, 15182), 5);
    // The 400 row of CnTableS1 holds 377, and (377 - 375) x 1.25 + 4650 = 4652.5.
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 211, 4652), 400);  // below the last threshold, 4652.5
    EXPECT_EQ(CnFromNoise(E::NOSDATAT, 211, 4653), 390);
    // Reference 100 is not one of 56, 87 and 211, so NOSDATAT has no table for it in either
    // direction.
    EXPECT_FALSE(CnFromNoise(E::NOSDATAT, 100, 5000).has_value());
    EXPECT_FALSE(NoiseForCn(E::NOSDATAT, 100, 50).has_value());
}

TEST(DemodTables, CnInverseReadsBackAsTheNearestReachableValue) {
    using E = CnEstimate;
    const std::vector<std::pair<E, std::uint8_t>> cases = {
        {E::NOSDATAT, 56},   {E::NOSDATAT, 87},  {E::NOSDATAT, 211},  {E::NNOSDATAT, 56},
        {E::NNOSDATAT, 211}, {E::NNOSPLHT, 56},  {E::NNOSPLHT, 87},   {E::NNOSPLHT2, 56},
        {E::NNOSPLHT2, 87},  {E::NNOSPLHT2, 211}};
    for (const auto& [estimate, ref] : cases) {
        SCOPED_TRACE(testing::Message() << "estimate " << static_cast<int>(estimate) << " ref " << int(ref));
        // Every C/N the forward look-up can give comes back exactly.
        std::vector<std::int32_t> reachable;
        // Sweeping every mean from 0 to 20000, and keeping a value only when it differs from the
        // last one kept, lists the C/N values the forward look-up produces.
        for (int mean = 0; mean <= 20000; ++mean) {
            const auto c = CnFromNoise(estimate, ref, static_cast<std::uint16_t>(mean));
            ASSERT_TRUE(c.has_value());
            if (reachable.empty() || reachable.back() != *c) reachable.push_back(*c);
        }
        for (std::int32_t c : reachable) {
            const auto n = NoiseForCn(estimate, ref, c);
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(CnFromNoise(estimate, ref, *n), c) << "C/N " << c;
        }
        // Beyond the ends: the end values.
        const auto [lowest, highest] = std::minmax(reachable.front(), reachable.back());
        // -500 and 2000 lie beyond both ends, so the readback must give the extreme C/N values.
        EXPECT_EQ(CnFromNoise(estimate, ref, *NoiseForCn(estimate, ref, -500)), lowest);
        EXPECT_EQ(CnFromNoise(estimate, ref, *NoiseForCn(estimate, ref, 2000)), highest);
    }
}

}  // namespace
