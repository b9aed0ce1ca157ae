// Box decisions without a window: channel rules, driver rule, box model, NIM report and instance
// count.
#include <gtest/gtest.h>

#include "common/box/BoxLogic.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::box;

// With the default rule, "MiniVortlex A" and "MiniVortlex-Express A" count with the second
// argument true, while "MiniVortlex-S A" counts only with it false. The match is case sensitive,
// so "minivortlex A" fails, and "MiniVortlex_Pro_TS1 A" is refused.
TEST(ChannelRules, CandidatesPairingAndDriverVersion) {
    EXPECT_TRUE(IsChannelACandidate("MiniVortlex A", true));
    EXPECT_TRUE(IsChannelACandidate("MiniVortlex-S A", false));
    EXPECT_FALSE(IsChannelACandidate("MiniVortlex-S A", true));
    EXPECT_FALSE(IsChannelACandidate("minivortlex A", false));
    EXPECT_FALSE(IsChannelACandidate("MiniVortlex_Pro_TS1 A", false));
    EXPECT_TRUE(IsChannelBCandidate("USB <-> NIM tuner B", true));
    EXPECT_FALSE(IsChannelBCandidate("MiniVortlex-S B", true));
    EXPECT_FALSE(IsChannelBCandidate("MiniVortlex A", false));
    EXPECT_TRUE(IsChannelACandidate("MiniVortlex-Express A", true));
    // The scanner: the Express box's channels only while not yet open, the S box's never.
    struct Scanner {
        const char* description;
        // open is the second argument of both calls; a and b are the answers expected from the
        // channel A and channel B rules under ChannelRule::Scanner.
        bool open, a, b;
    };
    // Each row goes through both rules, so an A description must also be refused by the B rule;
    // for example "MiniVortlex-Express B" not open gives a false and b true, and the same
    // description open gives false for both.
    for (const Scanner c : {Scanner{"MiniVortlex-Express A", false, true, false}, Scanner{"MiniVortlex-Express A", true, false, false},
                            Scanner{"MiniVortlex-Express B", false, false, true}, Scanner{"MiniVortlex-Express B", true, false, false},
                            Scanner{"MiniVortlex-S A", false, false, false}, Scanner{"MiniVortlex-S B", false, false, false},
                            Scanner{"MiniVortlex A", true, true, false}, Scanner{"MiniVortlex_Pro_TS2 B", true, false, true},
                            Scanner{"USB <-> NIM tuner A", true, true, false}}) {
        // The same description appears both open and not open, so the trace adds " (channel open)"
        // to tell the two rows apart.
        SCOPED_TRACE(std::string(c.description) + (c.open ? " (channel open)" : ""));
        EXPECT_EQ(IsChannelACandidate(c.description, c.open, ChannelRule::Scanner), c.a);
        EXPECT_EQ(IsChannelBCandidate(c.description, c.open, ChannelRule::Scanner), c.b);
    }

    // In these cases a B serial pairs with an empty A serial or with VX1234A, which differs only
    // in its last character. A different base, VX1235B against VX1234A, does not pair, and neither
    // does an empty B serial.
    EXPECT_TRUE(SerialsPair("VX1234B", ""));
    EXPECT_TRUE(SerialsPair("VX1234B", "VX1234A"));
    EXPECT_FALSE(SerialsPair("VX1235B", "VX1234A"));
    EXPECT_FALSE(SerialsPair("", "VX1234A"));

    EXPECT_TRUE(DriverTooOld(0x00010B00));   // 1.11: warns
    EXPECT_FALSE(DriverTooOld(0x00010C00));  // 1.12
    EXPECT_FALSE(DriverTooOld(0x00020000));  // 2.0
    // The three low bytes are printed as hex digits without leading zeros and joined by dots:
    // 0x02, 0x12 and 0x24 give 2.12.24, not 2.18.36.
    EXPECT_EQ(VersionText(0x00021224), "2.12.24");
}

TEST(BoxModel, DecisionTable) {
    struct Case {
        const char* description;
        std::uint32_t ua;
        // ua is the user area size in bytes and high the GPIO high byte given up front; low is the
        // byte the low-port reader returns when DecideBoxModel asks for it.
        std::uint8_t high, low;
        BoxModelFlags want;
        const char* summary;
    };
    // F applies the setters left to right to one default-constructed BoxModelFlags; F() is the
    // answer expected where no model is decided.
    auto F = [](auto... setters) {
        BoxModelFlags f;
        (setters(f), ...);
        return f;
    };
    auto V2Class = [](BoxModelFlags& f) { f.V2Class = true; };
    auto Plain = [](BoxModelFlags& f) { f.Plain = true; };
    auto Pro = [](BoxModelFlags& f) { f.Pro = true; };
    auto Pro2 = [](BoxModelFlags& f) { f.Pro2 = true; };
    auto Express = [](BoxModelFlags& f) { f.Express = true; };
    auto V1 = [](BoxModelFlags& f) { f.V1 = true; };
    auto V2 = [](BoxModelFlags& f) { f.V2 = true; };
    auto V2Plus = [](BoxModelFlags& f) { f.V2Plus = true; };
    auto S = [](BoxModelFlags& f) { f.S = true; };
    // Rows differ in one input at a time. "USB <-> NIM tuner A" is V1 at 96 bytes with high 0x0F
    // and V2 at 160 with high 0x07. The low byte, 0xC0 or 0x00, splits plain V2 from S and Pro
    // from Pro2, and an Express description at 160 bytes decides nothing.
    const Case cases[] = {
        {"USB <-> NIM tuner A", 96, 0x0F, 0xFF, F(V1), "                        MiniVortlex V1 detected"},
        {"USB <-> NIM tuner A", 160, 0x07, 0xFF, F(V2Class, V2), "                        MiniVortlex V2 detected"},
        {"MiniVortlex A", 160, 0x07, 0xC0, F(V2Class, Plain, V2), "                        MiniVortlex V2 detected"},
        {"MiniVortlex A", 160, 0x07, 0x00, F(V2Class, S), "                     MiniVortlex-S detected"},
        {"MiniVortlex-Express A", 96, 0x0F, 0xFF, F(Express), "                        MiniVortlex-Express detected"},
        {"MiniVortlex-Express A", 160, 0x0F, 0xFF, F(), nullptr},
        {"MiniVortlex_Pro_TS2 A", 150, 0x07, 0xC0, F(V2Class, V2Plus), "                     MiniVortlex-V2+ detected"},
        {"MiniVortlex_Pro_TS2 A", 160, 0x0B, 0xC0, F(Pro), "                     MiniVortlexPro detected"},
        {"MiniVortlex_Pro_TS2 A", 160, 0x0B, 0x00, F(Pro2), "                     MiniVortlexPro2 detected"},
        // The straps count only on the newer boards (user area of 150 bytes or more).
        {"MiniVortlex_Pro_TS2 A", 149, 0x0B, 0x00, F(), nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        int lowReads = 0;
        // The low byte is passed as a reader lambda rather than as a value, so it is only produced
        // when DecideBoxModel asks for it.
        BoxModelInput in{c.description, c.ua, c.high, [&] {
                             ++lowReads;
                             return c.low;
                         }};
        const BoxModelFlags got = DecideBoxModel(in, [&](const std::string& s) { log.push_back(s); });
        EXPECT_EQ(got, c.want) << c.description << " ua " << c.ua << " high " << int(c.high);
        ASSERT_FALSE(log.empty());
        // Every row's log ends with a line of 70 'x' characters. The summary, when there is one,
        // is the line just before it, and a row with no summary logs that line alone.
        EXPECT_EQ(log.back(), std::string(70, 'x'));
        if (c.summary) EXPECT_EQ(log[log.size() - 2], c.summary) << c.description;
        else EXPECT_EQ(log.size(), 1u) << c.description;
    }
}

// NIM number 5 with no flag set is incompatible hardware, but not on a Pro2 box; on a V2 box its
// report sets Rg22kHzEnabled and clears RgLNBEnabled.
TEST(NimReport, CaptionsNoticesAndIncompatibleHardware) {
    BoxModelFlags none;
    const NimReport incompatible = MakeNimReport(Nim(5), none);
    EXPECT_TRUE(incompatible.HardwareIncompatible);

    BoxModelFlags pro2;
    pro2.Pro2 = true;
    const NimReport r5 = MakeNimReport(Nim(5), pro2);
    EXPECT_FALSE(r5.HardwareIncompatible);
    EXPECT_EQ(r5.LogLine.value_or(""), "Serit FTS-433x NIM detected");
    EXPECT_EQ(r5.BoxName.value_or(""), "MiniVortlexPro V2");
    EXPECT_EQ(r5.Notice, "  MiniVortlex-Pro V2 with NIM Serit FTS-433x detected  \n\r\n\r"
                         "   Please Wait 5 sec, Minivortle V1.0.1 is loading... ");
    // value_or is given the opposite of the expected value, so a report that leaves the field
    // unset fails; the same holds for the optional checks below.
    EXPECT_TRUE(r5.RgLNBEnabled.value_or(false));

    BoxModelFlags v2;
    v2.V2 = v2.V2Class = true;
    const NimReport r5v2 = MakeNimReport(Nim(5), v2);
    EXPECT_FALSE(r5v2.RgLNBEnabled.value_or(true));
    EXPECT_TRUE(r5v2.Rg22kHzEnabled.value_or(false));

    const NimReport r1 = MakeNimReport(Nim(1), none);
    EXPECT_TRUE(r1.SetV1);
    EXPECT_EQ(r1.NimName.value_or(""), "SHARP/Samsung");

    const NimReport r7 = MakeNimReport(Nim(7), none);
    EXPECT_EQ(r7.BoxName.value_or(""), "MiniVortlex V2");
    EXPECT_EQ(MakeNimReport(Nim(0), none).Notice, "No NIM detected");
    EXPECT_FALSE(MakeNimReport(Nim(6), pro2).LogLine.has_value());
}

// The cause beside the receiver's "Hardware incompatible" for an FTS-433x: said only where the
// user area is what keeps the board from a model the receiver takes.
TEST(NimReport, TheUserAreaIsNamedAsTheCauseOnlyWhereItIsOne) {
    const struct {
        const char* what;
        const char* description;
        std::uint32_t userArea;
        std::uint8_t gpioHigh;
        bool caused;
    } cases[] = {
        {"a Pro on a 93C56", "MiniVortlex_Pro_TS2 A", 36, 0x0B, true},
        {"a V2 on a 93C56", "MiniVortlex A", 40, 0x07, true},
        {"no read size", "MiniVortlex_Pro_TS2 A", 0, 0x0B, true},
        {"a large enough area", "MiniVortlex_Pro_TS2 A", 150, 0x0B, false},
        {"straps of no known generation", "MiniVortlex_Pro_TS2 A", 36, 0x0F, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxState st;
        st.FirstDescription = c.description;
        st.UserAreaSize = c.userArea;
        st.GpioHigh = c.gpioHigh;
        // The predicate tells whether a flag set is accepted, here whether the NIM number 5 report
        // on it is compatible. Per these rows the cause is named at 36, 40 or 0 bytes with known
        // straps. It is empty at 150 bytes, and also with straps 0x0F, where the board is refused
        // whatever its area.
        const std::string cause = UserAreaRefusalCause(st, BoxModelRule::Receiver, [](const BoxModelFlags& f) {
            return !MakeNimReport(Nim(5), f).HardwareIncompatible;
        });
        if (c.caused) {
            EXPECT_EQ(cause, "The EEPROM user area of this box holds " + std::to_string(c.userArea) +
                                 " bytes; this program needs the user area of the newer boards (150 bytes or more, "
                                 "on a 93C66 EEPROM)");
        } else {
            EXPECT_EQ(cause, "");
        }
    }
}

TEST(InstanceCount, CountsTheReceiverByFileNameInUpperCase) {
    const std::vector<std::string> names{"MiniVortle", "/opt/vortle/MiniVortle", "minivortle", "MiniVortle2",
                                         "bash", "ScanAndVortle"};
    // File names are compared without case: the bare name, the one under /opt/vortle and
    // minivortle count, giving 3, while MiniVortle2 and ScanAndVortle do not.
    EXPECT_EQ(CountRunningInstances(names, "MiniVortle"), 3);
    EXPECT_EQ(CountRunningInstances({"bash"}, "MiniVortle"), 0);
}
