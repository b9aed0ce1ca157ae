// The OLED and Digole display drivers against the simulated displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "hwaccess/displays/Digole.h"
#include "hwaccess/displays/DisplayFonts.h"
#include "hwaccess/displays/Ssd1306.h"
#include "sim/chips/displays/PngWriter.h"
#include "sim/chips/displays/SimDigole.h"
#include "sim/chips/displays/SimSsd1306.h"
#include "tests/chips/FakeChipBus.h"

using chiptest::FakeChipBus;
using chiptest::Txn;

namespace {

struct OledRig {
    FakeChipBus bus;
    sim::SimSsd1306 oled{0x7A};
    hw::Ssd1306 driver{bus, 0x7A};
    OledRig() { bus.attachDisplay(oled, 0x7A); }
    std::vector<std::uint8_t> commandsSent() const {
        std::vector<std::uint8_t> out;
        for (const Txn& t : bus.log)
            if (t.kind == Txn::Display2 && t.reg == 0x00) out.push_back(t.value);
        return out;
    }
};

TEST(Ssd1306, InitSwitchesOnACleanDisplay) {
    OledRig rig;
    ASSERT_TRUE(rig.driver.InitSSD1306());
    EXPECT_TRUE(rig.oled.displayOn());
    EXPECT_EQ(rig.oled.contrast(), 0xDF);
    EXPECT_EQ(rig.oled.unknownCommands(), 0);
    const auto cmds = rig.commandsSent();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], 0xFD);
    EXPECT_EQ(cmds.back(), 0xAF);
    // the fill covers all 132 columns of the 8 pages from column 2 on
    EXPECT_EQ(rig.bus.of(Txn::Display2).size(), 23u + 8 * 135 + 1);

    // A display that does not answer: false at the first command, nothing more sent.
    FakeChipBus silent;
    hw::Ssd1306 none(silent, 0x78);
    EXPECT_FALSE(none.InitSSD1306());
    EXPECT_EQ(silent.log.size(), 1u);
}

TEST(Ssd1306, PositionSendsPageThenColumnNibbles) {
    OledRig rig;
    ASSERT_TRUE(rig.driver.SetSSD1306Position(0, 0));
    ASSERT_TRUE(rig.driver.SetSSD1306Position(0x5A, 3));
    EXPECT_EQ(rig.commandsSent(), (std::vector<std::uint8_t>{0xB0, 0x10, 0x01, 0xB3, 0x15, 0x0B}));
    EXPECT_EQ(rig.oled.page(), 3);
    EXPECT_EQ(rig.oled.column(), 0x5B);
}

TEST(Ssd1306, ShortTextInBothFonts) {
    OledRig rig;
    ASSERT_TRUE(rig.driver.SSD1306WriteText(0, 0, "AT", 1));
    // 'A' from column 0 lands at column 1 (low nibble ORed with 1): left stroke rows 1-6, the
    // cross bar at row 3, a blank sixth column.
    EXPECT_EQ(rig.oled.pageByte(0, 1), 0x7E);
    EXPECT_EQ(rig.oled.pageByte(0, 2), 0x09);
    EXPECT_EQ(rig.oled.pageByte(0, 5), 0x7E);
    EXPECT_EQ(rig.oled.pageByte(0, 6), 0x00);
    // 'T' at column 6 -> 7: the top bar on every column, the stem in the middle one.
    for (int c = 7; c <= 11; ++c) EXPECT_EQ(rig.oled.pageByte(0, c), c == 9 ? 0x7F : 0x01) << c;
    EXPECT_TRUE(rig.oled.pixel(9, 6));
    EXPECT_FALSE(rig.oled.pixel(9, 7));

    // 8 x 16: 'A' at column 40 of page 2 -> column 41; the art's left stroke in the glyph's
    // second column, two pixels per row: rows 2-13 over pages 2 and 3.
    ASSERT_TRUE(rig.driver.SSD1306WriteText(40, 2, "A", 2));
    EXPECT_EQ(rig.oled.pageByte(2, 41), 0x00);
    EXPECT_EQ(rig.oled.pageByte(2, 42), 0xFC);
    EXPECT_EQ(rig.oled.pageByte(3, 42), 0x3F);
    EXPECT_EQ(rig.oled.pageByte(2, 43), 0xC3);  // top bar rows 0-1, cross bar rows 6-7
    EXPECT_EQ(rig.oled.pageByte(3, 43), 0x00);
    EXPECT_EQ(rig.oled.pageByte(2, 48), 0x00);  // last glyph column blank
}

TEST(Ssd1306, TextWrapsAtTheRightEdge) {
    OledRig rig;
    // 22 characters of 6 columns reach column 132; the 23rd goes to column 0 of the next page.
    ASSERT_TRUE(rig.driver.SSD1306WriteText(0, 0, std::string(22, '-') + "A", 1));
    EXPECT_EQ(rig.oled.pageByte(0, 127), 0x08);  // the 22nd dash, at 126 | 1
    EXPECT_EQ(rig.oled.pageByte(1, 1), 0x7E);
    // Font 2: a character at column 120 still fits; the next one goes two pages lower.
    ASSERT_TRUE(rig.driver.SSD1306WriteText(112, 4, "AAC", 2));
    EXPECT_EQ(rig.oled.pageByte(4, 114), 0xFC);
    EXPECT_EQ(rig.oled.pageByte(4, 122), 0xFC);
    EXPECT_EQ(rig.oled.pageByte(6, 2), 0xFC);  // 'C' at column 0 -> 1, its stroke at 2
    EXPECT_EQ(rig.oled.pageByte(7, 2), 0x0F);
}

TEST(Ssd1306, CharactersOutsideTheFontDrawBlanks) {
    OledRig rig;
    ASSERT_TRUE(rig.driver.FillSSD1306(0xFF));
    ASSERT_TRUE(rig.driver.SSD1306WriteText(0, 0, "A~\x01" "A", 1));  // '~' is past 123 in font 1
    for (int c = 7; c <= 18; ++c) EXPECT_EQ(rig.oled.pageByte(0, c), 0x00) << c;
    EXPECT_EQ(rig.oled.pageByte(0, 19), 0x7E);
    ASSERT_TRUE(rig.driver.SSD1306WriteText(0, 2, "\x7F" "A", 2));
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(rig.oled.pageByte(2, c) | rig.oled.pageByte(3, c), 0) << c;
    EXPECT_EQ(rig.oled.pageByte(2, 10), 0xFC);
    EXPECT_EQ(hw::Font6x8Glyph('~'), nullptr);
    EXPECT_NE(hw::Font8x16Glyph('~'), nullptr);
}

TEST(Ssd1306, TextStopsAtTheLastPage) {
    struct Row {
        int column, page, font;
        const char* text;
        int glyphs;  // characters drawn
    };
    const Row rows[] = {
        {120, 7, 1, "ABC", 2},  // the third would wrap to page 8
        {120, 6, 2, "ABC", 1},  // the second would wrap to pages 8 and 9
        {0, 7, 2, "A", 0},      // no room for the lower half
        {0, 9, 1, "A", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + std::to_string(row.page));
        OledRig rig;
        EXPECT_TRUE(rig.driver.SSD1306WriteText(row.column, row.page, row.text, row.font));
        const auto cmds = rig.commandsSent();
        EXPECT_TRUE(std::none_of(cmds.begin(), cmds.end(), [](std::uint8_t c) { return c >= 0xB8 && c <= 0xBF; }));
        EXPECT_EQ(rig.oled.unknownCommands(), 0);
        const int perGlyph = row.font == 1 ? 6 : 16;
        EXPECT_EQ(int(rig.bus.log.size() - cmds.size()), row.glyphs * perGlyph);
    }
}

TEST(Ssd1306, FailedDataByteStopsTheDataButNotThePositions) {
    OledRig rig;
    int data = 0;
    rig.bus.failWhen = [&](const Txn& t) { return t.reg == 0x40 && ++data == 2; };
    EXPECT_FALSE(rig.driver.SSD1306WriteText(0, 0, "AB", 1));
    EXPECT_EQ(data, 2);
    EXPECT_EQ(rig.commandsSent().size(), 6u);  // both positions
    rig.bus.log.clear();
    EXPECT_TRUE(rig.driver.SSD1306WriteText(0, 0, "AB", 3));  // no such font: nothing drawn
    EXPECT_TRUE(rig.bus.log.empty());
}

TEST(Ssd1306, PictureOfTheMemory) {
    OledRig rig;
    ASSERT_TRUE(rig.driver.InitSSD1306());
    ASSERT_TRUE(rig.driver.SSD1306WriteText(0, 0, "Tuner1", 2));
    int w = 0, h = 0;
    const auto pixels = rig.oled.render(2, w, h);
    ASSERT_EQ(w, 264);
    ASSERT_EQ(h, 128);
    EXPECT_EQ(pixels[(2 * 2) * w + 2 * 2], 0x00);   // column 2, row 2: below the bar of 'T'
    EXPECT_EQ(pixels[(0 * 2) * w + 3 * 2], 0xFF);   // column 3, row 0: the bar of 'T'
    const auto png = sim::EncodePngGray(w, h, pixels);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GT(png.size(), 20u);
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
    EXPECT_TRUE(std::equal(iend, iend + 12, png.end() - 12));
    const std::string path = ::testing::TempDir() + "oled_test.png";
    EXPECT_TRUE(rig.oled.writePng(path, 2));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.size(), png.size());
    std::remove(path.c_str());
}

struct DigoleRig {
    FakeChipBus bus;
    sim::SimDigole display;
    hw::DigoleDisplay driver{bus};
    DigoleRig() { bus.attachDisplay(display, 0x4E); }
};

TEST(Digole, StringWithEmbeddedNulReachesTheDecoderWhole) {
    DigoleRig rig;
    using namespace std::string_view_literals;
    ASSERT_TRUE(rig.driver.DigoleSendString("TTab\0TRT\0BL\x64\0"sv));
    EXPECT_EQ(rig.display.bytes(),
              (std::vector<std::uint8_t>{'T', 'T', 'a', 'b', 0, 'T', 'R', 'T', 0, 'B', 'L', 0x64, 0}));
    EXPECT_EQ(rig.display.logText(), "TT \"ab\"\nTRT\nBL 64\n");
    EXPECT_EQ(rig.bus.of(Txn::Display1).size(), 13u);
}

TEST(Digole, InitSequencesAsTheDisplayDecodesThem) {
    DigoleRig rig;
    ASSERT_TRUE(rig.driver.DigoleInit());
    EXPECT_EQ(rig.display.logText(), "DC 31\nBL 64\nCL\nSD 30\nESC 3F 3F 3F\nTP 00 00\n");
    rig.display.clearLog();
    ASSERT_TRUE(rig.driver.DigoleInitFontX());
    EXPECT_EQ(rig.display.logText(),
              "DC 31\nBL 64\nCS 30\nCL\nSD 31\nSF 78\nESC 3F 3F 3F\nTP 0A 00\n");
    rig.display.clearLog();
    rig.driver.DigoleSetTextPosition(3, 4);
    rig.driver.DigolePrintText("MER: 12,5 dB é");
    EXPECT_EQ(rig.display.texts(), (std::vector<std::string>{"MER: 12,5 dB \xE9"}));
}

TEST(Digole, SendStopsAfterTheFirstFailedByte) {
    DigoleRig rig;
    int sent = 0;
    rig.bus.failWhen = [&](const Txn&) { return ++sent == 2; };
    EXPECT_FALSE(rig.driver.DigoleSendString("CLS"));
    EXPECT_EQ(rig.bus.log.size(), 2u);
    EXPECT_EQ(rig.display.bytes(), (std::vector<std::uint8_t>{'C'}));
    // The init goes on through its parts and gives the result of the last one.
    rig.bus.log.clear();
    sent = -100;
    rig.bus.failWhen = [&](const Txn&) { return ++sent == -99; };  // first byte of "DC1" fails
    EXPECT_TRUE(rig.driver.DigoleInit());
    EXPECT_GT(rig.bus.log.size(), 10u);
}

TEST(Digole, DecoderKeepsUnknownBytesAndIncompleteCommands) {
    sim::DigoleDecoder d;
    for (std::uint8_t b : {std::uint8_t('X'), std::uint8_t('Q'), std::uint8_t('C'), std::uint8_t('L'),
                           std::uint8_t('T'), std::uint8_t('T'), std::uint8_t('h')})
        d.feed(b);
    ASSERT_EQ(d.commands().size(), 2u);
    EXPECT_EQ(d.commands()[0], (sim::DigoleCommand{"?", {'X', 'Q'}, ""}));
    EXPECT_EQ(d.commands()[1].name, "CL");
    EXPECT_TRUE(d.pending());  // text without its NUL yet
    // A byte that breaks a name prefix is read again as the start of the next command.
    sim::DigoleDecoder e;
    for (char c : std::string("TCL")) e.feed(static_cast<std::uint8_t>(c));
    ASSERT_EQ(e.commands().size(), 2u);
    EXPECT_EQ(e.commands()[0].args, (std::vector<std::uint8_t>{'T'}));
    EXPECT_EQ(e.commands()[1].name, "CL");
}

}  // namespace
