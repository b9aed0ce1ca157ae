// Tuner registers as text: the one-line register display of the expert panel and the lines of
// the tuner dump files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hw {

// Each byte as " %X - " (" $%X - " with dollar, the STB6100 form), joined.
std::string TunerRegisterText(const std::uint8_t* regs, std::size_t count, bool dollar = false);

// One line per register from 0: "valeur du registre n° %2.2d  = ($%2.2X)." or, with a tuner tag
// ("A", "B"), "valeur du registre n° %2.2d A = ($%2.2X).".
std::vector<std::string> TunerDumpLines(const std::uint8_t* regs, std::size_t count,
                                        const std::string& tag = std::string());

// Appends the lines to the file (created when missing) in the 8-bit code page with CR LF ends,
// followed by one empty line. False when the file cannot be opened or written.
bool AppendDumpBlock(const std::string& path, const std::vector<std::string>& lines);

}  // namespace hw
