#include "common/stream/DatagramQueue.h"

#include <algorithm>
#include <cstring>

namespace vortle::stream {

DatagramQueue::DatagramQueue(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), stamps_(capacity_) {
    tailChunk_ = headChunk_ = new Chunk;
}

DatagramQueue::~DatagramQueue() {
    for (Chunk* c = headChunk_; c;) {
        Chunk* next = c->next.load(std::memory_order_relaxed);
        delete c;
        c = next;
    }
    delete spare_.load();
}

DatagramQueue::Chunk* DatagramQueue::takeChunk() {
    Chunk* c = spare_.exchange(nullptr, std::memory_order_acquire);
    if (!c) return new Chunk;
    c->next.store(nullptr, std::memory_order_relaxed);
    return c;
}

void DatagramQueue::giveBack(Chunk* chunk) {
    // One spare serves a queue that is emptied as fast as it fills; what a backlog took beyond
    // that goes back to the system.
    delete spare_.exchange(chunk, std::memory_order_acq_rel);
}

bool DatagramQueue::push(const std::uint8_t* data, std::size_t n, std::int64_t stampMs) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= capacity_) return false;
    if (tail == tailBase_ + kChunkSlots) {
        // This chunk is full: the next one is linked before any of its datagrams is published.
        Chunk* next = takeChunk();
        tailChunk_->next.store(next, std::memory_order_release);
        tailChunk_ = next;
        tailBase_ = tail;
    }
    Slot& slot = tailChunk_->entries[tail - tailBase_];
    n = std::min(n, kTSBlockSize);
    std::memcpy(slot.bytes.data(), data, n);
    slot.length = n;
    stamps_[tail % capacity_] = stampMs;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool DatagramQueue::oldestStamp(std::int64_t& stampMs) const {
    const std::size_t head = head_.load(std::memory_order_acquire);
    if (head == tail_.load(std::memory_order_relaxed)) return false;
    // Written by this side when that datagram was put in; not overwritten while it waits.
    stampMs = stamps_[head % capacity_];
    return true;
}

std::size_t DatagramQueue::front(iovec* parts, std::size_t max) const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t count = std::min(tail_.load(std::memory_order_acquire) - head, max);
    const Chunk* chunk = headChunk_;
    std::size_t base = headBase_;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t pos = head + i;
        if (pos == base + kChunkSlots) {
            chunk = chunk->next.load(std::memory_order_acquire);
            base = pos;
        }
        const Slot& slot = chunk->entries[pos - base];
        parts[i].iov_base = const_cast<std::uint8_t*>(slot.bytes.data());
        parts[i].iov_len = slot.length;
    }
    return count;
}

void DatagramQueue::pop(std::size_t n) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t to = head + n;
    // Chunks passed are given back only once their datagrams are taken out.
    while (to >= headBase_ + kChunkSlots) {
        Chunk* next = headChunk_->next.load(std::memory_order_acquire);
        if (!next) break;  // the putting side has not needed the next chunk yet
        giveBack(headChunk_);
        headChunk_ = next;
        headBase_ += kChunkSlots;
    }
    head_.store(to, std::memory_order_release);
}

std::size_t DatagramQueue::clear() {
    const std::size_t n = tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_relaxed);
    pop(n);
    return n;
}

}  // namespace vortle::stream
