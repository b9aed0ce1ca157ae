// Plays a test stream through the receiver's graph: hands the file to the graph's source in
// 1316-byte blocks at the stream's own pace (its length in time over its size), from the main
// thread's timer, and tells the position reached.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "controls/mediagraph/GraphTools.h"

namespace checker {

class TestStreamFeed : public QObject {
    Q_OBJECT
public:
    // Bytes per second when the stream's length in time is unknown.
    static constexpr std::int64_t kDefaultRate = 250000;
    // How far ahead of the pace the feed runs (the graph's queues absorb it).
    static constexpr std::int64_t kLeadMs = 500;

    TestStreamFeed(mediagraph::GraphTools& graph, std::vector<std::uint8_t> data, std::int64_t durationMs);

    void start();
    void stop();
    // Hands over the rest of the stream, then goes back to its start; the pace carries on.
    void rewind();
    // Goes on from `ms` into the stream (at a packet's start), the pace running on from there.
    void seek(std::int64_t ms);
    std::int64_t durationMs() const { return durationMs_; }
    std::int64_t positionMs() const;
    std::size_t bytesFed() const { return fed_; }

private:
    void tick();
    // Hands blocks over up to byte target; stops early when the graph's source stays full.
    void handOver(std::size_t target);

    mediagraph::GraphTools& graph_;
    std::vector<std::uint8_t> data_;
    std::int64_t durationMs_;
    std::size_t fed_ = 0;
    QElapsedTimer clock_;
    std::int64_t startedAtMs_ = 0;
    QTimer timer_;
};

}  // namespace checker
