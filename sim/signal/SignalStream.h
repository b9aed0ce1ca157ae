// The transport stream of a demodulator output while the signal model has its stream locked:
// a looped file (when present) or the generated stream, paced at the rate the locked carrier's
// symbol rate and coding give; nothing while the stream is not locked. Each lock starts the
// stream afresh at the moment the lock is reached.
//
//   [stream]
//   type = signal
//   channel = B
//   demod = demod             optional: id of the signal demodulator (default: the first one)
//   output = 2                optional: demodulator output TS1 or TS2 (default: 2 for the
//                             dual-path STV0910, whose TS2 reaches channel B, else 1)
//   file = demo.ts            optional: a transport-stream file to loop; a relative path is
//                             looked for beside the scenario file, then in the state folder;
//                             the generator stands in while it is missing or unreadable (the
//                             box's notices say which stream plays)
//   service_name, provider, program_number, pmt_pid, video_pid, audio_pid, video_type,
//   audio_type, tsid, onid    optional: the generated stream's service
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sim/StreamSource.h"
#include "sim/stream/PacedTsSource.h"
#include "sim/stream/TsGenerator.h"

namespace sim {

class SimBox;
class SignalDemodulator;

class LockedStreamSource final : public StreamSource {
public:
    // file: null for the generated stream.
    LockedStreamSource(SimBox& box, std::string demodId, int output, TsServiceConfig service,
                       std::shared_ptr<const TsFileLoop> file);

    void produce(std::int64_t nowMicros, StreamSink& sink) override;
    std::int64_t microsUntil(std::int64_t nowMicros, std::uint64_t bytes) const override {
        return inner_ ? inner_->microsUntil(nowMicros, bytes) : kNotSoon;
    }

    bool loopsFile() const { return file_ != nullptr; }
    int output() const { return output_; }
    // Byte rate of the stream now flowing (0 while none flows).
    std::uint64_t byteRate() const { return inner_ ? inner_->byteRate() : 0; }
    std::uint64_t delivered() const { return deliveredBefore_ + (inner_ ? inner_->delivered() : 0); }

private:
    SignalDemodulator* demod();
    std::shared_ptr<const TsByteSource> contentFor(std::uint64_t byteRate);
    void finishPacket(StreamSink& sink);

    SimBox& box_;
    std::string demodId_;
    int output_;
    TsServiceConfig service_;
    std::shared_ptr<const TsFileLoop> file_;
    std::map<std::uint64_t, std::shared_ptr<const TsGenerator>> generators_;
    std::map<std::uint64_t, std::shared_ptr<const TsNullPadding>> paddedFiles_;
    std::shared_ptr<const TsByteSource> content_;  // of the stream now flowing
    std::unique_ptr<PacedTsSource> inner_;
    std::int64_t lockSince_ = 0;
    int carrier_ = -1;
    std::uint64_t deliveredBefore_ = 0;
};

}  // namespace sim
