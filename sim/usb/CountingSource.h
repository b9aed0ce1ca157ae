// A stream of counting bytes (0..250, again and again) at a fixed byte rate of box time: a reader
// that checks every byte against byteAt() finds any byte lost, doubled or out of order.
#pragma once

#include <algorithm>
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

private:
    double rate_;
    std::int64_t start_ = -1;
    std::uint64_t sent_ = 0;
    std::vector<std::uint8_t> chunk_;
};

}  // namespace sim::usb
