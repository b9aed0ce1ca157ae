// Read-backs of demodulator registers onto a panel's controls: a table gives, for each register,
// the parts of its byte that controls show (a hex text " $%x", a decimal text or a bar's
// position). A panel binds the controls it has; a register none of whose controls is bound is not
// read. The table of the delineator, carrier-loop and LDPC read-back serves the receiver's debug
// panel and the scanner's receive path alike; their differences are the path, the chip and the
// controls they bind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw::regfields {

enum class ReadoutKind : std::uint8_t { Hex, Decimal, Position };

// One part of a register byte on one control: (byte >> shift) & mask.
struct ReadoutTarget {
    std::string_view control;  // empty: no target
    ReadoutKind kind = ReadoutKind::Hex;
    std::uint8_t shift = 0;
    std::uint8_t mask = 0xFF;
};

struct StatusRow {
    std::string_view reg;   // register name without path prefix
    bool perPath = true;    // a path register (P1_/P2_ on the STV0910); else chip-wide
    bool dualOnly = false;  // read on the STV0910 only
    std::array<ReadoutTarget, 5> targets{};
};

int ReadoutValue(const ReadoutTarget& t, std::uint8_t byte);
// " $%x" of the value, with upper- or lower-case digits.
std::string ReadoutHexText(int value, bool upperCase);

// Frame delineator status and settings, timing observation, BCH errors, the DVB-S2 carrier-loop
// coefficients (mantissa bits 5..4, exponent bits 3..0) and the LDPC settings of QPSK 5/6,
// 8PSK 5/6, 16APSK 3/4 and 5/6.
std::span<const StatusRow> DelineatorStatusRows();

class StatusReadout {
public:
    using Read = std::function<bool(std::uint16_t address, std::uint8_t& value)>;
    // Register bytes read by the last Show, by register name.
    using Bytes = std::map<std::string, std::uint8_t, std::less<>>;

    explicit StatusReadout(std::span<const StatusRow> rows, bool upperCaseHex = true)
        : rows_(rows), upperCaseHex_(upperCaseHex) {}

    // Texts take hex and decimal targets, positions take bar targets.
    void BindText(std::string_view control, std::function<void(const std::string&)> show);
    void BindPosition(std::string_view control, std::function<void(int)> show);
    bool Bound(std::string_view control) const;

    // Reads, in table order, each register that has a bound control and exists on the chip (the
    // STV0910's P1_ or P2_ register by the path offset for path registers); a read that fails
    // leaves that register's controls as they are.
    Bytes Show(const Read& read, DemodChip chip, std::uint16_t pathOffset) const;

private:
    std::span<const StatusRow> rows_;
    bool upperCaseHex_;
    std::map<std::string, std::function<void(const std::string&)>, std::less<>> texts_;
    std::map<std::string, std::function<void(int)>, std::less<>> positions_;
};

}  // namespace hw::regfields
