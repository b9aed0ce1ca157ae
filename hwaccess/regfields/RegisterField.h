// Register fields of the expert panel: a field is a demodulator register named as in the register
// maps, a bit position and width, an offset between the bits and the value shown, and the control
// it is bound to. "Show" reads the register and sets the control without running its handler;
// "set" writes the control's value into its bits and shows the register again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw::regfields {

struct Field {
    std::string_view control;  // name of the control bound to it
    std::string_view reg;      // register name without path prefix and trailing blanks
    std::uint8_t shift = 0;
    std::uint8_t width = 8;
    int offset = 0;            // value shown = bits + offset
    // Bits outside the field that a write keeps from the old byte; the others are written as
    // constantBits. Default: every bit outside the field is kept.
    std::optional<std::uint8_t> keep{};
    std::uint8_t constantBits = 0;
    bool perPath = true;       // follows the receive path (P1_/P2_ on the STV0910)
    bool showOnly = false;     // a second control showing the same bits; not part of a composed write
};

constexpr std::uint8_t FieldMask(const Field& f) {
    return static_cast<std::uint8_t>(((1u << f.width) - 1u) << f.shift);
}
int Extract(const Field& f, std::uint8_t byte);
std::uint8_t Insert(const Field& f, std::uint8_t old, int value);

// Address of a register by name on the fitted chip: the bare name on the single-path chips, the
// P1_ or P2_ name (by path offset) on the STV0910 for path registers and the bare name for
// chip-wide ones. Nothing when the chip's map has no such register.
std::optional<std::uint16_t> ResolveRegister(DemodChip chip, std::string_view name, std::uint16_t pathOffset,
                                             bool perPath = true);

// The control side of a field. Show sets the control with its signals blocked.
class FieldControl {
public:
    virtual ~FieldControl() = default;
    virtual int Value() const = 0;
    virtual void Show(int value) = 0;
};

struct RegisterIo {
    std::function<bool(std::uint16_t, std::uint8_t&)> read;
    std::function<bool(std::uint16_t, std::uint8_t)> write;
};

// Register bytes read at one time and shown at another (read on the bus thread, shown on the
// window's), by address.
using RegisterBytes = std::map<std::uint16_t, std::uint8_t>;
// Reads answered from `bytes` (a register not there fails to read, as its read failed); writes
// fail. `bytes` must outlive the io.
RegisterIo ReplayIo(const RegisterBytes& bytes);
// Reads that succeed with 0 and note their addresses in order, so that a read-out run on it says
// which registers it reads when every read succeeds (for a read-out whose reads do not depend on
// the values read); writes fail.
RegisterIo ListingIo(std::vector<std::uint16_t>& addresses);
// Reads made through `read`, each byte it read noted in `bytes` (for a replay later); writes fail.
// `bytes` must outlive the io.
RegisterIo RecordingIo(std::function<bool(std::uint16_t, std::uint8_t&)> read, RegisterBytes& bytes);

enum class FieldResult { Done, NoRegister, ReadFailed, WriteFailed, ShowFailed };

class FieldSet {
public:
    FieldSet(std::span<const Field> rows, RegisterIo io) : rows_(rows), io_(std::move(io)) {}

    void SetChip(DemodChip chip, std::uint16_t pathOffset) {
        chip_ = chip;
        pathOffset_ = pathOffset;
    }
    void Bind(std::string_view control, FieldControl* c) { controls_[std::string(control)] = c; }
    // The registers read and written through `io` from now on; the io used until now.
    RegisterIo SwapIo(RegisterIo io) {
        std::swap(io, io_);
        return io;
    }

    const Field* Find(std::string_view control) const;
    std::optional<std::uint16_t> AddressOf(const Field& f) const;

    // Reads the register and shows the field on its control; a failed read changes nothing.
    FieldResult Show(std::string_view control);
    // Writes the control's value (or the value given) into the field, then shows it. A failed
    // first read skips the write; a failed write still shows the chip's value.
    FieldResult Set(std::string_view control);
    FieldResult Set(std::string_view control, int value);
    void ShowAll();
    // Reads the register once and shows every row of it.
    FieldResult ShowRegister(std::string_view reg);
    // The byte made of the bound controls of a register's rows (showOnly rows left out) and the
    // constant bits of its rows; nothing when a row has no control.
    std::optional<std::uint8_t> Compose(std::string_view reg) const;
    // Writes the composed byte (no read first).
    FieldResult WriteComposed(std::string_view reg);
    FieldResult WriteByte(std::string_view reg, std::uint8_t byte);
    FieldResult ReadByte(std::string_view reg, std::uint8_t& byte);

    // The byte last read or written by Show or Set.
    std::uint8_t LastByte() const { return lastByte_; }

private:
    std::optional<std::uint16_t> addressOfRegister(std::string_view reg) const;

    std::span<const Field> rows_;
    RegisterIo io_;
    DemodChip chip_ = DemodChip::STV0903;
    std::uint16_t pathOffset_ = 0;
    std::map<std::string, FieldControl*, std::less<>> controls_;
    std::uint8_t lastByte_ = 0;
};

}  // namespace hw::regfields
