// A stream of counting bytes (0..250, again and again) at a fixed byte rate of box time: a reader
// that checks every byte against byteAt() finds any byte lost, doubled or out of order, and
// dueMicros() tells how late a byte reaches it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "sim/StreamSource.h"

namespace sim::usb {

class CountingSource final : public StreamSource {
public:
    explicit CountingSource(double bytesPerSecond) : rate_(bytesPerSecond) {}

    static std::uint8_t byteAt(std::uint64_t position) { return static_cast<std::uint8_t>(position % 251); }

    void produce(std::int64_t nowMicros, StreamSink& sink) override {
        if (start_ < 0) start_ = nowMicros;
        const auto due = static_cast<std::uint64_t>(static_cast<double>(nowMicros - start_) * rate_ / 1e6);
        while (sent_ < due) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - sent_, 65536));
            chunk_.resize(n);
            for (std::size_t i = 0; i < n; ++i) chunk_[i] = byteAt(sent_ + i);
            sink.push(chunk_.data(), n);
            sent_ += n;
        }
    }
    std::uint64_t sent() const { return sent_; }
    // When the byte at `position` was due (box time; the stream starts at its first produce()).
    std::int64_t dueMicros(std::uint64_t position) const {
        return start_ + static_cast<std::int64_t>(static_cast<double>(position) * 1e6 / rate_);
    }

private:
    double rate_;
    std::atomic<std::int64_t> start_{-1};  // read by the checking reader's thread
    std::uint64_t sent_ = 0;
    std::vector<std::uint8_t> chunk_;
};

}  // namespace sim::usb
