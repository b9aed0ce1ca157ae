// A deterministic MPEG transport stream for the simulated box: one programme with a PAT, a PMT
// and an SDT (valid section CRCs), a video PID and an audio PID carrying PES packets with
// continuity counters, PTS and a PCR, and null packets filling the rest of the rate. With the
// H.264 video type, each video PES packet carries a picture a decoder shows (colour bars, as
// large as the PES packet has room for; see H264TestPicture.h); a stream without room for the
// smallest of them, or of another video type, carries access unit delimiters and filler only.
// With the MPEG audio types, the audio packets come at least every 36 ms (more than their share
// asks where that is too few, and the frame has room) and each carries the MPEG-1 layer II frame
// of silence due in its share of the stream's time, or stuffing only.
//
// The stream is a pure function of the byte position: any chunk can be produced at any time, in
// any size, and skipping bytes costs nothing. Each 100 ms of stream time is one frame of packets:
// PAT, PMT, SDT (every fifth frame; a null packet otherwise), then video, audio and null packets
// spread evenly in the proportions asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/stream/H264TestPicture.h"

namespace sim {

constexpr std::size_t kTsPacketSize = 188;
constexpr std::uint8_t kTsSync = 0x47;
// The stream type of H.264 video in a PMT.
constexpr std::uint8_t kH264StreamType = 0x1B;

// The MPEG-2 section CRC-32 (polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no reflection,
// no final inversion). Over a whole section including its CRC it gives 0.
std::uint32_t Crc32Mpeg2(const std::uint8_t* data, std::size_t n);

// A stream that cannot be built as asked; the text says what is wrong.
class TsConfigError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Random-access bytes of an endless stream.
class TsByteSource {
public:
    virtual ~TsByteSource() = default;
    // The n bytes from stream position pos.
    virtual void read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const = 0;
};

struct TsServiceConfig {
    std::string serviceName = "VORTLE TEST";
    std::string providerName = "MiniVortle sim";
    std::uint16_t transportStreamId = 1;
    std::uint16_t originalNetworkId = 1;
    std::uint16_t programNumber = 1;
    std::uint16_t pmtPid = 0x1000;
    std::uint16_t videoPid = 0x0100;
    std::uint16_t audioPid = 0x0101;
    std::uint8_t videoStreamType = kH264StreamType;
    std::uint8_t audioStreamType = 0x03;  // MPEG-1 audio
    // Shares of the packets after the tables (0..1, together at most 1); the rest is null packets.
    double videoShare = 0.70;
    double audioShare = 0.05;
};

class TsGenerator final : public TsByteSource {
public:
    // byteRate: bytes per second of the whole stream (at least one packet per second). Throws
    // TsConfigError for an unusable configuration (reserved or repeated PIDs, names that do not
    // fit the SDT packet, shares out of range, a rate below one packet per second).
    TsGenerator(TsServiceConfig config, std::uint64_t byteRate);

    const TsServiceConfig& config() const { return config_; }
    std::uint64_t byteRate() const { return byteRate_; }
    // Packets per 100 ms frame.
    std::uint64_t packetsPerFrame() const { return frame_; }
    // Whether the audio carries sound (silence a decoder plays), the video pictures, and which
    // (bars 0: none).
    bool carriesSound() const { return soundCarried_; }
    bool carriesPicture() const { return picture_.bars > 0; }
    const H264TestPicture& picture() const { return picture_; }

    void read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const override;
    // Packet number index (188 bytes).
    void packet(std::uint64_t index, std::uint8_t* out) const;

    // The complete sections (header to CRC) the tables carry.
    const std::vector<std::uint8_t>& patSection() const { return pat_; }
    const std::vector<std::uint8_t>& pmtSection() const { return pmt_; }
    const std::vector<std::uint8_t>& sdtSection() const { return sdt_; }

private:
    enum class Kind { Pat, Pmt, Sdt, Video, Audio, Null };
    struct Slot {
        Kind kind;
        std::uint64_t ordinal;  // how many packets of this PID came before this one
    };
    Slot slotOf(std::uint64_t index) const;
    void sectionPacket(std::uint16_t pid, const std::vector<std::uint8_t>& section, std::uint64_t ordinal,
                       std::uint8_t* out) const;
    void pesPacket(bool video, std::uint64_t index, std::uint64_t ordinal, std::uint8_t* out) const;
    std::uint64_t pcr27(std::uint64_t index) const;
    // Bytes [offset, offset + n) of the video elementary stream of PES packet number pes.
    void videoBytes(std::uint64_t pes, std::size_t offset, std::uint8_t* out, std::size_t n) const;
    void soundPacket(std::uint64_t ordinal, std::uint8_t* out) const;

    TsServiceConfig config_;
    std::uint64_t byteRate_;
    std::uint64_t frame_;    // packets per frame
    std::uint64_t room_;     // packets per frame after the three table slots
    std::uint64_t videoPerFrame_;
    std::uint64_t audioPerFrame_;
    std::uint64_t videoPesPackets_;  // TS packets per video PES packet
    std::size_t videoPesBytes_;      // elementary-stream bytes a video PES packet holds
    std::vector<std::uint8_t> pat_, pmt_, sdt_;
    bool soundCarried_ = false;
    H264TestPicture picture_{0, 0, 0};
    std::vector<std::uint8_t> pictures_[2];  // the picture's access units, told apart by idr_pic_id
};

// A transport-stream file played in a loop as one continuous broadcast. Only whole packets are
// used. Each pass after the first continues the continuity counters of every PID from where the
// pass before ended, and moves the clock references (PCR) and the PES time stamps (PTS, DTS) on
// by the file's duration, so that a receiver sees neither a counter jump nor time running back.
// The duration is the file's length at its own multiplex rate (from the steps between its PCRs);
// a file without two PCRs takes the longest span of PES time stamps of a PID plus the smallest
// step between them. A file whose clock jumps inside (a recording of an encoder that restarted)
// goes out at its own rate all the same, its pace taken from the steps between the jumps; each
// pass moved on by the duration, its jumps come back in each pass, and the loop's turn undoes
// them. Throws TsConfigError when the file cannot be read, holds no whole packet or does not
// start with a sync byte.
class TsFileLoop final : public TsByteSource {
public:
    explicit TsFileLoop(const std::string& path);
    void read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const override;
    std::size_t size() const { return data_.size(); }
    // Duration of one pass in 27 MHz clock ticks, at the file's own pace (0: the file carries no
    // time stamps).
    std::uint64_t durationTicks() const { return duration27_; }
    // The file's own multiplex rate in bytes per second (0: the file carries no time stamps).
    std::uint64_t byteRate() const;

private:
    void analyse();
    // Packet `index` of the file as it goes out in pass `pass`.
    void passPacket(std::uint64_t pass, std::size_t index, std::uint8_t* out) const;

    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> ccStep_;  // per PID: counter advance from one pass to the next
    std::uint64_t duration27_ = 0;
};

// A stream sent on a channel faster than its own multiplex rate, as a modulator sends it: the
// stream's packets at their own rate, evenly spread, and null packets (PID 0x1FFF) in the slots
// between them. Packet k of the channel carries stream packet floor(k x inner / outer) when that
// number moves on at k, else a null packet.
class TsNullPadding final : public TsByteSource {
public:
    // Rates in bytes per second, innerRate < outerRate.
    TsNullPadding(std::shared_ptr<const TsByteSource> inner, std::uint64_t innerRate, std::uint64_t outerRate);
    void read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const override;

private:
    void packet(std::uint64_t k, std::uint8_t* out) const;

    std::shared_ptr<const TsByteSource> inner_;
    std::uint64_t innerRate_;
    std::uint64_t outerRate_;
};

}  // namespace sim
