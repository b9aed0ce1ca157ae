/*
 * Drives the OLED through two-byte command or data writes, each followed by a 10 us pause.
 * InitSSD1306 sends the start-up commands and clears the memory, and only then sends its last
 * command. FillSSD1306 and SSD1306WriteText select a page and a column, then stream fill or glyph
 * bytes.
 */
#include "hwaccess/displays/Ssd1306.h"

#include <string>

#include "hwaccess/displays/CodePage1252.h"
#include "hwaccess/displays/DisplayFonts.h"

namespace hw {

namespace {
constexpr std::uint8_t kInitCommands[] = {0x12, 0xAE, 0xD5, 0xA0, 0xA8, 0x3F, 0xD3, 0x00,
                                          0x40, 0xA1, 0xC8, 0xDA, 0x12, 0x81, 0xDF, 0xD9,
                                          0x82, 0xDB, 0x20, 0xA4, 0xA6, 0xEE};
// Drawn for a character the font lacks. Its 16 zero bytes cover both the 6 bytes of font 1 and the
// two 8-byte halves of font 2.
constexpr std::uint8_t kBlank[16] = {};
}  // namespace

bool Ssd1306::SSD1306Command(std::uint8_t command) {
    const bool ok = bus_->WriteI2CByte2(Address, 0x00, command);
    bus_->WaitMicroseconds(10);
    return ok;
}

bool Ssd1306::SSD1306Data(std::uint8_t data) {
    const bool ok = bus_->WriteI2CByte2(Address, 0x40, data);
    bus_->WaitMicroseconds(10);
    return ok;
}

bool Ssd1306::InitSSD1306() {
    bus_->WaitMicroseconds(10000);
    if (!SSD1306Command(0xFD)) return false;
    bool ok = true;
    for (std::uint8_t c : kInitCommands) {
        if (!ok) break;
        ok = SSD1306Command(c);
    }
    // The memory is cleared even after a failed init command. The final command is sent only when
    // both the command list and the clear succeeded.
    const bool cleared = ClearSSD1306();
    bus_->WaitMicroseconds(100000);
    if (ok && cleared) ok = SSD1306Command(0xAF);
    return ok && cleared;
}

bool Ssd1306::FillSSD1306(std::uint8_t value) {
    bool ok = true;
    for (int page = 0; page < kPages && ok; ++page) {
        // Uses the same page and column commands as SetSSD1306Position but with fixed nibbles, so
        // every page is filled from the same start for 132 bytes.
        ok = SSD1306Command(static_cast<std::uint8_t>(0xB0 + page)) && SSD1306Command(0x02) &&
             SSD1306Command(0x10);
        for (int col = 0; col < kColumns && ok; ++col) ok = SSD1306Data(value);
    }
    return ok;
}

bool Ssd1306::SetSSD1306Position(int column, int page) {
    // Example: column 20 on page 3 gives 0xB3, 0x11, 0x05. The page is masked to 0..15.
    return SSD1306Command(static_cast<std::uint8_t>(0xB0 + (page & 0x0F))) &&
           SSD1306Command(static_cast<std::uint8_t>(0x10 | ((column >> 4) & 0x0F))) &&
           SSD1306Command(static_cast<std::uint8_t>((column & 0x0F) | 0x01));
}

bool Ssd1306::SSD1306WriteText(int column, int page, std::string_view text, int font) {
    if (font != 1 && font != 2) return true;
    const std::string bytes = ToCodePage1252(text);
    bool ok = true;
    const auto send = [&](const std::uint8_t* data, int count) {
        for (int i = 0; i < count && ok; ++i) ok = SSD1306Data(data[i]);
    };
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (font == 1) {
            // The column advances 6 per glyph, and only a start past 126 wraps. Starting at 120,
            // the second glyph goes to 126 and the third to column 0 of the next page.
            if (column > 126) {
                page += 1;
                column = 0;
            }
            if (page < 0 || page >= kPages) break;
            const std::uint8_t* glyph = Font6x8Glyph(c);
            // Position results are ignored and only data failures clear ok. Once ok is false, send
            // writes nothing, but the loop still walks the rest of the text.
            SetSSD1306Position(column, page);
            send(glyph ? glyph : kBlank, kFont1Width);
            column += kFont1Width;
        } else {
            if (column > 120) {
                page += 2;
                column = 0;
            }
            // A glyph needs this page and the one below, so the last start page is 6. A wrap from
            // page 6 reaches page 8 and ends the text.
            if (page < 0 || page + 1 >= kPages) break;
            const std::uint8_t* glyph = Font8x16Glyph(c);
            if (!glyph) glyph = kBlank;
            SetSSD1306Position(column, page);
            send(glyph, 8);
            SetSSD1306Position(column, page + 1);
            send(glyph + 8, 8);
            column += 8;
        }
    }
    return ok;
}

}  // namespace hw
