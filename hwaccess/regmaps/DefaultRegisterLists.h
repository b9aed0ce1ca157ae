// The default (register, value) lists as written down per chip, by register name. Used only by
// DefaultRegisterSequences.cpp, which resolves the names through the register maps; callers use
// the resolved sequences of DefaultRegisterSequences.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hw::defaultlists {

struct NamedWrite {
    std::string_view Name;  // map name without trailing blanks (and, on the STV0910, without P1_/P2_)
    std::uint8_t Value;
};

extern const std::array<NamedWrite, 274> STV0903List;
extern const std::array<NamedWrite, 273> STV0913List;

// STV0910 list segments; DefaultRegisterSequences.cpp puts them in write order.
extern const std::array<NamedWrite, 10> STV0910CommonStart;
extern const std::array<NamedWrite, 58> STV0910CommonClock;
extern const std::array<NamedWrite, 30> STV0910CommonLdpc;
extern const std::array<NamedWrite, 12> STV0910CommonStream;
extern const std::array<NamedWrite, 1> STV0910CommonEnd;
extern const std::array<NamedWrite, 261> STV0910PathList;
extern const std::array<NamedWrite, 5> STV0910Path2Values;

}  // namespace hw::defaultlists
