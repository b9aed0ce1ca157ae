/*
 * Splits the byte stream written to a Digole display into commands. DigoleDecoder::feed collects
 * name bytes until they match an entry in kCommands, then takes that command's fixed number of
 * argument bytes or, for a count of -1, text up to a NUL. Bytes that start no name become "?"
 * runs. SimDigole keeps the raw bytes, forwards each one to the decoder, and renders the decoded
 * commands as texts or a log.
 */
#include "sim/chips/displays/SimDigole.h"

#include <cstdio>
#include <string_view>

namespace sim {

namespace {
struct CommandDef {
    std::string_view name;
    int args;  // -1: text up to a NUL
};
// No name is the prefix of another, so the first complete match is the command.
constexpr CommandDef kCommands[] = {
    {"CL", 0},  {"CS", 1},  {"CC", 4},  {"DC", 1},  {"DR", 4},  {"DP", 2},  {"LN", 4},
    {"FR", 4},  {"SD", 1},  {"SF", 1},  {"SC", 1},  {"BL", 1},  {"BGC", 1}, {"TP", 2},
    {"TT", -1}, {"TRT", 0}, {"ESC", 3},
};

const CommandDef* Exact(const std::string& s) {
    for (const CommandDef& c : kCommands)
        if (c.name == s) return &c;
    return nullptr;
}

bool Prefix(const std::string& s) {
    for (const CommandDef& c : kCommands)
        if (c.name.size() > s.size() && c.name.substr(0, s.size()) == s) return true;
    return false;
}
}  // namespace

void DigoleDecoder::clear() {
    commands_.clear();
    name_.clear();
    inCommand_ = false;
    current_ = {};
    argsLeft_ = 0;
}

void DigoleDecoder::finishCommand() {
    commands_.push_back(current_);
    current_ = {};
    inCommand_ = false;
}

void DigoleDecoder::unknown(std::uint8_t byte) {
    // Consecutive unknown bytes join one "?" entry; any decoded command in between starts a new
    // one.
    if (commands_.empty() || commands_.back().name != "?") commands_.push_back({"?", {}, {}});
    commands_.back().args.push_back(byte);
}

void DigoleDecoder::feed(std::uint8_t byte) {
    if (inCommand_) {
        if (argsLeft_ < 0) {
            if (byte == 0)
                finishCommand();
            else
                current_.text.push_back(static_cast<char>(byte));
        } else {
            current_.args.push_back(byte);
            if (--argsLeft_ == 0) finishCommand();
        }
        return;
    }
    // A NUL inside a partly received name is appended, fails the prefix test, and is then re-fed
    // with an empty name, where it is dropped as a separator.
    if (name_.empty() && byte == 0) return;  // separator
    name_.push_back(static_cast<char>(byte));
    if (const CommandDef* def = Exact(name_)) {
        current_ = {std::string(def->name), {}, {}};
        name_.clear();
        inCommand_ = true;
        argsLeft_ = def->args;
        if (argsLeft_ == 0) finishCommand();
        return;
    }
    if (Prefix(name_)) return;
    // No command begins so: the first byte is unknown, the rest is read again.
    const std::string rest = name_.substr(1);
    unknown(static_cast<std::uint8_t>(name_[0]));
    name_.clear();
    for (char c : rest) feed(static_cast<std::uint8_t>(c));
}

SimDigole::SimDigole(std::uint8_t address) : address_(static_cast<std::uint8_t>(address & 0xFE)) {}

bool SimDigole::addressed(std::uint8_t addressByte) {
    // The address byte is compared whole, so the read address (bit 0 set) is not acknowledged.
    selected_ = addressByte == address_;
    return selected_;
}

bool SimDigole::writeByte(std::uint8_t value) {
    if (!selected_) return false;
    bytes_.push_back(value);
    decoder_.feed(value);
    return true;
}

std::vector<std::string> SimDigole::texts() const {
    std::vector<std::string> out;
    for (const DigoleCommand& c : decoder_.commands())
        if (c.name == "TT") out.push_back(c.text);
    return out;
}

std::string SimDigole::logText() const {
    std::string out;
    char hex[4];
    for (const DigoleCommand& c : decoder_.commands()) {
        out += c.name;
        if (c.name == "TT") out += " \"" + c.text + "\"";
        for (std::uint8_t a : c.args) {
            std::snprintf(hex, sizeof hex, " %02X", a);
            out += hex;
        }
        out += "\n";
    }
    return out;
}

void SimDigole::clearLog() {
    bytes_.clear();
    decoder_.clear();
}

}  // namespace sim
