// The Digole serial-command display: command strings of 8-bit characters, each byte one complete
// I2C write to the display (0x4E unless the caller says otherwise). Strings may hold NUL bytes,
// which are sent too.
#pragma once

#include <cstdint>
#include <string_view>

#include "hwaccess/ChipBus.h"

namespace hw {

class DigoleDisplay {
public:
    explicit DigoleDisplay(ChipBus& bus, std::uint8_t address = 0x4E) : bus_(&bus), Address(address) {}

    void setBus(ChipBus& bus) { bus_ = &bus; }
    ChipBus& bus() { return *bus_; }

private:
    ChipBus* bus_;

public:
    std::uint8_t Address;

    // Every byte of the string, NULs included; stops after the first byte that failed (false).
    bool DigoleSendString(std::string_view bytes);
    // One byte, then 10 us.
    bool DigoleSendByte(std::uint8_t value);
    bool DigoleClearScreen();
    // "ESC" and the three colour bytes, 10 ms after each colour step.
    bool DigoleSetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    bool DigoleSetTextPosition(std::uint8_t x, std::uint8_t y);
    // "TT", the text (UTF-8) in the 8-bit code page, one NUL.
    bool DigolePrintText(std::string_view text);
    // The start-up sequences; each sends every part and returns the result of its last.
    bool DigoleInit();
    bool DigoleInitFont3();
    bool DigoleInitFontX();

private:
    bool initWithFont(std::uint8_t font);
};

}  // namespace hw
