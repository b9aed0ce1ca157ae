// Gathers one section from the payloads of the packets of one PID: a section start (PUSI) opens
// it at the pointer_field, later packets append their whole payload, and the section is whole
// once the bytes held exceed section_length + 2. At most 1023 bytes are held; a section that
// claims 1022 bytes or more never completes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/psi/TsPacketHeader.h"

namespace vortle::psi {

class SectionAssembler {
public:
    static constexpr std::size_t kCapacity = 1023;

    enum class Start {
        Always,  // every section start restarts the assembly (the PAT)
        IfIdle,  // a section start while one is assembled is dropped (SDT, PMT)
    };

    // Feeds one packet with payload. `tableId` >= 0: a section start is taken only when the
    // section's first byte is that table_id. True when this packet completed the section.
    bool Feed(const TsPacketHeader& h, Start rule, int tableId = -1);

    void Reset() {
        count_ = 0;
        started_ = false;
        complete_ = false;
    }
    // Forgets a section still being gathered (one whose end has not arrived).
    void DropUnfinished() {
        if (started_ && !complete_) Reset();
    }

    bool started() const { return started_; }
    bool complete() const { return complete_; }
    std::size_t held() const { return count_; }
    const std::uint8_t* data() const { return buf_.data(); }
    // section_length + 3 once complete.
    std::size_t sectionSize() const { return SectionLength() + 3; }
    std::uint16_t SectionLength() const { return static_cast<std::uint16_t>((buf_[1] & 0x0F) << 8 | buf_[2]); }
    // True when the CRC over the whole section ends at 0.
    bool CrcOk() const;

private:
    void append(const std::uint8_t* p, std::size_t n);

    std::array<std::uint8_t, 1024> buf_{};
    std::size_t count_ = 0;
    bool started_ = false;
    bool complete_ = false;
};

}  // namespace vortle::psi
