// A tap on the simulated box's stream (what the box's stream channel took, byte for byte) and the
// wait for the end of a stream a test cut off.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/SimBox.h"
#include "sim/StreamSource.h"

namespace boxtest {

// Records every byte that the wrapped source hands to the channel (what the channel took); stops
// producing once closed.
class TapSource final : public sim::StreamSource {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit TapSource(std::shared_ptr<sim::StreamSource> inner) : inner_(std::move(inner)) {}
    void produce(std::int64_t nowMicros, sim::StreamSink& sink) override {
        upTo_ = nowMicros;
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
    // The box time up to which the channel was last brought up to date (whatever was due until
    // then is in the channel's queue or was lost to its overflow).
    std::int64_t upTo() const { return upTo_.load(); }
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
    std::atomic<std::int64_t> upTo_{-1};
    mutable std::mutex mutex_;
    Bytes sent_;
};

// A wait condition for the end of a stream: holds once the box's stream channel is empty and the
// intake's count of bytes received did not move since the previous call. A call that finds the
// stream still moving sleeps 100 ms, so that the next one sees whether it goes on.
class StreamSettled {
public:
    StreamSettled(sim::SimBox& box, const std::atomic<std::uint64_t>& received, int bridge = 0)
        : box_(box), received_(received), bridge_(bridge) {}
    bool operator()() {
        std::size_t queued;
        {
            std::lock_guard<std::recursive_mutex> lock(box_.mutex());
            queued = box_.streamQueue(bridge_).size();
        }
        const std::uint64_t now = received_.load();
        const bool still = queued == 0 && now == last_;
        last_ = now;
        if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return still;
    }

private:
    sim::SimBox& box_;
    const std::atomic<std::uint64_t>& received_;
    int bridge_;
    std::uint64_t last_ = 0;
};

}  // namespace boxtest
