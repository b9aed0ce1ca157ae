// The datagrams of the UDP output waiting for the network: a bounded queue between one thread
// that puts datagrams in (the stream thread) and one that takes them out (the output's sender,
// or the main thread while no sender runs). Neither side ever waits for the other.
//
// The datagrams lie in chunks of kChunkSlots that are taken as the queue grows and given back as
// it empties (one spare is kept), so a queue that may hold seconds of the fastest stream costs
// memory only while a backlog is there. Each datagram carries the time it was put in, so the
// putting side can tell how long the oldest one has been waiting.
#pragma once

#include <sys/uio.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/stream/TsBlock.h"

namespace vortle::stream {

class DatagramQueue {
public:
    static constexpr std::size_t kChunkSlots = 64;

    // Holds at most `capacity` datagrams of at most kTSBlockSize bytes each.
    explicit DatagramQueue(std::size_t capacity);
    ~DatagramQueue();
    DatagramQueue(const DatagramQueue&) = delete;
    DatagramQueue& operator=(const DatagramQueue&) = delete;

    std::size_t capacity() const { return capacity_; }
    // Datagrams waiting (any thread; a moment's view).
    std::size_t size() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }

    // ---- the putting side ----
    // Puts in a datagram (n at most kTSBlockSize) put in at stampMs; false when the queue is full.
    bool push(const std::uint8_t* data, std::size_t n, std::int64_t stampMs);
    // When the oldest waiting datagram was put in; false when none waits.
    bool oldestStamp(std::int64_t& stampMs) const;

    // ---- the taking side ----
    // Points up to `max` parts at the oldest waiting datagrams, in their order; the count. They
    // stay in the queue (and the parts valid) until pop().
    std::size_t front(iovec* parts, std::size_t max) const;
    // Takes the n oldest datagrams out (n at most what front() gave).
    void pop(std::size_t n);
    // Takes every waiting datagram out; their count.
    std::size_t clear();

private:
    struct Slot {
        std::array<std::uint8_t, kTSBlockSize> bytes;
        std::size_t length;
    };
    struct Chunk {
        std::array<Slot, kChunkSlots> entries;
        std::atomic<Chunk*> next{nullptr};
    };
    Chunk* takeChunk();
    void giveBack(Chunk* chunk);

    const std::size_t capacity_;
    // Positions (counts since the start): the datagrams [head_, tail_) wait. The putting side
    // alone moves tail_, the taking side alone head_.
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    // Putting side: the chunk that takes the datagram at tail_, and the position of its first slot.
    Chunk* tailChunk_;
    std::size_t tailBase_ = 0;
    // Taking side: the chunk that holds the datagram at head_, and the position of its first slot.
    Chunk* headChunk_;
    std::size_t headBase_ = 0;
    // A chunk the taking side gave back, for the putting side's next one.
    std::atomic<Chunk*> spare_{nullptr};
    // Putting side: when each waiting datagram was put in, by position modulo the capacity.
    std::vector<std::int64_t> stamps_;
};

}  // namespace vortle::stream
