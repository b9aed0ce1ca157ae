// Watches the link to the box: a box that went away (no longer listed), a bus on channel A that
// no longer answers, a stream channel B that fails. Each loss is said once (log line and one
// notice) until the box is opened again, or a lost stream flows again by itself; reopening closes
// the stale channels, lists the devices, opens channels A and B again and sets the I2C bus up.
// Calls come from the main thread, except ChannelBMessage, which any thread may call (its text is
// said at the next Poll).
//
// A stream loss is what the stream thread declared (ChannelBFailed), never a status read back
// later: a passing fault that the stream came through is not a loss, and a declared loss is said
// even when the channel answers again by the next Poll.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "common/box/BoxHardware.h"
#include "common/box/BoxLogic.h"
#include "common/box/BoxState.h"
#include "platform/MessageSink.h"

namespace vortle::box {

enum class LinkFault { None, BoxGone, ChannelA, ChannelB };

class BoxLink {
public:
    struct Events {
        // A loss, said once: the fault and its text.
        std::function<void(LinkFault, const std::string&)> lost;
        // The box was opened again.
        std::function<void()> reopened;
    };
    // Status reads of channel A in a row that failed before the bus is said dead (a box no
    // longer listed is said at the first failure).
    static constexpr int kFailedReadsForDeadBus = 3;

    BoxLink(BoxHardware& hw, BoxState& state, LogFunction log) : hw_(hw), st_(state), log_(std::move(log)) {}

    Events events;

    // One status read on channel A, answered or not.
    void ChannelARead(bool answered);
    // The stream on channel B was lost.
    void ChannelBLost();
    // The stream thread declared the stream lost, the channel giving `status` (main thread): said
    // at once, with the first failure message of the channel restart when one came.
    void ChannelBFailed(platform::FT_STATUS status);
    // The stream that the stream thread declared lost flows again (main thread): a loss of
    // channel B is over, and the next one is said again.
    void ChannelBReturned();
    // A channel-B failure message (any thread); it is said at the next Poll, once per loss.
    void ChannelBMessage(const std::string& text);
    // Says what the other threads reported (main thread).
    void Poll();
    // Channel B could not be opened at start-up (another program holds it).
    void ChannelBUnavailable();

    LinkFault Fault() const { return fault_; }
    bool Lost() const { return fault_ != LinkFault::None; }

    // Channel B alone closed and opened again (channel A and the bus answered all along).
    bool ReopenChannelB();
    // Closes both channels, lists the devices, opens A and B and sets the I2C bus up. True when
    // channel A and the bus answer again; the loss is then over.
    bool Reopen();

    // The texts said for each loss.
    static std::string Text(LinkFault f, const std::string& cause = {});

    // A message sink for the stream intake: its channel-B failure messages ("no more USB device",
    // "pb restart USB deviceB", "pb DeviceB timeout") become a channel-B loss, said once; any
    // other message goes on to the box's own sink.
    platform::MessageSink& ChannelBSink() { return bSink_; }
    static bool IsChannelBFailure(const std::string& text);

private:
    class ChannelBSinkImpl final : public platform::MessageSink {
    public:
        explicit ChannelBSinkImpl(BoxLink& link) : link_(link) {}
        void show(const std::string& text, platform::MessageKind kind) override {
            if (IsChannelBFailure(text)) link_.ChannelBMessage(text);
            else link_.hw_.ft.sink().show(text, kind);
        }
        void notify(const std::string& text, platform::MessageKind kind) override {
            if (IsChannelBFailure(text)) link_.ChannelBMessage(text);
            else link_.hw_.ft.sink().notify(text, kind);
        }

    private:
        BoxLink& link_;
    };

    bool BoxListed();
    void declare(LinkFault f, const std::string& cause = {});
    void log(const std::string& s) {
        if (log_) log_(s);
    }

    BoxHardware& hw_;
    BoxState& st_;
    LogFunction log_;
    LinkFault fault_ = LinkFault::None;
    int failedReads_ = 0;
    std::mutex pendingMutex_;
    std::string pendingB_;
    std::atomic<bool> pending_{false};
    ChannelBSinkImpl bSink_{*this};
};

}  // namespace vortle::box
