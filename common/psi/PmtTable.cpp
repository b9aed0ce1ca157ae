/*
 * Parses one PMT section into PmtTable: the header, then the program-info descriptors and the
 * CRC_32 taken from the last four bytes, then one PmtStream per entry, whose type 0x06 is replaced
 * through RetypePrivateStream. Parse clears its lists first. It sets complete only when no read
 * failed, table_id is 2 and section_length plus 3 equals the size.
 */
#include "common/psi/PmtTable.h"

#include <string>

#include "common/psi/SectionCursor.h"

namespace vortle::psi {

std::uint8_t RetypePrivateStream(const std::uint8_t* descriptors, std::size_t size) {
    std::uint8_t type = 0x06;
    SectionCursor c(descriptors, size);
    while (c.remaining() >= 2) {
        const std::uint8_t tag = c.u8();
        const std::uint8_t len = c.u8();
        SectionCursor body = c.sub(len);
        if (!c.ok()) break;  // a descriptor longer than the loop: nothing more to trust
        switch (tag) {
            case 0x05: {
                // Only one to eight bytes are read as the registration word, and non-printable
                // bytes are dropped from it, so "HEVC" must match exactly.
                if (len < 1 || len > 8) break;
                std::string word;
                for (std::uint8_t b : body.bytes(len))
                    if (b >= 0x20 && b <= 0x7F) word += static_cast<char>(b);
                if (word == "HEVC") type = 0x24;
                else if (word == "AC-3") type = 0x81;
                break;
            }
            case 0x0A:
            // These tags leave the type as it is and let the scan go on.
            case 0x52: break;
            case 0x59: type = 0; break;
            case 0x6A: type = 0x81; break;
            case 0x7A: type = 0x87; break;
            default: return type;
        }
    }
    return type;
}

void PmtTable::Parse(const std::uint8_t* section, std::size_t size) {
    complete = false;
    programInfo.clear();
    streams.clear();
    if (size < 4) return;
    SectionCursor c(section, size - 4);  // the body ends where the CRC_32 begins
    tableId = c.u8();
    const std::uint16_t w = c.u16();
    sectionSyntaxIndicator = (w & 0x8000) != 0;
    sectionLength = w & 0x0FFF;
    programNumber = c.u16();
    const std::uint8_t v = c.u8();
    versionNumber = (v >> 1) & 0x1F;
    currentNextIndicator = (v & 0x01) != 0;
    sectionNumber = c.u8();
    lastSectionNumber = c.u8();
    pcrPid = c.u16() & 0x1FFF;
    programInfoLength = c.u16() & 0x0FFF;
    const auto info = c.bytes(programInfoLength);
    programInfo.assign(info.begin(), info.end());
    // Read straight from the section rather than through the cursor, so it is set even when the
    // body fails.
    crc32 = static_cast<std::uint32_t>(section[size - 4]) << 24 | section[size - 3] << 16 | section[size - 2] << 8 |
            section[size - 1];
    while (c.ok() && c.remaining() > 0) {
        // A 257th stream entry fails the cursor, which keeps complete false.
        if (streams.size() == kMaxStreams) {
            c.fail();
            break;
        }
        PmtStream s;
        s.streamType = c.u8();
        s.elementaryPid = c.u16() & 0x1FFF;
        s.esInfoLength = c.u16() & 0x0FFF;
        const auto d = c.bytes(s.esInfoLength);
        // A cut-short descriptor loop ends the list without adding the partial stream.
        if (!c.ok()) break;
        s.descriptors.assign(d.begin(), d.end());
        if (s.streamType == 0x06) s.streamType = RetypePrivateStream(s.descriptors.data(), s.descriptors.size());
        streams.push_back(std::move(s));
    }
    complete = c.ok() && tableId == 2 && static_cast<std::size_t>(sectionLength) + 3 == size;
}

}  // namespace vortle::psi
