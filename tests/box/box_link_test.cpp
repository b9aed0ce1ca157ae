// The watch on the box's link without a window: which loss is said, that it is said once, that
// other messages pass through its sink, and that reopening brings the channels back.
#include <gtest/gtest.h>

#include "common/box/BoxLink.h"
#include "common/box/ChannelSelection.h"
#include "platform/MessageSink.h"
#include "tests/box/BoxTestSupport.h"

using namespace vortle::box;
using boxtest::SimulatedBox;

namespace {

struct Link : SimulatedBox {
    platform::RecordingMessageSink sink;
    BoxHardware hw{*ftdi, sink, clock};
    BoxState st;
    std::vector<std::string> log;
    std::vector<LinkFault> said;
    std::vector<std::string> texts;
    int reopened = 0;
    BoxLink link{hw, st, [this](const std::string& s) { log.push_back(s); }};
    Link() : SimulatedBox("[box]\nmodel = pro\n") {
        ChannelSelection sel(hw, st, {});
        EXPECT_EQ(sel.ListDevices(), ChannelSelection::Listing::Ok);
        EXPECT_TRUE(sel.InitI2C());
        link.events.lost = [this](LinkFault f, const std::string& text) {
            said.push_back(f);
            texts.push_back(text);
        };
        link.events.reopened = [this] { ++reopened; };
    }
};

}  // namespace

TEST(BoxLink, EachLossIsSaidOnceUntilTheBoxIsOpenedAgain) {
    struct Case {
        const char* name;
        std::function<void(Link&)> fault;
        LinkFault expected;
    } cases[] = {
        // A box no longer listed is said at the first failed read.
        {"unplugged", [](Link& l) { l.box->unplug(); l.link.ChannelARead(false); }, LinkFault::BoxGone},
        // A listed box whose bus fails: only after the reads in a row.
        {"dead bus",
         [](Link& l) {
             for (int i = 0; i < BoxLink::kFailedReadsForDeadBus - 1; ++i) l.link.ChannelARead(false);
             EXPECT_FALSE(l.link.Lost());
             l.link.ChannelARead(true);  // an answer starts the count again
             for (int i = 0; i < BoxLink::kFailedReadsForDeadBus; ++i) l.link.ChannelARead(false);
         },
         LinkFault::ChannelA},
        {"stream message", [](Link& l) { l.link.ChannelBSink().show("pb DeviceB timeout", platform::MessageKind::Plain); l.link.Poll(); },
         LinkFault::ChannelB},
        // A loss the stream thread declared is said at once, whatever the channel answers later.
        {"stream loss", [](Link& l) { l.link.ChannelBFailed(platform::FT_IO_ERROR); }, LinkFault::ChannelB},
    };
    for (const Case& c : cases) {
        Link l;
        c.fault(l);
        ASSERT_EQ(l.said, std::vector<LinkFault>{c.expected}) << c.name;
        EXPECT_EQ(l.link.Fault(), c.expected) << c.name;
        EXPECT_EQ(boxtest::count(l.log, l.texts[0]), 1) << c.name;
        // Further failures of any kind say nothing more.
        l.link.ChannelARead(false);
        l.link.ChannelBSink().show("no more USB device", platform::MessageKind::Plain);
        l.link.Poll();
        l.link.ChannelBFailed(platform::FT_IO_ERROR);
        EXPECT_EQ(l.said.size(), 1u) << c.name;
        EXPECT_TRUE(l.sink.texts().empty()) << c.name;
    }
}

TEST(BoxLink, OtherMessagesPassThroughItsSink) {
    Link l;
    l.link.ChannelBSink().show("Recording failed", platform::MessageKind::Warning);
    l.link.Poll();
    EXPECT_FALSE(l.link.Lost());
    EXPECT_EQ(l.sink.texts(), std::vector<std::string>{"Recording failed"});
}

TEST(BoxLink, ReopenAfterAReplugOpensBothChannels) {
    Link l;
    l.box->unplug();
    l.link.ChannelARead(false);
    ASSERT_TRUE(l.link.Lost());
    // Still away: nothing opens, the loss stands.
    EXPECT_FALSE(l.link.Reopen());
    EXPECT_TRUE(l.link.Lost());
    l.box->replug();
    ASSERT_TRUE(l.link.Reopen());
    EXPECT_FALSE(l.link.Lost());
    EXPECT_EQ(l.reopened, 1);
    EXPECT_TRUE(l.box->isOpen(0) && l.box->isOpen(1));
    std::uint8_t high = 0;
    EXPECT_TRUE(l.hw.i2c.ReadGPIOHigh(high));  // the bus answers on the new handle
    // A new loss is said again.
    l.box->unplug();
    l.link.ChannelARead(false);
    EXPECT_EQ(l.said.size(), 2u);
}
