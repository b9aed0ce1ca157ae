// DVB mode words, puncture masks, code-rate choices and the parameter step's rows.
#include <gtest/gtest.h>

#include "common/tuning/DvbMode.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::tuning;

// A mode outside S, S2 and Auto yields no word at all, both for the fixed register and for the
// blind one.
TEST(DvbModeWords, FixedAndBlindModeRegister) {
    EXPECT_EQ(DmdcfgmdForDvbMode(DvbModeS), 0x59);
    EXPECT_EQ(DmdcfgmdForDvbMode(DvbModeS2), 0x99);
    EXPECT_EQ(DmdcfgmdForDvbMode(DvbModeAuto), 0xD9);
    EXPECT_FALSE(DmdcfgmdForDvbMode(-1));

    // Blind: bits 0, 1, 2, 5 kept from the boxes; 3 set; 4 = not rounded; 7 = S2, 6 = S.
    struct Row {
        std::uint8_t bits;
        int mode;
        bool rounded;
        std::uint8_t word;
    } rows[] = {{0x01, DvbModeS2, false, 0x99}, {0x01, DvbModeAuto, false, 0xD9}, {0x01, DvbModeS, false, 0x59},
                {0xFF, DvbModeS2, true, 0xAF},  {0x00, DvbModeS, true, 0x48},     {0x10, DvbModeAuto, true, 0xC8}};
    // Row 0xFF, S2, rounded: bits 0, 1, 2, 5 of 0xFF give 0x27, bit 3 adds 0x08, S2 adds 0x80, and
    // rounding leaves bit 4 clear, giving 0xAF. Row 0x10, Auto, rounded gives 0xC8 because bit 4
    // of the boxes is not kept. The first three rows match the fixed-mode words exactly.
    for (const auto& r : rows) EXPECT_EQ(BlindDmdcfgmd(r.bits, r.mode, r.rounded), r.word) << int(r.bits) << r.mode;
    EXPECT_FALSE(BlindDmdcfgmd(0, -1, false));
}

TEST(DvbsCodeRate, PunctureMaskTextsAndPreferredRate) {
    // Item 0 gives 0x7F; items 1 to 6 each give 0x40 plus one of the low six bits, in order.
    const std::uint8_t masks[] = {0x7F, 0x41, 0x42, 0x44, 0x48, 0x50, 0x60};
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(PunctureMask(i), masks[i]) << i;
    // An index below the range falls back to the same mask as item 0.
    EXPECT_EQ(PunctureMask(-1), 0x7F);
    // Only bit 6 is set here, which leaves every rate bit clear.
    EXPECT_EQ(PunctureMask(0, true), 0x40);  // the scanner's 'All'
    EXPECT_EQ(PunctureMask(6) & 0x3F, 0x20);

    EXPECT_EQ(DvbsCodeRateText(4), "5/6");
    // Item 0 has no rate caption, so no text is returned for it.
    EXPECT_FALSE(DvbsCodeRateText(0));
    EXPECT_EQ(DvbsCnSettingKey(1), "CNRmini_S_12");
    EXPECT_EQ(DvbsCnSettingKey(6), "CNRmini_S_78");

    // Only a plain decimal number followed by "dB" is read. An empty text, a bare unit, a comma
    // decimal and other text all give no value.
    EXPECT_EQ(CnNeededFromText("4.5dB"), 4.5);
    EXPECT_EQ(CnNeededFromText("-1.2dB"), -1.2);
    for (const char* bad : {"", "dB", "4,5dB", "x"}) EXPECT_FALSE(CnNeededFromText(bad)) << bad;

    std::array<bool, 7> boxes{};
    // With no box checked there is no item to return.
    EXPECT_FALSE(HighestCheckedDvbsItem(boxes));
    boxes[3] = boxes[4] = true;  // 3/4 and 5/6
    // The highest checked index wins over lower checked ones.
    EXPECT_EQ(HighestCheckedDvbsItem(boxes), 4);
    EXPECT_EQ(PunctureMask(*HighestCheckedDvbsItem(boxes)), 0x48);
}

TEST(DvbS2Choice, ModulationLimitsAndMeasuredModcod) {
    // -1 marks a modulation that the given NIM type does not allow. Allowed modulations come back
    // unchanged.
    EXPECT_EQ(AllowedModulationItem(APSK16, Nim(1)), -1);
    EXPECT_EQ(AllowedModulationItem(PSK8, Nim(1)), PSK8);
    EXPECT_EQ(AllowedModulationItem(APSK32, Nim(5)), APSK32);

    // Modcods 1 to 11 map to QPSK items 0 to 10 and 12 to 17 to PSK8 items 0 to 5. APSK16 starts
    // at 18 and APSK32 at 24, since 28 maps to APSK32 item 4. Modcods 0 and 29 lie outside every
    // group.
    struct Row {
        unsigned modcod;
        std::optional<ModcodItem> item;
    } rows[] = {{0, std::nullopt},     {1, ModcodItem{QPSK, 0}},   {11, ModcodItem{QPSK, 10}},
                {12, ModcodItem{PSK8, 0}}, {17, ModcodItem{PSK8, 5}}, {18, ModcodItem{APSK16, 0}},
                {28, ModcodItem{APSK32, 4}}, {29, std::nullopt}};
    for (const auto& r : rows) {
        const auto got = ModcodToItem(r.modcod);
        ASSERT_EQ(got.has_value(), r.item.has_value()) << r.modcod;
        if (got) {
            EXPECT_EQ(got->modulation, r.item->modulation) << r.modcod;
            EXPECT_EQ(got->item, r.item->item) << r.modcod;
            // The item's caption is a rate the group lists.
            EXPECT_LT(static_cast<std::size_t>(got->item), CodeRatesOf(got->modulation).size());
        }
    }
    // Modcod 14 is PSK8 item 2, and modcod 26 is APSK32 item 2.
    EXPECT_EQ(CodeRatesOf(PSK8)[ModcodToItem(14)->item], "3/4");
    EXPECT_EQ(CodeRatesOf(APSK32)[ModcodToItem(26)->item], "5/6");

    const unsigned types[] = {0, 1, 2, 3};
    // In the expected values, frame follows the type's upper bit (t >> 1) and pilots is set only
    // when bit 0 is clear.
    const FrameItems expected[] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (unsigned t : types) {
        EXPECT_EQ(FrameItemsFor(t).frame, expected[t].frame) << t;
        EXPECT_EQ(FrameItemsFor(t).pilots, expected[t].pilots) << t;
    }
}

// The 13 boxes form one shared list of rates. Each modulation group maps its own captions onto it,
// so the same checked box becomes a different item per group.
TEST(DvbS2Choice, HighestCheckedRateTheGroupLists) {
    std::array<bool, 13> boxes{};
    boxes[6] = true;   // 3/4
    boxes[9] = true;   // 6/7: no DVB-S2 group lists it
    // 3/4 is PSK8's item 2, APSK32's item 0 and QPSK's item 6. The checked 6/7 is ignored by all
    // three.
    EXPECT_EQ(HighestCheckedS2Item(PSK8, boxes), 2);
    EXPECT_EQ(HighestCheckedS2Item(APSK32, boxes), 0);
    EXPECT_EQ(HighestCheckedS2Item(QPSK, boxes), 6);
    boxes[6] = false;
    // With only an unlisted rate left checked, QPSK finds nothing.
    EXPECT_FALSE(HighestCheckedS2Item(QPSK, boxes));
    boxes[12] = true;  // 9/10
    EXPECT_EQ(HighestCheckedS2Item(QPSK, boxes), 10);
}

// The rows sit on both sides of each band edge. AGC1 moves from 28000 to 12000 at 147000, to 14000
// somewhere above 200000 (260000 already shows it), to 20000 at 2000000, back to 28000 at 4000000,
// and to 35000 at 10000000. Type 2 switches ACLC from 12 to 11 at 160000.
TEST(OptimiseParametresTable, RowsByBandAndNimType) {
    struct Row {
        std::uint32_t s;
        int nim;
        int aclc, bclc;
        std::uint16_t agc1;
    } rows[] = {
        {100000, 5, 13, 11, 28000},   {100000, 2, 12, 9, 28000},   {100000, 1, 15, 9, 28000},
        {100001, 5, 10, 9, 28000},    {120000, 5, 10, 9, 28000},   {146999, 3, 15, 9, 28000},
        {147000, 5, 10, 9, 12000},    {159999, 2, 12, 9, 12000},   {160000, 2, 11, 9, 12000},
        {200000, 1, 13, 9, 12000},    {200000, 7, 10, 9, 12000},   {260000, 6, 11, 11, 14000},
        {1999999, 1, 12, 9, 14000},   {2000000, 2, 9, 9, 20000},   {3999999, 5, 11, 11, 20000},
        {4000000, 1, 10, 9, 28000},   {9999999, 7, 11, 11, 28000}, {10000000, 5, 9, 9, 35000},
        {27500000, 1, 9, 9, 35000},   {27500000, 2, 9, 9, 35000},  {27500000, 7, 9, 9, 35000},
    };
    for (const auto& r : rows) {
        // The last argument is the auto box. With it set, the three tracking values must mirror
        // ACLC and BCLC.
        const OptimiseRow o = OptimiseParametres(r.s, Nim(r.nim), false, true);
        EXPECT_EQ(o.aclc, r.aclc) << r.s << " type " << r.nim;
        EXPECT_EQ(o.bclc, r.bclc) << r.s << " type " << r.nim;
        EXPECT_EQ(o.agc1Ceiling, r.agc1) << r.s << " type " << r.nim;
        EXPECT_EQ(o.agc1Floor, 0) << r.s;
        EXPECT_EQ(o.trackBarACLCe, r.aclc);
        EXPECT_EQ(o.trackBarBCLCe, r.bclc);
        EXPECT_EQ(o.tbarPllcorrQPSK, r.aclc);
    }
}

TEST(OptimiseParametresTable, Agc2CeilingAndTheAutoBox) {
    // Row 120000 on type 5 gives 290 whichever way the third argument is set.
    EXPECT_EQ(OptimiseParametres(120000, Nim(5), false, true).agc2Ceiling, 290);
    EXPECT_EQ(OptimiseParametres(120000, Nim(5), true, true).agc2Ceiling, 290);
    // Elsewhere the fitted curve over kS/s, which stays in the integrator's range.
    EXPECT_EQ(OptimiseParametres(1000000, Nim(1), false, true).agc2Ceiling, 197);
    EXPECT_EQ(OptimiseParametres(333000, Nim(5), true, true).agc2Ceiling, 164);
    EXPECT_EQ(OptimiseParametres(27500000, Nim(1), false, true).agc2Ceiling, 4206);
    // Where the fitted curve would go below zero, the ceiling is held at 0.
    EXPECT_EQ(OptimiseParametres(0, Nim(5), true, true).agc2Ceiling, 0);  // the curve is negative there

    // With the auto box cleared, ACLC still follows the table, but every tracking value drops to
    // 9.
    const OptimiseRow manual = OptimiseParametres(100000, Nim(5), false, false);
    EXPECT_EQ(manual.aclc, 13);
    EXPECT_EQ(manual.trackBarACLCe, 9);
    EXPECT_EQ(manual.trackBarBCLCe, 9);
    EXPECT_EQ(manual.tbarPllcorrQPSK, 9);
}
