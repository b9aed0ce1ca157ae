// The time fields of transport-stream packets: the programme clock reference (27 MHz, its 33-bit
// base at 90 kHz and a 9-bit extension) in the adaptation field, and the PES time stamps (PTS,
// DTS; 33 bits at 90 kHz) of a packet that starts a PES packet. Read and written in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

constexpr std::uint64_t kPtsWrap = std::uint64_t{1} << 33;  // 90 kHz time stamps and the PCR base
constexpr std::uint64_t kPcrWrap = kPtsWrap * 300;           // the PCR in 27 MHz ticks

inline std::uint16_t TsPidOf(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]); }

inline bool TsHasPayload(const std::uint8_t* p) { return (p[3] & 0x10) != 0; }

// Offset of the PCR field in the packet, or 0 when it carries none.
inline std::size_t PcrOffset(const std::uint8_t* p) {
    if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return 0;
    return 6;
}

inline std::uint64_t ReadPcr(const std::uint8_t* b) {
    const std::uint64_t base = std::uint64_t{b[0]} << 25 | std::uint64_t{b[1]} << 17 | std::uint64_t{b[2]} << 9 |
                               std::uint64_t{b[3]} << 1 | b[4] >> 7;
    return base * 300 + ((b[4] & 1u) << 8 | b[5]);
}

inline void WritePcr(std::uint8_t* b, std::uint64_t pcr) {
    const std::uint64_t base = pcr / 300;
    const std::uint64_t ext = pcr % 300;
    b[0] = static_cast<std::uint8_t>(base >> 25);
    b[1] = static_cast<std::uint8_t>(base >> 17);
    b[2] = static_cast<std::uint8_t>(base >> 9);
    b[3] = static_cast<std::uint8_t>(base >> 1);
    b[4] = static_cast<std::uint8_t>((base & 1) << 7 | (b[4] & 0x7E) | ext >> 8);
    b[5] = static_cast<std::uint8_t>(ext);
}

inline std::uint64_t ReadTimeStamp(const std::uint8_t* b) {
    return std::uint64_t{(b[0] >> 1) & 7u} << 30 | std::uint64_t{b[1]} << 22 |
           std::uint64_t{static_cast<std::uint8_t>(b[2] >> 1)} << 15 | std::uint64_t{b[3]} << 7 | b[4] >> 1;
}

// Keeps the 4-bit prefix and the marker bits.
inline void WriteTimeStamp(std::uint8_t* b, std::uint64_t ts) {
    b[0] = static_cast<std::uint8_t>((b[0] & 0xF0) | ((ts >> 29) & 0x0E) | 1);
    b[1] = static_cast<std::uint8_t>(ts >> 22);
    b[2] = static_cast<std::uint8_t>(((ts >> 14) & 0xFE) | 1);
    b[3] = static_cast<std::uint8_t>(ts >> 7);
    b[4] = static_cast<std::uint8_t>(((ts << 1) & 0xFE) | 1);
}

// Offsets of the PTS and DTS in a packet that starts a PES packet with an optional header
// (0 where there is none).
struct TimeStampOffsets {
    std::size_t pts = 0, dts = 0;
};

inline TimeStampOffsets PesTimeStamps(const std::uint8_t* p) {
    constexpr std::size_t kPacket = 188;
    TimeStampOffsets t;
    if (!(p[1] & 0x40) || !TsHasPayload(p)) return t;
    std::size_t off = 4;
    if (p[3] & 0x20) off += 1 + std::size_t{p[4]};
    if (off + 19 > kPacket || p[off] != 0 || p[off + 1] != 0 || p[off + 2] != 1) return t;
    const std::uint8_t id = p[off + 3];
    // Streams whose PES packets have no optional header.
    if (id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8 || id == 0xFF)
        return t;
    if ((p[off + 6] & 0xC0) != 0x80) return t;
    const unsigned flags = p[off + 7] >> 6;
    if (flags & 2) t.pts = off + 9;
    if (flags == 3) t.dts = off + 14;
    return t;
}

// Moves every time field of the packet on by `shift27` ticks of 27 MHz (the PES stamps by
// shift27 / 300), modulo their wraps.
inline void ShiftPacketTime(std::uint8_t* p, std::uint64_t shift27) {
    shift27 %= kPcrWrap;
    const std::uint64_t shift90 = shift27 / 300;
    if (const std::size_t at = PcrOffset(p)) WritePcr(p + at, (ReadPcr(p + at) + shift27) % kPcrWrap);
    const TimeStampOffsets t = PesTimeStamps(p);
    if (t.pts) WriteTimeStamp(p + t.pts, (ReadTimeStamp(p + t.pts) + shift90) % kPtsWrap);
    if (t.dts) WriteTimeStamp(p + t.dts, (ReadTimeStamp(p + t.dts) + shift90) % kPtsWrap);
}

}  // namespace sim
