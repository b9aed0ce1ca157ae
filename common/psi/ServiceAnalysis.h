// The service-table analysis: packets of the analysis ring go through the packet-header parser to
// the section assemblers of the PAT, the SDT and each PMT PID; whole sections are checked, parsed
// by their table and applied to the PID kinds, the program list and the name tables. The listing
// turns the programs found into memo lines and up to six program slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/psi/PatTable.h"
#include "common/psi/PmtTable.h"
#include "common/psi/SdtTable.h"
#include "common/psi/SectionAssembler.h"
#include "common/psi/TsPacketHeader.h"

namespace vortle::psi {

// What a PID carries, as the analysis has learnt it.
enum PidKind : std::uint8_t {
    kPidPmt = 2,
    kPidPcr = 4,
    kPidUnclassified = 5,
    kPidElementary = 255,
};

// One program of the program table: all text, as the program buttons use it.
struct ProgramEntry {
    std::string name, videoPid, audioPid, videoCodec, audioCodec, provider;
    friend bool operator==(const ProgramEntry&, const ProgramEntry&) = default;
};

// A filled program slot: its button's caption and end colour ($BBGGRR) and its program entry.
struct ProgramSlot {
    std::string caption;
    std::uint32_t colour = 0;
    int serviceNumber = 0;  // the program's number in the PAT
    ProgramEntry entry;
};

struct ProgramListing {
    std::vector<std::string> lines;  // for the analysis memo
    std::vector<ProgramSlot> slotList;  // at most six, programs with video in program-list order
    // The codec choice of slot 1: video 0 "Mpeg2", 1 "H264", 2 other; audio 0 "MPA" or none,
    // 1 "AAC", 2 "AC3".
    int slot1VideoIndex = 0;
    int slot1AudioIndex = 0;
};

// The names of one service.
struct ServiceNames {
    std::string provider = kUnknownName;
    std::string name = kUnknownName;
    std::string type = kUnknownName;
};

inline constexpr std::size_t kProgramSlots = 6;
inline constexpr std::uint32_t kColourMpeg2 = 0xF0CAA6;
inline constexpr std::uint32_t kColourH264 = 0xC0DCC0;
inline constexpr std::uint32_t kColourOtherVideo = 0x008000;
inline constexpr std::uint32_t kColourEmptySlot = 0xA4A0A0;

// Keeps the printable characters of a name (UTF-8): no control characters (see DvbText.h).
std::string KeepPrintableChars(const std::string& text);
// The end colour of a program button for a video codec name.
std::uint32_t SlotColour(const std::string& videoCodec);

class ServiceAnalysis {
public:
    ServiceAnalysis();

    // Frees the PMT records, clears the PMT-done flags, the PID kinds, the PMT PIDs by program
    // number and the program list.
    void DestroyDvbTables();
    // DestroyDvbTables, restarts the PAT and SDT assemblers, clears the counters, the name
    // tables and the PAT and SDT parsed flags.
    void ResetDvbTables();

    // Header parse and routing of one 188-byte packet.
    void DispatchAnalysisPacket(const std::uint8_t* packet);
    // One pass over `blockCount` blocks of seven packets, block 0 first. Sections still being
    // gathered when the pass ends are dropped: the next pass reads the same blocks again.
    void AnalyseTS(const std::uint8_t* blocks, std::size_t blockCount);

    // Whether the programs found can be listed: at least one program, and the SDT parsed, or
    // every program of the PAT has its PMT and the ring is full, or the wait has run out.
    bool ListingDue(bool ringAtTarget, std::uint32_t waitCounter) const;
    // The listing of the programs found. Sets CurrentPmtPid to the last program's PMT PID.
    // typeLineWithVideo: a program with video also lists its service type (receiver; the scanner
    // lists it only for programs without video).
    ProgramListing ListPrograms(bool french, bool typeLineWithVideo = true);

    // ---- state ----
    bool PatParsed() const { return patParsed_; }
    bool SdtParsed() const { return sdtParsed_; }
    std::uint16_t ProgramsFound() const { return static_cast<std::uint16_t>(programList_.size()); }
    std::uint8_t ProgramsInPat() const { return programsInPat_; }
    std::uint16_t PmtsApplied() const { return pmtsApplied_; }
    std::uint16_t NoPayloadCount() const { return noPayload_; }
    std::uint16_t CurrentPmtPid = 0;
    std::uint8_t Kind(std::uint16_t pid) const { return pidKind_[pid & 0x1FFF]; }
    bool PmtDone(std::uint16_t pid) const { return pmtDone_[pid & 0x1FFF]; }
    std::uint16_t PmtPidOfProgram(std::uint16_t programNumber) const { return pmtPidByProgram_[programNumber]; }
    const std::vector<std::uint16_t>& ProgramList() const { return programList_; }
    // The last applied PMT of a PMT PID (null when none).
    const PmtTable* StoredPmt(std::uint16_t pid) const;
    ServiceNames Names(std::uint16_t serviceId) const;
    // Lines the parsers wrote for the analysis memo since the last call.
    std::vector<std::string> TakeNotes();

private:
    struct PmtRecord {
        SectionAssembler assembler;
        PmtTable working;
        PmtTable stored;
    };

    void AnalysePAT(const TsPacketHeader& h);
    void AnalyseSDT(const TsPacketHeader& h);
    void AnalysePMT(const TsPacketHeader& h);
    void DropUnfinishedSections();

    SectionAssembler patAssembler_;
    SectionAssembler sdtAssembler_;
    std::array<std::unique_ptr<PmtRecord>, 8192> pmt_;
    std::vector<std::uint16_t> pmtPids_;  // the PIDs that have a record
    std::array<std::uint8_t, 8192> pidKind_{};
    std::array<bool, 8192> pmtDone_{};
    std::vector<std::uint16_t> pmtPidByProgram_;  // 65536 entries
    std::vector<std::uint16_t> programList_;
    std::unordered_map<std::uint16_t, ServiceNames> names_;  // by service_id
    std::vector<std::string> notes_;
    PatTable pat_;
    bool patParsed_ = false;
    bool sdtParsed_ = false;
    std::uint8_t programsInPat_ = 0;
    std::uint16_t pmtsApplied_ = 0;
    std::uint16_t noPayload_ = 0;
};

// The program of the stream that plays a PID pair (a negative PID: none), as the tables read so
// far tell it: the program whose map (PMT) lists the video PID, or the audio PID when no video PID
// is given. Once the maps of every program of the PAT are read and none lists it, the program
// whose map lists the audio PID, or else kAnyProgram: no program carries the pair, and whoever
// plays makes their own choice. kNoProgramYet while it depends on tables still to come. A PID
// that cannot carry an elementary stream (those kept for the tables, the null packets' or above)
// counts as none.
inline constexpr int kAnyProgram = -1;
inline constexpr int kNoProgramYet = 0x10000;  // above every program number (16 bits)
int ProgramOfPids(const ServiceAnalysis& tables, int videoPid, int audioPid);

}  // namespace vortle::psi
