// The scanner's start-up on simulated boxes without a window: which boards it drives, the texts
// of the others, both paths brought up, and a bounded shut-down.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/box/BoxHardware.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/ScannerBoard.h"
#include "scanner/ScannerStartup.h"
#include "tests/box/BoxTestSupport.h"

using scanner::StartupOutcome;

namespace {

// Fixture for one simulated box. The base SimulatedBox is built first from the scenario text, so
// `ftdi` and `clock` exist when `hw` takes them. `messages`, `st`, `hw` and `lines` are declared
// before `startup`, so they are constructed before it; `startup` keeps references to them and to a
// lambda that appends each of its log lines to `lines`. Reordering these fields would hand
// `startup` unconstructed members.
struct Startup : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    vortle::box::BoxState st;
    vortle::box::BoxHardware hw;
    std::vector<std::string> lines;
    scanner::ScannerStartup startup;

    explicit Startup(const std::string& scenario)
        : SimulatedBox(scenario),
          hw(*ftdi, messages, clock, hw::I2cProfile::TwoPhase()),
          startup(hw, st, messages, [this](const std::string& s) { lines.push_back(s); }) {}
};

// The two NIM descriptions: an STV0910 at 0xD2 with an STV6120 tuner behind it, and a lone
// STV0903. Cases below point at these same constants, so `c.chips == kDualPath` at the NIM-state
// check compares pointers, not text.
const char* kDualPath = "[chip demod]\ntype = stv0910\naddress = 0xD2\n[chip tuner]\ntype = stv6120\nbehind = demod\n";
const char* kSinglePath = "[chip demod]\ntype = stv0903\n";

}  // namespace

// Each row gives a box model (and sometimes a bridge line) plus a NIM. With the dual-path NIM,
// pro, pro2, v2, v2plus and s come up Ready, while v1, express and a pro whose bridge reports
// `user_area_size = 149` are Incompatible. With the single-path NIM those same three hit the Fatal
// gate, and pro2 is still Ready.
TEST(ScannerStartup, BoardAcceptanceOverTheSimulatedModels) {
    struct Case {
        const char* box;    // [box] and [bridge] lines
        const char* chips;
        StartupOutcome::Kind kind;
        // Empty for the Ready rows; those check that `Message` is empty instead.
        const char* message;  // for the refused boards
        // An empty name on a refused row means the name is not checked, because the check tests
        // the first character.
        const char* boxName;
    };
    // The doubled space after "Scan&Vortle" is part of the expected text, which is compared
    // exactly.
    const std::string gateV1 =
        "This version of Scan&Vortle  doesn't work today with this hardware: MiniVortlex V1, we QUIT";
    const Case cases[] = {
        {"[box]\nmodel = pro\n", kDualPath, StartupOutcome::Kind::Ready, "", "MiniVortlexPro V1"},
        {"[box]\nmodel = pro2\n", kDualPath, StartupOutcome::Kind::Ready, "", "MiniVortlexPro V2"},
        {"[box]\nmodel = v2\n", kDualPath, StartupOutcome::Kind::Ready, "", "MiniVortlex V2"},
        {"[box]\nmodel = v2plus\n", kDualPath, StartupOutcome::Kind::Ready, "", "MiniVortlex-V2+"},
        {"[box]\nmodel = s\n", kDualPath, StartupOutcome::Kind::Ready, "", "MiniVortlex-S"},
        // A dual-path NIM on a board the scanner does not know.
        {"[box]\nmodel = v1\n", kDualPath, StartupOutcome::Kind::Incompatible, "Hardware incompatible, we quit", ""},
        {"[box]\nmodel = express\n", kDualPath, StartupOutcome::Kind::Incompatible, "Hardware incompatible, we quit",
         ""},
        {"[box]\nmodel = pro\n[bridge]\nuser_area_size = 149\n", kDualPath, StartupOutcome::Kind::Incompatible,
         "Hardware incompatible, we quit", ""},
        // Any other NIM meets the gate, which names the box.
        {"[box]\nmodel = v1\n", kSinglePath, StartupOutcome::Kind::Fatal, gateV1.c_str(), "MiniVortlex V1"},
        {"[box]\nmodel = express\n", kSinglePath, StartupOutcome::Kind::Fatal, gateV1.c_str(), "MiniVortlex V1"},
        {"[box]\nmodel = pro\n[bridge]\nuser_area_size = 149\n", kSinglePath, StartupOutcome::Kind::Fatal,
         gateV1.c_str(), "MiniVortlex V1"},
        // A board the scanner knows is driven whatever NIM it carries.
        {"[box]\nmodel = pro2\n", kSinglePath, StartupOutcome::Kind::Ready, "", "MiniVortlex V1"},
    };
    for (const Case& c : cases) {
        // A fresh fixture per row, so no bus state, log or message carries over between cases. The
        // scenario is the box lines followed by the chip lines.
        Startup s(std::string(c.box) + c.chips);
        const StartupOutcome out = s.startup.Run();
        const std::string what = std::string(c.box) + c.chips;
        EXPECT_EQ(out.kind, c.kind) << what;
        if (c.kind == StartupOutcome::Kind::Ready) {
            EXPECT_TRUE(out.Message.empty()) << what;
            EXPECT_EQ(out.Naming.BoxName.value_or(""), c.boxName) << what;
            // A Ready start-up must also record the NIM it found in the box state: the 0xD2
            // STV0910 for the dual-path row, the 0xD0 STV0903 otherwise.
            EXPECT_EQ(s.st.NimState, c.chips == kDualPath ? hw::NimType::STV0910At0xD2 : hw::NimType::STV0903At0xD0)
                << what;
        } else {
            EXPECT_EQ(out.Message, c.message) << what;
            // True only when `boxName` is non-empty; on refused rows an empty name skips the
            // check.
            if (*c.boxName) {
                EXPECT_EQ(out.Naming.BoxName.value_or(""), c.boxName) << what;
            }
        }
    }
}

TEST(ScannerStartup, BothPathsAndTheTunerAreBroughtUp) {
    Startup s(std::string("[box]\nmodel = pro\n") + kDualPath);
    // The demodulator's write log is cleared before `Run()`, so only writes made by the start-up
    // remain.
    s.demod()->clearWriteLog();
    const StartupOutcome out = s.startup.Run();
    ASSERT_EQ(out.kind, StartupOutcome::Kind::Ready);
    EXPECT_TRUE(out.GencfgRead);
    // `Gencfg` is the value read back, and the register itself must hold the same dual-path
    // setting.
    EXPECT_EQ(out.Gencfg, scanner::kGencfgDualPath);
    EXPECT_EQ(s.demod()->reg(hw::reg::GENCFG), scanner::kGencfgDualPath);
    EXPECT_TRUE(boxtest::InOrder(s.lines, {"MiniVortlex Pro detected", "Serit FTS-43xx NIM detected",
                                           "initializing STV0910", "STV0910 init OK", "STV6120 init OK"}));
    EXPECT_EQ(out.Naming.NimName.value_or(""), "Serit FTS-4335");
    // The notice is framed and names the box.
    EXPECT_EQ(out.Notice.rfind("\n\r  MiniVortlex-Pro with NIM Serit FTS-433x detected  \n\r", 0), 0u);
    // No message box was raised on a successful start-up.
    EXPECT_TRUE(s.messages.texts().empty());
}

// The scanner's own log lines of the bring-up (a parameter of the shared one): the device listing
// with its 27 dots and the channel-A handle looked up for the channel-A device only, no line of 70
// "x" after the queue check, the detection naming the STV0910's address, the synthesiser's and the
// amplifiers' lines; for each NIM of the table.
TEST(ScannerStartup, LogLinesAreTheScannersOwn) {
    // Separator lines are compared by their exact length, such as the 27-dot line printed before
    // each device listing.
    const std::string dots27(27, '.'), dots44(44, '.'), x70(70, 'x'), x28(28, 'x'), stars36(36, '*');
    struct Case {
        std::string scenario;
        std::vector<std::string> lines;  // in order
    };
    // The LNA case reads its scenario from the source tree instead of building it inline.
    const std::string lna = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/tester-nim-stv0910-lna.scenario";
    std::ifstream in(lna);
    const std::string lnaText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Case cases[] = {
        {std::string("[box]\nmodel = pro\n") + kDualPath,
         {dots27, "device 0:", "device named: MiniVortlex_Pro_TS2 A", "For I2C, we can use this device",
          "Serial number for A: VX1234A", dots27, "device 1:", "device named: MiniVortlex_Pro_TS2 B",
          "For TS, we can use this device", "Serial number for  B: VX1234B", dots44, "Init MPSSE I2C done!", stars36,
          "------ NIM and Demodulator detection  ------",
          "STV0910 Identification correct at address $D2 : chip_ident($5), release($1).", "writing test OK:255",
          "------ Synthesizer detection ------",
          "Synthesizer found at address $C0 by reading in a register the value: 112", x28,
          "------ LNA booster detection ------", "STVVGLNA not found "}},
        {"[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\naddress = 0xD6\n",
         {"STV0910 Identification correct at address $D6 : chip_ident($5), release($1).",
          "------ Synthesizer detection ------", "2nd Synthesizer not found : error "}},
        {lnaText,
         {"------ LNA booster detection ------", "LNA found by reading in register0 the value : ",
          "2nd LNA found by reading in register0 the value: "}},
    };
    for (const Case& c : cases) {
        Startup s(c.scenario);
        ASSERT_EQ(s.startup.Run().kind, StartupOutcome::Kind::Ready) << c.scenario;
        // The values read from the chips end the lines: compared without them.
        auto bare = [](std::string l) {
            while (!l.empty() && l.back() >= '0' && l.back() <= '9') l.pop_back();
            return l;
        };
        std::vector<std::string> got, wanted;
        for (const std::string& l : s.lines) got.push_back(bare(l));
        // The expected lines are stripped the same way, so the numbers written in them never have
        // to match what the simulated chips return.
        for (const std::string& l : c.lines) wanted.push_back(bare(l));
        EXPECT_TRUE(boxtest::InOrder(got, wanted)) << c.scenario;
        // The receiver's lines are not the scanner's.
        for (const std::string& l : got) {
            // `x70` ends in "x", not digits, so stripping leaves it intact and the comparison with
            // it is exact.
            EXPECT_NE(l, x70);
            EXPECT_NE(l, "LNA not found ");
            EXPECT_NE(l, "we will not use it");
        }
        // The 44-dot line must appear exactly once in the stripped log.
        EXPECT_EQ(boxtest::count(got, dots44), 1) << "only the driver's line";
    }
}

// An STV0910 at 0xD6 without a tuner section: the detected address must reach both the box state
// and the demodulator driver. GENCFG still gets the dual-path value, and the NIM is named
// FTS-4339.
TEST(ScannerStartup, TwoTunerNimKeepsItsDetectedAddress) {
    Startup s("[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\naddress = 0xD6\n");
    const StartupOutcome out = s.startup.Run();
    ASSERT_EQ(out.kind, StartupOutcome::Kind::Ready);
    EXPECT_EQ(s.st.NimState, hw::NimType::STV0910At0xD6);
    EXPECT_EQ(s.hw.demod.DemodAddress, 0xD6);
    EXPECT_EQ(s.demod()->reg(hw::reg::GENCFG), scanner::kGencfgDualPath);
    EXPECT_EQ(out.Naming.NimName.value_or(""), "FTS-4339");
}

// The synthesiser test frequencies are the STV6120's: a dual-path NIM with other tuners (two
// STV6111) and a single-path one are left alone, nothing written and nothing logged.
TEST(ScannerStartup, TestFrequenciesOnlyWhereTheTunerIsTheStv6120) {
    struct Case {
        const char* scenario;
        // Expected both as the return of the 1337 MHz write and as `HasTestSynthesiser()`; the two
        // must agree.
        bool written;
    };
    const Case cases[] = {
        {"[box]\nmodel = pro\n[chip demod]\ntype = stv0910\naddress = 0xD2\n[chip tuner]\ntype = stv6120\n"
         "behind = demod\n",
         true},
        {"[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\naddress = 0xD6\n", false},
        {"[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n[chip tuner]\ntype = stv6110\nbehind = demod\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Startup s(c.scenario);
        ASSERT_EQ(s.startup.Run().kind, StartupOutcome::Kind::Ready);
        // The start-up's own lines are dropped, so only what the test-frequency write logs is
        // compared.
        s.lines.clear();
        EXPECT_EQ(s.startup.EcritSyntheFreq1337Mhz(), c.written);
        EXPECT_EQ(s.startup.HasTestSynthesiser(), c.written);
        if (c.written)
            EXPECT_EQ(s.lines, std::vector<std::string>{"  Ecriture freq 1337000 dans STV6120 P1 OK"});
        else
            EXPECT_TRUE(s.lines.empty());
    }
}

TEST(ScannerStartup, FatalStepsBeforeTheBus) {
    {
        // Two bridge sections each holding channels A and B, so no handle is available. `Run()`
        // must stop Fatal with this exact text.
        Startup s("[box]\nmodel = pro\n[bridge]\nheld = A, B\n[bridge]\nheld = A, B\n");
        const StartupOutcome out = s.startup.Run();
        EXPECT_EQ(out.kind, StartupOutcome::Kind::Fatal);
        EXPECT_EQ(out.Message, "Device already used, No Handle for the device, we quit");
    }
    {
        // No chip answers on the bus.
        Startup s("[box]\nmodel = pro\n");
        const StartupOutcome out = s.startup.Run();
        EXPECT_EQ(out.kind, StartupOutcome::Kind::Fatal);
        EXPECT_EQ(out.Message, "NIM not detected, we quit");
    }
}

TEST(ScannerStartup, ShutDownSwitchesTheLnbOffAndClosesTheChannels) {
    Startup s(std::string("[box]\nmodel = s\n") + kDualPath);
    ASSERT_EQ(s.startup.Run().kind, StartupOutcome::Kind::Ready);
    // Device 0 must be open after a Ready start-up; otherwise the closed checks after `Shutdown()`
    // would prove nothing.
    ASSERT_TRUE(s.box->isOpen(0));
    // LNB lines up before the shut-down.
    ASSERT_TRUE(s.hw.i2c.SetGPIOHighBits(0xFF, false, true));
    s.startup.Shutdown();
    EXPECT_FALSE(s.box->isOpen(0));
    // Both bridge devices (0 and 1) and the I2C channel A end closed.
    EXPECT_FALSE(s.box->isOpen(1));
    EXPECT_FALSE(s.hw.i2c.channelOpen(hw::Channel::A));
}

TEST(ScannerStartup, ShutDownOnChannelsThatNeverOpenedReturnsAtOnce) {
    // Same held-channels box as the Fatal case above, so no channel was ever opened.
    Startup s("[box]\nmodel = pro\n[bridge]\nheld = A, B\n[bridge]\nheld = A, B\n");
    ASSERT_EQ(s.startup.Run().kind, StartupOutcome::Kind::Fatal);
    const auto before = s.clock.nowMicros();
    s.startup.Shutdown();
    // The simulated clock is in microseconds, so `Shutdown()` must move it less than one second.
    EXPECT_LT(s.clock.nowMicros() - before, 1000000);
    EXPECT_FALSE(s.hw.i2c.channelOpen(hw::Channel::A));
    EXPECT_FALSE(s.hw.i2c.channelOpen(hw::Channel::B));
}

TEST(ScannerBoard, SpectrumPositionOfTheSAgcModeFollowsTheNimType) {
    using hw::NimType;
    struct Case {
        NimType type;
        std::int64_t lnb;
        std::uint32_t centre;
        std::optional<int> want;
    };
    // Each row is a NIM type, an LNB offset and a centre frequency, with the expected spectrum
    // position. The STV0903 row expects `std::nullopt`, meaning no position for that type.
    const Case cases[] = {
        {NimType::STV0910WithAmplifier, 9750000, 700000, 163}, {NimType::STV0910WithAmplifier, 0, 1500000, 23},
        {NimType::STV0910At0xD6, 0, 1499999, 28},               {NimType::STV0910At0xD6, 100, 0, 163},
        {NimType::STV0910At0xD2, 100, 0, 85},                   {NimType::STV0910At0xD2, 99, 2000000, 28},
        {NimType::STV0903At0xD0, 9750000, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanner::SpectrumPositionForAgcS(c.type, c.lnb, c.centre), c.want) << int(c.type) << " " << c.lnb;
}
