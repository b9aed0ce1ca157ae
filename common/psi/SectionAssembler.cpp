/*
 * Assembles a section from packet payloads. A PUSI packet skips the pointer_field and restarts the
 * buffer. Later packets append while a section is open and unfinished. Completion is judged from
 * the section_length in bytes 1 and 2.
 */
#include "common/psi/SectionAssembler.h"

#include <algorithm>
#include <cstring>

#include "common/psi/Crc32.h"

namespace vortle::psi {

bool SectionAssembler::Feed(const TsPacketHeader& h, Start rule, int tableId) {
    if (h.payloadSize == 0) return false;
    if (h.pusi) {
        if (rule == Start::IfIdle && started_) return false;
        // The pointer_field and the bytes it skips come before the section; e.g. pointer 0 gives
        // offset 1. The clamp keeps offset inside the payload.
        const std::size_t offset = std::min<std::size_t>(static_cast<std::size_t>(h.payload[0]) + 1, h.payloadSize);
        // A start carrying another table_id, or no byte after the pointer, is ignored and the
        // current assembly is left as it was.
        if (tableId >= 0 && (offset >= h.payloadSize || h.payload[offset] != tableId)) return false;
        Reset();
        started_ = true;
        append(h.payload + offset, h.payloadSize - offset);
    } else {
        // A finished section takes no more bytes; its assembler waits for the next start (or
        // the next reset).
        if (!started_ || complete_) return false;
        append(h.payload, h.payloadSize);
    }
    if (count_ < 3) return false;
    const std::size_t len = SectionLength();
    // Whole once len + 3 bytes are held; e.g. len 20 completes at 23 bytes.
    if (len >= 1022 || count_ <= len + 2) return false;
    complete_ = true;
    return true;
}

void SectionAssembler::append(const std::uint8_t* p, std::size_t n) {
    // Bytes past the capacity are dropped, so count_ never exceeds 1023.
    const std::size_t take = std::min(n, kCapacity - count_);
    std::memcpy(buf_.data() + count_, p, take);
    count_ += take;
}

// The CRC over a section that includes its own CRC_32 ends at 0 when intact; before completion the
// answer is false.
bool SectionAssembler::CrcOk() const { return complete_ && SectionCrc32(buf_.data(), sectionSize()) == 0; }

}  // namespace vortle::psi
