// A 20 x 4 HD44780 text display behind a PCF8574 (or PCF8574A) I/O expander. Every byte written to
// the expander sets its eight lines: bits 7-4 the display's data nibble, bit 3 the backlight, bit 2
// the enable line, bit 0 register select (1 = data). The display takes a nibble on each falling
// edge of enable. It starts in 8-bit mode, where each nibble is a whole instruction (the start-up
// sequence 3, 3, 3, 2 ends in 4-bit mode); in 4-bit mode two nibbles, high first, make a byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/I2cSlave.h"

namespace sim {

class SimHd44780 final : public I2cSlave {
public:
    static constexpr int kRows = 4;
    static constexpr int kColumns = 20;

    explicit SimHd44780(std::uint8_t address = 0x4E);

    bool addressed(std::uint8_t addressByte) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override { return lines_; }
    void stop() override { selected_ = false; }

    std::uint8_t address() const { return address_; }
    // The text of a row (0-3), trailing blanks removed.
    std::string row(int r) const;
    // The rows as they stood before each clear-display instruction.
    const std::vector<std::array<std::string, kRows>>& clearedScreens() const { return cleared_; }
    bool fourBitMode() const { return fourBit_; }
    bool displayOn() const { return displayOn_; }
    bool backlight() const { return (lines_ & 0x08) != 0; }
    // Every expander byte written, in order.
    const std::vector<std::uint8_t>& expanderBytes() const { return bytes_; }
    // Instructions and data bytes the display took (register select in bit 8).
    const std::vector<std::uint16_t>& transfers() const { return transfers_; }

private:
    void nibble(std::uint8_t n, bool data);
    void transfer(std::uint8_t b, bool data);
    void clear();

    std::uint8_t address_;
    bool selected_ = false;
    std::uint8_t lines_ = 0;
    bool fourBit_ = false;
    bool highPending_ = false;
    std::uint8_t high_ = 0;
    bool displayOn_ = false;
    int cursor_ = 0;  // DDRAM address
    std::array<std::array<char, kColumns>, kRows> grid_{};
    std::vector<std::array<std::string, kRows>> cleared_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint16_t> transfers_;
};

}  // namespace sim
