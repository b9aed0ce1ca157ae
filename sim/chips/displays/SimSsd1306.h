// Simulated 128 x 64 OLED with an SSD1306-family controller: 8 pages of 132 columns of display
// memory written in page addressing mode, the command set with its parameters, and a picture of
// the memory for people to look at.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/I2cSlave.h"

namespace sim {

class SimSsd1306 final : public I2cSlave {
public:
    static constexpr int kPages = 8;
    static constexpr int kColumns = 132;
    static constexpr int kRows = kPages * 8;

    explicit SimSsd1306(std::uint8_t address = 0x78);

    // I2cSlave: after the address, a control byte (bit 6: data, bit 7: another control byte
    // follows the next byte), then command or data bytes.
    bool addressed(std::uint8_t addressByte) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override { return 0xFF; }
    void stop() override;

    std::uint8_t address() const { return address_; }
    // Display memory.
    std::uint8_t pageByte(int page, int column) const { return memory_.at(page).at(column); }
    bool pixel(int column, int row) const { return (pageByte(row / 8, column) >> (row % 8)) & 1; }
    void clearMemory();

    int page() const { return page_; }
    int column() const { return column_; }
    bool displayOn() const { return displayOn_; }
    bool inverted() const { return inverted_; }
    std::uint8_t contrast() const { return contrast_; }
    // Command bytes received (parameters included) and the ones the controller does not know.
    const std::vector<std::uint8_t>& commands() const { return commands_; }
    int unknownCommands() const { return unknown_; }
    // Data bytes that arrived past the end of a page (dropped).
    int droppedData() const { return dropped_; }

    // The whole memory (132 x 64) as grey levels, lit pixels white (inverted when the display
    // is); scale enlarges each pixel. A display that is off shows black.
    std::vector<std::uint8_t> render(int scale, int& width, int& height) const;
    bool writePng(const std::string& path, int scale = 4) const;

private:
    void command(std::uint8_t c);
    void data(std::uint8_t d);

    std::uint8_t address_;
    std::array<std::array<std::uint8_t, kColumns>, kPages> memory_{};
    bool selected_ = false;
    bool expectControl_ = false;
    bool dataMode_ = false;
    bool singleByte_ = false;  // Co bit: a control byte follows the next byte
    std::uint8_t pendingCommand_ = 0;
    int pendingParams_ = 0;
    int page_ = 0;
    int column_ = 0;
    bool displayOn_ = false;
    bool inverted_ = false;
    std::uint8_t contrast_ = 0x7F;
    std::vector<std::uint8_t> commands_;
    int unknown_ = 0;
    int dropped_ = 0;
};

}  // namespace sim
