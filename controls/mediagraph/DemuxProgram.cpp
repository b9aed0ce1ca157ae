/*
 * Feeds transport stream bytes to a service analysis until the program carrying the given video
 * and audio PIDs is decided. Bytes arrive in chunks of any size, and a packet split across calls
 * waits in carry_. The program is recomputed only when the analysis applies a new program map.
 */
#include "controls/mediagraph/DemuxProgram.h"

#include <algorithm>

#include "common/psi/ServiceAnalysis.h"

namespace mediagraph {

namespace {

constexpr std::uint8_t kSyncByte = 0x47;

}  // namespace

DemuxProgram::DemuxProgram() : tables_(std::make_unique<vortle::psi::ServiceAnalysis>()) {}

DemuxProgram::~DemuxProgram() = default;

void DemuxProgram::Start(int videoPid, int audioPid) {
    tables_->ResetDvbTables();
    carry_.clear();
    video_ = videoPid;
    audio_ = audioPid;
    program_ = vortle::psi::ProgramOfPids(*tables_, video_, audio_);
}

bool DemuxProgram::Feed(const std::uint8_t* data, std::size_t size) {
    // Once decided, further data is not read and the call returns false.
    if (Decided()) return false;
    std::size_t at = 0;
    if (!carry_.empty()) {
        at = std::min(vortle::psi::kPacketSize - carry_.size(), size);
        carry_.insert(carry_.end(), data, data + at);
        // Still short of a whole packet: every byte of this chunk went into carry_.
        if (carry_.size() < vortle::psi::kPacketSize) return false;
        Packet(carry_.data());
        carry_.clear();
    }
    while (!Decided() && at < size) {
        if (data[at] != kSyncByte) {  // off the packet grid: find it again
            ++at;
            continue;
        }
        // A partial packet at the end waits in carry_ for the next call.
        if (size - at < vortle::psi::kPacketSize) {
            carry_.assign(data + at, data + size);
            break;
        }
        Packet(data + at);
        at += vortle::psi::kPacketSize;
    }
    return Decided();
}

// Each new map decides, before the demultiplexer reads it.
void DemuxProgram::Packet(const std::uint8_t* packet) {
    const std::uint16_t applied = tables_->PmtsApplied();
    tables_->DispatchAnalysisPacket(packet);
    // The program is recomputed only when the count of applied maps has moved.
    if (tables_->PmtsApplied() != applied) program_ = vortle::psi::ProgramOfPids(*tables_, video_, audio_);
}

}  // namespace mediagraph
