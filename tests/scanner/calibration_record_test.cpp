// The calibration record written by the scanner: the checked write over an in-memory user area
// (refusals, Cancel, failed writes and read-backs), and the record as the receiver's reader sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/calibration/CalibrationReader.h"
#include "common/calibration/PpmRecord.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/MessageSink.h"
#include "scanner/CalibrationRecord.h"
#include "tests/box/BoxTestSupport.h"

namespace cal = vortle::calibration;
using scanner::RecordWriteOutcome;

namespace {

// A user area in memory, with faults on demand.
struct MemoryArea final : scanner::UserAreaStore {
    // The area's contents. Read hands back a copy of the whole vector, and Write overwrites it
    // from the start, so any bytes past the end of the data keep what they held.
    std::vector<std::uint8_t> bytes;
    // Each call is counted before any fault is checked, so read 1 and write 1 are the first calls
    // made after a test sets these counters back to zero.
    int reads = 0, writes = 0;
    // Zero turns this fault off, because reads are counted from 1.
    int failReadNumber = 0;          // that read (1 = the first) fails
    int failReadsFrom = 0;           // that read and every later one fail
    bool failWrites = false;         // every write fails and changes nothing
    bool writeFlipsAByte = false;    // the first write stores byte 9 wrong and says it went well
    bool writeFailsHalfDone = false; // the first write stores half its bytes, then fails
    // Zero turns this fault off. A value of 2 lets the first write through and refuses every
    // write-back after it.
    int failWritesFrom = 0;          // that write (1 = the first) and every later one fail
    // Unlike writeFlipsAByte, this also hits any write-back, so a restore reads back differently
    // from what the writer sent.
    bool everyWriteFlipsAByte = false;

    explicit MemoryArea(std::size_t size, std::uint8_t fill = 0) : bytes(size, fill) {}
    // The answer follows the vector as it stands, so resizing bytes after construction changes the
    // size the writer is told.
    std::optional<std::uint32_t> QuerySize() override { return static_cast<std::uint32_t>(bytes.size()); }
    std::optional<std::vector<std::uint8_t>> Read() override {
        ++reads;
        // With failReadNumber = 2, the read before the write succeeds and the read-back fails,
        // while later reads work again. With failReadsFrom = 2, the read-back and every later read
        // fail.
        if (reads == failReadNumber || (failReadsFrom > 0 && reads >= failReadsFrom)) return std::nullopt;
        return bytes;
    }
    bool Write(const std::vector<std::uint8_t>& data) override {
        ++writes;
        // A write longer than the area is refused with nothing changed, in the same way as
        // failWrites. These refusals are checked before the half-done fault, so they take
        // priority.
        if (failWrites || data.size() > bytes.size() || (failWritesFrom > 0 && writes >= failWritesFrom)) return false;
        if (writeFailsHalfDone && writes == 1) {
            // For a 150-byte write, only bytes 0 to 74 are overwritten. The area is left with part
            // new and part old bytes, and the writer must then put the old contents back.
            std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2), bytes.begin());
            return false;
        }
        std::copy(data.begin(), data.end(), bytes.begin());
        // The byte is changed after the write is reported as successful, so only the writer's
        // read-back can see the difference.
        if ((writeFlipsAByte && writes == 1) || everyWriteFlipsAByte) bytes[9] ^= 0x10;
        return true;
    }
};

// The receiver's reading of an area: the calibration and how its field shows it.
cal::CalibrationChoice ReceiverReads(MemoryArea& area) {
    // The receiver decodes a copy, so its reading does not advance area's counters and does not
    // trip any of area's faults.
    MemoryArea copy(0);
    copy.bytes = area.bytes;
    return cal::ChooseCalibration(cal::ReadEEpromAndDecodPPM(copy, cal::ReceiverRecordTexts(), false, {}), "7.77",
                                  "unreadable", {});
}

// The result of one call to Write: the memo lines logged, every question asked, and the writer's
// result.
struct WriteRun {
    std::vector<std::string> memo;
    std::vector<std::string> questions;
    scanner::RecordWriteResult result;
};

// A fresh writer is built on each call. The label passed is "shown" when CalibrationToHundredths
// accepts ppm and "bad" otherwise, and the question asked contains that label. The answer given is
// returned for every question.
WriteRun Write(MemoryArea& area, double ppm, bool answer = true) {
    WriteRun r;
    scanner::CalibrationRecordWriter writer(area, [&](const std::string& s) { r.memo.push_back(s); });
    r.result = writer.scanWritePPMbtnClick(ppm, cal::CalibrationToHundredths(ppm) ? "shown" : "bad",
                                           [&](const std::string& q) {
                                               r.questions.push_back(q);
                                               return answer;
                                           });
    return r;
}

// The match is on the whole line, not on part of it.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// The values include both ends of the range, -9.99 and 99.99. Each one must be written after
// exactly one question, and the receiver must then read it back from the record.
TEST(CalibrationRecordWrite, RecordIsReadBackByTheReceiverAndEveryByteAfterItIsZero) {
    for (double ppm : {0.0, 2.37, -0.5, -1.0, 99.99, -9.99}) {
        MemoryArea area(150, 0xA5);
        const WriteRun r = Write(area, ppm);
        ASSERT_EQ(r.result.Outcome, RecordWriteOutcome::Written) << ppm;
        EXPECT_DOUBLE_EQ(r.result.CalibrationPPM, ppm);
        ASSERT_EQ(r.questions.size(), 1u);
        EXPECT_EQ(r.questions[0], "Are you sure that you want to write shown in MiniVortlex Eeprom?");
        // The area starts filled with 0xA5, so a zero here shows that the writer cleared the bytes
        // after the record rather than leaving them as they were.
        for (std::size_t i = cal::kRecordSize; i < area.bytes.size(); ++i) ASSERT_EQ(area.bytes[i], 0) << i;
        const auto seen = ReceiverReads(area);
        EXPECT_TRUE(seen.fromRecord) << ppm;
        EXPECT_DOUBLE_EQ(seen.ppm, ppm);
        EXPECT_EQ(seen.display.substr(seen.display.size() - 3), "(e)");
    }
    // Rounded to hundredths, half to even; the value adopted is the one the box holds.
    MemoryArea area(150);
    // 1.23456 in hundredths is 1.23, and the result reports 1.23, not the value that was asked
    // for.
    EXPECT_DOUBLE_EQ(Write(area, 1.23456).result.CalibrationPPM, 1.23);
}

// A 20-byte area filled with 3 is logged as twenty "3 " items with a trailing space. Only the
// first nine memo lines are compared, so later lines are free to change.
TEST(CalibrationRecordWrite, LogOfAWriteInScanMemo3) {
    MemoryArea area(20, 3);
    const WriteRun r = Write(area, 1.5);
    // The separator line of 46 asterisks that the writer logs.
    const std::string stars(46, '*');
    const std::vector<std::string> head = {"we write EEprom", "user Size: 20", stars, "user Size read: 20",
                                           "3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 ", stars,
                                           "20 values written in EEprom", stars, stars};
    ASSERT_GE(r.memo.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(r.memo.begin(), r.memo.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

// The key source returns a key filled with the next counter value, so the two writes use different
// keys. The bytes stored differ, yet both decode to 4.2.
TEST(CalibrationRecordWrite, TwoWritesOfOneValueStoreDifferentBytes) {
    MemoryArea area(150);
    int n = 0;
    scanner::CalibrationRecordWriter writer(area, {}, false, [&] {
        cal::RecordKey k{};
        k.fill(static_cast<std::uint8_t>(n++));
        return k;
    });
    auto ok = [](const std::string&) { return true; };
    ASSERT_EQ(writer.scanWritePPMbtnClick(4.2, "4.20", ok).Outcome, RecordWriteOutcome::Written);
    const auto first = area.bytes;
    ASSERT_EQ(writer.scanWritePPMbtnClick(4.2, "4.20", ok).Outcome, RecordWriteOutcome::Written);
    EXPECT_NE(first, area.bytes);
    // The writer's own reader decodes the second record, the one now in the area.
    EXPECT_DOUBLE_EQ(*writer.ReadEEpromAndDecodPPM(), 4.2);
}

// Every fault leaves the area as it was and the calibration in force where it was.
TEST(CalibrationRecordWrite, FaultsChangeNeitherTheAreaNorTheCalibration) {
    // One fault to set up and what it must produce. An empty line means no log line is checked.
    struct Case {
        const char* what;
        double ppm;
        bool answer;
        std::function<void(MemoryArea&)> arrange;
        RecordWriteOutcome outcome;
        bool asked;
        std::string line;  // a line of the log that tells what happened
    };
    // NaN fails every comparison. It is still expected to be refused as out of range, with nothing
    // asked and nothing written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"100 ppm", 100.0, true, [](MemoryArea&) {}, RecordWriteOutcome::OutOfRange, false,
         "calibration 100.00 ppm cannot be written in EEprom (-9.99 to 99.99 ppm)"},
        {"-10 ppm", -10.0, true, [](MemoryArea&) {}, RecordWriteOutcome::OutOfRange, false,
         "calibration -10.00 ppm cannot be written in EEprom (-9.99 to 99.99 ppm)"},
        {"not a number", nan, true, [](MemoryArea&) {}, RecordWriteOutcome::OutOfRange, false, ""},
        {"Cancel", 3.0, false, [](MemoryArea&) {}, RecordWriteOutcome::Cancelled, true, ""},
        {"area unreadable", 3.0, true, [](MemoryArea& a) { a.failReadNumber = 1; }, RecordWriteOutcome::AreaUnreadable,
         true, "EEprom user area not read: nothing written"},
        {"area too small for the record", 3.0, true, [](MemoryArea& a) { a.bytes.resize(13); },
         RecordWriteOutcome::AreaUnreadable, true, "not enough EEprom memory: nothing written"},
        {"write refused", 3.0, true, [](MemoryArea& a) { a.failWrites = true; }, RecordWriteOutcome::WriteFailed, true,
         "ERROR writting 150 values in EEprom "},
        {"write fails half done", 3.0, true, [](MemoryArea& a) { a.writeFailsHalfDone = true; },
         RecordWriteOutcome::WriteFailed, true, "previous EEprom user area written back"},
        {"read-back fails", 3.0, true, [](MemoryArea& a) { a.failReadNumber = 2; }, RecordWriteOutcome::ReadBackFailed,
         true, "previous EEprom user area written back"},
        // The area was written back, but no read tells whether that took.
        {"reads fail after the write", 3.0, true, [](MemoryArea& a) { a.failReadsFrom = 2; },
         RecordWriteOutcome::ReadBackFailed, true,
         "previous EEprom user area written back, but it could not be read back to check it"},
        {"read-back differs", 3.0, true, [](MemoryArea& a) { a.writeFlipsAByte = true; },
         RecordWriteOutcome::ReadBackFailed, true, "EEprom read back differs from what was written: calibration kept at 3.00"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh 150-byte area that already holds a 1.25 ppm record written
        // without faults.
        MemoryArea area(150);
        // The box already holds a calibration of 1.25 ppm.
        ASSERT_EQ(Write(area, 1.25).result.Outcome, RecordWriteOutcome::Written);
        // Faults are set up only after the first write, so they hit only the write under test. The
        // counters are then reset, so failReadNumber = 1 means the first read of that write.
        c.arrange(area);
        area.reads = area.writes = 0;
        // Taken after the faults are set up, so in the too-small case the comparison is against
        // the area already resized to 13 bytes.
        const auto before = area.bytes;
        const double heldBefore = ReceiverReads(area).ppm;
        const WriteRun r = Write(area, c.ppm, c.answer);
        EXPECT_EQ(r.result.Outcome, c.outcome) << c.what;
        EXPECT_EQ(area.bytes, before) << c.what;
        if (std::isnan(c.ppm)) {
            EXPECT_TRUE(std::isnan(r.result.CalibrationPPM)) << c.what;
        } else {
            // The result carries the value that was asked for even when nothing was stored. What
            // the receiver reads is checked separately below.
            EXPECT_EQ(r.result.CalibrationPPM, c.ppm) << c.what << ": the calibration in force is kept";
        }
        EXPECT_EQ(r.questions.size(), c.asked ? 1u : 0u) << c.what;
        if (!c.line.empty()) {
            EXPECT_TRUE(Has(r.memo, c.line)) << c.what << ": no \"" << c.line << "\"";
        }
        // Out of range, Cancel and an unreadable area must issue no write at all. The other
        // outcomes may write and then restore, as long as the bytes end as before.
        if (c.outcome == RecordWriteOutcome::OutOfRange || c.outcome == RecordWriteOutcome::Cancelled ||
            c.outcome == RecordWriteOutcome::AreaUnreadable) {
            EXPECT_EQ(area.writes, 0) << c.what;
        }
        EXPECT_DOUBLE_EQ(ReceiverReads(area).ppm, heldBefore) << c.what;
        // Only a write-back the bridge refused is called an error of the write-back.
        EXPECT_FALSE(Has(r.memo, "ERROR writing back the previous EEprom user area")) << c.what;
    }
}

// A write-back the bridge refuses is an error of the write-back; one that reads back different is
// said as such. Neither is called restored.
TEST(CalibrationRecordWrite, FailedWriteBacksAreToldApart) {
    struct Case {
        const char* what;
        std::function<void(MemoryArea&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"write-back refused",
         [](MemoryArea& a) {
             a.writeFailsHalfDone = true;
             a.failWritesFrom = 2;
         },
         "ERROR writing back the previous EEprom user area"},
        {"write-back reads back different", [](MemoryArea& a) { a.everyWriteFlipsAByte = true; },
         "previous EEprom user area written back, but it reads back different"},
    };
    for (const auto& c : cases) {
        // No record is written first here, so the write under test is write 1.
        MemoryArea area(150);
        c.arrange(area);
        const WriteRun r = Write(area, 3.0);
        EXPECT_NE(r.result.Outcome, RecordWriteOutcome::Written) << c.what;
        EXPECT_FALSE(r.result.PreviousRestored) << c.what;
        EXPECT_TRUE(Has(r.memo, c.line)) << c.what << ": no \"" << c.line << "\"";
    }
}

// Clearing the user area: every byte 0 but bytes 64 to 67, which keep what they held; checked as
// a record write, so that a clearing that does not take leaves the area as it was.
TEST(CalibrationUserAreaClear, ZerosTheAreaButBytes64To67) {
    // 66 ends in the middle of bytes 64 to 67, and 40 ends before them, so the kept range is cut
    // short or left empty.
    for (std::size_t size : {150u, 66u, 40u}) {
        SCOPED_TRACE(size);
        MemoryArea area(size, 0x5A);
        ASSERT_EQ(Write(area, 2.5).result.Outcome, RecordWriteOutcome::Written);
        // Each byte from 64 to 67 is set to its own index, so a kept byte can be told apart from a
        // cleared one. For size 66 only bytes 64 and 65 exist, and for size 40 the loop does not
        // run.
        for (std::size_t i = 64; i < std::min<std::size_t>(size, 68); ++i) area.bytes[i] = static_cast<std::uint8_t>(i);
        std::vector<std::string> memo;
        const auto r = scanner::CalibrationRecordWriter(area, [&](const std::string& l) { memo.push_back(l); })
                           .ClearUserArea();
        EXPECT_TRUE(r.Cleared);
        // The record written above must be gone, so the receiver below must not find a calibration
        // record.
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(area.bytes[i], i >= 64 && i <= 67 ? i : 0) << i;
        EXPECT_FALSE(ReceiverReads(area).fromRecord);
        EXPECT_TRUE(boxtest::InOrder(memo, {"we are going to clear the user Size: " + std::to_string(size),
                                            "effacement User Erea (sauf addresse 64 à 67) dans EEprom faite"}));
    }
}

// The same fault kinds as for a record write, applied to a 150-byte area holding a 2.5 ppm record.
// A failed clear must restore the area and must not log the line that says it is done.
TEST(CalibrationUserAreaClear, FaultsLeaveTheAreaAsItWas) {
    struct Case {
        const char* what;
        std::function<void(MemoryArea&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"area unreadable", [](MemoryArea& a) { a.failReadNumber = 1; }, "EEprom user area not read: nothing cleared"},
        {"write refused", [](MemoryArea& a) { a.failWrites = true; }, "ERROR writting 150 values in EEprom "},
        {"read-back differs", [](MemoryArea& a) { a.writeFlipsAByte = true; },
         "previous EEprom user area written back"},
        {"read-back fails", [](MemoryArea& a) { a.failReadNumber = 2; }, "previous EEprom user area written back"},
    };
    for (const auto& c : cases) {
        MemoryArea area(150);
        ASSERT_EQ(Write(area, 2.5).result.Outcome, RecordWriteOutcome::Written);
        const auto before = area.bytes;
        c.arrange(area);
        area.reads = area.writes = 0;
        std::vector<std::string> memo;
        const auto r = scanner::CalibrationRecordWriter(area, [&](const std::string& l) { memo.push_back(l); })
                           .ClearUserArea();
        EXPECT_FALSE(r.Cleared) << c.what;
        EXPECT_EQ(area.bytes, before) << c.what;
        EXPECT_TRUE(Has(memo, c.line)) << c.what << ": no \"" << c.line << "\"";
        EXPECT_FALSE(Has(memo, "effacement User Erea (sauf addresse 64 à 67) dans EEprom faite")) << c.what;
    }
}

// Word 5 and every word above 127 are unreadable. Any other word w reads as high byte w and low
// byte 255 - w; for example, word 2 reads as 0x02FD.
TEST(EepromDump, ZonesFollowTheUserAreaSizeAndUnreadableWordsAreLeftOut) {
    auto words = [](std::uint32_t w) -> std::optional<std::uint16_t> {
        if (w == 5 || w > 127) return std::nullopt;
        return static_cast<std::uint16_t>((w << 8) | (255 - w));
    };
    // Prints the readable words from first to last as decimal high and low bytes. Unreadable words
    // such as word 5 are skipped.
    auto wordsText = [&](int first, int last) {
        std::string s;
        for (int w = first; w <= last; ++w)
            if (auto v = words(static_cast<std::uint32_t>(w))) s += std::to_string(*v >> 8) + " " + std::to_string(*v & 0xFF) + " ";
        return s;
    };
    const std::string stars(46, '*');
    {
        MemoryArea area(150, 0xAB);
        std::vector<std::string> memo3, memo1;
        // The second sink gets only the size line. Everything else goes to memo3.
        scanner::DumpEeprom(scanner::EepromDumpKind::Bytes256, area, words,
                            {[&](const std::string& s) { memo3.push_back(s); },
                             [&](const std::string& s) { memo1.push_back(s); }});
        EXPECT_TRUE(boxtest::InOrder(memo3, {"user Size: 150", stars, "user Size read: 150"}));
        std::string area256;
        // 0xAB is 171, so each of the 150 bytes is shown as "171 ".
        for (int i = 0; i < 150; ++i) area256 += "171 ";
        EXPECT_TRUE(Has(memo3, area256));
        EXPECT_EQ(memo1, std::vector<std::string>{"user Size: 150"});
        EXPECT_TRUE(Has(memo3, "Lecture du paquet des 150 valeurs user en une fois faite :"));
        // Words 0 to 127 as lowercase hex byte pairs. Word 5 is missing, so "04 fb" is followed
        // directly by "06 f9".
        EXPECT_TRUE(Has(memo3, "00 ff 01 fe 02 fd 03 fc 04 fb 06 f9 07 f8 08 f7 09 f6 0a f5 0b f4 0c f3 0d f2 0e f1 0f f0 "
                               "10 ef 11 ee 12 ed 13 ec 14 eb 15 ea 16 e9 17 e8 18 e7 19 e6 1a e5 1b e4 1c e3 1d e2 1e e1 "
                               "1f e0 20 df 21 de 22 dd 23 dc 24 db 25 da 26 d9 27 d8 28 d7 29 d6 2a d5 2b d4 2c d3 2d d2 "
                               "2e d1 2f d0 30 cf 31 ce 32 cd 33 cc 34 cb 35 ca 36 c9 37 c8 38 c7 39 c6 3a c5 3b c4 3c c3 "
                               "3d c2 3e c1 3f c0 40 bf 41 be 42 bd 43 bc 44 bb 45 ba 46 b9 47 b8 48 b7 49 b6 4a b5 4b b4 "
                               "4c b3 4d b2 4e b1 4f b0 50 af 51 ae 52 ad 53 ac 54 ab 55 aa 56 a9 57 a8 58 a7 59 a6 5a a5 "
                               "5b a4 5c a3 5d a2 5e a1 5f a0 60 9f 61 9e 62 9d 63 9c 64 9b 65 9a 66 99 67 98 68 97 69 96 "
                               "6a 95 6b 94 6c 93 6d 92 6e 91 6f 90 70 8f 71 8e 72 8d 73 8c 74 8b 75 8a 76 89 77 88 78 87 "
                               "79 86 7a 85 7b 84 7c 83 7d 82 7e 81 7f 80 "));
        // The zones cover words 0–12, 13–76, 77–115, 116–126 and 127. The first free block of 128
        // bytes plus the second of 22 bytes makes 150, the user area size.
        EXPECT_TRUE(boxtest::InOrder(memo3, {"on va relire les 256 Octets de l'EEprom par zône:",
                                            "Lecture de l'entête de 26 octets:", wordsText(0, 12), "",
                                            "Lecture du premier bloc dispo faisant 128 octets:", wordsText(13, 76), "",
                                            "Lecture de la zone de description de 78 octets:", wordsText(77, 115), "",
                                            "Lecture du 2eme bloc dispo de 22 octets:", wordsText(116, 126), "",
                                            "Lecture de la fin de l'eeprom de 2 octets(CRC?):", wordsText(127, 127), "",
                                            "*******FIN des 128 lectures de word ***************"}));
    }
    {
        // For the 128-byte dump of a 20-byte area, the only free block covers words 53 to 62,
        // which is 20 bytes. It follows the 80-byte description zone, words 13 to 52.
        MemoryArea area(20, 0x0C);
        std::vector<std::string> memo3;
        scanner::DumpEeprom(scanner::EepromDumpKind::Bytes128, area, words,
                            {[&](const std::string& s) { memo3.push_back(s); }, {}});
        std::string area128;
        for (int i = 0; i < 20; ++i) area128 += " $0c ";
        EXPECT_TRUE(Has(memo3, area128));
        EXPECT_TRUE(boxtest::InOrder(memo3, {"Lecture de 64 words soit 128 valeurs par 2:", wordsText(0, 63), "",
                                            "Lecture de la zone de description de 80 octets:", wordsText(13, 52), "",
                                            "Lecture du seul bloc dispo de 20 octets:", wordsText(53, 62), "",
                                            "Lecture de la fin de l'eeprom de 2 octets(CRC?):", wordsText(63, 63), "",
                                            "*******FIN des 64 lectures de word ***************"}));
    }
}

// The store sits on a simulated Pro box whose user area is 256 bytes, filled directly with 0xEE. A
// 151-byte write is refused and changes nothing. A 150-byte write reads back as exactly those 150
// bytes, and bytes 150 to 255 keep 0xEE.
TEST(CalibrationRecordWrite, BoxUserAreaWritesNoMoreThanTheWrapperBufferHolds) {
    boxtest::SimulatedBox box("[box]\nmodel = pro\n");
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices unit(*box.ftdi, sink);
    ASSERT_EQ(unit.OpenFTDeviceA(0), platform::FT_OK);
    scanner::FtdiUserAreaStore store(unit);
    ASSERT_EQ(store.QuerySize(), 256u);  // the upper half of the Pro's 93C66
    const std::vector<std::uint8_t> fill(256, 0xEE);
    ASSERT_EQ(box.box->eeprom(0).writeUserArea(fill.data(), 256), platform::FT_OK);
    const auto before = box.box->eeprom(0).userArea();
    // One byte more than the 150 that the later write shows is accepted.
    EXPECT_FALSE(store.Write(std::vector<std::uint8_t>(151, 0x77)));
    EXPECT_EQ(box.box->eeprom(0).userArea(), before);

    std::vector<std::uint8_t> bytes(150);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(store.Write(bytes));
    EXPECT_EQ(store.Read(), bytes);
    const auto after = box.box->eeprom(0).userArea();
    EXPECT_TRUE(std::equal(after.begin() + 150, after.end(), before.begin() + 150)) << "bytes past the buffer kept";
}
