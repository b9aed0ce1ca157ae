// The UDP output's set-up: which local interface and destination the receiver and the scanner
// choose, what they log, and when they stay unconnected. Sending is covered by the intake tests.
#include <gtest/gtest.h>

#include "common/stream/UdpOutput.h"

using namespace vortle::stream;

namespace {

struct ChoiceCase {
    const char* name;
    bool scanner;
    std::vector<std::string> locals;
    std::string configured, destination;
    std::string local, dest, bind;
    bool tryConnect;
};

}  // namespace

TEST(UdpOutput, EndpointChoice) {
    const std::string A = "192.168.1.20", B = "10.0.0.7";
    const ChoiceCase cases[] = {
        {"receiver keeps a configured address of the machine", false, {A, B}, B, "230.0.0.1", B, "230.0.0.1", B, true},
        {"receiver takes the first address otherwise", false, {A, B}, "172.16.0.1", "230.0.0.1", A, "230.0.0.1", A, true},
        {"receiver without an address falls back to loopback", false, {}, B, "230.0.0.1", "127.0.0.1", "127.0.0.1",
         "127.0.0.1", true},
        {"scanner keeps the second of two addresses", true, {A, B}, B, "231.0.0.1", B, "231.0.0.1", B, true},
        {"scanner replaces the default by the first", true, {A, B}, "0.0.0.0", "231.0.0.1", A, "231.0.0.1", A, true},
        {"scanner binds a loopback destination", true, {A}, A, "127.0.0.1", A, "127.0.0.1", "127.0.0.1", true},
        {"scanner without an address does not connect", true, {}, "0.0.0.0", "231.0.0.1", "0.0.0.0", "231.0.0.1", "0.0.0.0",
         false},
        {"no destination, no connection", true, {A}, A, "", A, "", A, false},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UdpEndpoint e =
            ChooseUdpEndpoint(c.scanner ? UdpProfile::Scanner() : UdpProfile::Receiver(), c.locals, c.configured, c.destination);
        EXPECT_EQ(e.localAddress, c.local);
        EXPECT_EQ(e.destination, c.dest);
        EXPECT_EQ(e.bindAddress, c.bind);
        EXPECT_EQ(e.tryConnect, c.tryConnect);
    }
}

TEST(UdpOutput, ReceiverWithOnlyLoopbackUsesTheFallbackAndLogsIt) {
    UdpOutput out;
    std::vector<std::string> log;
    const UdpInitResult r = out.InitTS_UDP(UdpProfile::Receiver(), "192.168.1.20", "230.0.0.1", 1234,
                                           [] { return std::vector<std::string>{"127.0.0.1"}; },
                                           [&](const std::string& l) { log.push_back(l); });
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(out.Connected());
    EXPECT_TRUE(r.localAddresses.empty());
    EXPECT_EQ(r.displayText, "127.0.0.1:1234");
    EXPECT_EQ(log, (std::vector<std::string>{
                       std::string(70, 'x'), "            ------TS  IP and UDP detection ------", "nbr of local IP: 0 ",
                       "UDP address : 127.0.0.1 port : 1234 using IP interface : 127.0.0.1", std::string(70, 'x')}));
}

TEST(UdpOutput, ScannerLogsItsAddressesAndStaysUnconnectedWithoutOne) {
    UdpOutput out;
    std::vector<std::string> log;
    const auto logTo = [&](const std::string& l) { log.push_back(l); };
    // The address list is logged before the choice; no socket is opened for addresses of other
    // machines here: the destination is empty.
    out.InitTS_UDP(UdpProfile::Scanner(), "0.0.0.0", "", 5678,
                   [] { return std::vector<std::string>{"192.168.1.20", "127.0.0.1", "10.0.0.7"}; }, logTo);
    EXPECT_EQ(log, (std::vector<std::string>{std::string(35, 'x'), "-----TS  IP and UDP detection ------",
                                             "nbr of local IP: 2 ", "IP n° 1 = 192.168.1.20", "IP n° 2 = 10.0.0.7", "",
                                             std::string(29, 'x')}));
    log.clear();
    const UdpInitResult r = out.InitTS_UDP(UdpProfile::Scanner(), "0.0.0.0", "231.0.0.1", 5678, {}, logTo);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.displayText, " **** NO UDP ****");
    EXPECT_EQ(log.at(3), "UDP address : 231.0.0.1 port : 5678 using IP interface : 0.0.0.0");
}

TEST(UdpOutput, SocketErrorLeavesTheOutputUnconnected) {
    // 192.0.2.0/24 is reserved for documentation: no machine has it, so binding fails before
    // anything could be sent.
    for (bool scanner : {false, true}) {
        UdpOutput out;
        const UdpProfile profile = scanner ? UdpProfile::Scanner() : UdpProfile::Receiver();
        const UdpInitResult r = out.InitTS_UDP(profile, "192.0.2.77", "230.0.0.1", 1234,
                                               [] { return std::vector<std::string>{"192.0.2.77"}; }, {});
        EXPECT_FALSE(r.connected);
        EXPECT_FALSE(out.Connected());
        EXPECT_EQ(r.displayText, " **** NO UDP ****");
        EXPECT_EQ(r.statusText, "UDP address : 230.0.0.1 port : 1234 using IP interface : 192.0.2.77" + profile.socketErrorText);
        out.SetOutputOn(true);
        const std::uint8_t block[1316] = {0x47};
        EXPECT_FALSE(out.SendBlock(block, sizeof block, 1000, kDvbModeS));
    }
}

TEST(UdpOutput, SystemAddressListLeavesOutLoopback) {
    for (const std::string& a : SystemLocalIPv4Addresses()) EXPECT_FALSE(IsLoopbackAddress(a)) << a;
    EXPECT_TRUE(IsLoopbackAddress("127.0.1.1"));
    EXPECT_FALSE(IsLoopbackAddress("128.0.0.1"));
    EXPECT_FALSE(IsLoopbackAddress("not an address"));
}
