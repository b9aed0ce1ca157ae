/*
 * Watches the link to the box and turns its failures into one reported loss at a time. fault_
 * holds the first loss declared, and declare() ignores any later loss until Reopen, ReopenChannelB
 * or ChannelBReturned clears it. Channel-B failure text from other threads is parked in pendingB_
 * under pendingMutex_, with pending_ set. Poll on the main thread then turns that parked text into
 * the loss. Channel-A and channel-B failures first check whether the box is still listed, so an
 * unplugged box is reported as BoxGone instead of as a channel fault.
 */
#include "common/box/BoxLink.h"

#include "common/box/ChannelSelection.h"

namespace vortle::box {

using hw::Channel;
using platform::FT_OK;

std::string BoxLink::Text(LinkFault f, const std::string& cause) {
    switch (f) {
    case LinkFault::BoxGone:
        return "USB box lost: plug it in again, then press Restart TS or tune again";
    case LinkFault::ChannelA:
        return "The box does not answer on its I2C channel (A): nothing is measured; press Restart TS or tune "
               "again";
    case LinkFault::ChannelB:
        return "No transport stream from the box (channel B" + (cause.empty() ? std::string() : ": " + cause) +
               "): unless it comes back by itself, press Restart TS or tune again";
    case LinkFault::None: break;
    }
    return {};
}

bool BoxLink::BoxListed() {
    return hw_.ft.GetFTDeviceCount() == FT_OK && hw_.ft.deviceCount() > 0;
}

void BoxLink::declare(LinkFault f, const std::string& cause) {
    // The text is logged first and then handed to events.lost, with the same wording in both.
    if (fault_ != LinkFault::None) return;  // said once, until the box is opened again
    fault_ = f;
    const std::string text = Text(f, cause);
    log(text);
    if (events.lost) events.lost(f, text);
}

void BoxLink::ChannelARead(bool answered) {
    if (answered) {
        failedReads_ = 0;
        return;
    }
    // The count grows even while a loss is already reported. With kFailedReadsForDeadBus at 3,
    // three unanswered reads in a row on a listed box declare ChannelA on the third, and any
    // answered read in between resets the count to 0.
    ++failedReads_;
    if (fault_ != LinkFault::None) return;
    if (!BoxListed()) declare(LinkFault::BoxGone);
    else if (failedReads_ >= kFailedReadsForDeadBus) declare(LinkFault::ChannelA);
}

void BoxLink::ChannelBLost() {
    if (fault_ != LinkFault::None) return;
    std::string cause;
    {
        std::lock_guard lock(pendingMutex_);
        // The swap takes the parked text and empties pendingB_ in one step under the lock, so a
        // message that arrives later starts afresh.
        cause.swap(pendingB_);
        pending_.store(false);
    }
    if (!BoxListed()) declare(LinkFault::BoxGone);
    else declare(LinkFault::ChannelB, cause);
}

void BoxLink::ChannelBMessage(const std::string& text) {
    std::lock_guard lock(pendingMutex_);
    // Only the first message of a loss is kept; later ones until the next Poll are dropped.
    if (pendingB_.empty()) pendingB_ = text;
    pending_.store(true);
}

void BoxLink::ChannelBFailed(platform::FT_STATUS status) {
    // The status is parked first so ChannelBLost picks it up as the cause, unless an earlier
    // message is already parked, which then wins; status 4 gives the cause "status 4".
    ChannelBMessage("status " + std::to_string(status));
    ChannelBLost();
}

void BoxLink::ChannelBReturned() {
    // Only a stream loss ends when the stream returns; BoxGone and ChannelA stay until the box is
    // reopened.
    if (fault_ != LinkFault::ChannelB) return;
    {
        std::lock_guard lock(pendingMutex_);
        pendingB_.clear();
        pending_.store(false);
    }
    fault_ = LinkFault::None;
}

void BoxLink::Poll() {
    if (pending_.load()) ChannelBLost();
}

bool BoxLink::IsChannelBFailure(const std::string& text) {
    return text == "no more USB device" || text == "pb restart USB deviceB" || text == "pb DeviceB timeout";
}

void BoxLink::ChannelBUnavailable() {
    declare(LinkFault::ChannelB, "channel B cannot be opened, another program may hold it");
}

bool BoxLink::ReopenChannelB() {
    auto& ft = hw_.ft;
    ft.setErrorDisplay(false);
    if (hw_.i2c.channelOpen(Channel::B)) ft.CloseFTDevice(Channel::B);
    hw_.i2c.setChannelOpen(Channel::B, false);
    // On failure the fault is left as it was, so nothing is said again.
    if (ft.OpenFTDeviceB(st_.ChannelBIndex) != FT_OK) return false;  // still held: nothing more is said
    hw_.i2c.setChannelOpen(Channel::B, true);
    log("Channel B of the USB box opened again");
    {
        std::lock_guard lock(pendingMutex_);
        pendingB_.clear();
        pending_.store(false);
    }
    fault_ = LinkFault::None;
    if (events.reopened) events.reopened();
    return true;
}

bool BoxLink::Reopen() {
    // The earlier fault is remembered because it is cleared below before channel B is checked.
    const LinkFault before = fault_;
    auto& ft = hw_.ft;
    ft.setErrorDisplay(false);
    // Handles from before a loss are stale: closed for what they are worth.
    for (Channel ch : {Channel::A, Channel::B}) {
        if (hw_.i2c.channelOpen(ch)) ft.CloseFTDevice(ch);
        hw_.i2c.setChannelOpen(ch, false);
    }
    // The chosen channel and the serials are cleared so ChannelSelection picks them afresh;
    // SerialsPair takes any candidate while the other channel's serial is empty.
    st_.ChannelAChosen = false;
    st_.SerialA.clear();
    st_.SerialB.clear();
    log("Opening the USB box again");
    ChannelSelection sel(hw_, st_, log_);
    if (sel.ListDevices() != ChannelSelection::Listing::Ok || !sel.InitI2C()) {
        log("The USB box is not there yet");
        return false;
    }
    {
        std::lock_guard lock(pendingMutex_);
        pendingB_.clear();
        pending_.store(false);
    }
    fault_ = LinkFault::None;
    failedReads_ = 0;
    // Channels A and the bus answered but channel B did not open, so a fresh loss is reported only
    // when channel B was not already the reported fault.
    if (!hw_.i2c.channelOpen(Channel::B)) {
        // A channel B already said to be unusable is not said again.
        if (before == LinkFault::ChannelB) fault_ = LinkFault::ChannelB;
        else ChannelBUnavailable();
    }
    if (events.reopened) events.reopened();
    return true;
}

}  // namespace vortle::box
