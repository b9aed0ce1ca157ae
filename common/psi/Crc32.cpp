/*
 * Computes the section CRC one byte at a time through a 256-entry table built at compile time;
 * SectionCrc32 starts from all ones and returns the register without inverting it.
 */
#include "common/psi/Crc32.h"

#include <array>

namespace vortle::psi {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        // Eight shifts of the byte placed in the top bits give each table entry its remainder by
        // the polynomial.
        for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t UpdateCRC32(std::uint32_t crc, std::uint8_t byte) { return kTable[((crc >> 24) ^ byte) & 0xFF] ^ (crc << 8); }

std::uint32_t SectionCrc32(const std::uint8_t* data, std::size_t len) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < len; ++i) crc = UpdateCRC32(crc, data[i]);
    return crc;
}

}  // namespace vortle::psi
