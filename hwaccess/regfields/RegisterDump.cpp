/*
 * Builds the expert panel's register dump: file names taken from the NIM profile, demodulator
 * lines read through a caller's read function in the chip map's order, tuner lines from each
 * tuner's dumped bytes, and blocks appended to a text file. DemodDump keeps two counts. next_
 * counts registers tried, and Read() and Total() report it for progress. counter_ counts only
 * reads that succeeded and numbers the lines. DemodDumpLines drives it one register per step.
 */
#include "hwaccess/regfields/RegisterDump.h"

#include <array>
#include <cstdio>
#include <fstream>

#include "hwaccess/displays/CodePage1252.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "hwaccess/tuners/TunerDumpText.h"

namespace hw::regfields {

namespace {
// snprintf into a 256-byte buffer, so a longer line is cut to 255 characters rather than
// overrunning.
template <class... A>
std::string format(const char* fmt, A... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}
}  // namespace

// The tuner file is named after the first tuner's kind, with "AetB" added when the NIM has two
// tuners, so both tuners' lines go into that one file.
std::optional<DumpFileNames> DumpFilesOf(NimType nimType) {
    const NimProfile& nim = ProfileOf(nimType);
    if (!nim.demodChip || !nim.hasTuner()) return std::nullopt;
    // Two tuners share one file.
    return DumpFileNames{"contenu" + std::string(DemodChipName(*nim.demodChip)) + ".txt",
                         "contenu" + std::string(TunerName(nim.tunerKind())) + (nim.tunerCount > 1 ? "AetB" : "") + ".txt"};
}

// A type with no chip leaves map_ null and total_ 0, so Done() holds at once and Step never
// touches the map.
DemodDump::DemodDump(NimType nimType, DemodRead read) : read_(std::move(read)) {
    if (const auto chip = DemodChipOfNimType(nimType)) {
        map_ = &RegisterMapOf(*chip);
        total_ = map_->Count();
    }
}

bool DemodDump::Step(std::size_t count) {
    // next_ moves on even when a read fails, so that register is skipped, not retried. Example: if
    // the third read fails, the fourth register's line is numbered 3.
    for (; count > 0 && next_ < total_; --count, ++next_) {
        const RegisterContent& r = *map_->At(next_);
        std::uint8_t value = 0;
        if (!read_(r.Address, value)) continue;
        ++counter_;
        lines_.push_back(format("%3.2d -  registre n\xC2\xB0 $%X   = $%2.2X  %.*s", counter_, r.Address, value,
                                static_cast<int>(r.Name.size()), r.Name.data()));
    }
    return Done();
}

// Progress is reported after every step except the last, then once more after the loop, so the
// final call always has read equal to total. An empty map gives the single call (0, 0).
std::vector<std::string> DemodDumpLines(NimType nimType, const DemodRead& read, const DumpProgress& progress) {
    DemodDump dump(nimType, read);
    while (!dump.Step(1))
        if (progress) progress(dump.Read(), dump.Total());
    if (progress) progress(dump.Read(), dump.Total());
    return dump.Lines();
}

// Each tuner is dumped at its own slot address. When one dump fails, a line is added only if the
// chip has a failure text, with " A" or " B" after it on two-tuner NIMs.
std::vector<std::string> TunerDumpLines(NimType nimType, TunerOps& tuners) {
    std::vector<std::string> lines;
    const NimProfile& nim = ProfileOf(nimType);
    TunerChip* chip = tuners.TunerOf(nimType);
    if (!chip) return lines;
    // Two tuners are told apart as A and B.
    for (int i = 0; i < nim.tunerCount; ++i) {
        const std::string tag = nim.tunerCount > 1 ? std::string(1, static_cast<char>('A' + i)) : std::string();
        std::vector<std::uint8_t> regs;
        if (chip->DumpRegisters(nim.tuners[static_cast<std::size_t>(i)].address, regs)) {
            for (std::string& l : hw::TunerDumpLines(regs.data(), regs.size(), tag)) lines.push_back(std::move(l));
        } else if (const std::string_view failed = chip->Lines().dumpFileFailed; !failed.empty()) {
            lines.push_back(std::string(failed) + (tag.empty() ? "" : " " + tag) + " rat\xC3\xA9" "e");
        }
    }
    return lines;
}

bool AppendDumpBlock(const std::string& path, const std::vector<std::string>& lines) {
    // Binary append mode keeps the explicit CR LF as written, and each call adds after whatever
    // blocks are already in the file.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    for (const std::string& line : lines) out << ToCodePage1252(line) << "\r\n";
    // The empty line separates this block from the next one appended.
    out << "\r\n";
    return static_cast<bool>(out.flush());
}

}  // namespace hw::regfields
