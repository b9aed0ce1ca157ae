/*
 * Decodes PCF8574 output bytes into HD44780 transfers. writeByte watches bit 2 for a falling edge,
 * nibble assembles nibbles into bytes according to the interface width, and transfer applies each
 * instruction or writes data into a 4 x 20 grid addressed through the DDRAM cursor.
 */
#include "sim/chips/displays/SimHd44780.h"

namespace sim {

namespace {

// DDRAM address of the first column of each row on a 20 x 4 display.
constexpr int kRowStart[SimHd44780::kRows] = {0x00, 0x40, 0x14, 0x54};

}  // namespace

SimHd44780::SimHd44780(std::uint8_t address) : address_(address) {
    for (auto& r : grid_) r.fill(' ');
}

bool SimHd44780::addressed(std::uint8_t addressByte) {
    selected_ = (addressByte & 0xFE) == address_;
    return selected_;
}

bool SimHd44780::writeByte(std::uint8_t value) {
    if (!selected_) return false;
    bytes_.push_back(value);
    // The nibble is taken from the byte that lowers enable, so that byte must still carry the data
    // lines.
    const bool fallingEnable = (lines_ & 0x04) && !(value & 0x04);
    lines_ = value;
    if (fallingEnable) nibble(static_cast<std::uint8_t>(value >> 4), (value & 0x01) != 0);
    return true;
}

void SimHd44780::nibble(std::uint8_t n, bool data) {
    if (!fourBit_) {
        const std::uint8_t instruction = static_cast<std::uint8_t>(n << 4);
        transfer(instruction, data);
        return;
    }
    if (!highPending_) {
        high_ = n;
        highPending_ = true;
        return;
    }
    highPending_ = false;
    transfer(static_cast<std::uint8_t>(high_ << 4 | n), data);
}

void SimHd44780::transfer(std::uint8_t b, bool data) {
    transfers_.push_back(static_cast<std::uint16_t>(b | (data ? 0x100 : 0)));
    if (data) {
        for (int r = 0; r < kRows; ++r) {
            const int col = cursor_ - kRowStart[r];
            // The cursor is matched against every row start, so an address outside all four
            // 20-column windows, e.g. 0x28, stores nothing but still advances.
            if (col >= 0 && col < kColumns) grid_[r][col] = static_cast<char>(b);
        }
        cursor_ = (cursor_ + 1) & 0x7F;
        return;
    }
    // Instructions are told apart by their highest set bit, tested from bit 7 down: set DDRAM
    // address, function set, display control, clear, then return home. Other instructions change
    // nothing here.
    if (b & 0x80) {
        cursor_ = b & 0x7F;
    } else if (b & 0x20) {
        // Function set: bit 4 chooses the interface width.
        const bool eightBit = (b & 0x10) != 0;
        if (!eightBit && !fourBit_) highPending_ = false;
        fourBit_ = !eightBit;
    } else if (b & 0x08) {
        displayOn_ = (b & 0x04) != 0;
    } else if (b == 0x01) {
        clear();
    } else if ((b & 0xFE) == 0x02) {
        cursor_ = 0;
    }
}

void SimHd44780::clear() {
    std::array<std::string, kRows> screen;
    for (int r = 0; r < kRows; ++r) screen[r] = row(r);
    cleared_.push_back(screen);
    for (auto& r : grid_) r.fill(' ');
    cursor_ = 0;
}

std::string SimHd44780::row(int r) const {
    std::string s(grid_.at(r).begin(), grid_.at(r).end());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace sim
