// The delineator and loop read-back table: which registers are read (bound controls only, the
// STV0910's path registers by path offset, dual-path rows on that chip only), how each part of a
// byte is shown, and what a failed read leaves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hwaccess/regfields/StatusReadout.h"

namespace {

using hw::DemodChip;
using hw::regfields::DelineatorStatusRows;
using hw::regfields::StatusReadout;

// A fake register bus. Unset registers read as 0, addresses in failing make the read return false,
// and every attempted read, failed or not, is logged in order.
struct Bus {
    std::map<std::uint16_t, std::uint8_t> regs;
    std::set<std::uint16_t> failing;
    std::vector<std::uint16_t> reads;
    // The callback captures this, so the Bus must outlive every Show that uses it.
    StatusReadout::Read reader() {
        return [this](std::uint16_t a, std::uint8_t& v) {
            reads.push_back(a);
            if (failing.count(a)) return false;
            auto r = regs.find(a);
            v = r == regs.end() ? 0 : r->second;
            return true;
        };
    }
};

// Stands in for the controls: each bound callback stores its last value under the control's name,
// so an absent key means the control was never updated.
struct Panel {
    std::map<std::string, std::string> texts;
    std::map<std::string, int> positions;
    void bindTexts(StatusReadout& r, std::initializer_list<const char*> names) {
        for (const char* n : names) r.BindText(n, [this, n](const std::string& s) { texts[n] = s; });
    }
    void bindBars(StatusReadout& r, std::initializer_list<const char*> names) {
        for (const char* n : names) r.BindPosition(n, [this, n](int v) { positions[n] = v; });
    }
};

// Path-2 offset; the path-2 addresses below are the path-1 addresses minus this.
constexpr std::uint16_t kP2 = 0x200;

TEST(StatusReadout, EachPartOfTheByteOnItsControl) {
    Bus bus;
    // Worked: 0xA6 splits into unlock 0xA = 10 and lock 6. 0xA4 is 1 010 0100, giving mantissa 2
    // and exponent 4. 0x3E gives ACLCS2 mantissa 3 from its high nibble and exponent 14 from its
    // low nibble. BCHERR keeps 0xE5 & 0x1F = 5.
    bus.regs = {{0xF554 - kP2, 0xA6},   // P2_HYSTTHRESH: unlock 10, lock 6
                {0xF420 - kP2, 0x9C},   // P2_CORRELMANT
                {0xF49C - kP2, 0xA4},   // P2_BCLC2S2Q: bit 7, mantissa 2, exponent 4
                {0xF23B, 0x3E},         // P2_ACLCS2
                {0xFA98, 0xE5}};        // BCHERR: bits 4..0 only
    struct Case {
        bool upper;
        const char* hyst;
        const char* correl;
        const char* bch;
    } cases[] = {{true, " $A", " $9C", " $5"}, {false, " $a", " $9c", " $5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        StatusReadout r(DelineatorStatusRows(), c.upper);
        Panel p;
        p.bindTexts(r, {"HYSTTHRESHtxt", "DelinThreshUnLockTxt", "DelinThreshLockTxt", "CorrelMantTxt", "BCHerrTxt",
                        "BCLC2S2QmTxt", "BCLC2S2QeTxt", "ACLCS2eTxt"});
        p.bindBars(r, {"DelinThreshUnlockbar", "DelinThreshLockbar", "CorrelMantBar", "BCLC2S2Qmbar", "BCLC2S2Qebar",
                       "ACLCS2mbar"});
        // Show returns the byte of each register it read, keyed by bare register name.
        const auto bytes = r.Show(bus.reader(), DemodChip::STV0910, kP2);
        EXPECT_EQ(p.texts["HYSTTHRESHtxt"], c.hyst);
        EXPECT_EQ(p.texts["DelinThreshUnLockTxt"], "10");
        EXPECT_EQ(p.texts["DelinThreshLockTxt"], "6");
        EXPECT_EQ(p.positions["DelinThreshUnlockbar"], 10);
        EXPECT_EQ(p.positions["DelinThreshLockbar"], 6);
        EXPECT_EQ(p.texts["CorrelMantTxt"], c.correl);
        EXPECT_EQ(p.positions["CorrelMantBar"], 0x9C);
        EXPECT_EQ(p.texts["BCHerrTxt"], c.bch);
        EXPECT_EQ(p.positions["BCLC2S2Qmbar"], 2);
        EXPECT_EQ(p.positions["BCLC2S2Qebar"], 4);
        EXPECT_EQ(p.texts["BCLC2S2QmTxt"], "2");
        EXPECT_EQ(p.texts["BCLC2S2QeTxt"], "4");
        EXPECT_EQ(p.positions["ACLCS2mbar"], 3);
        EXPECT_EQ(p.texts["ACLCS2eTxt"], "14");
        EXPECT_EQ(bytes.at("BCLC2S2Q"), 0xA4);
        EXPECT_EQ(bytes.count("GENCFG"), 0u);  // nothing bound: not read
    }
}

// Four controls are bound, for PDELSTATUS1, DSTATUS4, BCHERR and ACLCS2; each case lists the
// addresses they map to on that chip and path.
TEST(StatusReadout, ReadsOnlyBoundRegistersOfTheChipAndPath) {
    struct Case {
        DemodChip chip;
        std::uint16_t offset;
        std::set<std::uint16_t> expected;
    } cases[] = {
        // Path 2 of the STV0910: P2_ path registers, the chip's BCHERR, the dual-path DSTATUS4 and LDPC rows.
        {DemodChip::STV0910, kP2, {0xF569 - kP2, 0xF4C5 - kP2, 0xFA98, 0xF23B}},
        {DemodChip::STV0910, 0, {0xF569, 0xF4C5, 0xFA98, 0xF43B}},
        // The single-path chip: no DSTATUS4 and no ACLCS2 row.
        {DemodChip::STV0903, 0, {0xF569, 0xFA98}},
    };
    for (const Case& c : cases) {
        // Folds chip and offset into one number for the trace, the chip in the thousands and the
        // offset, at most 512, below.
        SCOPED_TRACE(static_cast<int>(c.chip) * 1000 + c.offset);
        StatusReadout r(DelineatorStatusRows());
        Panel p;
        p.bindTexts(r, {"PdelStatus1Txt", "DSTATUS4txt", "BCHerrTxt"});
        p.bindBars(r, {"ACLCS2mbar"});
        Bus bus;
        r.Show(bus.reader(), c.chip, c.offset);
        EXPECT_EQ(std::set<std::uint16_t>(bus.reads.begin(), bus.reads.end()), c.expected);
        // Equal sizes together with the equal sets mean no register was read twice.
        EXPECT_EQ(bus.reads.size(), c.expected.size());  // each register once
    }
}

TEST(StatusReadout, FailedReadLeavesItsControlsAndTheOthersGoOn) {
    StatusReadout r(DelineatorStatusRows());
    Panel p;
    p.bindTexts(r, {"PdelStatus1Txt", "PdelStatus2Txt", "RTCS2txt"});
    p.bindBars(r, {"RTCS2alphabar", "RTCS2betabar"});
    Bus bus;
    bus.regs = {{0xF569, 0x12}, {0xF56A, 0x34}, {0xF452, 0x75}};
    // PDELSTATUS1 and RTCS2 fail; PDELSTATUS2 at 0xF56A reads normally.
    bus.failing = {0xF569, 0xF452};
    // Values set beforehand show that a failed read leaves a control as it was rather than
    // clearing it.
    p.texts["PdelStatus1Txt"] = "old";
    p.positions["RTCS2alphabar"] = 9;
    const auto bytes = r.Show(bus.reader(), DemodChip::STV0903, 0);
    EXPECT_EQ(p.texts["PdelStatus1Txt"], "old");
    EXPECT_EQ(p.positions["RTCS2alphabar"], 9);
    // Both RTCS2 bars come from the one failed byte, so the beta bar is never written at all.
    EXPECT_EQ(p.positions.count("RTCS2betabar"), 0u);
    EXPECT_EQ(p.texts["PdelStatus2Txt"], " $34");
    // A failed register is left out of the returned bytes while the others still appear.
    EXPECT_EQ(bytes.count("PDELSTATUS1"), 0u);
    EXPECT_EQ(bytes.at("PDELSTATUS2"), 0x34);
}

}  // namespace
