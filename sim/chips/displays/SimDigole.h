// Simulated Digole serial-command display (0x4E): every byte written to it is logged raw and fed
// to a command decoder that splits the stream into commands with their arguments. NUL bytes
// between commands are separators; bytes that begin no known command are kept as unknown runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/I2cSlave.h"

namespace sim {

struct DigoleCommand {
    std::string name;                // "CL", "TT", ...; "?" for an unknown run
    std::vector<std::uint8_t> args;  // argument bytes (the bytes of an unknown run)
    std::string text;                // "TT": the text up to its NUL
    bool operator==(const DigoleCommand&) const = default;
};

// The decoder alone, for feeding bytes from anywhere.
class DigoleDecoder {
public:
    void feed(std::uint8_t byte);
    const std::vector<DigoleCommand>& commands() const { return commands_; }
    // The command being received, if one is incomplete (e.g. a text without its NUL yet).
    bool pending() const { return !name_.empty() || inCommand_; }
    void clear();

private:
    void finishCommand();
    void unknown(std::uint8_t byte);

    std::vector<DigoleCommand> commands_;
    std::string name_;      // prefix of a command name received so far
    bool inCommand_ = false;
    DigoleCommand current_;
    int argsLeft_ = 0;      // -1: text up to NUL
};

class SimDigole final : public I2cSlave {
public:
    explicit SimDigole(std::uint8_t address = 0x4E);

    bool addressed(std::uint8_t addressByte) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override { return 0xFF; }
    void stop() override { selected_ = false; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const std::vector<DigoleCommand>& commands() const { return decoder_.commands(); }
    // The texts of the "TT" commands, in order.
    std::vector<std::string> texts() const;
    // One line per command, e.g. "TP 0A 00", "TT \"Tuner\"", "? FF".
    std::string logText() const;
    void clearLog();

private:
    std::uint8_t address_;
    bool selected_ = false;
    std::vector<std::uint8_t> bytes_;
    DigoleDecoder decoder_;
};

}  // namespace sim
