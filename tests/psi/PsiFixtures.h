// Helpers of the service-table tests: transport streams made by ffmpeg in a temporary folder and
// described by ffprobe, and hand-made sections for what ffmpeg does not write.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/psi/Crc32.h"

namespace psitest {

using Bytes = std::vector<std::uint8_t>;

inline bool HaveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// True when the Debian ffmpeg has the encoder.
inline bool HaveEncoder(const std::string& name) {
    const std::string cmd = "ffmpeg -hide_banner -encoders 2>/dev/null | grep -qE '^ [A-Z.]{6} " + name + " '";
    return std::system(cmd.c_str()) == 0;
}

// A folder removed with its content at the end of the scope.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/psi-test-XXXXXX";
        const char* p = ::mkdtemp(tmpl);
        if (p) path = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

inline std::string RunCapture(const std::string& cmd) {
    std::string out;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
    return out;
}

// Makes a transport stream with ffmpeg from `args` (its inputs, maps and codecs), the elementary
// streams on PIDs 0x100 up. A multiplex rate of 0 leaves the stream unpadded. False when ffmpeg
// failed.
inline bool MakeStream(const std::filesystem::path& file, const std::string& args, int muxRate = 0) {
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " -mpegts_start_pid 0x100 -muxrate " +
                            std::to_string(muxRate) + " -f mpegts '" + file.string() + "'";
    return std::system(cmd.c_str()) == 0;
}

// Inputs of two seconds: a red, green or blue picture of 320 x 240 at 25 pictures a second, a tone.
inline const std::string kRed = "-f lavfi -i color=red:size=320x240:rate=25:duration=2 ";
inline const std::string kGreen = "-f lavfi -i color=0x00FF00:size=320x240:rate=25:duration=2 ";
inline const std::string kBlue = "-f lavfi -i color=blue:size=320x240:rate=25:duration=2 ";
inline const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 ";

// A carrier of several stations: program 101 MPEG-2 video (red) with MPEG-1 layer II sound, 102
// H.264 (green) with AAC, 103 sound only (MPEG-1 layer II), 104 H.265 (blue) with AC-3; the
// elementary streams on PIDs 0x100 to 0x106 in that order. A key frame every second.
inline const std::string kFourPrograms =
    kRed + kTone + kGreen + kTone + kTone + kBlue + kTone +
    "-map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -map 6 -g 25 -preset ultrafast "
    "-c:v:0 mpeg2video -b:v:0 500k -c:v:1 libx264 -c:v:2 libx265 -x265-params keyint=25:log-level=none "
    "-c:a:0 mp2 -b:a:0 128k -c:a:1 aac -c:a:2 mp2 -b:a:2 128k -c:a:3 ac3 "
    "-program program_num=101:title=Red:st=0:st=1 -program program_num=102:title=Green:st=2:st=3 "
    "-program program_num=103:title=Radio:st=4 -program program_num=104:title=Blue:st=5:st=6";
// Its multiplex rate (bits per second).
inline constexpr int kFourProgramsMuxRate = 2000000;

inline Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One program as ffprobe reports it.
struct ProbedProgram {
    int number = 0;
    int pmtPid = 0;
    int pcrPid = 0;
    std::string serviceName, serviceProvider;
    int videoPid = -1, audioPid = -1;  // first of each kind in the program
    std::string videoCodec, audioCodec;  // ffprobe's codec names
};

inline std::map<int, ProbedProgram> Probe(const std::filesystem::path& file) {
    const std::string json = RunCapture("ffprobe -v error -show_programs -of json '" + file.string() + "'");
    std::map<int, ProbedProgram> out;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    for (const QJsonValue& pv : root.value("programs").toArray()) {
        const QJsonObject p = pv.toObject();
        ProbedProgram r;
        r.number = p.value("program_num").toInt();
        r.pmtPid = p.value("pmt_pid").toInt();
        r.pcrPid = p.value("pcr_pid").toInt();
        const QJsonObject tags = p.value("tags").toObject();
        r.serviceName = tags.value("service_name").toString().toStdString();
        r.serviceProvider = tags.value("service_provider").toString().toStdString();
        for (const QJsonValue& sv : p.value("streams").toArray()) {
            const QJsonObject s = sv.toObject();
            const int pid = s.value("id").toString().toInt(nullptr, 16);
            const std::string type = s.value("codec_type").toString().toStdString();
            const std::string codec = s.value("codec_name").toString().toStdString();
            if (type == "video" && r.videoPid < 0) {
                r.videoPid = pid;
                r.videoCodec = codec;
            } else if (type == "audio" && r.audioPid < 0) {
                r.audioPid = pid;
                r.audioCodec = codec;
            }
        }
        out[r.number] = r;
    }
    return out;
}

// The receiver's codec name for ffprobe's.
inline std::string ReceiverCodec(const std::string& ffprobeName) {
    static const std::map<std::string, std::string> m{{"mpeg2video", "Mpeg2"}, {"mpeg1video", "Mpeg1"}, {"h264", "H264"},
                                                      {"hevc", "H265"},        {"mp2", "MPA"},          {"mp3", "MPA"},
                                                      {"aac", "AAC"},          {"ac3", "AC3"},          {"eac3", "AC3"}};
    const auto it = m.find(ffprobeName);
    return it == m.end() ? "?" + ffprobeName : it->second;
}

// The whole 188-byte packets of a file, cut into blocks of seven (a last partial block is left out).
inline Bytes WholeBlocks(const Bytes& ts) { return Bytes(ts.begin(), ts.begin() + (ts.size() / 1316) * 1316); }

// ---- hand-made sections ----

inline void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// A long-form section: table_id, section_length, the 16-bit extension (transport_stream_id,
// program_number or ...), version and current_next, section numbers 0/0, `body`, CRC_32.
inline Bytes Section(std::uint8_t tableId, unsigned extension, const Bytes& body, bool current = true,
                     unsigned version = 0) {
    Bytes s{tableId, 0, 0};
    Put16(s, extension);
    s.push_back(static_cast<std::uint8_t>(0xC0 | (version & 0x1F) << 1 | (current ? 1 : 0)));
    s.push_back(0);
    s.push_back(0);
    s.insert(s.end(), body.begin(), body.end());
    const std::size_t len = s.size() - 3 + 4;
    s[1] = static_cast<std::uint8_t>(0xB0 | (len >> 8 & 0x0F));
    s[2] = static_cast<std::uint8_t>(len);
    const std::uint32_t crc = vortle::psi::SectionCrc32(s.data(), s.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<std::uint8_t>(crc >> sh));
    return s;
}

inline Bytes PatBody(const std::vector<std::pair<unsigned, unsigned>>& programs) {
    Bytes b;
    for (auto [number, pid] : programs) {
        Put16(b, number);
        Put16(b, 0xE000 | pid);
    }
    return b;
}

struct EsDef {
    std::uint8_t type;
    unsigned pid;
    Bytes descriptors;
};

inline Bytes PmtBody(unsigned pcrPid, const std::vector<EsDef>& streams, const Bytes& info = {}) {
    Bytes b;
    Put16(b, 0xE000 | pcrPid);
    Put16(b, 0xF000 | static_cast<unsigned>(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    for (const EsDef& e : streams) {
        b.push_back(e.type);
        Put16(b, 0xE000 | e.pid);
        Put16(b, 0xF000 | static_cast<unsigned>(e.descriptors.size()));
        b.insert(b.end(), e.descriptors.begin(), e.descriptors.end());
    }
    return b;
}

inline Bytes ServiceDescriptor(std::uint8_t type, const std::string& provider, const std::string& name) {
    Bytes d{0x48, 0, type, static_cast<std::uint8_t>(provider.size())};
    d.insert(d.end(), provider.begin(), provider.end());
    d.push_back(static_cast<std::uint8_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    d[1] = static_cast<std::uint8_t>(d.size() - 2);
    return d;
}

struct SdtServiceDef {
    unsigned serviceId;
    Bytes descriptors;
};

inline Bytes SdtBody(const std::vector<SdtServiceDef>& services) {
    Bytes b;
    Put16(b, 1);  // original_network_id
    b.push_back(0xFF);
    for (const SdtServiceDef& s : services) {
        Put16(b, s.serviceId);
        b.push_back(0xFC);
        Put16(b, 0x8000 | static_cast<unsigned>(s.descriptors.size()));
        b.insert(b.end(), s.descriptors.begin(), s.descriptors.end());
    }
    return b;
}

// Re-signs a section after an edit.
inline void Resign(Bytes& s) {
    s.resize(s.size() - 4);
    const std::uint32_t crc = vortle::psi::SectionCrc32(s.data(), s.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<std::uint8_t>(crc >> sh));
}

// The packets that carry a section on a PID: pointer_field 0 in the first, 0xFF stuffing after.
inline std::vector<Bytes> Packets(unsigned pid, const Bytes& section) {
    std::vector<Bytes> out;
    Bytes payload{0};
    payload.insert(payload.end(), section.begin(), section.end());
    std::size_t pos = 0;
    unsigned cc = 0;
    while (pos < payload.size()) {
        Bytes p(188, 0xFF);
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>((pos == 0 ? 0x40 : 0) | (pid >> 8 & 0x1F));
        p[2] = static_cast<std::uint8_t>(pid);
        p[3] = static_cast<std::uint8_t>(0x10 | (cc++ & 0x0F));
        const std::size_t n = std::min<std::size_t>(184, payload.size() - pos);
        std::copy(payload.begin() + static_cast<std::ptrdiff_t>(pos), payload.begin() + static_cast<std::ptrdiff_t>(pos + n),
                  p.begin() + 4);
        pos += n;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace psitest
