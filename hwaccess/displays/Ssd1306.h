// The 128 x 64 OLED with an SSD1306-family controller (132 columns per page in its memory).
// Every transfer is one two-byte write: control byte 0x00 + command, or 0x40 + data. The bus and
// the address are the caller's: the receiver uses 0x78 on the NIM bus, the tester also 0x7A and
// its external bus.
#pragma once

#include <cstdint>
#include <string_view>

#include "hwaccess/ChipBus.h"

namespace hw {

class Ssd1306 {
public:
    explicit Ssd1306(ChipBus& bus, std::uint8_t address = 0x78) : bus_(&bus), Address(address) {}

    void setBus(ChipBus& bus) { bus_ = &bus; }
    ChipBus& bus() { return *bus_; }

private:
    ChipBus* bus_;

public:
    // I2C write address of the display.
    std::uint8_t Address;

    static constexpr int kPages = 8;
    static constexpr int kColumns = 132;

    bool SSD1306Command(std::uint8_t command);
    bool SSD1306Data(std::uint8_t data);
    bool InitSSD1306();
    bool FillSSD1306(std::uint8_t value);
    bool ClearSSD1306() { return FillSSD1306(0); }
    // Page, then the column with its low nibble ORed with 1.
    bool SetSSD1306Position(int column, int page);
    // Draws the text (UTF-8; drawn in the 8-bit code page) from the position, in font 1 (6 x 8)
    // or 2 (8 x 16), wrapping to the next line at the right edge. A character the font lacks is
    // drawn as a blank; text that runs past the last page is dropped. False once a data byte
    // failed; another font value draws nothing and returns true.
    bool SSD1306WriteText(int column, int page, std::string_view text, int font);
};

}  // namespace hw
