// A stream source of the simulated box that sends a transport stream (generated or a looped
// file) at a fixed byte rate of box time, with faults on demand: lost bytes, a damaged sync
// byte, short deliveries (reads that come back with fewer bytes than asked) and an error status
// on the channel's next read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ftdi/FtdiLibrary.h"
#include "sim/StreamSource.h"
#include "sim/stream/TsGenerator.h"

namespace sim {

struct StreamFault {
    enum class Kind {
        DropBytes,   // `count` bytes of the stream are lost
        BadSync,     // the sync byte of the next packet start arrives as 0x00
        ShortReads,  // the next `count` deliveries carry at most `maxBytes` bytes; the rest follows later
        IoError,     // the channel's next read returns `status`
    };
    Kind kind = Kind::DropBytes;
    // Box time after the source started (its first produce call); 0: at the next delivery.
    std::int64_t atMicros = 0;
    std::uint64_t count = 0;
    std::size_t maxBytes = 0;
    platform::FT_STATUS status = platform::FT_IO_ERROR;
};

class PacedTsSource final : public StreamSource {
public:
    PacedTsSource(std::shared_ptr<const TsByteSource> stream, std::uint64_t byteRate);

    void produce(std::int64_t nowMicros, StreamSink& sink) override;
    std::int64_t microsUntil(std::int64_t nowMicros, std::uint64_t bytes) const override;

    // While not flowing (no lock, say), time passes without bytes; the stream then goes on where
    // it stopped.
    void setFlowing(bool flowing) { flowing_ = flowing; }
    bool flowing() const { return flowing_; }
    void setByteRate(std::uint64_t byteRate);
    std::uint64_t byteRate() const { return byteRate_; }

    void addFault(const StreamFault& fault);
    // Where IoError faults go (the box's injected statuses for this channel's reads).
    void setIoErrorHook(std::function<void(platform::FT_STATUS)> hook) { ioErrorHook_ = std::move(hook); }

    // Stream position of the next byte, bytes handed to the sink, bytes lost (faults and a full
    // sink).
    std::uint64_t position() const { return pos_; }
    std::uint64_t delivered() const { return delivered_; }
    std::uint64_t lost() const { return lost_; }

private:
    void activateDueFaults(std::int64_t elapsed);
    void deliver(std::uint64_t n, StreamSink& sink);

    std::shared_ptr<const TsByteSource> stream_;
    std::uint64_t byteRate_;
    bool flowing_ = true;
    bool started_ = false;
    std::int64_t startMicros_ = 0;   // time of the first produce call
    std::int64_t paceMicros_ = 0;    // start of the current pacing span
    std::uint64_t paceBytes_ = 0;    // bytes the current span has covered
    std::int64_t lastMicros_ = 0;
    std::uint64_t pos_ = 0;
    std::uint64_t backlog_ = 0;      // due bytes held back by short deliveries
    std::uint64_t delivered_ = 0;
    std::uint64_t lost_ = 0;
    std::uint64_t dropPending_ = 0;
    bool badSyncPending_ = false;
    std::uint64_t badSyncAt_ = 0;
    bool badSyncArmed_ = false;
    std::uint64_t shortCalls_ = 0;
    std::size_t shortMax_ = 0;
    std::vector<StreamFault> scheduled_;
    std::function<void(platform::FT_STATUS)> ioErrorHook_;
};

}  // namespace sim
