#include "sim/stream/TsGenerator.h"

#include "sim/stream/TsTimeStamps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {

std::uint32_t Crc32Mpeg2(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

namespace {

constexpr std::uint16_t kNullPid = 0x1FFF;
constexpr std::uint16_t kPatPid = 0x0000;
constexpr std::uint16_t kSdtPid = 0x0011;
constexpr std::uint64_t kAudioPesPackets = 2;
constexpr std::uint64_t kPtsDelay = 36000;  // 400 ms ahead of the PCR, in 90 kHz ticks
// Elementary-stream bytes in a video PES packet's first TS packet (after the adaptation field
// with the PCR and the PES header) and in each of the others.
constexpr std::size_t kFirstVideoBytes = kTsPacketSize - 4 - 8 - 14;
constexpr std::size_t kVideoBytes = kTsPacketSize - 4;
// The sound: MPEG-1 layer II frames of silence (mono, 32 kHz, 32 kbit/s: 144 bytes, 36 ms each;
// the header, then no bit allocated to any sub-band), one in a TS packet.
constexpr std::uint8_t kSilentFrameHeader[] = {0xFF, 0xFD, 0x18, 0xC0};
constexpr std::size_t kSoundFrameBytes = 144;
constexpr std::uint64_t kSoundFrameTicks = 972000;  // 36 ms at 27 MHz
constexpr std::size_t kSoundStuffing = kTsPacketSize - 4 - 14 - kSoundFrameBytes;  // adaptation field, length byte included

std::string Hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

void CheckPid(const char* what, std::uint16_t pid) {
    if (pid < 0x0020 || pid > 0x1FFE)
        throw TsConfigError(std::string(what) + " " + Hex(pid) + " is reserved (use 0x0020 to 0x1FFE)");
}

// Closes a section: fills in section_length and appends the CRC.
std::vector<std::uint8_t> Finish(std::vector<std::uint8_t> s) {
    const std::size_t length = s.size() - 3 + 4;
    s[1] = static_cast<std::uint8_t>((s[1] & 0xF0) | ((length >> 8) & 0x0F));
    s[2] = static_cast<std::uint8_t>(length & 0xFF);
    const std::uint32_t crc = Crc32Mpeg2(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<std::uint8_t>(crc >> shift));
    return s;
}

void Put16(std::vector<std::uint8_t>& s, unsigned v) {
    s.push_back(static_cast<std::uint8_t>(v >> 8));
    s.push_back(static_cast<std::uint8_t>(v));
}

void Header(std::uint8_t* out, std::uint16_t pid, bool unitStart, unsigned adaptation, std::uint64_t cc) {
    out[0] = kTsSync;
    out[1] = static_cast<std::uint8_t>((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    out[2] = static_cast<std::uint8_t>(pid & 0xFF);
    out[3] = static_cast<std::uint8_t>((adaptation << 4) | (cc & 0x0F));
}

// PES header with a PTS (14 bytes).
std::size_t PesHeader(std::uint8_t* out, std::uint8_t streamId, std::uint16_t length, std::uint64_t pts) {
    const std::uint8_t h[] = {0x00, 0x00, 0x01, streamId, static_cast<std::uint8_t>(length >> 8),
                              static_cast<std::uint8_t>(length), 0x84, 0x80, 0x05};
    std::memcpy(out, h, sizeof h);
    out[9] = static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E));
    out[10] = static_cast<std::uint8_t>(pts >> 22);
    out[11] = static_cast<std::uint8_t>(0x01 | ((pts >> 14) & 0xFE));
    out[12] = static_cast<std::uint8_t>(pts >> 7);
    out[13] = static_cast<std::uint8_t>(0x01 | ((pts << 1) & 0xFE));
    return 14;
}

}  // namespace

TsGenerator::TsGenerator(TsServiceConfig config, std::uint64_t byteRate)
    : config_(std::move(config)), byteRate_(byteRate) {
    const auto& c = config_;
    if (byteRate_ < kTsPacketSize)
        throw TsConfigError("stream rate of " + std::to_string(byteRate_) + " bytes/s is below one packet per second");
    CheckPid("PMT PID", c.pmtPid);
    CheckPid("video PID", c.videoPid);
    CheckPid("audio PID", c.audioPid);
    if (c.pmtPid == c.videoPid || c.pmtPid == c.audioPid || c.videoPid == c.audioPid)
        throw TsConfigError("PMT, video and audio PIDs must differ");
    if (!(c.videoShare >= 0 && c.audioShare >= 0 && c.videoShare + c.audioShare <= 1))
        throw TsConfigError("video and audio shares must be between 0 and 1 and together at most 1");
    // The SDT is one packet: 183 bytes after the pointer field hold 26 bytes of table and both names.
    if (c.serviceName.size() + c.providerName.size() > 157)
        throw TsConfigError("service name and provider together are longer than 157 bytes");

    frame_ = std::max<std::uint64_t>(8, static_cast<std::uint64_t>(std::nearbyint(byteRate_ / 188.0 * 0.1)));
    room_ = frame_ - 3;
    videoPerFrame_ = static_cast<std::uint64_t>(std::nearbyint(room_ * c.videoShare));
    audioPerFrame_ = std::min(room_ - videoPerFrame_, static_cast<std::uint64_t>(std::nearbyint(room_ * c.audioShare)));
    // Two video PES packets per frame, each starting with a PCR: a PCR at least every 100 ms of
    // stream time (every frame at the lowest rates).
    videoPesPackets_ = std::max<std::uint64_t>(1, videoPerFrame_ / 2);
    videoPesBytes_ = kFirstVideoBytes + static_cast<std::size_t>(videoPesPackets_ - 1) * kVideoBytes;
    // Sound frames go one to an audio packet, each in the packet whose share of the stream's time
    // holds its start: that needs an audio packet at least every 36 ms, which MPEG audio gets where
    // the frame has room for it after the video.
    const auto soundFits = [this](std::uint64_t audioPackets) {
        return audioPackets > 0 && static_cast<unsigned __int128>(frame_) * kTsPacketSize * 27000000u <=
                                       static_cast<unsigned __int128>(kSoundFrameTicks) * audioPackets * byteRate_;
    };
    if ((c.audioStreamType == 0x03 || c.audioStreamType == 0x04) && c.audioShare > 0) {
        for (std::uint64_t more = audioPerFrame_ + 1; !soundFits(audioPerFrame_) && more <= room_ - videoPerFrame_; ++more)
            audioPerFrame_ = more;
        soundCarried_ = soundFits(audioPerFrame_);
    }
    if (c.videoStreamType == kH264StreamType && videoPerFrame_ > 0) {
        picture_ = H264TestPictureFitting(videoPesBytes_);
        if (picture_.bars > 0)
            for (unsigned id = 0; id < 2; ++id) pictures_[id] = H264TestAccessUnit(picture_, id);
    }

    std::vector<std::uint8_t> s = {0x00, 0xB0, 0};
    Put16(s, c.transportStreamId);
    s.insert(s.end(), {0xC1, 0x00, 0x00});
    Put16(s, c.programNumber);
    Put16(s, 0xE000u | c.pmtPid);
    pat_ = Finish(s);

    s = {0x02, 0xB0, 0};
    Put16(s, c.programNumber);
    s.insert(s.end(), {0xC1, 0x00, 0x00});
    Put16(s, 0xE000u | c.videoPid);  // PCR PID
    Put16(s, 0xF000);                // no programme descriptors
    s.push_back(c.videoStreamType);
    Put16(s, 0xE000u | c.videoPid);
    Put16(s, 0xF000);
    s.push_back(c.audioStreamType);
    Put16(s, 0xE000u | c.audioPid);
    Put16(s, 0xF000);
    pmt_ = Finish(s);

    s = {0x42, 0xF0, 0};
    Put16(s, c.transportStreamId);
    s.insert(s.end(), {0xC1, 0x00, 0x00});
    Put16(s, c.originalNetworkId);
    s.push_back(0xFF);
    Put16(s, c.programNumber);
    s.push_back(0xFC);  // no EIT
    const std::size_t descriptorLength = 2 + 3 + c.providerName.size() + c.serviceName.size();
    Put16(s, 0x8000u | static_cast<unsigned>(descriptorLength));  // running, not scrambled
    s.push_back(0x48);                                             // service descriptor
    s.push_back(static_cast<std::uint8_t>(descriptorLength - 2));
    s.push_back(0x01);  // digital television
    s.push_back(static_cast<std::uint8_t>(c.providerName.size()));
    s.insert(s.end(), c.providerName.begin(), c.providerName.end());
    s.push_back(static_cast<std::uint8_t>(c.serviceName.size()));
    s.insert(s.end(), c.serviceName.begin(), c.serviceName.end());
    sdt_ = Finish(s);
}

TsGenerator::Slot TsGenerator::slotOf(std::uint64_t index) const {
    const std::uint64_t f = index / frame_;
    const std::uint64_t s = index % frame_;
    if (s == 0) return {Kind::Pat, f};
    if (s == 1) return {Kind::Pmt, f};
    if (s == 2) return f % 5 == 0 ? Slot{Kind::Sdt, f / 5} : Slot{Kind::Null, 0};
    // Video spread evenly over the remaining slots, audio evenly over the slots video leaves.
    const std::uint64_t j = s - 3;
    const std::uint64_t v = videoPerFrame_, a = audioPerFrame_;
    const std::uint64_t videoBefore = j * v / room_;
    if ((j + 1) * v / room_ > videoBefore) return {Kind::Video, f * v + videoBefore};
    const std::uint64_t k = j - videoBefore;
    const std::uint64_t others = room_ - v;
    const std::uint64_t audioBefore = k * a / others;
    if ((k + 1) * a / others > audioBefore) return {Kind::Audio, f * a + audioBefore};
    return {Kind::Null, 0};
}

std::uint64_t TsGenerator::pcr27(std::uint64_t index) const {
    const unsigned __int128 t = static_cast<unsigned __int128>(index) * kTsPacketSize * 27000000u / byteRate_;
    return static_cast<std::uint64_t>(t % kPcrWrap);
}

void TsGenerator::sectionPacket(std::uint16_t pid, const std::vector<std::uint8_t>& section, std::uint64_t ordinal,
                                std::uint8_t* out) const {
    Header(out, pid, true, 1, ordinal);
    out[4] = 0;  // pointer field
    std::memcpy(out + 5, section.data(), section.size());
    std::memset(out + 5 + section.size(), 0xFF, kTsPacketSize - 5 - section.size());
}

void TsGenerator::videoBytes(std::uint64_t pes, std::size_t offset, std::uint8_t* out, std::size_t n) const {
    if (picture_.bars == 0) {
        // Access unit delimiter and the start of a filler NAL unit, then its filler bytes.
        static const std::uint8_t kEmpty[] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x0C};
        for (std::size_t i = 0; i < n; ++i, ++offset) out[i] = offset < sizeof kEmpty ? kEmpty[offset] : 0xFF;
        return;
    }
    // The picture (consecutive ones with another idr_pic_id), then a filler NAL unit to the PES
    // packet's end (with its trailing bits), or zero bytes where no filler unit fits.
    const std::vector<std::uint8_t>& au = pictures_[pes & 1u];
    const std::size_t rest = videoPesBytes_ - au.size();
    static const std::uint8_t kFiller[] = {0, 0, 0, 1, 0x0C};
    for (std::size_t i = 0; i < n; ++i, ++offset) {
        if (offset < au.size()) {
            out[i] = au[offset];
            continue;
        }
        const std::size_t f = offset - au.size();
        if (rest < sizeof kFiller + 1) out[i] = 0x00;
        else if (f < sizeof kFiller) out[i] = kFiller[f];
        else out[i] = f + 1 == rest ? 0x80 : 0xFF;
    }
}

void TsGenerator::soundPacket(std::uint64_t ordinal, std::uint8_t* out) const {
    // Audio packet `ordinal` stands for its share of the stream's time (the frame of packets
    // divided evenly among the audio packets in it); the sound frame that starts in that share
    // goes in it, else the packet is adaptation field only.
    const auto shareStart = [this](std::uint64_t o) {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(o) * frame_ * kTsPacketSize * 27000000u /
                                          (static_cast<unsigned __int128>(audioPerFrame_) * byteRate_));
    };
    const std::uint64_t from = shareStart(ordinal), to = shareStart(ordinal + 1);
    const std::uint64_t k = (from + kSoundFrameTicks - 1) / kSoundFrameTicks;  // the next frame
    if (k * kSoundFrameTicks >= to) {
        // The continuity counter stays that of the last frame's packet.
        Header(out, config_.audioPid, false, 2, k + 15);
        out[4] = kTsPacketSize - 5;
        out[5] = 0x00;
        std::memset(out + 6, 0xFF, kTsPacketSize - 6);
        return;
    }
    Header(out, config_.audioPid, true, 3, k);
    out[4] = static_cast<std::uint8_t>(kSoundStuffing - 1);
    out[5] = 0x00;
    std::memset(out + 6, 0xFF, kSoundStuffing - 2);
    std::size_t p = 4 + kSoundStuffing;
    const std::uint64_t pts = (k * (kSoundFrameTicks / 300) + kPtsDelay) % (1ull << 33);
    p += PesHeader(out + p, 0xC0, static_cast<std::uint16_t>(kTsPacketSize - p - 6), pts);
    std::memcpy(out + p, kSilentFrameHeader, sizeof kSilentFrameHeader);
    std::memset(out + p + sizeof kSilentFrameHeader, 0x00, kSoundFrameBytes - sizeof kSilentFrameHeader);
}

void TsGenerator::pesPacket(bool video, std::uint64_t index, std::uint64_t ordinal, std::uint8_t* out) const {
    const std::uint64_t perPes = video ? videoPesPackets_ : kAudioPesPackets;
    const bool start = ordinal % perPes == 0;
    std::size_t p = 4;
    if (video && start) {
        Header(out, config_.videoPid, true, 3, ordinal);
        const std::uint64_t pcr = pcr27(index);
        const std::uint64_t base = pcr / 300, ext = pcr % 300;
        const std::uint8_t af[] = {7,
                                   0x10,
                                   static_cast<std::uint8_t>(base >> 25),
                                   static_cast<std::uint8_t>(base >> 17),
                                   static_cast<std::uint8_t>(base >> 9),
                                   static_cast<std::uint8_t>(base >> 1),
                                   static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8)),
                                   static_cast<std::uint8_t>(ext)};
        std::memcpy(out + p, af, sizeof af);
        p += sizeof af;
    } else {
        Header(out, video ? config_.videoPid : config_.audioPid, start, 1, ordinal);
    }
    if (start) {
        const std::uint64_t pts = (pcr27(index) / 300 + kPtsDelay) % (1ull << 33);
        const auto length = static_cast<std::uint16_t>(video ? 0 : kAudioPesPackets * 184 - 6);
        p += PesHeader(out + p, video ? 0xE0 : 0xC0, length, pts);
    }
    if (video) {
        const std::uint64_t k = ordinal % perPes;
        const std::size_t offset = k == 0 ? 0 : kFirstVideoBytes + static_cast<std::size_t>(k - 1) * kVideoBytes;
        videoBytes(ordinal / perPes, offset, out + p, kTsPacketSize - p);
    } else {
        std::memset(out + p, 0x00, kTsPacketSize - p);
    }
}

void TsGenerator::packet(std::uint64_t index, std::uint8_t* out) const {
    const Slot slot = slotOf(index);
    switch (slot.kind) {
    case Kind::Pat: return sectionPacket(kPatPid, pat_, slot.ordinal, out);
    case Kind::Pmt: return sectionPacket(config_.pmtPid, pmt_, slot.ordinal, out);
    case Kind::Sdt: return sectionPacket(kSdtPid, sdt_, slot.ordinal, out);
    case Kind::Video: return pesPacket(true, index, slot.ordinal, out);
    case Kind::Audio: return soundCarried_ ? soundPacket(slot.ordinal, out) : pesPacket(false, index, slot.ordinal, out);
    case Kind::Null:
        Header(out, kNullPid, false, 1, 0);
        std::memset(out + 4, 0xFF, kTsPacketSize - 4);
        return;
    }
}

void TsGenerator::read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const {
    std::uint8_t pkt[kTsPacketSize];
    while (n > 0) {
        const std::uint64_t index = pos / kTsPacketSize;
        const std::size_t offset = pos % kTsPacketSize;
        const std::size_t take = std::min(n, kTsPacketSize - offset);
        if (offset == 0 && take == kTsPacketSize) {
            packet(index, out);
        } else {
            packet(index, pkt);
            std::memcpy(out, pkt + offset, take);
        }
        out += take;
        pos += take;
        n -= take;
    }
}

TsFileLoop::TsFileLoop(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TsConfigError("cannot open transport-stream file \"" + path + "\"");
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw TsConfigError("cannot read transport-stream file \"" + path + "\"");
    data_.resize(data_.size() / kTsPacketSize * kTsPacketSize);
    if (data_.empty())
        throw TsConfigError("transport-stream file \"" + path + "\" holds no whole 188-byte packet");
    if (data_[0] != kTsSync)
        throw TsConfigError("\"" + path + "\" is not a transport stream (no sync byte 0x47 at its start)");
    analyse();
}

void TsFileLoop::analyse() {
    const std::size_t packets = data_.size() / kTsPacketSize;
    std::vector<int> firstCc(8192, -1), lastCc(8192, -1);
    // The PCRs of the first PID that carries one, and the pace of their steps: a step forward of
    // at most a second (references come every 100 ms at most) counts, anything else is a jump of
    // the stream's clock inside the file (an encoder restarted, say), which the pace leaves out.
    constexpr std::uint64_t kLongestStep = 27000000;
    int pcrPid = -1;
    std::size_t pcrLastAt = 0;
    std::uint64_t pcrLast = 0;
    std::size_t pcrCount = 0;
    std::uint64_t paceTicks = 0, pacePackets = 0;
    // Per PID: first and last decoding time stamps (DTS, else PTS) and the smallest step.
    struct Stamps {
        bool any = false;
        std::uint64_t first = 0, last = 0, minStep = 0;
        std::uint64_t span = 0;  // running, across wraps
    };
    std::vector<Stamps> stamps(8192);

    for (std::size_t i = 0; i < packets; ++i) {
        const std::uint8_t* p = &data_[i * kTsPacketSize];
        if (p[0] != kTsSync) continue;
        const std::uint16_t pid = TsPidOf(p);
        if (TsHasPayload(p)) {
            if (firstCc[pid] < 0) firstCc[pid] = p[3] & 0x0F;
            lastCc[pid] = p[3] & 0x0F;
        }
        if (const std::size_t at = PcrOffset(p)) {
            if (pcrPid < 0) pcrPid = pid;
            if (pid == pcrPid) {
                const std::uint64_t v = ReadPcr(p + at);
                if (pcrCount > 0) {
                    const std::uint64_t step = (v + kPcrWrap - pcrLast) % kPcrWrap;
                    if (step > 0 && step <= kLongestStep) {
                        paceTicks += step;
                        pacePackets += i - pcrLastAt;
                    }
                }
                pcrLast = v;
                pcrLastAt = i;
                ++pcrCount;
            }
        }
        const TimeStampOffsets t = PesTimeStamps(p);
        if (const std::size_t at = t.dts ? t.dts : t.pts) {
            const std::uint64_t v = ReadTimeStamp(p + at);
            Stamps& s = stamps[pid];
            if (s.any) {
                const std::uint64_t step = (v - s.last) % kPtsWrap;
                if (step > 0 && step < kPtsWrap / 2) {
                    s.span += step;
                    if (s.minStep == 0 || step < s.minStep) s.minStep = step;
                }
            } else {
                s.any = true;
                s.first = v;
            }
            s.last = v;
        }
    }

    ccStep_.assign(8192, 0);
    for (std::size_t pid = 0; pid < 8192; ++pid)
        if (firstCc[pid] >= 0) ccStep_[pid] = static_cast<std::uint8_t>((lastCc[pid] + 1 - firstCc[pid]) & 0x0F);

    if (pcrCount >= 2 && pacePackets > 0) {
        // Ticks per packet at the file's multiplex rate, times the packets of one pass.
        const long double perPacket = static_cast<long double>(paceTicks) / static_cast<long double>(pacePackets);
        duration27_ = static_cast<std::uint64_t>(std::llround(perPacket * static_cast<long double>(packets)));
    } else {
        std::uint64_t longest = 0;
        for (const Stamps& s : stamps)
            if (s.any) longest = std::max(longest, s.span + s.minStep);
        duration27_ = longest * 300;
    }
}

void TsFileLoop::passPacket(std::uint64_t pass, std::size_t index, std::uint8_t* out) const {
    const std::uint8_t* in = &data_[index * kTsPacketSize];
    std::memcpy(out, in, kTsPacketSize);
    if (pass == 0 || out[0] != kTsSync) return;
    const std::uint16_t pid = TsPidOf(out);
    out[3] = static_cast<std::uint8_t>((out[3] & 0xF0) | ((out[3] + pass * ccStep_[pid]) & 0x0F));
    if (duration27_ == 0) return;
    // Each pass's stamps from its own exact start, so that rounding does not add up.
    ShiftPacketTime(out, static_cast<std::uint64_t>((static_cast<unsigned __int128>(pass) * duration27_) % kPcrWrap));
}

void TsFileLoop::read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const {
    const std::size_t packets = data_.size() / kTsPacketSize;
    std::uint8_t pkt[kTsPacketSize];
    while (n > 0) {
        const std::uint64_t pass = pos / data_.size();
        const std::size_t inFile = static_cast<std::size_t>(pos % data_.size());
        const std::size_t offset = inFile % kTsPacketSize;
        const std::size_t take = std::min(n, kTsPacketSize - offset);
        passPacket(pass, inFile / kTsPacketSize % packets, pkt);
        std::memcpy(out, pkt + offset, take);
        out += take;
        pos += take;
        n -= take;
    }
}

std::uint64_t TsFileLoop::byteRate() const {
    if (duration27_ == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(data_.size()) * 27000000 / duration27_);
}

TsNullPadding::TsNullPadding(std::shared_ptr<const TsByteSource> inner, std::uint64_t innerRate,
                             std::uint64_t outerRate)
    : inner_(std::move(inner)), innerRate_(innerRate), outerRate_(outerRate) {}

void TsNullPadding::packet(std::uint64_t k, std::uint8_t* out) const {
    const auto before = [this](std::uint64_t slot) {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(slot) * innerRate_ / outerRate_);
    };
    const std::uint64_t n = before(k);
    if (before(k + 1) > n) {
        inner_->read(n * kTsPacketSize, out, kTsPacketSize);
        return;
    }
    std::memset(out, 0xFF, kTsPacketSize);
    out[0] = 0x47;
    out[1] = 0x1F;
    out[2] = 0xFF;
    out[3] = 0x10;
}

void TsNullPadding::read(std::uint64_t pos, std::uint8_t* out, std::size_t n) const {
    std::uint8_t pkt[kTsPacketSize];
    while (n > 0) {
        const std::size_t offset = static_cast<std::size_t>(pos % kTsPacketSize);
        const std::size_t take = std::min(n, kTsPacketSize - offset);
        packet(pos / kTsPacketSize, pkt);
        std::memcpy(out, pkt + offset, take);
        out += take;
        pos += take;
        n -= take;
    }
}

}  // namespace sim
