/*
 * Fills a PatTable from one section: the header fields first, then four-byte entries until the
 * body before the CRC runs out. Parse returns false when a read fails or section_length plus 3
 * differs from the size.
 */
#include "common/psi/PatTable.h"

#include "common/psi/SectionCursor.h"

namespace vortle::psi {

bool PatTable::Parse(const std::uint8_t* section, std::size_t size) {
    entries.clear();
    if (size < 4) return false;
    SectionCursor c(section, size - 4);  // the CRC_32 is not part of the body
    tableId = c.u8();
    const std::uint16_t w = c.u16();
    sectionSyntaxIndicator = (w & 0x8000) != 0;
    sectionLength = w & 0x0FFF;
    transportStreamId = c.u16();
    const std::uint8_t v = c.u8();
    versionNumber = (v >> 1) & 0x1F;
    currentNextIndicator = (v & 0x01) != 0;
    sectionNumber = c.u8();
    lastSectionNumber = c.u8();
    if (!c.ok() || static_cast<std::size_t>(sectionLength) + 3 != size) return false;
    // A remainder of fewer than four bytes is left unread.
    while (c.remaining() >= 4) {
        PatEntry e;
        e.programNumber = c.u16();
        e.pid = c.u16() & 0x1FFF;
        entries.push_back(e);
    }
    return c.ok();
}

}  // namespace vortle::psi
