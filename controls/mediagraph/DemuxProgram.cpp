#include "controls/mediagraph/DemuxProgram.h"

#include <algorithm>

#include "common/psi/ServiceAnalysis.h"

namespace mediagraph {

namespace {

constexpr std::uint8_t kSyncByte = 0x47;

// A PID that can carry an elementary stream: neither one of those kept for the tables
// (0x00..0x0F) nor the null packets'. Any other value handed over (0 from an empty program
// entry) maps nothing that a program lists.
int ElementaryPid(int pid) { return pid >= 0x10 && pid < vortle::psi::kNullPid ? pid : -1; }

}  // namespace

DemuxProgram::DemuxProgram() : tables_(std::make_unique<vortle::psi::ServiceAnalysis>()) {}

DemuxProgram::~DemuxProgram() = default;

void DemuxProgram::Start(int videoPid, int audioPid) {
    tables_->ResetDvbTables();
    carry_.clear();
    audio_ = ElementaryPid(audioPid);
    key_ = ElementaryPid(videoPid) >= 0 ? ElementaryPid(videoPid) : audio_;
    program_ = key_ >= 0 ? kNoProgramYet : kAnyProgram;
}

bool DemuxProgram::Feed(const std::uint8_t* data, std::size_t size) {
    if (Decided()) return false;
    std::size_t at = 0;
    if (!carry_.empty()) {
        at = std::min(vortle::psi::kPacketSize - carry_.size(), size);
        carry_.insert(carry_.end(), data, data + at);
        if (carry_.size() < vortle::psi::kPacketSize) return false;
        Packet(carry_.data());
        carry_.clear();
    }
    while (!Decided() && at < size) {
        if (data[at] != kSyncByte) {  // off the packet grid: find it again
            ++at;
            continue;
        }
        if (size - at < vortle::psi::kPacketSize) {
            carry_.assign(data + at, data + size);
            break;
        }
        Packet(data + at);
        at += vortle::psi::kPacketSize;
    }
    return Decided();
}

void DemuxProgram::Packet(const std::uint8_t* packet) {
    const std::uint16_t applied = tables_->PmtsApplied();
    tables_->DispatchAnalysisPacket(packet);
    if (tables_->PmtsApplied() != applied) Decide();
}

// Called with each new map, before the demultiplexer reads it.
void DemuxProgram::Decide() {
    if (const int p = ProgramListing(key_); p >= 0) {
        program_ = p;
        return;
    }
    if (tables_->PmtsApplied() < tables_->ProgramsInPat()) return;  // maps still to come
    const int p = audio_ >= 0 ? ProgramListing(audio_) : -1;
    program_ = p >= 0 ? p : kAnyProgram;
}

int DemuxProgram::ProgramListing(int pid) const {
    for (const std::uint16_t program : tables_->ProgramList()) {
        const vortle::psi::PmtTable* pmt = tables_->StoredPmt(tables_->PmtPidOfProgram(program));
        if (!pmt) continue;
        if (std::any_of(pmt->streams.begin(), pmt->streams.end(),
                        [pid](const vortle::psi::PmtStream& s) { return s.elementaryPid == pid; }))
            return program;
    }
    return -1;
}

}  // namespace mediagraph
