// The register dump of the expert panel: every demodulator register of the fitted chip's map and
// the tuner's registers, as lines appended to two text files in the working directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "hwaccess/tuners/TunerOps.h"

namespace hw::regfields {

struct DumpFileNames {
    std::string demod;
    std::string tuner;
};
// Nothing for a NIM type without a demodulator (type 0).
std::optional<DumpFileNames> DumpFilesOf(NimType nimType);

using DemodRead = std::function<bool(std::uint16_t address, std::uint8_t& value)>;
// progress(registers read so far, registers in the map)
using DumpProgress = std::function<void(std::size_t, std::size_t)>;

// The demodulator dump read a few registers at a time, so that a window can show its progress
// between steps.
class DemodDump {
public:
    DemodDump(NimType nimType, DemodRead read);
    // Reads up to count further registers; true when the map is done.
    bool Step(std::size_t count);
    bool Done() const { return next_ >= total_; }
    std::size_t Read() const { return next_; }
    std::size_t Total() const { return total_; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    const RegisterMap* map_ = nullptr;
    DemodRead read_;
    std::size_t next_ = 0, total_ = 0;
    int counter_ = 0;
    std::vector<std::string> lines_;
};

// One line per register read, in map order, numbered from 1 over the lines written; a failed read
// writes no line.
std::vector<std::string> DemodDumpLines(NimType nimType, const DemodRead& read, const DumpProgress& progress = {});
std::vector<std::string> TunerDumpLines(NimType nimType, TunerOps& tuners);

// Appends the lines and one empty line, CR LF line ends, in code page 1252. False when the file
// cannot be opened or written.
bool AppendDumpBlock(const std::string& path, const std::vector<std::string>& lines);

}  // namespace hw::regfields
