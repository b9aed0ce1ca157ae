/*
 * Simulates an SSD1306 write-only I2C controller. After each address byte, writeByte expects a
 * control byte that chooses command or data mode. Commands go to command(), which uses
 * ParameterCount to step over parameter bytes and updates the page, column and display flags. Data
 * bytes fill memory at the current page and column. render turns the memory into grey pixels, and
 * writePng saves them through the PNG encoder.
 */
#include "sim/chips/displays/SimSsd1306.h"

#include "sim/chips/displays/PngWriter.h"

namespace sim {

namespace {
// Parameter bytes that follow a command byte; -1 for bytes that are no command.
int ParameterCount(std::uint8_t c) {
    if (c <= 0x1F) return 0;                 // column nibbles
    if (c >= 0x40 && c <= 0x7F) return 0;    // display start line
    if (c >= 0xB0 && c <= 0xB7) return 0;    // page
    switch (c) {
    case 0x20: case 0x81: case 0x8D: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA:
    case 0xDB: case 0xFD:
        return 1;
    case 0x21: case 0x22: case 0xA3:
        return 2;
    case 0x29: case 0x2A:
        return 5;
    case 0x26: case 0x27:
        return 6;
    case 0x2E: case 0x2F: case 0xA0: case 0xA1: case 0xA4: case 0xA5: case 0xA6: case 0xA7:
    case 0xAE: case 0xAF: case 0xC0: case 0xC8: case 0xE0: case 0xE3: case 0xEE:
        return 0;
    default:
        return -1;
    }
}
}  // namespace

SimSsd1306::SimSsd1306(std::uint8_t address) : address_(static_cast<std::uint8_t>(address & 0xFE)) {}

void SimSsd1306::clearMemory() {
    for (auto& p : memory_) p.fill(0);
}

bool SimSsd1306::addressed(std::uint8_t addressByte) {
    // A write-only controller: its read address is not acknowledged.
    selected_ = addressByte == address_;
    expectControl_ = selected_;
    return selected_;
}

bool SimSsd1306::writeByte(std::uint8_t value) {
    if (!selected_) return false;
    if (expectControl_) {
        dataMode_ = (value & 0x40) != 0;
        singleByte_ = (value & 0x80) != 0;
        expectControl_ = false;
        return true;
    }
    if (dataMode_)
        data(value);
    else
        command(value);
    // With the Co bit set, every command or data byte is followed by a fresh control byte, so
    // modes can alternate within one transaction.
    if (singleByte_) expectControl_ = true;
    return true;
}

void SimSsd1306::stop() {
    selected_ = false;
    expectControl_ = false;
}

void SimSsd1306::command(std::uint8_t c) {
    commands_.push_back(c);
    // Parameter bytes are logged but not decoded as commands; only the 0x81 contrast parameter is
    // kept.
    if (pendingParams_ > 0) {
        --pendingParams_;
        if (pendingCommand_ == 0x81) contrast_ = c;
        return;
    }
    const int params = ParameterCount(c);
    if (params < 0) {
        ++unknown_;
        return;
    }
    // Column example: 0x05 then 0x13 give column 0x35, the low and high nibbles being set
    // independently in either order.
    pendingCommand_ = c;
    pendingParams_ = params;
    if (c <= 0x0F)
        column_ = (column_ & 0xF0) | c;
    else if (c <= 0x1F)
        column_ = ((c & 0x0F) << 4) | (column_ & 0x0F);
    else if (c >= 0xB0 && c <= 0xB7)
        page_ = c - 0xB0;
    else if (c == 0xAE || c == 0xAF)
        displayOn_ = c == 0xAF;
    else if (c == 0xA6 || c == 0xA7)
        inverted_ = c == 0xA7;
}

void SimSsd1306::data(std::uint8_t d) {
    // Data never wraps to the next page, so bytes past column 131 are counted and dropped until a
    // command moves the column back.
    if (column_ >= kColumns) {
        ++dropped_;
        return;
    }
    memory_[page_][column_] = d;
    ++column_;
}

std::vector<std::uint8_t> SimSsd1306::render(int scale, int& width, int& height) const {
    if (scale < 1) scale = 1;
    width = kColumns * scale;
    height = kRows * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 0);
    if (!displayOn_) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Comparing with inverted_ flips every pixel when the display is inverted; with scale
            // 4, output pixels 0-3 all map to memory pixel 0.
            const bool lit = pixel(x / scale, y / scale) != inverted_;
            pixels[static_cast<std::size_t>(y) * width + x] = lit ? 0xFF : 0x00;
        }
    return pixels;
}

bool SimSsd1306::writePng(const std::string& path, int scale) const {
    int w = 0, h = 0;
    const std::vector<std::uint8_t> pixels = render(scale, w, h);
    return WritePngGray(path, w, h, pixels);
}

}  // namespace sim
