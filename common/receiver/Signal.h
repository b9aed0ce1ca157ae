// A typed signal of the receiver core: any number of listeners, called in the order they were
// connected, on the thread that emits. The core emits on the thread that runs its operation (the
// window's thread, or a thread that hands what the core says over to it: see WindowRelay); a view
// that draws what a listener receives must be on that thread or post the value to its own.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "common/receiver/WindowRelay.h"

namespace vortle::rx {

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    // Returns the listener's key, for disconnect.
    std::size_t connect(Listener f) {
        listeners_.push_back({++lastKey_, std::move(f)});
        return lastKey_;
    }
    void disconnect(std::size_t key) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->first == key) {
                listeners_.erase(it);
                return;
            }
    }
    // A listener connected while the signal is emitted hears the next emission only.
    // On a thread that hands the core's word over, the listeners run on the window's thread.
    void send(Args... args) const {
        if (listeners_.empty()) return;
        if (WindowRelay::active()) {
            WindowRelay::run([&] { call(args...); });
            return;
        }
        call(args...);
    }
    void operator()(Args... args) const { send(args...); }
    bool connected() const { return !listeners_.empty(); }

private:
    void call(Args... args) const {
        const std::size_t n = listeners_.size();
        for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) listeners_[i].second(args...);
    }

    std::vector<std::pair<std::size_t, Listener>> listeners_;
    std::size_t lastKey_ = 0;
};

}  // namespace vortle::rx
