// Channel choice, pairing and box model over simulated boxes (no window).
#include <gtest/gtest.h>

#include "common/box/ChannelSelection.h"
#include "platform/MessageSink.h"
#include "tests/box/BoxTestSupport.h"

using namespace vortle::box;
using boxtest::SimulatedBox;

namespace {

// Members are built in declaration order after the SimulatedBox base, so sink and hw exist before
// sel, which takes hw, st and a callback that appends to log.
struct Listing : SimulatedBox {
    platform::RecordingMessageSink sink;
    BoxHardware hw{*ftdi, sink, clock};
    BoxState st;
    std::vector<std::string> log;
    ChannelSelection sel{hw, st, [this](const std::string& s) { log.push_back(s); }};
    explicit Listing(const std::string& scenario) : SimulatedBox(scenario) {}
};

}  // namespace

// Each preset lists channel A at index 0 and B at 1, opens both and keeps them unreleased. It then
// sets up I2C and yields exactly the one model flag of its row, with no message shown.
TEST(Channels, PresetBoxesChooseTheirPairAndModel) {
    struct Case {
        const char* model;
        bool pro, pro2, s, v2plus, v2, v1, express;
    } cases[] = {
        {"v1", 0, 0, 0, 0, 0, 1, 0},      {"v2", 0, 0, 0, 0, 1, 0, 0},  {"s", 0, 0, 1, 0, 0, 0, 0},
        {"express", 0, 0, 0, 0, 0, 0, 1}, {"v2plus", 0, 0, 0, 1, 0, 0, 0}, {"pro", 1, 0, 0, 0, 0, 0, 0},
        {"pro2", 0, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Listing l(std::string("[box]\nmodel = ") + c.model + "\n");
        ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok) << c.model;
        EXPECT_EQ(l.st.ChannelAIndex, 0u) << c.model;
        EXPECT_EQ(l.st.ChannelBIndex, 1u) << c.model;
        EXPECT_TRUE(l.box->isOpen(0) && l.box->isOpen(1)) << c.model;
        EXPECT_FALSE(l.st.ChannelsReleased);
        ASSERT_TRUE(l.sel.InitI2C()) << c.model;
        const BoxModelFlags f = l.sel.ReadBoxModel();
        EXPECT_EQ(f.Pro, c.pro) << c.model;
        EXPECT_EQ(f.Pro2, c.pro2) << c.model;
        EXPECT_EQ(f.S, c.s) << c.model;
        EXPECT_EQ(f.V2Plus, c.v2plus) << c.model;
        EXPECT_EQ(f.V2, c.v2) << c.model;
        EXPECT_EQ(f.V1, c.v1) << c.model;
        EXPECT_EQ(f.Express, c.express) << c.model;
        EXPECT_TRUE(l.sink.texts().empty()) << c.model;
    }
}

TEST(Channels, SecondBoxWithOtherSerialIsRefused) {
    // Two plain boxes: the second one's channels must not be paired with the first's.
    Listing l(R"(
[bridge]
description = MiniVortlex
serial = VX1
[bridge]
description = MiniVortlex
serial = ZZ9
)");
    // The scenario's serial VX1 shows as VX1A and VX1B on the two channels. ZZ9's channels add no
    // second usable-device line, and indices 2 and 3 stay closed.
    ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok);
    EXPECT_EQ(l.st.ChannelAIndex, 0u);
    EXPECT_EQ(l.st.ChannelBIndex, 1u);
    EXPECT_EQ(l.st.SerialA, "VX1A");
    EXPECT_EQ(l.st.SerialB, "VX1B");
    EXPECT_EQ(boxtest::count(l.log, "For I2C, we can use this device"), 1);
    EXPECT_EQ(boxtest::count(l.log, "For TS, we can use this device"), 1);
    EXPECT_FALSE(l.box->isOpen(2));
    EXPECT_FALSE(l.box->isOpen(3));
}

TEST(Channels, SecondPairingChannelAIsExaminedButNotOpened) {
    Listing l(R"(
[bridge]
description = MiniVortlex
serial = VX1
[bridge]
description_a = MiniVortlex A
description_b = Other B
serial_a = VX1C
serial_b = QQQQ
)");
    ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok);
    // The second bridge's channel A, serial VX1C, is logged as usable for I2C too, but channel A
    // is already open at index 0, so index 2 is never opened.
    EXPECT_EQ(boxtest::count(l.log, "For I2C, we can use this device"), 2);
    EXPECT_TRUE(l.box->isOpen(0));
    EXPECT_FALSE(l.box->isOpen(2));
}

TEST(Channels, SecondSBoxAIsNoCandidateOnceAIsOpen) {
    Listing l(R"(
[bridge]
description = MiniVortlex-S
serial = VX1
[bridge]
description = MiniVortlex-S
serial = VX1
)");
    ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok);
    // Both S bridges share serial VX1, yet once the first A is open the second A is not even
    // logged as usable.
    EXPECT_EQ(boxtest::count(l.log, "For I2C, we can use this device"), 1);
    EXPECT_EQ(boxtest::count(l.log, "For TS, we can use this device"), 1);
    EXPECT_EQ(l.st.ChannelAIndex, 0u);
    EXPECT_EQ(l.st.ChannelBIndex, 1u);
}

TEST(Channels, UnreadableSerialDoesNotPairWithThePreviousDevice) {
    Listing l("[box]\nmodel = v2\n");
    // The serial of device 1 (channel B) cannot be read; its description can.
    l.box->injectStatus({"ListDeviceByIndex", 1, platform::FT_IO_ERROR, 0, 1});
    ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok);
    EXPECT_TRUE(l.box->isOpen(0));
    EXPECT_FALSE(l.box->isOpen(1));
    // With its serial unread, channel B keeps an empty serial, stays closed and is never offered
    // for TS, as an empty B serial never pairs.
    EXPECT_EQ(l.st.SerialB, "");
    EXPECT_EQ(boxtest::count(l.log, "For TS, we can use this device"), 0);
}

TEST(Channels, UnreadableDescriptionSkipsTheDevice) {
    Listing l("[box]\nmodel = v2\n");
    // Both look-ups of device 0 fail: it is reported and skipped; channel A is never chosen.
    l.box->injectStatus({"ListDeviceByIndex", 0, platform::FT_IO_ERROR, 0, 2});
    EXPECT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::NoChannelA);
    // Devices are numbered from 1 in this line, so index 0 is N° 1.
    EXPECT_EQ(boxtest::count(l.log, "Device N° 1 is not available"), 1);
}

// A driver whose version cannot be asked is not called too old: the log names the failed call.
TEST(Channels, AFailedDriverQueryIsNoOldDriver) {
    Listing l("[box]\nmodel = v2\n");
    l.box->injectStatus({"GetDriverVersion", -1, platform::FT_IO_ERROR, 0, 1});
    ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok);
    EXPECT_TRUE(l.sink.texts().empty());
    // The version shows as 0.0.0 and the log quotes the failed call with status 4; no too-old
    // warning reaches the sink.
    EXPECT_EQ(boxtest::count(l.log, "USB driver version: 0.0.0 (FT_GetDriverVersion failed, status 4 - General IO error...)"), 1);
}

// Without a channel A the log says why: no known box at all, or a box whose channel A would not open.
TEST(Channels, NoChannelASaysWhy) {
    {
        Listing l("[box]\nmodel = v2\n[bridge]\ndescription = Some Other Bridge\n");
        ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::NoChannelA);
        // A bridge with an unknown description gives the first cause.
        EXPECT_EQ(boxtest::count(l.log, "no channel A: no device description is that of a known box"), 1);
    }
    {
        Listing l("[box]\nmodel = v2\n");
        l.box->injectStatus({"Open", 0, platform::FT_DEVICE_NOT_OPENED, 0, 1});
        ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::NoChannelA);
        // Here the box is known but opening index 0 fails with status 3, so the log gives that
        // status instead.
        EXPECT_EQ(boxtest::count(l.log, "no channel A: FT_OpenA status 3 - Device not opened..."), 1) << ::testing::PrintToString(l.log);
    }
}

TEST(Channels, OldDriverWarnsAndGoesOn) {
    // Versions go in as hex text; only 1.11 warns, with exactly one message, and the listing
    // succeeds in every case.
    for (const auto& [version, warns] : {std::pair{"0x00010B00", true}, {"0x00010C00", false}, {"0x00020000", false}}) {
        Listing l(std::string("[box]\nmodel = v2\ndriver_version = ") + version + "\n");
        ASSERT_EQ(l.sel.ListDevices(), ChannelSelection::Listing::Ok);
        const auto texts = l.sink.texts();
        EXPECT_EQ(texts.size(), warns ? 1u : 0u) << version;
        if (warns) {
            EXPECT_EQ(texts[0], "FTDI USB driver too old!");
        }
    }
}
