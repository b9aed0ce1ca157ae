/*
 * Turns the display operations into the controller's text commands and writes them one byte at a
 * time to Address through the shared ChipBus. Whole commands go out back to back through
 * DigoleSendString. DigoleSetColor alone goes through DigoleSendByte and adds its own pauses. Text
 * is converted from UTF-8 to the 8-bit code page before it is framed.
 */
#include "hwaccess/displays/Digole.h"

#include <string>

#include "hwaccess/displays/CodePage1252.h"

namespace hw {

using namespace std::string_view_literals;

bool DigoleDisplay::DigoleSendString(std::string_view bytes) {
    for (const char c : bytes)
        if (!bus_->WriteI2CByte(Address, static_cast<std::uint8_t>(c))) return false;
    return true;
}

bool DigoleDisplay::DigoleSendByte(std::uint8_t value) {
    const bool ok = bus_->WriteI2CByte(Address, value);
    bus_->WaitMicroseconds(10);
    return ok;
}

bool DigoleDisplay::DigoleClearScreen() { return DigoleSendString("CL"); }

bool DigoleDisplay::DigoleSetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (const char c : "ESC"sv)
        if (!DigoleSendByte(static_cast<std::uint8_t>(c))) return false;
    bus_->WaitMicroseconds(10000);
    for (const std::uint8_t v : {r, g, b}) {
        if (!DigoleSendByte(v)) return false;
        bus_->WaitMicroseconds(10000);
    }
    return true;
}

bool DigoleDisplay::DigoleSetTextPosition(std::uint8_t x, std::uint8_t y) {
    // Built as a sized array so that a zero coordinate is still sent as a byte; a C string would
    // end at it.
    const char cmd[4] = {'T', 'P', static_cast<char>(x), static_cast<char>(y)};
    return DigoleSendString(std::string_view(cmd, 4));
}

bool DigoleDisplay::DigolePrintText(std::string_view text) {
    std::string cmd = "TT";
    cmd += ToCodePage1252(text);
    // The NUL ends the text. For example, "Hi" goes out as T, T, H, i, 0, which is five writes.
    cmd.push_back('\0');
    return DigoleSendString(cmd);
}

bool DigoleDisplay::DigoleInit() {
    DigoleSendString("DC1");
    DigoleSendString("BL\x64"sv);
    DigoleSendString("CL");
    DigoleSendString("SD0");
    DigoleSetColor(63, 63, 63);
    // The sv literal keeps both zero bytes. A plain literal would reach DigoleSendString cut at
    // the first NUL, leaving only "TP".
    return DigoleSendString("TP\0\0"sv);
}

bool DigoleDisplay::initWithFont(std::uint8_t font) {
    DigoleSendString("DC1");
    DigoleSendString("BL\x64\0"sv);
    DigoleSendString("CS0");
    DigoleSendString("CL");
    DigoleSendString("SD1");
    const char sf[4] = {'S', 'F', static_cast<char>(font), '\0'};
    DigoleSendString(std::string_view(sf, 4));
    DigoleSetColor(63, 63, 63);
    return DigoleSendString("TP\x0A\0"sv);
}

bool DigoleDisplay::DigoleInitFont3() { return initWithFont(0x33); }

bool DigoleDisplay::DigoleInitFontX() { return initWithFont(0x78); }

}  // namespace hw
