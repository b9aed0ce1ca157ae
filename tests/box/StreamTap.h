// A tap on the simulated box's stream: what the box's stream channel took, byte for byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/StreamSource.h"

namespace boxtest {

// Records every byte that the wrapped source hands to the channel (what the channel took); stops
// producing once closed.
class TapSource final : public sim::StreamSource {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit TapSource(std::shared_ptr<sim::StreamSource> inner) : inner_(std::move(inner)) {}
    void produce(std::int64_t nowMicros, sim::StreamSink& sink) override {
        if (closed_.load()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        Tap tap(sink, sent_);
        inner_->produce(nowMicros, tap);
    }
    void close() { closed_ = true; }
    Bytes sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    std::size_t sentSize() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_.size();
    }

private:
    class Tap final : public sim::StreamSink {
    public:
        Tap(sim::StreamSink& inner, Bytes& out) : inner_(inner), out_(out) {}
        std::size_t push(const std::uint8_t* data, std::size_t n) override {
            const std::size_t took = inner_.push(data, n);
            out_.insert(out_.end(), data, data + took);
            return took;
        }
        std::size_t space() const override { return inner_.space(); }

    private:
        sim::StreamSink& inner_;
        Bytes& out_;
    };

    std::shared_ptr<sim::StreamSource> inner_;
    std::atomic<bool> closed_{false};
    mutable std::mutex mutex_;
    Bytes sent_;
};

}  // namespace boxtest
