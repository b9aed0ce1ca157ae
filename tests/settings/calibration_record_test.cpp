/*
 * Tests the calibration record in both directions. The encoder and decoder must round-trip every
 * holdable value, keep a fixed 14-byte layout and reject values, keys and byte patterns the record
 * cannot hold. ReadEEpromAndDecodPPM is then run against a FakeUserArea to pin its size limits,
 * its handling of failed reads and its exact log lines for the receiver and scanner text sets.
 * ChooseCalibration must prefer a decoded record over the configuration setting and fall back to
 * 0.00 when the setting does not parse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/calibration/CalibrationReader.h"
#include "common/calibration/PpmRecord.h"
#include "tests/settings/FakeUserArea.h"

using namespace vortle::calibration;
using vortle::test::FakeUserArea;

namespace {

// Scrambles any 14 characters the way the writer does, to build records the writer never makes.
std::vector<std::uint8_t> Scramble(const std::string& text, const RecordKey& key) {
    // Each output byte is kScale times the character plus the key digit at its position. The key
    // repeats every 8 positions, so characters 8 to 13 reuse key[0] to key[5].
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(kScale * static_cast<unsigned char>(text[i]) + key[i % 8]));
    return out;
}

// Every entry is a single decimal digit; the notDigits case below shows that a key entry of 10
// makes encoding fail.
const RecordKey kKey{3, 1, 4, 1, 5, 9, 2, 6};

// Dereferences the image without a check, so callers must pass a holdable ppm and a size of at
// least 14.
std::vector<std::uint8_t> ValidArea(double ppm, std::size_t size = 150) {
    return *BuildUserAreaImage(ppm, kKey, size);
}

// Uses a freshly drawn key for each hundredth across the whole range. The exact equality shows
// that decoding gives back the same double as h / 100.0.
TEST(PpmRecord, EveryHoldableValueSurvivesAWriteAndARead) {
    for (int h = kLowestHundredths; h <= kHighestHundredths; ++h) {
        const double ppm = h / 100.0;
        const auto record = EncodePPMRecord(ppm, DrawRecordKey());
        ASSERT_TRUE(record) << h;
        const auto back = DecodePPMRecord(*record);
        ASSERT_TRUE(back) << h;
        ASSERT_EQ(*back, ppm) << h;
    }
}

// The 14 bytes are the 8-character marker, the 4-character value field and the 2-character end
// marker; a negative value spends one field character on the minus sign.
TEST(PpmRecord, NegativeValuesUseFourCharactersAndKeepTheEndMarker) {
    // A minus sign and three digits: -0.50 and -1.50 read back, the end marker intact.
    const std::pair<double, const char*> cases[] = {{-0.5, "-050"}, {-1.5, "-150"}, {-9.99, "-999"}, {-0.01, "-001"}};
    for (const auto& [ppm, field] : cases) {
        const auto image = BuildUserAreaImage(ppm, kKey, 14);
        ASSERT_TRUE(image) << ppm;
        EXPECT_EQ(*image, Scramble(std::string(kRecordMarker) + field + std::string(kEndMarker), kKey)) << ppm;
        EXPECT_EQ(DecodePPMRecord(*image), ppm);
    }
}

// 99.995 is refused even though 99.994 converts to 9999, and -9.996 is refused alongside -10.0, so
// values just past the four-character range are refused even though they are within half a
// hundredth of it.
TEST(PpmRecord, ValuesTheRecordCannotHoldAreNotWritten) {
    for (double ppm : {100.0, 99.995, -10.0, -9.996, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(EncodePPMRecord(ppm, kKey)) << ppm;
    EXPECT_EQ(CalibrationToHundredths(99.994), 9999);
    // Hundredths round half to even.
    EXPECT_EQ(CalibrationToHundredths(0.125), 12);
    EXPECT_EQ(CalibrationToHundredths(0.375), 38);
    RecordKey notDigits = kKey;
    notDigits[7] = 10;
    EXPECT_FALSE(EncodePPMRecord(1.0, notDigits));
}

// The key only changes how the bytes are scrambled, so two different keys give different bytes but
// decode to equal values.
TEST(PpmRecord, AFreshKeyChangesTheBytesButNotTheValue) {
    const RecordKey other{0, 0, 0, 0, 0, 0, 0, 0};
    const auto a = EncodePPMRecord(12.34, kKey), b = EncodePPMRecord(12.34, other);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(DecodePPMRecord(*a), DecodePPMRecord(*b));
}

// The record fills bytes 0 to 13 and every byte from 14 to the end of the area is zero.
TEST(PpmRecord, TheWrittenAreaIsTheRecordFollowedByZeros) {
    const auto image = ValidArea(2.5, 150);
    ASSERT_EQ(image.size(), 150u);
    const RecordBytes record = *EncodePPMRecord(2.5, kKey);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), image.begin()));
    for (std::size_t i = 14; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;
    EXPECT_FALSE(BuildUserAreaImage(2.5, kKey, 13));  // the record would not fit
}

// Each damaged case changes one thing in a valid record: bytes at 0, 9 or 13 of a 1.5 record, or a
// field or marker built by Scramble.
TEST(PpmRecord, BlankForeignOrDamagedAreasHoldNoRecord) {
    const std::string marker(kRecordMarker), end(kEndMarker);
    auto flipped = [](std::vector<std::uint8_t> v, std::size_t i, int delta) {
        v[i] = static_cast<std::uint8_t>(v[i] + delta);
        return v;
    };
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"cleared", std::vector<std::uint8_t>(150, 0)},
        {"erased (0xFF)", std::vector<std::uint8_t>(150, 0xFF)},
        {"key byte out of range", flipped(ValidArea(1.5), 0, 30)},
        {"value byte off by one (not a multiple of the scale)", flipped(ValidArea(1.5), 9, 1)},
        {"value digit turned into another character", flipped(ValidArea(1.5), 9, 3 * 10)},
        {"end marker changed", flipped(ValidArea(1.5), 13, 3)},
        {"letters in the value", Scramble(marker + "12a4" + end, kKey)},
        {"plus sign", Scramble(marker + "+150" + end, kKey)},
        {"blank in the value", Scramble(marker + " 150" + end, kKey)},
        {"minus sign not first", Scramble(marker + "1-50" + end, kKey)},
        {"five-character value pushes the end marker out", Scramble(marker + "-0050" + end.substr(0, 1), kKey)},
        {"foreign marker", Scramble("99999999" "0150" + end, kKey)},
    };
    // The decoder must refuse every case; none of them may read as some other value.
    for (const auto& [what, bytes] : cases) EXPECT_EQ(DecodePPMRecord(bytes), std::nullopt) << what;
    // A valid record with trailing bytes that are not zero still reads: only 14 bytes count.
    auto tail = ValidArea(1.5);
    tail[40] = 0x55;
    EXPECT_EQ(DecodePPMRecord(tail), 1.5);
}

// The sizes are cut from a valid 14-byte image. Areas of 0 and 11 bytes are reported as too small,
// while 12 and 13 bytes are large enough to be read but hold no record.
TEST(ReadEEpromAndDecodPPM, UserAreaSizesAroundTheRecordSize) {
    const auto full = ValidArea(1.5, 14);
    struct Case {
        std::size_t size;
        const char* log;
    };
    for (const Case c : {Case{0, "not enough EEprom memory"}, Case{11, "not enough EEprom memory"},
                         Case{12, "no PPM value in EEprom"}, Case{13, "no PPM value in EEprom"}}) {
        FakeUserArea area(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.size)));
        std::vector<std::string> log;
        EXPECT_EQ(ReadEEpromAndDecodPPM(area, ReceiverRecordTexts(), false, [&](const std::string& l) { log.push_back(l); }),
                  std::nullopt) << c.size;
        ASSERT_FALSE(log.empty()) << c.size;
        EXPECT_EQ(log.front(), c.log) << c.size;
    }
    FakeUserArea exact(full);
    // An empty log callback is accepted when the full record decodes.
    EXPECT_EQ(ReadEEpromAndDecodPPM(exact, ReceiverRecordTexts(), false, {}), 1.5);
}

// A read that fails logs the same line as an area that is too small.
TEST(ReadEEpromAndDecodPPM, AFailedReadCountsAsAnEmptyArea) {
    FakeUserArea area(ValidArea(1.5));
    area.readOk = false;
    std::vector<std::string> log;
    EXPECT_EQ(ReadEEpromAndDecodPPM(area, ReceiverRecordTexts(), false, [&](const std::string& l) { log.push_back(l); }),
              std::nullopt);
    EXPECT_EQ(log, std::vector<std::string>{"not enough EEprom memory"});
}

// With the receiver texts, verbose adds the size line and the decoded-value line around the star
// lines; non-verbose logs only one star line. The scanner texts use their own lines, and for a
// blank area they log a single line.
TEST(ReadEEpromAndDecodPPM, LogLinesOfTheReceiverAndTheScanner) {
    const std::string stars(46, '*');
    std::vector<std::string> log;
    auto into = [&](const std::string& l) { log.push_back(l); };

    FakeUserArea good(ValidArea(-1.5));
    EXPECT_EQ(ReadEEpromAndDecodPPM(good, ReceiverRecordTexts(), true, into), -1.5);
    EXPECT_EQ(log, (std::vector<std::string>{"Eeprom user Size: 150", stars, "PPM calibration set to: -1.50", stars}));

    log.clear();
    EXPECT_EQ(ReadEEpromAndDecodPPM(good, ReceiverRecordTexts(), false, into), -1.5);
    EXPECT_EQ(log, (std::vector<std::string>{stars}));

    log.clear();
    FakeUserArea blank(std::vector<std::uint8_t>(150, 0));
    // The area's bytes are still read, so the failed size query affects only the size shown in the
    // log.
    blank.sizeOk = false;  // the size shows as 0 when its query fails
    EXPECT_EQ(ReadEEpromAndDecodPPM(blank, ReceiverRecordTexts(), true, into), std::nullopt);
    EXPECT_EQ(log, (std::vector<std::string>{"Eeprom user Size: 0", stars, "no PPM value in EEprom", stars}));

    log.clear();
    EXPECT_EQ(ReadEEpromAndDecodPPM(good, ScannerRecordTexts(), true, into), -1.5);
    EXPECT_EQ(log, (std::vector<std::string>{"user Size: 150", stars, "user Size read: 150", stars,
                                             "****  Red and decode Eeprom   *******", "calibration read: -1.50"}));

    log.clear();
    EXPECT_EQ(ReadEEpromAndDecodPPM(blank, ScannerRecordTexts(), false, into), std::nullopt);
    EXPECT_EQ(log, (std::vector<std::string>{"bad PPM value written in EEprom"}));
}

// When a record decodes, its value is used and shown with "(e)", and the setting is never parsed,
// so even "abc" and "" log nothing.
TEST(ChooseCalibration, TheRecordWinsOverTheSetting) {
    std::vector<std::string> log;
    auto into = [&](const std::string& l) { log.push_back(l); };
    const std::string err = "error reading Calibration ppm in minivortleConfig.ini";

    for (const char* setting : {"3", "abc", ""}) {
        const auto c = ChooseCalibration(1.5, setting, err, into);
        EXPECT_EQ(c.ppm, 1.5);
        EXPECT_TRUE(c.fromRecord);
        EXPECT_EQ(c.display, "1.50 (e)");
    }
    EXPECT_TRUE(log.empty());  // the setting is not even read

    const auto fromSetting = ChooseCalibration(std::nullopt, "-2.5", err, into);
    EXPECT_EQ(fromSetting.ppm, -2.5);
    EXPECT_FALSE(fromSetting.fromRecord);
    EXPECT_EQ(fromSetting.display, "-2.50 (i)");
    EXPECT_TRUE(log.empty());

    // The comma makes the setting unparsable, so the ppm falls back to 0.00 and the given error
    // line is logged once.
    const auto unreadable = ChooseCalibration(std::nullopt, "2,5", err, into);
    EXPECT_EQ(unreadable.ppm, 0.0);
    EXPECT_EQ(unreadable.display, "0.00 (i)");
    EXPECT_EQ(log, std::vector<std::string>{err});
}

}  // namespace
