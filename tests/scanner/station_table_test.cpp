// The found-station table: merging the carriers of a sweep, the beacon, removal of the stations
// not found again, and the lock-wait time.
#include <gtest/gtest.h>

#include "scanner/StationTable.h"

namespace {

struct Sweep {
    scanner::StationTable& t;
    bool beacon = false;
    int n = 0;
    int step = 2;
    std::int32_t stepkHz = 45;
    scanner::StationTable::MergeResult carrier(std::uint32_t f, std::uint32_t sr) {
        return t.Merge(++n, f, sr, step, stepkHz, beacon);
    }
    // The end of the sweep; `detected` is what the sweep counted (the carriers merged).
    scanner::StationTable::EndResult end(int* detected = nullptr) {
        const auto e = t.EndOfSweep();
        if (detected) *detected = n;
        t.NbMatched = 0;
        n = 0;
        return e;
    }
};

}  // namespace

TEST(StationTable, CreatedRecordsAndTheirTexts) {
    scanner::StationTable t;
    Sweep s{t};
    const auto r = s.carrier(10497250, 333);
    EXPECT_EQ(r.created, 1);
    EXPECT_EQ(t[1].NomStation, "Station1");
    EXPECT_EQ(t[1].FreqTxt, "10497250");
    EXPECT_EQ(t[1].SRTxt, "00333");
    EXPECT_EQ(t[1].ScanPosition, 1);
    EXPECT_EQ(t.ScanOrder(1), 1);
    EXPECT_TRUE(t[1].newstation);
    EXPECT_TRUE(r.detect.empty());  // its box is not ticked

    // Found again in the next sweep: matched, kept as first recorded.
    s.end();
    const auto again = s.carrier(10497270, 300);
    EXPECT_EQ(again.matched, std::vector<int>{1});
    EXPECT_EQ(again.created, 0);
    EXPECT_EQ(t[1].Freq_used, 10497250u);
    EXPECT_EQ(t[1].SR_used, 333u);
    // A rounded rate recorded earlier matches within 20 % of it plus one step.
    EXPECT_EQ(s.carrier(10499000, 1000).created, 2);
    s.end();
    EXPECT_EQ(s.carrier(10497250, 333 + 67 + 45 + 1).created, 3);  // one kS/s too far
}

TEST(StationTable, BeaconClearsThePendingFlagOnce) {
    struct Case {
        std::uint32_t f, sr;
        bool clears;
    };
    const Case cases[] = {{10492500, 2000, true},  {10491701, 1801, true},  {10493300, 2000, false},
                          {10491700, 2000, false}, {10492500, 1800, false}, {10492500, 2200, false}};
    for (const Case& c : cases) {
        scanner::StationTable t;
        Sweep s{t};
        s.beacon = true;
        const auto r = s.carrier(c.f, c.sr);
        EXPECT_EQ(r.beaconSeen, c.clears) << c.f << " " << c.sr;
        EXPECT_EQ(s.beacon, !c.clears) << c.f << " " << c.sr;
        EXPECT_FALSE(s.carrier(c.f, c.sr).beaconSeen);
    }
}

TEST(StationTable, OneCarrierMatchingTwoRecordsUpdatesBoth) {
    scanner::StationTable t;
    Sweep s{t};
    s.carrier(1000000, 1000);
    s.carrier(1000300, 1000);  // 300 kHz away: within 20 % of 1000 kS/s? no (200) -> a second record
    ASSERT_EQ(t[2].NomStation, "Station2");
    s.end();
    const auto r = s.carrier(1000150, 1000);  // 150 kHz from both
    EXPECT_EQ(r.matched, (std::vector<int>{1, 2}));
    EXPECT_TRUE(t[1].Running);
    EXPECT_TRUE(t[2].Running);
    EXPECT_EQ(t.ScanOrder(1), 2);  // the later record
    EXPECT_EQ(t.NbMatched, 2);
    const auto e = s.end();
    EXPECT_EQ(e.seen, 2);
    EXPECT_TRUE(e.cleared.empty());
}

TEST(StationTable, NarrowCarriersOnStepTwo) {
    struct Case {
        std::uint32_t sr;
        int step;
        bool matches, creates;
    };
    // A record of 100 kS/s exists; a carrier at the same place with these rates:
    const Case cases[] = {{93, 2, false, false}, {94, 2, false, true}, {95, 2, true, false}, {93, 1, true, false}};
    for (const Case& c : cases) {
        scanner::StationTable t;
        Sweep s{t};
        s.step = 1;
        s.carrier(1000000, 100);
        s.end();
        s.step = c.step;
        const auto r = s.carrier(1000000, c.sr);
        EXPECT_EQ(!r.matched.empty(), c.matches) << c.sr << " step " << c.step;
        EXPECT_EQ(r.created != 0, c.creates) << c.sr << " step " << c.step;
    }
}

TEST(StationTable, ASweepWithoutCarriersClearsEveryRecord) {
    scanner::StationTable t;
    Sweep s{t};
    s.carrier(1000000, 500);
    s.carrier(1002000, 500);
    s.carrier(1004000, 500);
    t[2].checked_asked = true;
    const auto first = s.end();
    EXPECT_EQ(first.created, 3);
    EXPECT_TRUE(first.cleared.empty());
    const auto e = s.end();
    EXPECT_EQ(e.created, 0);
    EXPECT_EQ(e.shiftedLessNew, 0);
    EXPECT_EQ(e.seen, 0);
    EXPECT_EQ(e.cleared, (std::vector<int>{1, 2, 3}));
    for (int k = 1; k <= 8; ++k) {
        EXPECT_TRUE(t[k].Free()) << k;
        EXPECT_EQ(t[k].ScanPosition, 9) << k;
        EXPECT_EQ(t[k].Freq_used, 99999999u) << k;
        EXPECT_EQ(t.ScanOrder(k), 9) << k;
    }
    EXPECT_TRUE(t[2].checked_asked);  // a ticked box keeps asking
}

TEST(StationTable, RecordsPassedByAreRemovedAtOnce) {
    scanner::StationTable t;
    Sweep s{t};
    s.carrier(1000000, 500);  // A: record 1
    s.carrier(1002000, 500);  // B: record 2
    s.carrier(1004000, 500);  // C: record 3
    s.carrier(1006000, 500);  // D: record 4
    s.end();
    // A and C vanished: B is the first carrier now, D the second.
    const auto b = s.carrier(1002000, 500);
    EXPECT_EQ(b.matched, std::vector<int>{2});
    EXPECT_EQ(b.removed, std::vector<int>{1});  // A held position 1, B's new one
    const auto d = s.carrier(1006000, 500);
    EXPECT_EQ(d.removed, std::vector<int>{3});  // C held position 3 (2..3 passed by)
    EXPECT_TRUE(t[1].Free());
    EXPECT_TRUE(t[3].Free());
    EXPECT_FALSE(t[2].Free());
    EXPECT_FALSE(t[4].Free());
    EXPECT_EQ(t.ScanOrder(1), 2);
    EXPECT_EQ(t.ScanOrder(2), 4);
    const auto e = s.end();
    EXPECT_TRUE(e.cleared.empty());
    EXPECT_EQ(e.seen, 2);
    EXPECT_EQ(t.ScanOrder(1), 2);
    EXPECT_EQ(t.ScanOrder(2), 4);
    EXPECT_EQ(t.ScanOrder(3), 9);
    EXPECT_EQ(t[4].ScanPosition, 2);

    // A new carrier before the known ones is no reason to remove anything.
    const auto n = s.carrier(990000, 500);
    EXPECT_EQ(n.created, 1);
    const auto b2 = s.carrier(1002000, 500);  // B: position 1 before, 2 now
    EXPECT_TRUE(b2.removed.empty());
}

TEST(StationTable, DetectionAskedForTickedUndetectedStations) {
    scanner::StationTable t;
    Sweep s{t};
    s.carrier(1000000, 500);
    s.carrier(1002000, 500);
    t[1].checked_asked = true;
    t[2].checked_asked = true;
    t[2].detected = true;
    s.end();
    EXPECT_EQ(s.carrier(1000000, 500).detect, std::vector<int>{1});
    EXPECT_TRUE(s.carrier(1002000, 500).detect.empty());
}

TEST(StationTable, AFullTableDropsFurtherCarriersAndManyCarriersStayInBounds) {
    scanner::StationTable t;
    Sweep s{t};
    for (int i = 0; i < 12; ++i) {
        const auto r = s.carrier(1000000 + static_cast<std::uint32_t>(i) * 2000, 500);
        EXPECT_EQ(r.created, i < 8 ? i + 1 : 0) << i;
    }
    const auto e = s.end();
    EXPECT_EQ(e.seen, 8);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(t[k].ScanPosition, k) << k;
}

// The end of a sweep says when the records it found, the records it matched or made and the
// carriers it detected disagree: a carrier dropped by a full table, a carrier matching two records.
TEST(StationTable, CountsThatDisagreeAreNamed) {
    scanner::StationTable t;
    Sweep s{t};
    int detected = 0;
    for (int i = 0; i < 3; ++i) s.carrier(1000000 + static_cast<std::uint32_t>(i) * 2000, 500);
    auto e = s.end(&detected);
    EXPECT_EQ(scanner::CountingProblemLine(e.seen, e.matched, detected), std::nullopt);

    for (int i = 0; i < 10; ++i) s.carrier(1000000 + static_cast<std::uint32_t>(i) * 2000, 500);
    e = s.end(&detected);
    EXPECT_EQ(scanner::CountingProblemLine(e.seen, e.matched, detected),
              "problem counting stations: count=8 Nb stations:8 scan num:10");

    scanner::StationTable two;
    Sweep d{two};
    d.carrier(1000000, 1000);
    d.carrier(1000300, 1000);
    d.end();
    d.carrier(1000150, 1000);  // matches both records
    e = d.end(&detected);
    EXPECT_EQ(scanner::CountingProblemLine(e.seen, e.matched, detected),
              "problem counting stations: count=2 Nb stations:2 scan num:1");
}

TEST(StationTable, InitAndClearKeepTheTicksOnlyWhenAsked) {
    scanner::StationTable t;
    Sweep s{t};
    s.carrier(1000000, 500);
    t[1].checked_asked = true;
    t[1].detected = true;
    t.InitAll("DVBS2", true);
    EXPECT_TRUE(t[1].Free());
    EXPECT_TRUE(t[1].checked_asked);
    EXPECT_FALSE(t[1].detected);
    EXPECT_EQ(t[1].DVBmode, "DVBS2");
    EXPECT_EQ(t[1].SR_supposed, 50000u);
    EXPECT_EQ(t[1].Report, -1);
    t.InitAll("Auto", false);
    EXPECT_FALSE(t[1].checked_asked);
}

TEST(StationTable, LockWaitByRate) {
    struct Case {
        bool round;
        std::uint32_t supposed, computed;
        int item, ms;
    };
    const Case cases[] = {{true, 66, 0, 0, 20000},    {true, 125, 0, 0, 15000}, {true, 250, 0, 0, 6000},
                          {true, 333, 0, 0, 4000},    {true, 500, 0, 0, 3000},  {true, 1000, 0, 0, 2400},
                          {true, 2000, 0, 0, 2200},   {true, 4000, 0, 0, 15000}, {false, 0, 99, 0, 20000},
                          {false, 0, 100, 0, 15000},  {false, 0, 180, 0, 10000}, {false, 0, 288, 0, 7000},
                          {false, 0, 400, 0, 4000},   {false, 0, 750, 0, 2400}, {false, 0, 1499, 0, 2400},
                          {false, 0, 4000, 0, 2200},  {false, 0, 4000, 1, 10000}, {true, 66, 0, 2, 20000},
                          {false, 0, 100, 3, 40000}};
    for (const Case& c : cases)
        EXPECT_EQ(scanner::LockWaitMs(c.round, c.supposed, c.computed, c.item), c.ms)
            << c.round << " " << c.supposed << " " << c.computed << " " << c.item;
}
