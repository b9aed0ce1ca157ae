// Register fields of a tuner-bus chip (8-bit register numbers, no register map): the same rows as
// the demodulator's fields, a register number in place of a name. "Show" reads a register once and
// sets every control of its rows with their handlers quiet; "compose" makes the byte of a write
// from the controls and the bits of the old byte that the rows leave alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hwaccess/regfields/RegisterField.h"

namespace hw::regfields {

struct TunerField {
    std::string_view control;
    int reg = 0;  // register number on the chip
    std::uint8_t shift = 0;
    std::uint8_t width = 1;
    int offset = 0;  // value shown = bits + offset
    bool writable = true;  // false: shown only, its bits are kept by a composed write
};

// The STV6120's input routing: register 10 (path and amplifier switches), 9 (RF input of each
// path, item = bits - 1), 1 and 11 (synthesiser on and shutdown of the two paths).
std::span<const TunerField> Stv6120RoutingFields();

class TunerFieldSet {
public:
    using Read = std::function<bool(int reg, std::uint8_t& value)>;
    using Write = std::function<bool(int reg, std::uint8_t value)>;
    TunerFieldSet(std::span<const TunerField> rows, Read read, Write write)
        : rows_(rows), read_(std::move(read)), write_(std::move(write)) {}

    void Bind(std::string_view control, FieldControl* c) { controls_[std::string(control)] = c; }
    const TunerField* Find(std::string_view control) const;
    // Reads the register once and shows each bound row of it; false (nothing shown) on a failed read.
    bool ShowRegister(int reg);
    // The byte of a write: the writable bound rows of the register from their controls, the other
    // bits from old.
    std::uint8_t Compose(int reg, std::uint8_t old) const;
    // Read, compose, write. A failed read writes nothing.
    bool Update(int reg);

private:
    std::span<const TunerField> rows_;
    Read read_;
    Write write_;
    std::map<std::string, FieldControl*, std::less<>> controls_;
};

}  // namespace hw::regfields
