// Demodulator detection and bring-up over simulated NIMs (no window).
#include <gtest/gtest.h>

#include "common/box/ChannelSelection.h"
#include "common/box/NimBringUp.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "tests/box/BoxTestSupport.h"

using namespace vortle::box;

namespace {

// Fixture on a simulated Pro box plus the given chips text; nim is declared after hw, st and logf
// because it is built from them.
struct Nim : boxtest::SimulatedBox {
    platform::RecordingMessageSink sink;
    BoxHardware hw{*ftdi, sink, clock};
    BoxState st;
    std::vector<std::string> log;
    LogFunction logf = [this](const std::string& s) { log.push_back(s); };
    NimBringUp nim{hw.demod, hw.tuners, st, logf};

    explicit Nim(const std::string& chips) : SimulatedBox("[box]\nmodel = pro\n" + chips) {
        ChannelSelection sel(hw, st, logf);
        EXPECT_EQ(sel.ListDevices(), ChannelSelection::Listing::Ok);
        EXPECT_TRUE(sel.InitI2C());
        // Listing and I2C set-up have already run and their log is cleared, so each test sees only
        // its own lines.
        log.clear();
    }
};

}  // namespace

TEST(Detection, TypeTable) {
    // type is the NIM number read back from NimState, address and offset where the demodulator was
    // found, low and high the tuner limits, and lines the log lines expected in that order.
    struct Case {
        const char* chips;
        bool found;
        int type;
        int address;
        std::uint16_t offset;
        std::uint32_t low, high;
        std::vector<std::string> lines;
    } cases[] = {
        {"[chip demod]\ntype = stv0903\n", true, 1, 0xD0, 0, 650000, 2600000,
         {"Demodulator Identification : chip_ident($2), release($0).", "Demodulator found: STV0903",
          "writing test OK:255"}},
        {"[chip demod]\ntype = stv0913\n", true, 2, 0xD0, 0, 650000, 2600000, {"Demodulator found: STV0913"}},
        {"[chip demod]\ntype = stv0903\naddress = 0xD4\n", true, 3, 0xD4, 0, 950000, 2150000,
         {"STV0903 Identification correct : chip_ident($2), release($0)."}},
        {"[chip demod]\ntype = stv0910\n", true, 5, 0xD2, 0x200, 144000, 2450000,
         {"STV0910 Identification correct : chip_ident($5), release($1)."}},
        {"[chip demod]\ntype = stv0910\naddress = 0xD6\n", true, 7, 0xD6, 0x200, 650000, 2600000,
         {"STV0910 Identification correct : chip_ident($5), release($1)."}},
        // Both 0xD0 and 0xD2 answer: the STV0910 wins.
        {"[chip a]\ntype = stv0903\n[chip demod]\ntype = stv0910\n", true, 5, 0xD2, 0x200, 144000, 2450000,
         {"Demodulator found: STV0903", "STV0910 Identification correct : chip_ident($5), release($1)."}},
        // An unknown identity at 0xD0 still counts as found, with no type.
        {"[chip demod]\ntype = demodulator\nidentity = 0x30\n", true, 0, 0xD0, 0, 650000, 2600000,
         {"Demodulator Identification : chip_ident($3), release($0)."}},
        // A chip that answers 0 at every address.
        {"[chip a]\ntype = demodulator\nidentity = 0\n[chip b]\ntype = demodulator\naddress = 0xD2\nidentity = 0\n"
         "[chip c]\ntype = demodulator\naddress = 0xD4\nidentity = 0\n[chip d]\ntype = demodulator\naddress = "
         "0xD6\nidentity = 0\n",
         false, 0, 0xD0, 0, 0, 0,
         {"             ------ NIM and Demodulator detection  ------", "Demodulator chip not found, we got value :",
          "STV0910 not found, we got value :",
          "STV0903 not found, we got value :", "STV0910 not found, we got value :"}},
        // Nothing on the bus.
        {"", false, 0, 0xD0, 0, 0, 0, {"             ------ NIM and Demodulator detection  ------"}},
    };
    // Per these rows an STV0903 gives 1 at 0xD0 and 3 at 0xD4, an STV0913 gives 2, and an STV0910
    // gives 5 at 0xD2 and 7 at 0xD6, with offset 0x200. The unknown identity 0x30 logs
    // chip_ident($3), release($0), one nibble each.
    for (const Case& c : cases) {
        Nim n(c.chips);
        EXPECT_EQ(n.nim.DetectDemodulateur(), c.found) << c.chips;
        EXPECT_EQ(hw::NimNumber(n.st.NimState), c.type) << c.chips;
        EXPECT_EQ(n.st.DemodAddress, c.address) << c.chips;
        // Address and offset are each checked both in the state and in hw.demod, so the detection
        // must set both.
        EXPECT_EQ(n.hw.demod.DemodAddress, c.address) << c.chips;
        EXPECT_EQ(n.st.PathOffset, c.offset) << c.chips;
        EXPECT_EQ(n.hw.demod.PathOffset, c.offset) << c.chips;
        EXPECT_EQ(n.st.TunerLowLimit, c.low) << c.chips;
        EXPECT_EQ(n.st.TunerHighLimit, c.high) << c.chips;
        EXPECT_TRUE(boxtest::InOrder(n.log, c.lines)) << c.chips;
        // On failure the log holds exactly the expected lines, so no stray line between them is
        // accepted.
        if (!c.found) {
            EXPECT_EQ(n.log.size(), c.lines.size()) << c.chips;
        }
    }
}

TEST(Detection, RefusedWriteTestFailsDetection) {
    Nim n("[chip demod]\ntype = stv0910\n");
    // The first write is refused, so detection fails and that failure is the last log line.
    n.demod()->failWriteAt(1);
    EXPECT_FALSE(n.nim.DetectDemodulateur());
    EXPECT_EQ(n.log.back(), "Write_register function failure");
}

TEST(Detection, ResetPulseRestoresPowerOnValuesBeforeTheWriteTest) {
    Nim n("[chip demod]\ntype = stv0910\n");
    n.demod()->setReg(0xF12A, 0x80);  // repeater left open by an earlier run
    ASSERT_TRUE(n.nim.DetectDemodulateur());
    // Exactly one reset pulse is seen, the register left at 0x80 is back at its power-on value,
    // and VTH34 holds 0xFF, the 255 of the write-test log line.
    EXPECT_EQ(n.demod()->resetCount(), 1);
    EXPECT_EQ(n.demod()->reg(0xF12A), n.demod()->powerOnValue(0xF12A));
    EXPECT_EQ(n.demod()->reg(hw::reg::VTH34), 0xFF);
}

TEST(Detection, AmplifierFoundRaisesType5To6) {
    Nim n("[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n"
          "[chip lna]\ntype = stvvglna\nbehind = demod\n");
    ASSERT_TRUE(n.nim.DetectDemodulateur());
    // The steps run in this order: detection, demodulator init, synthesizer detection, tuner init,
    // then the LNA search that raises the type.
    n.nim.InitDemod();
    n.nim.detectsynthetiseur();
    n.nim.InitTunerChips();
    n.nim.detectLNA();
    EXPECT_EQ(hw::NimNumber(n.st.NimState), 6);
    EXPECT_TRUE(boxtest::InOrder(n.log, {"STV0910 init OK", "STV6120 init OK", "2nd LNA not found "}));
    bool foundLine = false;
    // rfind with position 0 checks only the prefix, since the line goes on with the value read.
    for (const auto& l : n.log) foundLine |= l.rfind("LNA found by reading in register0 the value : ", 0) == 0;
    EXPECT_TRUE(foundLine);
}

TEST(Detection, NoAmplifierKeepsType5) {
    Nim n("[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n");
    ASSERT_TRUE(n.nim.DetectDemodulateur());
    n.nim.detectLNA();
    EXPECT_EQ(hw::NimNumber(n.st.NimState), 5);
    EXPECT_EQ(n.log.back(), "LNA not found ");
}

TEST(Detection, Stv0913ExtraWritesStopAtTheFirstFailure) {
    Nim n("[chip demod]\ntype = stv0913\n");
    ASSERT_TRUE(n.nim.DetectDemodulateur());
    // Clearing the log after detection leaves only InitDemod's writes; the last eight are the
    // STV0913 extras.
    n.demod()->clearWriteLog();
    n.nim.InitDemod();
    const auto& writes = n.demod()->writeLog();
    ASSERT_GE(writes.size(), 8u);
    const std::vector<sim::SimDemodulator::Write> tail(writes.end() - 8, writes.end());
    const std::vector<sim::SimDemodulator::Write> want{{0xFA86, 0x14}, {0xF12A, 0x34}, {0xF1B6, 0x02},
                                                       {0xF11C, 0x00}, {0xF453, 0x1E}, {0xF492, 0x02},
                                                       {0xFF11, 0x80}, {0xFF11, 0x00}};
    EXPECT_EQ(tail, want);

    // A refused second extra write leaves the rest undone.
    const std::size_t full = writes.size();
    Nim m("[chip demod]\ntype = stv0913\n");
    ASSERT_TRUE(m.nim.DetectDemodulateur());
    m.demod()->clearWriteLog();
    m.demod()->failWriteAt(static_cast<int>(full - 8 + 2));
    m.nim.InitDemod();
    const auto& partial = m.demod()->writeLog();
    ASSERT_EQ(partial.size(), full - 8 + 1);
    EXPECT_EQ(partial.back(), (sim::SimDemodulator::Write{0xFA86, 0x14}));
}

TEST(Detection, StreamOutputAndFifoResetOnThePath) {
    Nim n("[chip demod]\ntype = stv0910\n");
    ASSERT_TRUE(n.nim.DetectDemodulateur());
    n.demod()->clearWriteLog();
    std::vector<std::string> shown;
    ASSERT_TRUE(n.nim.InitSTV0903TS([&](const char* name, std::uint8_t) { shown.push_back(name); }));
    const auto& w = n.demod()->writeLog();
    // Four set-up writes come first, then eleven writes of one bit each.
    ASSERT_EQ(w.size(), 4u + 11u);
    // Path-relative: 0x200 below the path-1 addresses.
    EXPECT_EQ(w[0], (sim::SimDemodulator::Write{0xF373, 0x00}));
    EXPECT_EQ(w[3], (sim::SimDemodulator::Write{0xF370, 0xB0}));
    std::string bits;
    // Each bit write goes to 0xF372 with 0x80 in the upper bits and the bit in bit 0; reading bit
    // 0 in order gives the expected string.
    for (std::size_t i = 4; i < w.size(); ++i) {
        EXPECT_EQ(w[i].reg, 0xF372);
        EXPECT_EQ(w[i].value & 0xFE, 0x80);
        bits += char('0' + (w[i].value & 1));
    }
    EXPECT_EQ(bits, "01010010010");
    // The callback receives each register's display name in this order.
    EXPECT_EQ(shown, (std::vector<std::string>{"TSCFGHtxt", "TSCFGMtxt", "TSCFGLtxt", "TSCFG4txt", "TSSYNCtxt",
                                               "TSDIVNtxt", "TSStatemTxt"}));
}
