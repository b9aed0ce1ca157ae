// The packet header record of the analysis: PUSI, PID, adaptation_field_control and the payload.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vortle::psi {

constexpr std::size_t kPacketSize = 188;
constexpr std::uint16_t kPatPid = 0x0000;
constexpr std::uint16_t kSdtPid = 0x0011;
constexpr std::uint16_t kNullPid = 0x1FFF;

struct TsPacketHeader {
    const std::uint8_t* packet = nullptr;
    bool pusi = false;
    std::uint16_t pid = 0;
    std::uint8_t adaptationFieldControl = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t payloadSize = 0;  // 0..184
};

// Fills the record from a 188-byte packet; returns whether the packet has a payload.
bool ParseTSPacketHeader(const std::uint8_t* packet, TsPacketHeader& h);

}  // namespace vortle::psi
