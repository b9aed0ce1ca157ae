// The service description table of the actual stream (PID 0x11, table_id 0x42): for each service
// its provider and service names and service type, from the service descriptor when it leads the
// service's descriptor loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vortle::psi {

inline constexpr const char* kUnknownName = "?";
inline constexpr const char* kNameNotIndicated = "not indicated";

struct SdtService {
    std::uint16_t serviceId = 0;
    bool eitScheduleFlag = false;
    bool eitPresentFollowingFlag = false;
    std::uint8_t runningStatus = 0;
    bool freeCaMode = false;
    std::uint16_t descriptorsLoopLength = 0;
    // The tag of the first descriptor (none when the loop is empty).
    std::optional<std::uint8_t> firstTag;
    // From a leading service descriptor; "?" otherwise.
    std::string serviceTypeText = kUnknownName;
    std::string provider = kUnknownName;
    std::string name = kUnknownName;
};

struct SdtTable {
    std::uint8_t tableId = 0;
    std::uint16_t sectionLength = 0;
    std::uint16_t transportStreamId = 0;
    std::uint8_t versionNumber = 0;
    bool currentNextIndicator = false;
    std::uint8_t sectionNumber = 0;
    std::uint8_t lastSectionNumber = 0;
    std::uint16_t originalNetworkId = 0;
    std::vector<SdtService> services;
    // Lines for the analysis memo about services whose first descriptor is not decoded.
    std::vector<std::string> notes;

    // Parses a whole section of `size` bytes (section_length + 3, CRC included). False when a
    // length field claims more than the section holds: nothing of it is to be used.
    bool Parse(const std::uint8_t* section, std::size_t size);
};

// The text of a service_type.
std::string ServiceTypeText(std::uint8_t type);
// A name of the service descriptor, decoded from its character table (DvbText.h) to UTF-8, at most
// 1023 characters; "not indicated" when it has no bytes.
std::string DescriptorName(const std::uint8_t* bytes, std::size_t n);

}  // namespace vortle::psi
