/*
 * Implements the register-map look-ups as linear scans that return the first matching entry, and
 * hands out one map object per chip, built on first use. Bare-name look-ups compare entries with
 * their trailing blanks removed.
 */
#include "hwaccess/regmaps/RegisterMaps.h"

#include "hwaccess/nim/NimProfile.h"

namespace hw {

std::string_view BareRegisterName(std::string_view name) {
    // An all-blank or empty name yields an empty view; "P1_DSTATUS " yields "P1_DSTATUS".
    const auto end = name.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1);
}

const RegisterContent* RegisterMap::At(std::size_t index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

std::optional<std::size_t> RegisterMap::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name) return i;
    return std::nullopt;
}

std::optional<std::size_t> RegisterMap::IndexOfBareName(std::string_view bareName) const {
    // An empty argument is refused so that it cannot match an all-blank entry, and a blank-ended
    // one could never equal a bare name.
    if (bareName.empty() || bareName.back() == ' ') return std::nullopt;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (BareRegisterName(entries_[i].Name) == bareName) return i;
    return std::nullopt;
}

std::optional<std::size_t> RegisterMap::IndexOfAddress(std::uint16_t address) const {
    // If two entries share an address, the first in table order is returned.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Address == address) return i;
    return std::nullopt;
}

const RegisterContent* RegisterMap::FindByName(std::string_view name) const {
    const auto i = IndexOfName(name);
    return i ? &entries_[*i] : nullptr;
}

const RegisterContent* RegisterMap::FindByBareName(std::string_view bareName) const {
    const auto i = IndexOfBareName(bareName);
    return i ? &entries_[*i] : nullptr;
}

const RegisterContent* RegisterMap::FindByAddress(std::uint16_t address) const {
    const auto i = IndexOfAddress(address);
    return i ? &entries_[*i] : nullptr;
}

const RegisterMap& RegisterMapOf(DemodChip chip) {
    static const RegisterMap stv0903{STV0903Registers};
    static const RegisterMap stv0913{STV0913Registers};
    static const RegisterMap stv0910{STV0910Registers};
    // A value outside the three enumerators falls through to the STV0910 map.
    switch (chip) {
    case DemodChip::STV0903: return stv0903;
    case DemodChip::STV0913: return stv0913;
    case DemodChip::STV0910: break;
    }
    return stv0910;
}

// Passes on the demodChip of the type's NIM profile.
std::optional<DemodChip> DemodChipOfNimType(NimType nimType) { return ProfileOf(nimType).demodChip; }

}  // namespace hw
