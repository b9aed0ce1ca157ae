#include "sim/signal/SignalStream.h"

#include <filesystem>
#include <mutex>

#include "sim/ChipRegistry.h"
#include "sim/SimBox.h"
#include "sim/chips/AddressFaults.h"
#include "sim/signal/SignalDemodulator.h"
#include "sim/stream/TsRate.h"

namespace sim {

LockedStreamSource::LockedStreamSource(SimBox& box, std::string demodId, int output, TsServiceConfig service,
                                       std::shared_ptr<const TsFileLoop> file)
    : box_(box), demodId_(std::move(demodId)), output_(output), service_(std::move(service)), file_(std::move(file)) {}

SignalDemodulator* LockedStreamSource::demod() {
    I2cSlave* chip = box_.chip(demodId_);
    if (auto* faults = dynamic_cast<AddressFaults*>(chip)) chip = &faults->chip();
    return dynamic_cast<SignalDemodulator*>(chip);
}

std::shared_ptr<const TsByteSource> LockedStreamSource::contentFor(std::uint64_t byteRate) {
    if (file_) return file_;
    auto& g = generators_[byteRate];
    if (!g) g = std::make_shared<TsGenerator>(service_, byteRate);
    return g;
}

void LockedStreamSource::finishPacket(StreamSink& sink) {
    // A stream that stops ends with the packet in flight, so the next one starts aligned.
    if (!inner_) return;
    const std::uint64_t pos = inner_->position();
    const auto rest = static_cast<std::size_t>((kTsPacketSize - pos % kTsPacketSize) % kTsPacketSize);
    std::size_t pushed = 0;
    if (rest > 0) {
        std::uint8_t buf[kTsPacketSize];
        content_->read(pos, buf, rest);
        pushed = sink.push(buf, rest);
    }
    deliveredBefore_ += inner_->delivered() + pushed;
}

void LockedStreamSource::produce(std::int64_t nowMicros, StreamSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    SignalDemodulator* d = demod();
    const SignalDemodulator::StreamState st = d ? d->streamOfOutput(output_) : SignalDemodulator::StreamState{};
    if (!st.locked || st.carrier < 0) {
        finishPacket(sink);
        inner_.reset();
        carrier_ = -1;
        return;
    }
    if (!inner_ || st.sinceMicros != lockSince_ || st.carrier != carrier_) {
        finishPacket(sink);
        const Carrier& c = d->carriers()[static_cast<std::size_t>(st.carrier)];
        const std::uint64_t rate = std::max<std::uint64_t>(TsByteRate(c.tsBitRate()), kTsPacketSize);
        content_ = contentFor(rate);
        inner_ = std::make_unique<PacedTsSource>(content_, rate);
        inner_->produce(st.sinceMicros, sink);  // the stream starts when the lock is reached
        lockSince_ = st.sinceMicros;
        carrier_ = st.carrier;
    }
    inner_->produce(nowMicros, sink);
}

namespace {

std::uint16_t Pid(const ScenarioSection& s, const char* key, std::uint16_t fallback) {
    const std::int64_t v = s.integer(key, fallback);
    if (v < 0 || v > 0x1FFF) throw ScenarioError(s.where(s.find(key)) + "\"" + key + "\" is a PID, 0 to 0x1FFF");
    return static_cast<std::uint16_t>(v);
}

std::shared_ptr<StreamSource> MakeLockedStream(const ScenarioSection& s, SimBox& box) {
    std::string demodId = s.text("demod");
    std::string demodType;
    int n = 0;
    for (const ScenarioSection* chip : box.scenario().sections("chip")) {
        ++n;
        const std::string type = chip->text("type");
        const std::string id = chip->label.empty() ? chip->text("id", type + std::to_string(n)) : chip->label;
        const bool signal = type.size() > 7 && type.compare(type.size() - 7, 7, "-signal") == 0;
        if (demodId.empty() && signal) demodId = id;
        if (id == demodId) demodType = type;
    }
    if (demodId.empty()) throw ScenarioError(s.where() + "a [stream] of type signal needs a signal demodulator chip");
    const int output = static_cast<int>(s.integer("output", demodType == "stv0910-signal" ? 2 : 1));
    if (output != 1 && output != 2) throw ScenarioError(s.where(s.find("output")) + "output is 1 or 2");

    TsServiceConfig c;
    c.serviceName = s.text("service_name", c.serviceName);
    c.providerName = s.text("provider", c.providerName);
    c.programNumber = static_cast<std::uint16_t>(s.integer("program_number", c.programNumber));
    c.transportStreamId = static_cast<std::uint16_t>(s.integer("tsid", c.transportStreamId));
    c.originalNetworkId = static_cast<std::uint16_t>(s.integer("onid", c.originalNetworkId));
    c.pmtPid = Pid(s, "pmt_pid", c.pmtPid);
    c.videoPid = Pid(s, "video_pid", c.videoPid);
    c.audioPid = Pid(s, "audio_pid", c.audioPid);
    c.videoStreamType = static_cast<std::uint8_t>(s.integer("video_type", c.videoStreamType));
    c.audioStreamType = static_cast<std::uint8_t>(s.integer("audio_type", c.audioStreamType));
    try {
        TsGenerator probe(c, 250000);  // a bad service configuration is the scenario's error
    } catch (const TsConfigError& e) {
        throw ScenarioError(s.where() + e.what());
    }

    std::shared_ptr<const TsFileLoop> file;
    std::string path = s.text("file");
    if (!path.empty()) {
        if (path[0] != '/') {
            const std::string& dir = box.scenario().directory();
            path = (dir.empty() ? box.profile().stateFolder : dir) + "/" + path;
        }
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            try {
                file = std::make_shared<TsFileLoop>(path);
            } catch (const TsConfigError&) {
                file = nullptr;  // an unusable file: the generated stream stands in
            }
        }
    }
    return std::make_shared<LockedStreamSource>(box, demodId, output, c, std::move(file));
}

StreamSourceRegistration signalStream("signal", MakeLockedStream);

}  // namespace
}  // namespace sim
