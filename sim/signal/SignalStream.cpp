#include "sim/signal/SignalStream.h"

#include <cstdio>
#include <mutex>

#include "sim/ChipRegistry.h"
#include "sim/SimBox.h"
#include "sim/chips/AddressFaults.h"
#include "sim/signal/SignalDemodulator.h"
#include "sim/stream/TsRate.h"
#include "sim/stream/TsStreamSources.h"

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
    if (file_) {
        // A file slower than the carrier goes out at its own rate, the rest of the carrier filled
        // with null packets, as a modulator sends it; a faster one is sent at the carrier's rate.
        const std::uint64_t own = file_->byteRate();
        if (own == 0 || own >= byteRate) return file_;
        auto& padded = paddedFiles_[byteRate];
        if (!padded) padded = std::make_shared<TsNullPadding>(file_, own, byteRate);
        return padded;
    }
    auto& g = generators_[byteRate];
    if (!g) {
        g = std::make_shared<TsGenerator>(service_, byteRate);
        // A carrier that leaves its video too little room for a picture: a receiver shows none.
        if (!g->carriesPicture() && service_.videoStreamType == kH264StreamType)
            std::fprintf(stderr,
                         "simulated box: the generated stream at %llu bytes/s has no room for its picture; its "
                         "video carries none\n",
                         static_cast<unsigned long long>(byteRate));
    }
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
        // The stream starts when the lock is reached, or now when the stream's time has not
        // reached the lock yet (it runs behind the box's clock when held to its pace).
        inner_->produce(std::min(st.sinceMicros, nowMicros), sink);
        lockSince_ = st.sinceMicros;
        carrier_ = st.carrier;
    }
    inner_->produce(nowMicros, sink);
}

namespace {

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

    const TsServiceConfig c = ServiceConfigFromSection(s);

    // The file when it is there and usable, else the generated stream; the box says which.
    std::shared_ptr<const TsFileLoop> file;
    const std::string name = s.text("file");
    const std::string channel = "stream on channel " + s.text("channel", "B") + ": ";
    // Whether the generated stream brings a picture with it.
    const std::string generated = c.videoStreamType == kH264StreamType
                                      ? "the generated stream (colour bars in H.264)"
                                      : "the generated stream (no picture: it draws pictures in H.264 only)";
    if (name.empty()) {
        box.addNotice(channel + generated);
    } else if (const StreamFileLookup found = FindStreamFile(name, box); found.found.empty()) {
        box.addNotice(channel + "no file \"" + name + "\" (looked for " + PlacesText(found.tried) +
                      "), " + generated + " instead");
    } else {
        try {
            file = std::make_shared<TsFileLoop>(found.found);
            box.addNotice(channel + "the file \"" + found.found + "\"");
        } catch (const TsConfigError& e) {
            box.addNotice(channel + e.what() + ", " + generated + " instead");
        }
    }
    return std::make_shared<LockedStreamSource>(box, demodId, output, c, std::move(file));
}

StreamSourceRegistration signalStream("signal", MakeLockedStream);

}  // namespace
}  // namespace sim
