// Register maps of the three demodulators: one constant table per chip that gives every register
// its name and its 16-bit address, in the chips' published table order. The register dumps and the
// expert register panel read them by index, by name or by address; the default register
// sequences name their registers through them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace hw {

// One map entry. Some names end in one to three blanks, which belong to the name as shown.
struct RegisterContent {
    std::string_view Name;
    std::uint16_t Address;
    bool ReadOnly;  // false in every entry of the three maps
};

// The constant tables, in table order (unit STV0903Registers and its two siblings).
extern const std::array<RegisterContent, 405> STV0903Registers;
extern const std::array<RegisterContent, 408> STV0913Registers;
// Path registers named P1_... and P2_...; chip-wide registers without prefix.
extern const std::array<RegisterContent, 960> STV0910Registers;

enum class DemodChip { STV0903, STV0913, STV0910 };

// The name without its trailing blanks.
std::string_view BareRegisterName(std::string_view name);

// Read-only view of one map with its look-ups. Look-ups scan the table in order.
class RegisterMap {
public:
    constexpr explicit RegisterMap(std::span<const RegisterContent> entries) : entries_(entries) {}

    std::size_t Count() const { return entries_.size(); }
    std::span<const RegisterContent> Entries() const { return entries_; }
    // nullptr when index is past the end.
    const RegisterContent* At(std::size_t index) const;

    // Exact name, trailing blanks included: "P1_DSTATUS" finds nothing, "P1_DSTATUS " finds it.
    std::optional<std::size_t> IndexOfName(std::string_view name) const;
    // Name written without trailing blanks (as register names are written in code); a name given
    // with trailing blanks finds nothing here.
    std::optional<std::size_t> IndexOfBareName(std::string_view bareName) const;
    std::optional<std::size_t> IndexOfAddress(std::uint16_t address) const;

    const RegisterContent* FindByName(std::string_view name) const;
    const RegisterContent* FindByBareName(std::string_view bareName) const;
    const RegisterContent* FindByAddress(std::uint16_t address) const;

private:
    std::span<const RegisterContent> entries_;
};

const RegisterMap& RegisterMapOf(DemodChip chip);

enum class NimType : std::uint8_t;
// The chip that a NIM type carries: 1, 3, 4 STV0903; 2 STV0913; 5, 6, 7 STV0910; none for 0.
std::optional<DemodChip> DemodChipOfNimType(NimType nimType);

}  // namespace hw
