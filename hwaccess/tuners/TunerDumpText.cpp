/*
 * Formats tuner register values as one display string or as numbered log lines, and appends such
 * lines to a file.
 */
#include "hwaccess/tuners/TunerDumpText.h"

#include <cstdio>
#include <fstream>

#include "hwaccess/displays/CodePage1252.h"

namespace hw {

std::string TunerRegisterText(const std::uint8_t* regs, std::size_t count, bool dollar) {
    std::string out;
    char buf[16];
    for (std::size_t i = 0; i < count; ++i) {
        // Each value is written in uppercase hex without padding: 0x0E gives " E - ", or " $E - "
        // with dollar.
        std::snprintf(buf, sizeof buf, dollar ? " $%X - " : " %X - ", static_cast<unsigned>(regs[i]));
        out += buf;
    }
    return out;
}

std::vector<std::string> TunerDumpLines(const std::uint8_t* regs, std::size_t count,
                                        const std::string& tag) {
    std::vector<std::string> lines;
    char buf[96];
    for (std::size_t i = 0; i < count; ++i) {
        // The index is two decimal digits and the value two hex digits, so register 3 holding 0x5
        // gives "03" and "($05)".
        std::snprintf(buf, sizeof buf, "valeur du registre n\u00B0 %2.2d %s = ($%2.2X).",
                      static_cast<int>(i), tag.c_str(), static_cast<unsigned>(regs[i]));
        lines.emplace_back(buf);
    }
    return lines;
}

bool AppendDumpBlock(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    // Each line is converted to code page 1252 and ends in CRLF, and a blank line closes the
    // block; the result is the stream's state after the flush.
    for (const std::string& line : lines) out << ToCodePage1252(line) << "\r\n";
    out << "\r\n";
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace hw
