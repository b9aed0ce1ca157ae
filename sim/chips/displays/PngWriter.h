// A minimal PNG encoder for the simulated displays' pictures: 8-bit grey, no filtering, the image
// data in stored (uncompressed) deflate blocks, so it needs no compression library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// pixels: width x height grey levels, row by row.
std::vector<std::uint8_t> EncodePngGray(int width, int height, const std::vector<std::uint8_t>& pixels);
bool WritePngGray(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& pixels);

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace sim
