// The program association table (PID 0): program numbers and the PIDs of their PMTs (or, for
// program number 0, the network PID).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortle::psi {

struct PatEntry {
    std::uint16_t programNumber = 0;
    std::uint16_t pid = 0;  // 13 bits
};

struct PatTable {
    std::uint8_t tableId = 0;
    bool sectionSyntaxIndicator = false;
    std::uint16_t sectionLength = 0;
    std::uint16_t transportStreamId = 0;
    std::uint8_t versionNumber = 0;
    bool currentNextIndicator = false;
    std::uint8_t sectionNumber = 0;
    std::uint8_t lastSectionNumber = 0;
    std::vector<PatEntry> entries;

    // Parses a whole section of `size` bytes (section_length + 3, CRC included). False when the
    // section does not hold what its fields claim.
    bool Parse(const std::uint8_t* section, std::size_t size);
    // A section that is put to use: table_id 0 and current.
    bool Applicable() const { return tableId == 0 && currentNextIndicator; }
};

}  // namespace vortle::psi
