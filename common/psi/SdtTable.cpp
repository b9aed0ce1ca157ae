/*
 * Parses one SDT section into its header fields and a list of services. Names and type text come
 * only from a service descriptor that opens a service's descriptor loop; any other leading tag
 * leaves "?" and adds a note line. Every read goes through a SectionCursor that ends where the
 * CRC_32 begins, so Parse reads straight through and tests the latched error once at the end.
 */
#include "common/psi/SdtTable.h"

#include <cstdio>

#include "common/psi/DvbText.h"
#include "common/psi/SectionCursor.h"
#include "common/settings/TextEncoding.h"

namespace vortle::psi {

// Any service_type not listed gives "unknown Service".
std::string ServiceTypeText(std::uint8_t type) {
    switch (type) {
        case 0x01: return "Digital Television Service";
        case 0x02: return "Digital radio sound Service";
        case 0x03: return "Teletext Service";
        case 0x06: return "Mosaic Service";
        case 0x0C: return "Data broadcast Service";
        case 0x11: return "MPEG-2 HD Digital Television Service";
        case 0x16: return "Advanced codec SD Digital Television Service";
        case 0x19: return "Advanced codec HD Digital Television Service";
        case 0x1F: return "HEVC Digital Television Service";
        case 0xC0: return "Download data";
        case 0xC9: return "Mosaique Service";
        default: return "unknown Service";
    }
}

// An empty name gives "not indicated" rather than a blank; otherwise the decoded text is cut to
// 1023 characters.
std::string DescriptorName(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return kNameNotIndicated;
    return settings::FirstCharacters(DecodeDvbText(bytes, n), 1023);
}

bool SdtTable::Parse(const std::uint8_t* section, std::size_t size) {
    // Clearing first means a rejected section leaves no services or notes from an earlier call.
    services.clear();
    notes.clear();
    // Below 4 bytes there is not even a CRC_32, and size - 4 would wrap.
    if (size < 4) return false;
    SectionCursor c(section, size - 4);  // the body ends where the CRC_32 begins
    tableId = c.u8();
    sectionLength = c.u16() & 0x0FFF;
    transportStreamId = c.u16();
    const std::uint8_t v = c.u8();
    // version_number is bits 5..1 and current_next_indicator bit 0; e.g. 0xC3 gives version (0x61
    // & 0x1F) = 1 and current.
    versionNumber = (v >> 1) & 0x1F;
    currentNextIndicator = (v & 0x01) != 0;
    sectionNumber = c.u8();
    lastSectionNumber = c.u8();
    originalNetworkId = c.u16();
    c.skip(1);  // reserved_future_use
    // section_length counts the bytes after itself, so a 200-byte section must claim 197; any
    // other value rejects the section.
    if (!c.ok() || static_cast<std::size_t>(sectionLength) + 3 != size) return false;
    // Entries are read while at least three bytes remain before the CRC_32.
    while (c.ok() && c.remaining() > 2) {
        SdtService s;
        s.serviceId = c.u16();
        const std::uint8_t f = c.u8();
        s.eitScheduleFlag = (f & 0x02) != 0;
        s.eitPresentFollowingFlag = (f & 0x01) != 0;
        const std::uint16_t w = c.u16();
        // Top 3 bits are running_status, bit 12 free_CA_mode, low 12 the loop length; e.g. 0x8012
        // gives status 4, not scrambled, 18 bytes.
        s.runningStatus = static_cast<std::uint8_t>(w >> 13);
        s.freeCaMode = (w & 0x1000) != 0;
        s.descriptorsLoopLength = w & 0x0FFF;
        // sub steps c over the whole loop, so only its first descriptor is read and the rest are
        // skipped.
        SectionCursor loop = c.sub(s.descriptorsLoopLength);
        // A loop longer than the bytes left ends the parse, and Parse returns false.
        if (!c.ok()) break;
        if (s.descriptorsLoopLength > 0) {
            const std::uint8_t tag = loop.u8();
            const std::uint8_t len = loop.u8();
            SectionCursor d = loop.sub(len);
            if (!loop.ok()) {
                c.fail();
                break;
            }
            s.firstTag = tag;
            // The service descriptor holds the type byte, then a length-prefixed provider name and
            // a length-prefixed service name.
            if (tag == 0x48) {
                const std::uint8_t type = d.u8();
                const std::uint8_t pl = d.u8();
                const auto provider = d.bytes(pl);
                const std::uint8_t nl = d.u8();
                const auto name = d.bytes(nl);
                // A length reaching past the descriptor rejects the whole section, not just this
                // service.
                if (!d.ok()) {
                    c.fail();
                    break;
                }
                s.serviceTypeText = ServiceTypeText(type);
                s.provider = DescriptorName(provider.data(), provider.size());
                s.name = DescriptorName(name.data(), name.size());
            } else if (tag == 0x4C) {
                // The service is still listed, with "?" for its names and type.
                notes.emplace_back("Timeshift Service descriptor tag $4C trouvé dans SDT mais non décodé");
            } else {
                char buf[64];
                // The tag is printed in lowercase hex, e.g. "4a".
                std::snprintf(buf, sizeof buf, "Service descriptor tag pas trouvé: %x", tag);
                notes.emplace_back(buf);
            }
        }
        // A service is kept even when its loop is empty or its first descriptor is not decoded.
        services.push_back(std::move(s));
    }
    return c.ok();
}

}  // namespace vortle::psi
