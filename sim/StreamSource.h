// Transport-stream data of the simulated box's stream channels (B, and D on a four-channel box).
// A StreamSource delivers the bytes that the box would have sent up to a given moment; the
// channel keeps them in a bounded queue that FT_Read and FT_GetQueueStatus drain. With no source
// installed a stream channel delivers nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>
#include <deque>

namespace sim {

// Where a source puts its bytes. push() takes what fits and returns that count; the rest is lost,
// as bytes are when the bridge's FIFO overflows.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual std::size_t push(const std::uint8_t* data, std::size_t n) = 0;
    // Bytes that push() would take now.
    virtual std::size_t space() const = 0;
};

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Called (with the box locked) whenever the channel is brought up to date, with the time of
    // the box's clock; the source delivers everything it has produced since its previous call.
    // The first call tells the source the time at which it was installed or the box came up.
    virtual void produce(std::int64_t nowMicros, StreamSink& sink) = 0;
    // Box time from nowMicros until at least `bytes` more bytes are due: kNotSoon while the source
    // delivers nothing (time passes without bytes), kUnknown when it cannot tell. A reader waiting
    // for bytes sleeps that long rather than looking again every millisecond.
    static constexpr std::int64_t kNotSoon = INT64_MAX;
    static constexpr std::int64_t kUnknown = -1;
    virtual std::int64_t microsUntil(std::int64_t nowMicros, std::uint64_t bytes) const {
        (void)nowMicros;
        (void)bytes;
        return kUnknown;
    }
};

// The bounded receive queue of a stream channel.
class StreamQueue final : public StreamSink {
public:
    explicit StreamQueue(std::size_t capacity = 262144) : capacity_(capacity) {}
    std::size_t push(const std::uint8_t* data, std::size_t n) override;
    std::size_t space() const override;
    std::size_t size() const { return bytes_.size(); }
    std::size_t capacity() const { return capacity_; }
    void setCapacity(std::size_t capacity) { capacity_ = capacity; }
    // Takes at most n bytes from the front.
    std::size_t pop(std::uint8_t* out, std::size_t n);
    void clear() { bytes_.clear(); }
    // While closed (receive task stopped, box unplugged) nothing is taken: push() returns 0.
    void setClosed(bool closed) { closed_ = closed; }
    bool closed() const { return closed_; }
    // Bytes refused because the queue was full or closed.
    std::uint64_t dropped() const { return dropped_; }

private:
    std::size_t capacity_;
    std::deque<std::uint8_t> bytes_;
    bool closed_ = false;
    std::uint64_t dropped_ = 0;
};

}  // namespace sim
