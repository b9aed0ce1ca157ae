// The MPSSE interpreter and the pin-level I2C bus, driven with raw command bytes through the
// simulated FTDI layer.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/SimTestSupport.h"

using simtest::Bytes;
using simtest::MasterStream;
using simtest::MpsseFixture;
using simtest::RegisterChip;

TEST(Mpsse, BadOpcodesAreAnsweredAtOnceWithFaAndTheOpcode) {
    MpsseFixture f;
    // No send-immediate needed: the sync of the master polls for this answer.
    EXPECT_EQ(f.exchange({0xAA}), (Bytes{0xFA, 0xAA}));
    EXPECT_EQ(f.exchange({0xAB}), (Bytes{0xFA, 0xAB}));
    // A bad opcode does not swallow the command after it.
    EXPECT_EQ(f.exchange({0x9E, 0x82, 0x10, 0x10, 0x83, 0x87}), (Bytes{0xFA, 0x9E, 0x17}));
    // Data opcodes outside the chip's table are bad as well, whatever their bits would mean
    // (0x25 and 0x27, which the two-phase buses send, are taken: see the clock-in test).
    for (std::uint8_t op : {0x01, 0x14, 0x15, 0x21, 0x23, 0x29, 0x30, 0x32, 0x35, 0x3F}) {
        EXPECT_EQ(f.exchange({op}), (Bytes{0xFA, op})) << "opcode " << std::hex << int(op);
    }
}

TEST(Mpsse, RepliesWaitForSendImmediateOrTheLatencyTimer) {
    MpsseFixture f;  // latency 1 ms
    f.send({0x81});
    EXPECT_EQ(f.queued(), 0u);
    f.clock.advance(999);
    EXPECT_EQ(f.queued(), 0u);
    f.clock.advance(1);
    EXPECT_EQ(f.queued(), 1u);
    EXPECT_EQ(f.exchange({0x83, 0x87}).size(), 2u);  // the earlier byte, then this one at once
}

TEST(Mpsse, GpioReadsShowOutputsAndTheProfilesInputLevels) {
    struct Case {
        const char* model;
        std::uint8_t high;  // high byte read after 0x82 0x6F 0xF1
        std::uint8_t low;   // low byte read after 0x80 0x33 0x33 (SCL, SDA, bits 4 and 5 high)
    };
    // v2: straps 0x07 (bit 3 low), low inputs 6, 7 high; pro2: bit 2 low, low inputs 6, 7 low.
    for (const Case& c : {Case{"v2", 0x67, 0xF7}, Case{"pro2", 0x6B, 0x37}, Case{"v1", 0x6F, 0xFF}}) {
        SCOPED_TRACE(c.model);
        MpsseFixture f(std::string("[box]\nmodel = ") + c.model + "\nstate_folder = /nonexistent-vortle-sim");
        EXPECT_EQ(f.exchange({0x82, 0x6F, 0xF1, 0x80, 0x33, 0x33, 0x83, 0x81, 0x87}), (Bytes{c.high, c.low}));
        EXPECT_EQ(f.box->mpsse(0).highLatch(), 0x6F);
    }
}

TEST(Mpsse, NimResetEdgesAndOutputLevelsAreObservable) {
    MpsseFixture f;
    std::vector<bool> resets;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> high;
    f.box->addResetObserver([&](bool asserted) { resets.push_back(asserted); });
    f.box->addGpioObserver([&](int bridge, sim::GpioPort port, std::uint8_t o, std::uint8_t n) {
        if (bridge == 0 && port == sim::GpioPort::High) high.push_back({o, n});
    });
    f.send({0x82, 0x6F, 0xF1});  // reset line high as before (pulled up): no edge
    f.send({0x82, 0x6E, 0xF1});  // pulse low
    EXPECT_TRUE(f.box->nimResetAsserted());
    f.send({0x82, 0x6F, 0xF1});
    f.send({0x82, 0x0F, 0xF1});  // both stream LEDs lit (active low)
    EXPECT_EQ(resets, (std::vector<bool>{true, false}));
    ASSERT_FALSE(high.empty());
    EXPECT_EQ(high.back().second & 0x60, 0x00);
    EXPECT_EQ(f.box->mpsse(0).highLevels() & 0xF1, 0x01);
}

TEST(Mpsse, ClockInOpcodesReplyOneBytePerByteOrBitGroup) {
    struct Case {
        Bytes command;
        std::size_t replies;
    };
    const Case cases[] = {
        {{0x20, 0x00, 0x00}, 1}, {{0x20, 0x02, 0x00}, 3}, {{0x22, 0x07}, 1}, {{0x22, 0x00}, 1},
        {{0x24, 0x01, 0x00}, 2}, {{0x25, 0x00, 0x00}, 1}, {{0x27, 0x00}, 1}, {{0x26, 0x03}, 1},
        {{0x28, 0x00, 0x00}, 1}, {{0x31, 0x01, 0x00, 0x12, 0x34}, 2},    {{0x33, 0x07, 0xFF}, 1},
        {{0x11, 0x00, 0x00, 0xD2}, 0}, {{0x13, 0x00, 0x00}, 0}, {{0x8E, 0x07}, 0}, {{0x8F, 0x01, 0x00}, 0},
    };
    MpsseFixture f;
    f.send({0x80, 0x03, 0x33});
    for (const Case& c : cases) {
        Bytes cmd = c.command;
        cmd.push_back(0x87);
        EXPECT_EQ(f.exchange(cmd).size(), c.replies) << "opcode " << std::hex << int(c.command[0]);
    }
    EXPECT_TRUE(f.box->mpsse(0).badOpcodes().empty());
}

TEST(Mpsse, LoopbackShowsTheDataBitOrderOfEachShiftingOpcode) {
    MpsseFixture f;
    f.send({0x80, 0x02, 0x33, 0x84});
    // Bytes out and in together, MSB first and LSB first: the bytes come back unchanged.
    EXPECT_EQ(f.exchange({0x31, 0x01, 0x00, 0xA5, 0x3C, 0x87}), (Bytes{0xA5, 0x3C}));
    EXPECT_EQ(f.exchange({0x39, 0x00, 0x00, 0xA5, 0x87}), (Bytes{0xA5}));
    // Three bits MSB first end in bits 2..0; LSB first they end in bits 7..5.
    EXPECT_EQ(f.exchange({0x33, 0x02, 0xA0, 0x87}), (Bytes{0x05}));
    EXPECT_EQ(f.exchange({0x3B, 0x02, 0x05, 0x87}), (Bytes{0xA0}));
    // Loopback off: data in comes from SDA (released and pulled up).
    EXPECT_EQ(f.exchange({0x85, 0x80, 0x00, 0x31, 0x20, 0x00, 0x00, 0x87}), (Bytes{0xFF}));
    EXPECT_FALSE(f.box->mpsse(0).loopback());
}

TEST(Mpsse, CommandsMayStraddleWritesAtAnyByte) {
    const Bytes stream = {0x80, 0x02, 0x33, 0x84, 0x86, 0x95, 0x00, 0x31, 0x01, 0x00,
                          0x12, 0x34, 0x33, 0x02, 0xA0, 0x83, 0xAA, 0x87};
    MpsseFixture whole;
    const Bytes expected = whole.exchange(stream);
    ASSERT_EQ(expected.size(), 6u);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        MpsseFixture f;
        f.send(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        f.send(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()));
        EXPECT_EQ(f.receive(), expected) << "cut after byte " << cut;
        EXPECT_EQ(f.box->mpsse(0).divisor(), 149);
    }
}

TEST(Mpsse, SettingsCommandsAreKept) {
    MpsseFixture f;
    f.send({0x8A, 0x97, 0x8C, 0x86, 0x4A, 0x00, 0x85});
    const sim::MpsseEngine& e = f.box->mpsse(0);
    EXPECT_FALSE(e.divideBy5());
    EXPECT_FALSE(e.adaptive());
    EXPECT_TRUE(e.threePhase());
    EXPECT_EQ(e.divisor(), 74);
    f.send({0x8B, 0x96, 0x8D});
    EXPECT_TRUE(e.divideBy5());
    EXPECT_TRUE(e.adaptive());
    EXPECT_FALSE(e.threePhase());
}

// Timed, as the USB-level bridge runs it: a reply byte is there once its bits are clocked at the
// configured clock (60 MHz, or 12 MHz with divide-by-5, / ((1 + divisor) x 2); x 1.5 with
// three-phase clocking); commands written while the processor is busy wait for it.
TEST(Mpsse, TimedRepliesComeAsTheirBitsAreClockedAtTheConfiguredClock) {
    struct Case {
        const char* what;
        Bytes settings;
        double bitNs;
    };
    const Case cases[] = {
        {"receiver: divisor 149, three-phase", {0x8A, 0x8C, 0x86, 149, 0x00}, 7500.0},
        {"scanner: divisor 149, two-phase", {0x8A, 0x8D, 0x86, 149, 0x00}, 5000.0},
        {"divisor 555, two-phase", {0x8A, 0x8D, 0x86, 0x2B, 0x02}, 1e9 * 1112 / 60e6},
        {"divide-by-5, divisor 0", {0x8B, 0x8D, 0x86, 0x00, 0x00}, 1e9 * 2 / 12e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpsseFixture f;
        sim::MpsseEngine& e = f.box->mpsse(0);
        e.setTimed(true);
        f.send(c.settings);
        EXPECT_NEAR(e.bitNanos(), c.bitNs, 0.01);
        e.resetTraffic();
        const std::int64_t t0 = f.clock.nowMicros();
        // Two byte reads (8 bits each) and a pin read after them, then a one-bit write.
        f.send({0x22, 0x07, 0x20, 0x00, 0x00, 0x81, 0x13, 0x00, 0x00, 0x87});
        auto due = [&](int bits) { return t0 + static_cast<std::int64_t>(std::ceil(bits * c.bitNs / 1000.0)); };
        // Replies there before and once 8 and 16 bits are clocked (the pin read comes with the 16th).
        const struct {
            int bits;
            std::uint32_t before, after;
        } steps[] = {{8, 0, 1}, {16, 1, 3}};
        for (const auto& step : steps) {
            f.clock.advance(due(step.bits) - 1 - f.clock.nowMicros());
            EXPECT_EQ(f.queued(), step.before) << step.bits << " bits not yet clocked";
            f.clock.advance(1);
            EXPECT_EQ(f.queued(), step.after) << step.bits << " bits clocked";
        }
        EXPECT_NEAR(static_cast<double>(e.clockingNanos()), 17 * c.bitNs, 1.0);
        EXPECT_EQ(e.busyUntilMicros(), due(17));
        // Written before the processor is through: it goes on from where it is.
        f.send({0x22, 0x07, 0x87});
        f.clock.advance(due(25) - 1 - f.clock.nowMicros());
        EXPECT_EQ(f.queued(), 3u);
        f.clock.advance(1);
        EXPECT_EQ(f.queued(), 4u);
    }
}

TEST(Mpsse, MutedChannelAnswersNothingButStillDrivesItsPins) {
    MpsseFixture f;
    f.box->setMute(0, true);
    f.send({0xAA, 0x82, 0x0F, 0xF1, 0x83, 0x87});
    f.clock.advance(20000);
    EXPECT_EQ(f.queued(), 0u);
    EXPECT_EQ(f.box->mpsse(0).highLatch(), 0x0F);
    f.box->setMute(0, false);
    EXPECT_EQ(f.exchange({0xAA}), (Bytes{0xFA, 0xAA}));
}

TEST(Mpsse, WritesOutsideMpsseModeDoNothing) {
    MpsseFixture f;
    ASSERT_EQ(f.lib->SetBitMode(f.h, 0, 0), platform::FT_OK);
    f.send({0xAA, 0x82, 0x0F, 0xF1});
    EXPECT_EQ(f.queued(), 0u);
    EXPECT_EQ(f.box->mpsse(0).highDirection(), 0x00);
}

// ---- A register chip written and read through the master's byte streams ----

class MpsseI2c : public ::testing::TestWithParam<bool> {  // true: two-phase clocking
protected:
    MpsseI2c() {
        chip = new RegisterChip(0xA0);
        f.box->addChip("reg", std::unique_ptr<sim::I2cSlave>(chip));
        f.send({0x8A, 0x97, static_cast<std::uint8_t>(GetParam() ? 0x8D : 0x8C), 0x80, 0x03, 0x33, 0x86, 0x95, 0x00, 0x85});
    }
    MpsseFixture f;
    RegisterChip* chip;
};

TEST_P(MpsseI2c, BytesWrittenReachTheChipAndEachAcknowledgeIsReported) {
    MasterStream m(GetParam());
    m.start();
    for (std::uint8_t b : {0xA0, 0x10, 0x5A, 0xC3}) m.writeByte(b);
    m.stop();
    m.start();
    m.writeByte(0xB0);  // nobody there
    m.stop();
    const Bytes replies = f.exchange(m.bytes);
    ASSERT_EQ(replies.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(replies[i] & 1, 0) << "byte " << i;
    EXPECT_EQ(replies[4] & 1, 1);
    EXPECT_EQ(chip->regs[0x10], 0x5A);
    EXPECT_EQ(chip->regs[0x11], 0xC3);
    EXPECT_EQ(f.box->nimBus().logText(), "S @A0+ 10+ 5A+ C3+ P S @B0- P");
    EXPECT_EQ(chip->stops, 2);
}

TEST_P(MpsseI2c, WholeByteReadsGetTheChipsBytes) {
    // Bit patterns that catch a shifted or mis-sampled bit.
    const std::uint8_t values[] = {0x96, 0x01, 0x80, 0x7F, 0xFE, 0x00, 0xFF, 0x5A};
    for (std::uint8_t v : values) {
        SCOPED_TRACE(int(v));
        chip->regs[0x20] = v;
        MasterStream m(GetParam());
        m.start();
        m.writeByte(0xA0);
        m.writeByte(0x20);
        m.start();
        m.writeByte(0xA1);
        m.readByteWhole();  // acknowledge slot clocked by the STOP
        m.stop();
        const Bytes replies = f.exchange(m.bytes);
        ASSERT_EQ(replies.size(), 4u);
        EXPECT_EQ(replies[3], v);
        EXPECT_EQ(chip->acks.back(), true);  // the STOP's clock saw SDA held low by the master
        EXPECT_EQ(f.box->nimBus().log().back().kind, sim::I2cEvent::Kind::Stop);
    }
}

TEST_P(MpsseI2c, ConsecutiveReadsFollowTheChipsPointer) {
    chip->regs[0x40] = 0x12;
    chip->regs[0x41] = 0xED;
    chip->regs[0x42] = 0x80;
    MasterStream m(GetParam());
    m.start();
    m.writeByte(0xA0);
    m.writeByte(0x40);
    m.start();
    m.writeByte(0xA1);
    if (GetParam()) {
        // Two-phase master: whole bytes sampled on the falling edge, acknowledge bit clocked out.
        m.readByteWhole();
        m.pins(0x33);
        m.bytes.insert(m.bytes.end(), {0x13, 0x00, 0x00});
        m.readByteWhole();
    } else {
        m.readByteAcked();
        m.readByteAcked();
    }
    m.stop();
    const Bytes replies = f.exchange(m.bytes);
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[3], 0x12);
    EXPECT_EQ(replies[4], 0xED);
}

INSTANTIATE_TEST_SUITE_P(Clocking, MpsseI2c, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TwoPhase" : "ThreePhase"; });

TEST(MpsseI2cBus, StopAfterAnAcknowledgedLastByteEndsTheRead) {
    // The three-phase register read acknowledges its last byte, so the chip already drives the
    // first bit of its next byte. A 0 there must not swallow the STOP: the master drives SDA high
    // through it (push-pull pins), and the next transaction is answered at the first attempt.
    MpsseFixture f;
    auto* chip = new RegisterChip(0xA0);
    f.box->addChip("reg", std::unique_ptr<sim::I2cSlave>(chip));
    f.send({0x8A, 0x97, 0x8C, 0x80, 0x03, 0x33});
    chip->regs[0x30] = 0xC5;
    chip->regs[0x31] = 0x12;  // bit 7 clear
    MasterStream m(false);
    m.start();
    m.writeByte(0xA0);
    m.writeByte(0x30);
    m.start();
    m.writeByte(0xA1);
    m.readByteAcked();
    m.stop();
    m.start();
    m.writeByte(0xA0);
    m.writeByte(0x50);
    m.writeByte(0x77);
    m.stop();
    const Bytes r = f.exchange(m.bytes);
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[3], 0xC5);
    for (int i : {4, 5, 6}) EXPECT_EQ(r[i] & 1, 0) << "byte " << i;
    EXPECT_EQ(chip->regs[0x50], 0x77);
    EXPECT_EQ(f.box->nimBus().logText(), "S @A0+ 30+ S @A1+ C5+ P S @A0+ 50+ 77+ P");
}

TEST(MpsseI2cBus, OpenDrainSdaIsLowWhenAnyChipPullsItLow) {
    MpsseFixture f;
    auto* a = new RegisterChip(0xA0);
    auto* b = new RegisterChip(0xA0);  // a second chip answering the same address
    f.box->addChip("a", std::unique_ptr<sim::I2cSlave>(a));
    f.box->addChip("b", std::unique_ptr<sim::I2cSlave>(b));
    f.send({0x8A, 0x97, 0x8C, 0x80, 0x03, 0x33});
    a->regs[0] = 0xF0;
    b->regs[0] = 0x3C;
    MasterStream m(false);
    m.start();
    m.writeByte(0xA1);
    m.readByteWhole();
    m.stop();
    const Bytes r = f.exchange(m.bytes);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1], 0x30);
}
