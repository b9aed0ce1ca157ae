/*
 * Reads PUSI, the 13-bit PID and adaptation_field_control from bytes 1 to 3, and locates the
 * payload.
 */
#include "common/psi/TsPacketHeader.h"

namespace vortle::psi {

bool ParseTSPacketHeader(const std::uint8_t* packet, TsPacketHeader& h) {
    h.packet = packet;
    h.pusi = (packet[1] & 0x40) != 0;
    h.pid = static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    h.adaptationFieldControl = static_cast<std::uint8_t>((packet[3] >> 4) & 0x03);
    h.payload = nullptr;
    h.payloadSize = 0;
    std::size_t start = 0;
    if (h.adaptationFieldControl == 1) start = 4;
    else if (h.adaptationFieldControl == 3) start = 5 + static_cast<std::size_t>(packet[4]);
    else return false;
    // A start of 188 or more leaves no payload.
    if (start >= kPacketSize) return false;  // the adaptation field fills the packet
    h.payload = packet + start;
    h.payloadSize = kPacketSize - start;
    return true;
}

}  // namespace vortle::psi
