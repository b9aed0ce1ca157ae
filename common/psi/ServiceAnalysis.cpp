/*
 * Runs the table analysis over the analysis ring. Each packet is header-parsed and routed by PID
 * to the PAT, SDT or PMT assembler, and a whole section with a good CRC is parsed and applied. The
 * PAT marks the PMT PIDs. Each PMT marks its PCR and elementary PIDs and adds its program to the
 * program list, and the SDT fills the names by service_id. ListingDue says when this state can be
 * listed, ListPrograms turns it into memo lines and program slots, and ProgramOfPids finds the
 * program carrying a PID pair.
 */
#include "common/psi/ServiceAnalysis.h"

#include <algorithm>

#include "common/psi/Crc32.h"
#include "common/psi/DvbText.h"
#include "common/settings/TextEncoding.h"

namespace vortle::psi {

namespace {

// A block is seven 188-byte packets, 1316 bytes.
constexpr std::size_t kPacketsPerBlock = 7;
constexpr std::size_t kBlockSize = kPacketSize * kPacketsPerBlock;
// Marks "no PID" in the program-to-PMT table and for an absent PCR PID.
constexpr std::uint16_t kNoPid = 0x1FFF;

struct StreamClass {
    bool video = false;
    const char* codec = "";
};

// A null codec marks a stream_type the listing neither shows nor plays; several types share one
// codec name.
StreamClass Classify(std::uint8_t type) {
    switch (type) {
        case 0x01: return {true, "Mpeg1"};
        case 0x02: return {true, "Mpeg2"};
        case 0x1B: return {true, "H264"};
        case 0x24: return {true, "H265"};
        case 0x03:
        case 0x04: return {false, "MPA"};
        case 0x0F:
        case 0x11: return {false, "AAC"};
        case 0x81:
        case 0x87: return {false, "AC3"};
        default: return {false, nullptr};
    }
}

}  // namespace

std::string KeepPrintableChars(const std::string& text) { return KeepPrintableText(text); }

std::uint32_t SlotColour(const std::string& videoCodec) {
    if (videoCodec == "Mpeg2") return kColourMpeg2;
    if (videoCodec == "H264") return kColourH264;
    return kColourOtherVideo;
}

// One entry for each 16-bit program number, all "no PID" at first.
ServiceAnalysis::ServiceAnalysis() : pmtPidByProgram_(65536, kNoPid) { ResetDvbTables(); }

void ServiceAnalysis::DestroyDvbTables() {
    // Only PIDs in pmtPids_ have records, so freeing walks that list instead of all 8192 slots.
    for (std::uint16_t pid : pmtPids_) pmt_[pid].reset();
    pmtPids_.clear();
    pmtDone_.fill(false);
    // Back to unclassified, so no PID is routed as a PMT until a new PAT marks it.
    pidKind_.fill(kPidUnclassified);
    std::fill(pmtPidByProgram_.begin(), pmtPidByProgram_.end(), kNoPid);
    programList_.clear();
}

void ServiceAnalysis::ResetDvbTables() {
    DestroyDvbTables();
    patAssembler_.Reset();
    sdtAssembler_.Reset();
    pmtsApplied_ = 0;
    programsInPat_ = 0;
    names_.clear();
    notes_.clear();
    patParsed_ = false;
    sdtParsed_ = false;
}

void ServiceAnalysis::DispatchAnalysisPacket(const std::uint8_t* packet) {
    TsPacketHeader h;
    // Packets without payload are only counted.
    if (!ParseTSPacketHeader(packet, h)) {
        ++noPayload_;
        return;
    }
    switch (h.pid) {
        case kPatPid:
            // Once a PAT or SDT is applied, its PID is ignored until ResetDvbTables.
            if (!patParsed_) AnalysePAT(h);
            return;
        case kSdtPid:
            if (!sdtParsed_) AnalyseSDT(h);
            return;
        case kNullPid: return;
        default:
            // Only PIDs the PAT marked as PMT are assembled, and each only until its map is
            // applied.
            if (pidKind_[h.pid] == kPidPmt && !pmtDone_[h.pid]) AnalysePMT(h);
            return;
    }
}

// Packet p of block b lies at b * 1316 + p * 188.
void ServiceAnalysis::AnalyseTS(const std::uint8_t* blocks, std::size_t blockCount) {
    for (std::size_t b = 0; b < blockCount; ++b)
        for (std::size_t p = 0; p < kPacketsPerBlock; ++p) DispatchAnalysisPacket(blocks + b * kBlockSize + p * kPacketSize);
    // The next pass reads the same blocks from the start, so a half-built section must not take
    // its bytes.
    DropUnfinishedSections();
}

void ServiceAnalysis::DropUnfinishedSections() {
    patAssembler_.DropUnfinished();
    sdtAssembler_.DropUnfinished();
    for (std::uint16_t pid : pmtPids_) pmt_[pid]->assembler.DropUnfinished();
}

void ServiceAnalysis::AnalysePAT(const TsPacketHeader& h) {
    // Always: a new PAT start discards any partial one.
    if (!patAssembler_.Feed(h, SectionAssembler::Start::Always)) return;
    if (!patAssembler_.CrcOk()) return;
    // On a rejected section patParsed_ stays false, so a later PAT is tried.
    if (!pat_.Parse(patAssembler_.data(), patAssembler_.sectionSize()) || !pat_.Applicable()) return;
    std::uint8_t programs = 0;
    for (const PatEntry& e : pat_.entries) {
        // Entries with program_number 0 are neither counted nor marked as PMT PIDs.
        if (e.programNumber == 0) continue;
        ++programs;
        pidKind_[e.pid] = kPidPmt;
        // Ends as the PMT PID of the last program in the PAT.
        CurrentPmtPid = e.pid;
    }
    programsInPat_ = programs;
    patParsed_ = true;
}

void ServiceAnalysis::AnalyseSDT(const TsPacketHeader& h) {
    // Only a start with table_id 0x42 opens an SDT, and a start while one is open is dropped.
    if (!sdtAssembler_.Feed(h, SectionAssembler::Start::IfIdle, 0x42)) return;
    if (!sdtAssembler_.CrcOk()) return;
    SdtTable sdt;
    if (!sdt.Parse(sdtAssembler_.data(), sdtAssembler_.sectionSize())) return;
    // The service_id is the key that ListPrograms looks up by program number; a repeated id keeps
    // its last entry.
    for (const SdtService& s : sdt.services) names_[s.serviceId] = ServiceNames{s.provider, s.name, s.serviceTypeText};
    notes_.insert(notes_.end(), sdt.notes.begin(), sdt.notes.end());
    // Only the first good SDT section is applied; later ones are ignored until reset.
    sdtParsed_ = true;
}

void ServiceAnalysis::AnalysePMT(const TsPacketHeader& h) {
    // The record is made at the PID's first packet and listed so that Destroy and DropUnfinished
    // reach it.
    std::unique_ptr<PmtRecord>& slot = pmt_[h.pid];
    if (!slot) {
        slot = std::make_unique<PmtRecord>();
        pmtPids_.push_back(h.pid);
    }
    PmtRecord& r = *slot;
    if (!r.assembler.Feed(h, SectionAssembler::Start::IfIdle)) return;
    if (!r.assembler.CrcOk()) return;
    // The result is not tested; the next line decides from working.complete.
    r.working.Parse(r.assembler.data(), r.assembler.sectionSize());
    // A next (not current) map or a repeat of the stored version is not applied.
    if (!r.working.complete || !r.working.currentNextIndicator || r.working.versionNumber == r.stored.versionNumber)
        return;
    r.stored = r.working;
    if (r.stored.pcrPid != kNoPid) pidKind_[r.stored.pcrPid] = kPidPcr;
    for (const PmtStream& s : r.stored.streams) {
        pidKind_[s.elementaryPid] = kPidElementary;
        // A program is listed once however many streams it has; a map with no streams adds no
        // program and no PMT PID for it.
        if (std::find(programList_.begin(), programList_.end(), r.stored.programNumber) == programList_.end())
            programList_.push_back(r.stored.programNumber);
        pmtPidByProgram_[r.stored.programNumber] = h.pid;
    }
    // Routing for this PID stops here, so a later version is read only after a reset.
    pmtDone_[h.pid] = true;
    ++pmtsApplied_;
}

const PmtTable* ServiceAnalysis::StoredPmt(std::uint16_t pid) const {
    const auto& r = pmt_[pid & 0x1FFF];
    // The PID is masked to 13 bits; null until some version has been stored.
    return r && r->stored.versionNumber != PmtTable::kNoVersion ? &r->stored : nullptr;
}

ServiceNames ServiceAnalysis::Names(std::uint16_t serviceId) const {
    const auto it = names_.find(serviceId);
    // An unknown service_id gives "?" for all three names.
    return it == names_.end() ? ServiceNames{} : it->second;
}

std::vector<std::string> ServiceAnalysis::TakeNotes() {
    std::vector<std::string> out;
    // swap hands the notes over and leaves the member empty.
    out.swap(notes_);
    return out;
}

bool ServiceAnalysis::ListingDue(bool ringAtTarget, std::uint32_t waitCounter) const {
    if (programList_.empty()) return false;
    // With no program found nothing is listed, whatever the other conditions say.
    return sdtParsed_ || (programsInPat_ == pmtsApplied_ && ringAtTarget) || waitCounter > 20;
}

ProgramListing ServiceAnalysis::ListPrograms(bool french, bool typeLineWithVideo) {
    ProgramListing out;
    out.lines.push_back((french ? "nombre de programmes trouvés: " : "number of programs found: ") +
                        std::to_string(programList_.size()));
    std::size_t skips = 0;
    for (std::size_t i = 0; i < programList_.size(); ++i) {
        const std::size_t j = i + 1;
        const std::uint16_t program = programList_[i];
        // Set in AnalysePMT together with the program's entry in the list.
        const std::uint16_t pmtPid = pmtPidByProgram_[program];
        const PmtTable* pmt = StoredPmt(pmtPid);
        std::uint16_t videoPid = kNoPid, audioPid = kNoPid;
        std::string videoCodec, audioCodec;
        if (pmt) {
            // From the last entry to the first: the first of each class in table order wins.
            for (auto it = pmt->streams.rbegin(); it != pmt->streams.rend(); ++it) {
                const StreamClass c = Classify(it->streamType);
                if (!c.codec) continue;
                if (c.video) {
                    videoPid = it->elementaryPid;
                    videoCodec = c.codec;
                } else {
                    audioPid = it->elementaryPid;
                    audioCodec = c.codec;
                }
            }
        }
        ServiceNames names;
        // Program numbers are used as service_ids. Without an SDT every name falls to "StationN";
        // with one, an unknown service keeps "?".
        if (sdtParsed_) names = Names(program);
        else names.name.clear();
        if (names.name.empty()) names.name = "Station" + std::to_string(j);
        // Left at the last program's PMT PID once the loop ends.
        CurrentPmtPid = pmtPid;
        const std::uint16_t pcrPid = pmt ? pmt->pcrPid : kNoPid;
        const std::string name = KeepPrintableChars(names.name);
        const std::string provider = KeepPrintableChars(names.provider);
        const std::string type = KeepPrintableChars(names.type);
        const bool hasVideo = !videoCodec.empty();
        const bool hasAudio = !audioCodec.empty();
        auto& L = out.lines;
        L.emplace_back("------------------------------");
        L.push_back("Program" + std::to_string(j) + ": " + name);
        L.push_back("Provider : " + provider);
        if (hasVideo) {
            L.push_back("Service Number: " + std::to_string(program));
            if (typeLineWithVideo) L.push_back("Type of Service : " + type);
            L.push_back("PMt Pid : " + std::to_string(pmtPid));
            L.push_back("Pcr Pid : " + std::to_string(pcrPid));
            L.push_back("Video Pid : " + std::to_string(videoPid));
            L.push_back("Video Codec : " + videoCodec);
            if (hasAudio) {
                L.push_back("Audio Pid : " + std::to_string(audioPid));
                L.push_back("Audio Codec : " + audioCodec);
            } else {
                L.emplace_back("*** No Audio ***");
            }
        } else {
            // Programs without video always list their type.
            L.push_back("Type de service : " + type);
            L.push_back("Service Number: " + std::to_string(program));
            L.push_back("PMt Pid : " + std::to_string(pmtPid));
            if (hasAudio) {
                L.push_back("Audio Pid : " + std::to_string(audioPid));
                L.push_back("Audio Codec : " + audioCodec);
            }
        }
        // Only programs with video fill slots, at most six; the rest appear only in the memo
        // lines.
        if (!hasVideo || out.slotList.size() >= kProgramSlots) {
            ++skips;
            continue;
        }
        ProgramSlot slot;
        // The button caption is the first 10 characters of the name.
        slot.caption = settings::FirstCharacters(name, 10);
        slot.colour = SlotColour(videoCodec);
        slot.serviceNumber = program;
        // With no audio stream, the audio field holds the PMT PID.
        slot.entry = ProgramEntry{name,       std::to_string(videoPid), std::to_string(hasAudio ? audioPid : pmtPid),
                                  videoCodec, audioCodec,               provider};
        if (out.slotList.empty()) {
            // The codec choice follows the first slot only; audio that is MPA or absent gives 0.
            out.slot1VideoIndex = videoCodec == "Mpeg2" ? 0 : videoCodec == "H264" ? 1 : 2;
            out.slot1AudioIndex = audioCodec == "AAC" ? 1 : audioCodec == "AC3" ? 2 : 0;
        }
        out.slotList.push_back(std::move(slot));
    }
    return out;
}

namespace {

// A PID that can carry an elementary stream: neither one of those kept for the tables
// (0x00..0x0F) nor the null packets'. Any other value handed over (0 from an empty program
// entry) maps nothing that a program lists.
int ElementaryPid(int pid) { return pid >= 0x10 && pid < kNullPid ? pid : -1; }

// The program whose map lists `pid` (-1: none read lists it).
int ProgramCarrying(const ServiceAnalysis& tables, int pid) {
    // Programs are tried in list order and the first whose stored map lists the PID wins.
    for (const std::uint16_t program : tables.ProgramList()) {
        const PmtTable* pmt = tables.StoredPmt(tables.PmtPidOfProgram(program));
        if (!pmt) continue;
        if (std::any_of(pmt->streams.begin(), pmt->streams.end(),
                        [pid](const PmtStream& s) { return s.elementaryPid == pid; }))
            return program;
    }
    return -1;
}

}  // namespace

int ProgramOfPids(const ServiceAnalysis& tables, int videoPid, int audioPid) {
    const int audio = ElementaryPid(audioPid);
    // The video PID is the key when it can carry a stream; otherwise the audio PID is.
    const int key = ElementaryPid(videoPid) >= 0 ? ElementaryPid(videoPid) : audio;
    if (key < 0) return kAnyProgram;
    if (const int p = ProgramCarrying(tables, key); p >= 0) return p;
    // The PID may be in a map not yet read, so the answer waits.
    if (!tables.PatParsed() || tables.PmtsApplied() < tables.ProgramsInPat()) return kNoProgramYet;  // maps to come
    // Reached only when every map is read and the key was not found; the audio PID is tried on its
    // own.
    const int p = audio >= 0 ? ProgramCarrying(tables, audio) : -1;
    return p >= 0 ? p : kAnyProgram;
}

}  // namespace vortle::psi
