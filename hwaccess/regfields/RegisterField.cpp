/*
 * Reads and writes the expert panel's register fields through a RegisterIo, whose functions may
 * reach the bus, replay recorded bytes, list addresses or record reads. Each field's address is
 * resolved on every call from the register name and the chip and path offset last given to
 * SetChip. Set reads the old byte, merges the value with Insert, writes only when the byte
 * changes, then reads back through Show so the control shows what the chip holds. Compose and
 * WriteComposed instead build a whole byte from the bound controls with no read.
 */
#include "hwaccess/regfields/RegisterField.h"

namespace hw::regfields {

// Example: shift 4, width 2, offset 1, byte 0x30: mask 0x30, bits 3, shown value 4.
int Extract(const Field& f, std::uint8_t byte) { return ((byte & FieldMask(f)) >> f.shift) + f.offset; }

// The value minus offset is shifted and masked, so bits beyond the width are dropped. Example:
// shift 4, width 2, offset 1, keep 0x0F, constantBits 0x80, old 0x45, value 4: keep stays 0x0F,
// old gives 0x05, constant gives 0x80, field gives 0x30, result 0xB5.
std::uint8_t Insert(const Field& f, std::uint8_t old, int value) {
    const std::uint8_t mask = FieldMask(f);
    const std::uint8_t keep = f.keep ? static_cast<std::uint8_t>(*f.keep & ~mask) : static_cast<std::uint8_t>(~mask);
    const auto bits = static_cast<std::uint8_t>((static_cast<unsigned>(value - f.offset) << f.shift) & mask);
    return static_cast<std::uint8_t>((old & keep) | (f.constantBits & ~keep & ~mask) | bits);
}

// On the STV0910 a per-path name is tried with P2_ when pathOffset is non-zero, otherwise P1_. It
// then falls back to the bare name for chip-wide registers. Other chips use the bare name only and
// ignore both path arguments.
std::optional<std::uint16_t> ResolveRegister(DemodChip chip, std::string_view name, std::uint16_t pathOffset,
                                             bool perPath) {
    const RegisterMap& map = RegisterMapOf(chip);
    if (chip == DemodChip::STV0910) {
        if (perPath) {
            std::string prefixed = (pathOffset != 0 ? "P2_" : "P1_") + std::string(name);
            if (const RegisterContent* r = map.FindByBareName(prefixed)) return r->Address;
        }
        if (const RegisterContent* r = map.FindByBareName(name)) return r->Address;
        return std::nullopt;
    }
    if (const RegisterContent* r = map.FindByBareName(name)) return r->Address;
    return std::nullopt;
}

// Linear search; when two rows name the same control, the first wins.
const Field* FieldSet::Find(std::string_view control) const {
    for (const Field& f : rows_)
        if (f.control == control) return &f;
    return nullptr;
}

std::optional<std::uint16_t> FieldSet::AddressOf(const Field& f) const {
    return ResolveRegister(chip_, f.reg, pathOffset_, f.perPath);
}

RegisterIo ReplayIo(const RegisterBytes& bytes) {
    return {[&bytes](std::uint16_t address, std::uint8_t& v) {
                const auto it = bytes.find(address);
                if (it == bytes.end()) return false;
                v = it->second;
                return true;
            },
            [](std::uint16_t, std::uint8_t) { return false; }};
}

// Every read succeeds with 0, so a read-out that branches on values follows only the zero path.
RegisterIo ListingIo(std::vector<std::uint16_t>& addresses) {
    return {[&addresses](std::uint16_t address, std::uint8_t& v) {
                addresses.push_back(address);
                v = 0;
                return true;
            },
            [](std::uint16_t, std::uint8_t) { return false; }};
}

// Only successful reads are stored; a later read of the same address overwrites the earlier byte.
RegisterIo RecordingIo(std::function<bool(std::uint16_t, std::uint8_t&)> read, RegisterBytes& bytes) {
    return {[read = std::move(read), &bytes](std::uint16_t address, std::uint8_t& v) {
                if (!read(address, v)) return false;
                bytes[address] = v;
                return true;
            },
            [](std::uint16_t, std::uint8_t) { return false; }};
}

FieldResult FieldSet::Show(std::string_view control) {
    const Field* f = Find(control);
    if (!f) return FieldResult::NoRegister;
    auto address = AddressOf(*f);
    if (!address) return FieldResult::NoRegister;
    std::uint8_t byte = 0;
    if (!io_.read(*address, byte)) return FieldResult::ReadFailed;
    // lastByte_ is updated even when no control is bound; an unbound control still gives Done.
    lastByte_ = byte;
    auto c = controls_.find(control);
    if (c != controls_.end() && c->second) c->second->Show(Extract(*f, byte));
    return FieldResult::Done;
}

// With no bound control this reports NoRegister even when a row for the control exists.
FieldResult FieldSet::Set(std::string_view control) {
    auto c = controls_.find(control);
    if (c == controls_.end() || !c->second) return FieldResult::NoRegister;
    return Set(control, c->second->Value());
}

FieldResult FieldSet::Set(std::string_view control, int value) {
    const Field* f = Find(control);
    if (!f) return FieldResult::NoRegister;
    auto address = AddressOf(*f);
    if (!address) return FieldResult::NoRegister;
    std::uint8_t old = 0;
    if (!io_.read(*address, old)) return FieldResult::ReadFailed;
    const std::uint8_t byte = Insert(*f, old, value);
    // A byte that would not change is not written again.
    const bool written = byte == old || io_.write(*address, byte);
    if (written) lastByte_ = byte;
    // The chip is read back even after a failed write, so the control shows the chip's actual
    // value. The write failure still takes priority in the result.
    const FieldResult shown = Show(control);
    if (!written) return FieldResult::WriteFailed;
    return shown == FieldResult::Done ? FieldResult::Done : FieldResult::ShowFailed;
}

void FieldSet::ShowAll() {
    for (const Field& f : rows_) Show(f.control);
}

// The first row naming the register decides perPath. A register without rows is resolved as
// per-path, which on the STV0910 still falls back to a chip-wide name.
std::optional<std::uint16_t> FieldSet::addressOfRegister(std::string_view reg) const {
    for (const Field& f : rows_)
        if (f.reg == reg) return AddressOf(f);
    return ResolveRegister(chip_, reg, pathOffset_, true);
}

FieldResult FieldSet::ReadByte(std::string_view reg, std::uint8_t& byte) {
    const auto address = addressOfRegister(reg);
    if (!address) return FieldResult::NoRegister;
    if (!io_.read(*address, byte)) return FieldResult::ReadFailed;
    lastByte_ = byte;
    return FieldResult::Done;
}

FieldResult FieldSet::WriteByte(std::string_view reg, std::uint8_t byte) {
    const auto address = addressOfRegister(reg);
    if (!address) return FieldResult::NoRegister;
    if (!io_.write(*address, byte)) return FieldResult::WriteFailed;
    lastByte_ = byte;
    return FieldResult::Done;
}

FieldResult FieldSet::ShowRegister(std::string_view reg) {
    std::uint8_t byte = 0;
    const FieldResult r = ReadByte(reg, byte);
    if (r != FieldResult::Done) return r;
    // showOnly rows are shown too; only Compose leaves them out.
    for (const Field& f : rows_) {
        if (f.reg != reg) continue;
        auto c = controls_.find(f.control);
        if (c != controls_.end() && c->second) c->second->Show(Extract(f, byte));
    }
    return FieldResult::Done;
}

// The byte starts at 0, so bits covered by no row and no constantBits are written as 0. Example:
// rows at shift 4 width 2 offset 0 (value 2) and shift 0 width 4 (value 10) give 0x2A.
std::optional<std::uint8_t> FieldSet::Compose(std::string_view reg) const {
    std::uint8_t byte = 0;
    bool any = false;
    for (const Field& f : rows_) {
        if (f.reg != reg || f.showOnly) continue;
        auto c = controls_.find(f.control);
        if (c == controls_.end() || !c->second) return std::nullopt;
        byte = static_cast<std::uint8_t>(
            byte | f.constantBits | ((static_cast<unsigned>(c->second->Value() - f.offset) << f.shift) & FieldMask(f)));
        any = true;
    }
    if (!any) return std::nullopt;
    return byte;
}

FieldResult FieldSet::WriteComposed(std::string_view reg) {
    // NoRegister covers both a register without rows and a row whose control is unbound.
    const auto byte = Compose(reg);
    if (!byte) return FieldResult::NoRegister;
    return WriteByte(reg, *byte);
}

}  // namespace hw::regfields
