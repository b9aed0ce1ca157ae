/*
 * Scans a transport stream buffer in one pass for the first program's PMT PID, its PCR PID, its
 * first video and audio PIDs, and the PCR span as a duration. The steps run in order: a PAT packet
 * gives pmtPid, a later PMT packet gives pcrPid and the stream PIDs, and PCRs on pcrPid are then
 * collected. Only sections that start in one packet and end in it are read.
 */
#include "tools/checker/TestStream.h"

#include <optional>
#include <vector>

namespace checker {

namespace {

constexpr std::size_t kPacket = 188;

int pidOf(const std::uint8_t* p) { return ((p[1] & 0x1F) << 8) | p[2]; }

// The payload of a packet that starts a section, from its table id (pointer field skipped).
std::span<const std::uint8_t> sectionStart(const std::uint8_t* p) {
    // This needs payload_unit_start and a payload. It skips the adaptation field (its length byte
    // plus that many bytes), then the pointer field, and checks the offset against 188 after each
    // step.
    if (!(p[1] & 0x40) || !(p[3] & 0x10)) return {};
    std::size_t at = 4;
    if (p[3] & 0x20) at += 1u + p[4];
    if (at >= kPacket) return {};
    at += 1u + p[at];
    if (at >= kPacket) return {};
    return {p + at, kPacket - at};
}

// Section body between the header and the CRC, bounded by the packet.
std::span<const std::uint8_t> sectionBody(std::span<const std::uint8_t> s, std::uint8_t tableId) {
    if (s.size() < 12 || s[0] != tableId) return {};
    // section_length counts the 5 header bytes after it, the body and the 4-byte CRC, so the body
    // starts at 8 and holds length - 9 bytes. For example, length 13 gives a 4-byte body, which is
    // one PAT entry.
    const std::size_t length = ((s[1] & 0x0F) << 8) | s[2];
    if (length < 9 || 3 + length > s.size()) return {};
    return s.subspan(8, length - 9);
}

std::optional<std::int64_t> pcrOf(const std::uint8_t* p) {
    // This needs an adaptation field of at least 7 bytes with the PCR flag set. It keeps the
    // 33-bit base and drops the 9-bit extension.
    if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return std::nullopt;
    const std::int64_t base = (std::int64_t(p[6]) << 25) | (std::int64_t(p[7]) << 17) | (std::int64_t(p[8]) << 9) |
                              (std::int64_t(p[9]) << 1) | (p[10] >> 7);
    return base;  // 90 kHz units
}

bool isVideo(std::uint8_t type) { return type == 0x01 || type == 0x02 || type == 0x1B || type == 0x24; }

bool isAudio(std::uint8_t type, std::span<const std::uint8_t> descriptors) {
    if (type == 0x03 || type == 0x04 || type == 0x0F || type == 0x11 || type == 0x81) return true;
    if (type != 0x06) return false;
    for (std::size_t i = 0; i + 2 <= descriptors.size();) {
        const std::uint8_t tag = descriptors[i];
        if (tag == 0x6A || tag == 0x7A || tag == 0x05) return true;  // AC-3, E-AC-3, registration
        i += 2u + descriptors[i + 1];
    }
    return false;
}

}  // namespace

TestStreamInfo ScanTestStream(std::span<const std::uint8_t> data) {
    TestStreamInfo info;
    int pmtPid = -1;
    int pcrPid = -1;
    std::optional<std::int64_t> firstPcr, lastPcr;
    // A trailing partial packet is ignored, and packets without the 0x47 sync byte are skipped.
    const std::size_t packets = data.size() / kPacket;
    for (std::size_t n = 0; n < packets; ++n) {
        const std::uint8_t* p = data.data() + n * kPacket;
        if (p[0] != 0x47) continue;
        const int pid = pidOf(p);
        if (pid == 0 && pmtPid < 0) {
            const auto body = sectionBody(sectionStart(p), 0x00);
            for (std::size_t i = 0; i + 4 <= body.size(); i += 4) {
                const int program = (body[i] << 8) | body[i + 1];
                // Program 0 points to the network PID, not to a PMT, so the first non-zero program
                // wins.
                if (program != 0) {
                    pmtPid = ((body[i + 2] & 0x1F) << 8) | body[i + 3];
                    break;
                }
            }
        } else if (pid == pmtPid && pcrPid < 0) {
            const auto body = sectionBody(sectionStart(p), 0x02);
            if (body.size() < 4) continue;
            pcrPid = ((body[0] & 0x1F) << 8) | body[1];
            // Skips the PCR PID field, the program_info_length field and that many descriptor
            // bytes, to reach the stream loop.
            std::size_t i = 4u + (((body[2] & 0x0F) << 8) | body[3]);
            while (i + 5 <= body.size()) {
                const std::uint8_t type = body[i];
                const int es = ((body[i + 1] & 0x1F) << 8) | body[i + 2];
                const std::size_t infoLength = ((body[i + 3] & 0x0F) << 8) | body[i + 4];
                if (i + 5 + infoLength > body.size()) break;
                const auto descriptors = body.subspan(i + 5, infoLength);
                // Only the first of each kind is kept, and a stream taken as video is not tested
                // as audio.
                if (info.videoPid < 0 && isVideo(type)) info.videoPid = es;
                else if (info.audioPid < 0 && isAudio(type, descriptors)) info.audioPid = es;
                i += 5 + infoLength;
            }
        }
        if (pid == pcrPid) {
            if (const auto pcr = pcrOf(p)) {
                if (!firstPcr) firstPcr = pcr;
                lastPcr = pcr;
            }
        }
    }
    // For example, a span of 900000 ticks gives 10000 ms. If the last PCR is not above the first,
    // for instance after a wrap, durationMs keeps its default.
    if (firstPcr && lastPcr && *lastPcr > *firstPcr) info.durationMs = (*lastPcr - *firstPcr) / 90;
    return info;
}

}  // namespace checker
