#include "hwaccess/regfields/RegisterDump.h"

#include <array>
#include <cstdio>
#include <fstream>

#include "hwaccess/displays/CodePage1252.h"
#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw::regfields {

namespace {
constexpr std::uint8_t kTunerA = 0xC0;
constexpr std::uint8_t kTunerB = 0xC6;

template <class... A>
std::string format(const char* fmt, A... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

template <std::size_t N>
void tunerLines(std::vector<std::string>& out, const std::array<std::uint8_t, N>& regs, const char* fmt) {
    for (std::size_t i = 0; i < N; ++i) out.push_back(format(fmt, static_cast<int>(i), regs[i]));
}
}  // namespace

std::optional<DumpFileNames> DumpFilesOf(NimType nimType) {
    switch (static_cast<int>(nimType)) {
    case 1: return DumpFileNames{"contenuSTV0903.txt", "contenuSTV6110.txt"};
    case 2: return DumpFileNames{"contenuSTV0913.txt", "contenuSTV6111.txt"};
    case 3: return DumpFileNames{"contenuSTV0903.txt", "contenuSTB6100.txt"};
    case 4: return DumpFileNames{"contenuSTV0903.txt", "contenuSTV6110.txt"};
    case 5:
    case 6: return DumpFileNames{"contenuSTV0910.txt", "contenuSTV6120.txt"};
    case 7: return DumpFileNames{"contenuSTV0910.txt", "contenuSTV6111AetB.txt"};
    default: return std::nullopt;
    }
}

DemodDump::DemodDump(NimType nimType, DemodRead read) : read_(std::move(read)) {
    if (const auto chip = DemodChipOfNimType(nimType)) {
        map_ = &RegisterMapOf(*chip);
        total_ = map_->Count();
    }
}

bool DemodDump::Step(std::size_t count) {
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

std::vector<std::string> DemodDumpLines(NimType nimType, const DemodRead& read, const DumpProgress& progress) {
    DemodDump dump(nimType, read);
    while (!dump.Step(1))
        if (progress) progress(dump.Read(), dump.Total());
    if (progress) progress(dump.Read(), dump.Total());
    return dump.Lines();
}

std::vector<std::string> TunerDumpLines(NimType nimType, TunerOps& tuners) {
    std::vector<std::string> lines;
    const char* plain = "valeur du registre n\xC2\xB0 %2.2d  = ($%2.2X).";
    switch (static_cast<int>(nimType)) {
    case 1:
    case 4: {
        std::array<std::uint8_t, 8> regs{};
        if (tuners.DumpSTV6110(kTunerA, regs)) tunerLines(lines, regs, plain);
        break;
    }
    case 2: {
        std::array<std::uint8_t, 11> regs{};
        if (tuners.DumpSTV6111(kTunerA, regs)) tunerLines(lines, regs, plain);
        else lines.push_back("lecture tuner rat\xC3\xA9" "e");
        break;
    }
    case 3: {
        std::array<std::uint8_t, 12> regs{};
        if (tuners.DumpSTB6100(kTunerA, regs)) tunerLines(lines, regs, plain);
        break;
    }
    case 5:
    case 6: {
        std::array<std::uint8_t, 25> regs{};
        if (tuners.DumpSTV6120(kTunerA, regs)) tunerLines(lines, regs, plain);
        break;
    }
    case 7: {
        std::array<std::uint8_t, 11> regs{};
        if (tuners.DumpSTV6111(kTunerA, regs)) tunerLines(lines, regs, "valeur du registre n\xC2\xB0 %2.2d A = ($%2.2X).");
        else lines.push_back("lecture tuner A rat\xC3\xA9" "e");
        regs = {};
        if (tuners.DumpSTV6111(kTunerB, regs)) tunerLines(lines, regs, "valeur du registre n\xC2\xB0 %2.2d B = ($%2.2X).");
        else lines.push_back("lecture tuner B rat\xC3\xA9" "e");
        break;
    }
    default: break;
    }
    return lines;
}

bool AppendDumpBlock(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    for (const std::string& line : lines) out << ToCodePage1252(line) << "\r\n";
    out << "\r\n";
    return static_cast<bool>(out.flush());
}

}  // namespace hw::regfields
