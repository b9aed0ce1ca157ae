/*
 * Moves register bits between a tuner chip and bound panel controls: ShowRegister reads one
 * register and shows each bound row's value, Compose lays the bound writable rows over an old
 * byte, and Update chains read, Compose and write. Rows pick their register by number and use
 * Extract and Insert through the shared Field form.
 */
#include "hwaccess/regfields/TunerFields.h"

namespace hw::regfields {

namespace {
constexpr TunerField kStv6120Routing[] = {
    {.control = "Path1", .reg = 10, .shift = 0},
    {.control = "Path2", .reg = 10, .shift = 1},
    {.control = "LNAAonoff", .reg = 10, .shift = 2},
    {.control = "LNABonoff", .reg = 10, .shift = 3},
    {.control = "LNAConoff", .reg = 10, .shift = 4},
    {.control = "LNADonOff", .reg = 10, .shift = 5},
    {.control = "RFinputPath1Rg", .reg = 9, .shift = 0, .width = 2, .offset = -1},
    {.control = "RFinputPath2Rg", .reg = 9, .shift = 2, .width = 2, .offset = -1},
    {.control = "SYN1", .reg = 1, .shift = 5, .writable = false},
    {.control = "SD1off", .reg = 1, .shift = 6, .writable = false},
    {.control = "SYN2", .reg = 11, .shift = 5, .writable = false},
    {.control = "SD2off", .reg = 11, .shift = 6, .writable = false},
};

// The Field's register stays default; the loops below select rows by TunerField::reg before
// converting.
Field asField(const TunerField& t) {
    return Field{.control = t.control, .reg = {}, .shift = t.shift, .width = t.width, .offset = t.offset};
}
}  // namespace

std::span<const TunerField> Stv6120RoutingFields() { return kStv6120Routing; }

const TunerField* TunerFieldSet::Find(std::string_view control) const {
    // The first row with the name wins.
    for (const TunerField& f : rows_)
        if (f.control == control) return &f;
    return nullptr;
}

bool TunerFieldSet::ShowRegister(int reg) {
    std::uint8_t byte = 0;
    if (!read_(reg, byte)) return false;
    for (const TunerField& f : rows_) {
        if (f.reg != reg) continue;
        auto c = controls_.find(f.control);
        // A control bound to nullptr is skipped like an unbound one.
        if (c != controls_.end() && c->second) c->second->Show(Extract(asField(f), byte));
    }
    return true;
}

std::uint8_t TunerFieldSet::Compose(int reg, std::uint8_t old) const {
    std::uint8_t byte = old;
    for (const TunerField& f : rows_) {
        // Shown-only rows such as SYN1, and rows without a bound control, keep their bits from
        // old.
        if (f.reg != reg || !f.writable) continue;
        auto c = controls_.find(f.control);
        if (c != controls_.end() && c->second) byte = Insert(asField(f), byte, c->second->Value());
    }
    return byte;
}

bool TunerFieldSet::Update(int reg) {
    std::uint8_t old = 0;
    // A failed read returns false before any write, since old would be unknown.
    if (!read_(reg, old)) return false;
    return write_(reg, Compose(reg, old));
}

}  // namespace hw::regfields
