/*
 * Implements the bounded receive queue: push copies only what space allows and counts the rest as
 * dropped, and pop drains from the front.
 */
#include "sim/StreamSource.h"

#include <algorithm>

namespace sim {

std::size_t StreamQueue::push(const std::uint8_t* data, std::size_t n) {
    const std::size_t take = std::min(n, space());
    bytes_.insert(bytes_.end(), data, data + take);
    dropped_ += n - take;
    return take;
}

std::size_t StreamQueue::space() const {
    if (closed_) return 0;
    // A capacity lowered below the current size yields 0 rather than wrapping around.
    return bytes_.size() >= capacity_ ? 0 : capacity_ - bytes_.size();
}

std::size_t StreamQueue::pop(std::uint8_t* out, std::size_t n) {
    const std::size_t take = std::min(n, bytes_.size());
    std::copy_n(bytes_.begin(), take, out);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(take));
    return take;
}

}  // namespace sim
