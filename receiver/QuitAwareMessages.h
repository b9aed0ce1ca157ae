// The receiver's message boxes, passed on to the program's sink until the program is asked to
// end; from then on none is shown, since a box would wait for an operator who has asked to quit.
#pragma once

#include <atomic>
#include <string>

#include "platform/MessageSink.h"

namespace receiver {

class QuitAwareMessages final : public platform::MessageSink {
public:
    explicit QuitAwareMessages(platform::MessageSink& sink) : sink_(sink) {}
    void show(const std::string& text, platform::MessageKind kind) override {
        if (!quitting_.load()) sink_.show(text, kind);
    }
    void notify(const std::string& text, platform::MessageKind kind) override {
        if (!quitting_.load()) sink_.notify(text, kind);
    }
    // Asked to end: no box from now on (any thread may be showing one meanwhile).
    void quitting() { quitting_.store(true); }

private:
    platform::MessageSink& sink_;
    std::atomic<bool> quitting_{false};
};

}  // namespace receiver
