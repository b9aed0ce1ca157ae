// Which program of the stream the demultiplexer plays for the PIDs mapped on its pins.
//
// The demultiplexer hands out the streams of one program only, the one it starts when it reads
// that program's map (PMT); a PID of another program never reaches its branch. So it is told the
// program before it reads the map: the stream's tables are read here from the same bytes, just
// ahead of the demultiplexer, and the program is the one whose map lists the video PID (the audio
// PID when no video PID is mapped). Once the maps of every program of the PAT are read and none
// lists that PID, the program is the one whose map lists the audio PID, or else the
// demultiplexer's own choice (the first program it meets); the demultiplexer starts it when it
// reads its map, which at that moment is the last map only (a single program's always). Until
// the program is known the demultiplexer is given a number no program has, so that it starts
// none. (The rule is the service tables' own, vortle::psi::ProgramOfPids; the player binding
// asks it of the receiver's analysis.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/psi/ServiceAnalysis.h"

namespace mediagraph {

class DemuxProgram {
public:
    // The demultiplexer's own choice.
    static constexpr int kAnyProgram = vortle::psi::kAnyProgram;
    // Above every program number (16 bits): the demultiplexer starts no program.
    static constexpr int kNoProgramYet = vortle::psi::kNoProgramYet;

    DemuxProgram();
    ~DemuxProgram();
    DemuxProgram(const DemuxProgram&) = delete;
    DemuxProgram& operator=(const DemuxProgram&) = delete;

    // Starts over for a PID pair (negative: not mapped) and forgets the tables read.
    void Start(int videoPid, int audioPid);
    // Reads the tables from the stream's next bytes (cut anywhere). True when they decided the
    // program just now.
    bool Feed(const std::uint8_t* data, std::size_t size);
    bool Decided() const { return program_ != kNoProgramYet; }
    // The program number for the demultiplexer: a program, kAnyProgram or kNoProgramYet.
    int Program() const { return program_; }

private:
    void Packet(const std::uint8_t* packet);

    std::unique_ptr<vortle::psi::ServiceAnalysis> tables_;
    std::vector<std::uint8_t> carry_;  // the start of a packet cut by the end of the bytes fed
    int video_ = -1;
    int audio_ = -1;
    int program_ = kAnyProgram;
};

}  // namespace mediagraph
