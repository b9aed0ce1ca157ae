// The CRC-32 of the MPEG-2 sections: polynomial 0x04C11DB7, most significant bit first, register
// preset to 0xFFFFFFFF, no final inversion. A section is intact when the CRC over all its bytes,
// its CRC_32 field included, ends at 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vortle::psi {

// One step of the section CRC.
std::uint32_t UpdateCRC32(std::uint32_t crc, std::uint8_t byte);
// The CRC of `len` bytes from the preset value.
std::uint32_t SectionCrc32(const std::uint8_t* data, std::size_t len);

}  // namespace vortle::psi
