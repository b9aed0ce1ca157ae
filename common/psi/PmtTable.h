// The program map table of one program: its PCR PID, program-info descriptors and elementary
// streams. Private streams (stream_type 0x06) are re-typed from their descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortle::psi {

struct PmtStream {
    std::uint8_t streamType = 0;  // after re-typing
    std::uint16_t elementaryPid = 0;
    std::uint16_t esInfoLength = 0;
    std::vector<std::uint8_t> descriptors;
};

struct PmtTable {
    static constexpr std::size_t kMaxStreams = 256;
    static constexpr std::uint8_t kNoVersion = 255;

    std::uint8_t tableId = 0;
    bool sectionSyntaxIndicator = false;
    std::uint16_t sectionLength = 0;
    std::uint16_t programNumber = 0;
    std::uint8_t versionNumber = kNoVersion;
    bool currentNextIndicator = false;
    std::uint8_t sectionNumber = 0;
    std::uint8_t lastSectionNumber = 0;
    std::uint16_t pcrPid = 0x1FFF;
    std::uint16_t programInfoLength = 0;
    std::vector<std::uint8_t> programInfo;
    std::vector<PmtStream> streams;
    std::uint32_t crc32 = 0;
    // table_id 2 and the entries end exactly where the CRC_32 begins.
    bool complete = false;

    // Parses a whole section of `size` bytes (section_length + 3, CRC included).
    void Parse(const std::uint8_t* section, std::size_t size);
};

// The stream_type a private stream (0x06) takes from its descriptors: a registration "HEVC" or
// "AC-3", an AC-3 or enhanced AC-3 descriptor, or a subtitling descriptor (0: neither video nor
// audio). The scan stops at the first descriptor of another kind.
std::uint8_t RetypePrivateStream(const std::uint8_t* descriptors, std::size_t size);

}  // namespace vortle::psi
