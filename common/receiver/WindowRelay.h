// Work of the core that a thread of its own does for the window's thread (the receiver's bring-up
// at start-up): while that thread holds the core, what the core says to the window on the way
// (its signals, its messages) is handed to the window's thread, the core's thread waiting until it
// was heard there. The window's views are so only ever touched on the window's thread, and hear
// everything in the core's order, between the same steps as when the core runs there itself.
#pragma once

#include <functional>
#include <string>

#include "platform/MessageSink.h"

namespace vortle::rx {

class WindowRelay {
public:
    // Runs a call on the window's thread and returns once it has run there.
    using Hand = std::function<void(const std::function<void()>&)>;

    // On the calling thread, for the scope's life: what the core says goes through `hand`.
    class Scope {
    public:
        explicit Scope(Hand hand) : hand_(std::move(hand)), previous_(current()) { current() = &hand_; }
        ~Scope() { current() = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Hand hand_;
        Hand* previous_;
    };

    // Whether the calling thread hands what the core says to the window's thread.
    static bool active() { return current() != nullptr; }
    // fn on the window's thread when the calling thread hands over (waiting for it), here
    // otherwise.
    static void run(const std::function<void()>& fn) {
        if (Hand* hand = current()) (*hand)(fn);
        else fn();
    }

private:
    static Hand*& current() {
        thread_local Hand* hand = nullptr;
        return hand;
    }
};

// The core's message boxes: shown by the window's thread when the calling thread hands over.
class RelayedMessages final : public platform::MessageSink {
public:
    explicit RelayedMessages(platform::MessageSink& sink) : sink_(sink) {}
    void show(const std::string& text, platform::MessageKind kind) override {
        WindowRelay::run([&] { sink_.show(text, kind); });
    }
    void notify(const std::string& text, platform::MessageKind kind) override {
        WindowRelay::run([&] { sink_.notify(text, kind); });
    }

private:
    platform::MessageSink& sink_;
};

}  // namespace vortle::rx
