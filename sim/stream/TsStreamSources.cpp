// Scenario factories of the transport-stream sources:
//
//   [stream]
//   type = generated          # or: file (with file = path; a relative path is looked for
//                             # beside the scenario file, then in the state folder)
//   channel = B
//   rate = 250000             # bytes/s; or symbol_rate (S/s) with modcod (DVB-S2, 1..28,
//                             # short_frames, pilots) or code_rate (DVB-S, "3/4")
//   service_name = ..., provider = ..., program_number, pmt_pid, video_pid, audio_pid,
//   video_type, audio_type, tsid, onid, video_share, audio_share
//   flowing = yes             # no: silent until the box (a locked demodulator) lets it flow
//   drop_at_ms, drop_bytes; bad_sync_at_ms; short_at_ms, short_reads, short_bytes;
//   io_error_at_ms, io_error_status
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "sim/BoxProfile.h"
#include "sim/ChipRegistry.h"
#include "sim/SimBox.h"
#include "sim/stream/PacedTsSource.h"
#include "sim/stream/TsRate.h"
#include "sim/stream/TsStreamSources.h"

namespace sim {
namespace {

// This rate is used when the section names neither "rate" nor "symbol_rate".
constexpr std::uint64_t kDefaultByteRate = 250000;
// Far above any DVB-S2 carrier (about 12.5 Mbyte/s at 60 MS/s).
constexpr std::int64_t kMaxByteRate = 100000000;
// This is the upper bound (2^40) for the drop_bytes and short_reads counts.
constexpr std::int64_t kMaxFaultBytes = std::int64_t{1} << 40;

// An explicit "rate" wins. Otherwise symbol_rate with modcod means DVB-S2, symbol_rate alone means
// DVB-S with code_rate defaulting to 3/4, and no symbol_rate means the default rate. Every result
// lies in 188..kMaxByteRate.
std::uint64_t RateOf(const ScenarioSection& s) {
    if (s.has("rate")) {
        const std::int64_t r = s.integer("rate", 0);
        // Below 188 bytes/s there would be less than one packet per second, which TsGenerator
        // rejects.
        if (r < static_cast<std::int64_t>(kTsPacketSize) || r > kMaxByteRate)
            throw ScenarioError(s.where(s.find("rate")) + "\"rate\" is bytes per second, 188 to " +
                                std::to_string(kMaxByteRate));
        return static_cast<std::uint64_t>(r);
    }
    if (!s.has("symbol_rate")) return kDefaultByteRate;
    const double sr = s.rangedNumber("symbol_rate", 0, 1, 1e9);
    std::optional<double> bits;
    if (s.has("modcod")) {
        bits = DvbS2TsBitRate(sr, static_cast<int>(s.ranged("modcod", 0, 1, 28)), s.flag("short_frames", false),
                              s.flag("pilots", false));
        if (!bits) throw ScenarioError(s.where(s.find("modcod")) + "no DVB-S2 rate for this MODCOD and frame size");
    } else {
        const std::string cr = s.text("code_rate", "3/4");
        int num = 0, den = 0;
        // sscanf needs two integers around a slash, so "3:4" leaves bits empty and throws. Any
        // text after the second number is ignored.
        if (std::sscanf(cr.c_str(), "%d/%d", &num, &den) == 2) bits = DvbSTsBitRate(sr, num, den);
        if (!bits) throw ScenarioError(s.where(s.find("code_rate")) + "code_rate is one of 1/2, 2/3, 3/4, 5/6, 6/7, 7/8");
    }
    const std::uint64_t rate = TsByteRate(*bits);
    // A tiny symbol rate can round below one packet per second. For example, 100 S/s at 1/2 gives
    // about 92 bit/s, which is 12 bytes/s.
    if (rate < kTsPacketSize || rate > static_cast<std::uint64_t>(kMaxByteRate))
        throw ScenarioError(s.where(s.find("symbol_rate")) + "symbol_rate gives no usable stream rate");
    return rate;
}

// Only the 13-bit PID range is checked here; reserved or repeated PIDs are left to TsGenerator.
std::uint16_t Pid(const ScenarioSection& s, const char* key, std::uint16_t fallback) {
    const std::int64_t v = s.integer(key, fallback);
    if (v < 0 || v > 0x1FFF) throw ScenarioError(s.where(s.find(key)) + "\"" + key + "\" is a PID, 0 to 0x1FFF");
    return static_cast<std::uint16_t>(v);
}

std::shared_ptr<StreamSource> Build(std::shared_ptr<const TsByteSource> stream, const ScenarioSection& s,
                                    SimBox& box) {
    // The pace comes from the section's rate for either kind of byte source, so a looped file goes
    // out at the scenario's rate, not at its own multiplex rate.
    auto source = std::make_shared<PacedTsSource>(std::move(stream), RateOf(s));
    source->setFlowing(s.flag("flowing", true));
    const std::string ch = s.text("channel", "B");
    // The channel is the first letter, lower-cased by setting bit 0x20, minus 'a'. "B" or "b"
    // gives 1, and an empty value counts as B.
    const int channel = (ch.empty() ? 'b' : (ch[0] | 0x20)) - 'a';
    // The hook holds box by reference, so the box must outlive the source.
    source->setIoErrorHook([&box, channel](platform::FT_STATUS status) {
        box.injectStatus(FaultRule{"Read", channel, status, 0, 1});
    });
    // Schedule times are milliseconds in 0..kMaxScheduleMs, multiplied by 1000 for the fault's
    // time.
    auto at = [&](const char* key) { return s.ranged(key, 0, 0, kMaxScheduleMs) * 1000; };
    // A detail of a fault that is never scheduled would test nothing.
    for (const auto& [detail, trigger] : {std::pair{"drop_bytes", "drop_at_ms"}, std::pair{"short_reads", "short_at_ms"},
                                          std::pair{"short_bytes", "short_at_ms"},
                                          std::pair{"io_error_status", "io_error_at_ms"}})
        if (s.has(detail) && !s.has(trigger))
            throw ScenarioError(s.where(s.find(detail)) + "\"" + detail + "\" needs \"" + trigger + "\"");
    // drop_bytes defaults to 1 when only drop_at_ms is set.
    if (s.has("drop_at_ms"))
        source->addFault({StreamFault::Kind::DropBytes, at("drop_at_ms"),
                          static_cast<std::uint64_t>(s.ranged("drop_bytes", 1, 1, kMaxFaultBytes)), 0,
                          platform::FT_IO_ERROR});
    if (s.has("bad_sync_at_ms")) source->addFault({StreamFault::Kind::BadSync, at("bad_sync_at_ms"), 0, 0, platform::FT_IO_ERROR});
    // short_reads defaults to 10 and short_bytes to 100, within 0..65536.
    if (s.has("short_at_ms"))
        source->addFault({StreamFault::Kind::ShortReads, at("short_at_ms"),
                          static_cast<std::uint64_t>(s.ranged("short_reads", 10, 1, kMaxFaultBytes)),
                          static_cast<std::size_t>(s.ranged("short_bytes", 100, 0, 65536)), platform::FT_IO_ERROR});
    // The injected status defaults to FT_IO_ERROR and is limited to 1..18.
    if (s.has("io_error_at_ms"))
        source->addFault({StreamFault::Kind::IoError, at("io_error_at_ms"), 0, 0,
                          static_cast<platform::FT_STATUS>(s.ranged("io_error_status", platform::FT_IO_ERROR, 1, 18))});
    return source;
}

// ServiceConfigFromSection already probed the service at 250000 bytes/s. The catch turns anything
// the generator rejects at the section's own rate into a scenario error. ScenarioErrors from
// RateOf pass through unchanged.
std::shared_ptr<StreamSource> Generated(const ScenarioSection& s, SimBox& box) {
    const TsServiceConfig c = ServiceConfigFromSection(s);
    try {
        return Build(std::make_shared<TsGenerator>(c, RateOf(s)), s, box);
    } catch (const TsConfigError& e) {
        throw ScenarioError(s.where() + e.what());
    }
}

std::shared_ptr<StreamSource> File(const ScenarioSection& s, SimBox& box) {
    const std::string name = s.text("file");
    // A missing or empty "file" key is reported at the section, since there is no key line to
    // point at.
    if (name.empty()) throw ScenarioError(s.where() + "a [stream] of type file needs \"file\"");
    const StreamFileLookup file = FindStreamFile(name, box);
    if (file.found.empty())
        throw ScenarioError(s.where(s.find("file")) + "transport-stream file \"" + name + "\" not found (looked for " +
                            PlacesText(file.tried) + ")");
    try {
        // Building the loop is where an unreadable file, one without a whole packet or one not
        // starting with a sync byte throws. That error is reported at the "file" key.
        auto source = Build(std::make_shared<TsFileLoop>(file.found), s, box);
        // The notice is added only after the source was built, so a failed file leaves none.
        box.addNotice("stream on channel " + s.text("channel", "B") + ": the file \"" + file.found + "\"");
        return source;
    } catch (const TsConfigError& e) {
        throw ScenarioError(s.where(s.find("file")) + e.what());
    }
}

}  // namespace

StreamFileLookup FindStreamFile(const std::string& name, const SimBox& box) {
    namespace fs = std::filesystem;
    // An absolute name is tried as it is. A relative name is tried beside the scenario, then in
    // the state folder, each only when that folder is known. With neither known, nothing is tried
    // and found stays empty.
    StreamFileLookup r;
    if (fs::path(name).is_absolute()) {
        r.tried.push_back(name);
    } else {
        if (!box.scenario().directory().empty())
            r.tried.push_back((fs::path(box.scenario().directory()) / name).lexically_normal().string());
        if (!box.profile().stateFolder.empty())
            r.tried.push_back((fs::path(box.profile().stateFolder) / name).lexically_normal().string());
        // Two names for one place are one place.
        if (r.tried.size() == 2 && r.tried[0] == r.tried[1]) r.tried.pop_back();
    }
    for (const std::string& p : r.tried) {
        // The error_code overload keeps a filesystem error from throwing, and that place then
        // counts as not found.
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
            r.found = p;
            break;
        }
    }
    return r;
}

// Joins quoted places, so {a, b, c} gives "a", "b" and "c". One place gets no separator, and no
// places give an empty string.
std::string PlacesText(const std::vector<std::string>& places) {
    std::string out;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0) out += i + 1 == places.size() ? " and " : ", ";
        out += "\"" + places[i] + "\"";
    }
    return out;
}

// Every key falls back to the TsServiceConfig default. The shares are read without a range here
// and are checked, together with PIDs and names, by the probe generator below.
TsServiceConfig ServiceConfigFromSection(const ScenarioSection& s) {
    TsServiceConfig c;
    c.serviceName = s.text("service_name", c.serviceName);
    c.providerName = s.text("provider", c.providerName);
    c.programNumber = static_cast<std::uint16_t>(s.ranged("program_number", c.programNumber, 1, 0xFFFF));
    c.transportStreamId = static_cast<std::uint16_t>(s.ranged("tsid", c.transportStreamId, 0, 0xFFFF));
    c.originalNetworkId = static_cast<std::uint16_t>(s.ranged("onid", c.originalNetworkId, 0, 0xFFFF));
    c.pmtPid = Pid(s, "pmt_pid", c.pmtPid);
    c.videoPid = Pid(s, "video_pid", c.videoPid);
    c.audioPid = Pid(s, "audio_pid", c.audioPid);
    c.videoStreamType = static_cast<std::uint8_t>(s.ranged("video_type", c.videoStreamType, 0, 0xFF));
    c.audioStreamType = static_cast<std::uint8_t>(s.ranged("audio_type", c.audioStreamType, 0, 0xFF));
    c.videoShare = s.number("video_share", c.videoShare);
    c.audioShare = s.number("audio_share", c.audioShare);
    try {
        TsGenerator probe(c, 250000);  // a service the generator cannot make is the scenario's error
    } catch (const TsConfigError& e) {
        throw ScenarioError(s.where() + e.what());
    }
    return c;
}

}  // namespace sim

// Registers Generated and File for the [stream] types generated and file.
VORTLE_SIM_REGISTER_STREAM_SOURCE(generated, sim::Generated);
VORTLE_SIM_REGISTER_STREAM_SOURCE(file, sim::File);
