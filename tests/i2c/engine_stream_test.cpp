// The engine's byte streams as the bridge receives them, for each bus profile, and the engine's
// behaviour when the channel misbehaves (silent, late, partial writes, long replies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "FakeMpsseLibrary.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"

namespace {

using hw::Channel;
using hw::D2xxI2C;
using hw::I2cProfile;
using i2ctest::Bytes;
using i2ctest::FakeMpsseLibrary;

// Joins the fragments in order into one byte stream.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Returns b repeated n times; n of 0 or less gives an empty result.
Bytes rep(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Builds one engine over the fake. The members are declared clock, lib, sink, ft, e, and the
// constructor passes ft and clock to e, so that order has to stay.
struct Rig {
    // Opens the device at the profile's channel number, marks the channel open and sets divisor
    // 149. The golden START streams repeat their fragments a number of times that depends on this
    // divisor.
    explicit Rig(const I2cProfile& p) : e(ft, clock, p) {
        ft.OpenFTDevice(p.channel, static_cast<std::uint32_t>(p.channel));
        e.setChannelOpen(p.channel, true);
        e.setClockDivisor(149);
    }
    // Clears the records after set-up, so a case checks only the writes of its own action.
    void init() {
        ASSERT_TRUE(e.InitI2CMaster());
        lib.writes.clear();
        lib.writeTimes.clear();
    }
    // Looks inside each write separately, so a needle split across two writes is not found.
    bool anyWriteContains(const Bytes& needle) const {
        for (const auto& w : lib.writes)
            if (std::search(w.begin(), w.end(), needle.begin(), needle.end()) != w.end()) return true;
        return false;
    }
    platform::VirtualClock clock;
    FakeMpsseLibrary lib{clock};
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft{lib, sink};
    D2xxI2C e;
};

// Literal fragments of the streams.
const Bytes kStart = cat({rep({0x80, 0x03, 0x33}, 4), rep({0x80, 0x01, 0x33}, 4), {0x80, 0x00, 0x33}});
const Bytes kStop = cat({rep({0x80, 0x01, 0x33}, 4), rep({0x80, 0x03, 0x33}, 4), {0x80, 0x03, 0x30}});
const Bytes kDrive = {0x80, 0x00, 0x33};
// SDA released and the acknowledge bit clocked in (a live byte write adds 0x87 and flushes).
const Bytes kAckIn3 = {0x80, 0x00, 0x31, 0x22, 0x00};
// Differs from kAckIn3 only in the clock-in opcode, 0x27 in place of 0x22.
const Bytes kAckIn2 = {0x80, 0x00, 0x31, 0x27, 0x00};

// initFirst runs rig.init() before act. writes is the exact list of Write calls expected, one
// Bytes per call.
struct GoldenCase {
    std::string name;
    I2cProfile (*profile)();
    bool initFirst;
    std::function<void(D2xxI2C&)> act;
    std::vector<Bytes> writes;
};

// A register read leaves as one write: the commands of the byte-by-byte exchange (START, each
// byte with its acknowledge slot and SDA driven again after it, the repeated START, the data byte,
// STOP) with one send-immediate at the end in place of one per byte.
std::vector<Bytes> readRegisterStream(const Bytes& ackIn, const Bytes& dataRead) {
    // The address bytes of ReadDemodRegister(0xD0, 0xF10A, v) are 0xD0, then 0xF1 and 0x0A (the
    // register's high and low byte), then 0xD1 (0xD0 with its low bit set) after the repeated
    // START.
    return {cat({kStart, {0x11, 0x00, 0x00, 0xD0}, ackIn,
                 kDrive, {0x11, 0x00, 0x00, 0xF1}, ackIn,
                 kDrive, {0x11, 0x00, 0x00, 0x0A}, ackIn,
                 kStart, {0x11, 0x00, 0x00, 0xD1}, ackIn,
                 kDrive, dataRead,
                 kStop, {0x87}})};
}

// The action only queues commands; the flush sends them out as one write, and that write is what
// the golden compares.
void flushAfter(D2xxI2C& e, const std::function<void()>& f) {
    f();
    e.FlushMPSSECommands();
}

// Each init case expects two one-byte writes, 0xAA and 0xAB, before the set-up write. The fake
// answers each with 0xFA and the byte, through decode's default branch.
const std::vector<GoldenCase> kGolden = {
    {"init three-phase", I2cProfile::ThreePhase, false, [](D2xxI2C& e) { EXPECT_TRUE(e.InitI2CMaster()); },
     {{0xAA}, {0xAB}, {0x8A, 0x97, 0x8C, 0x80, 0x03, 0x33, 0x82, 0x6F, 0xF1, 0x86, 0x95, 0x00, 0x85}}},
    {"init two-phase", I2cProfile::TwoPhase, false, [](D2xxI2C& e) { EXPECT_TRUE(e.InitI2CMasterTwoPhase()); },
     {{0xAA}, {0xAB}, {0x8A, 0x97, 0x8D, 0x80, 0x03, 0x33, 0x82, 0x6F, 0xF1, 0x86, 0x95, 0x00, 0x85}}},
    {"init tester NIM bus", I2cProfile::TesterNim, false, [](D2xxI2C& e) { EXPECT_TRUE(e.InitI2CMaster()); },
     {{0xAA}, {0xAB}, {0x8A, 0x97, 0x8D, 0x80, 0x03, 0x33, 0x82, 0x0F, 0xF1, 0x86, 0x95, 0x00, 0x85}}},
    {"init tester external bus", I2cProfile::TesterExternal, false, [](D2xxI2C& e) { EXPECT_TRUE(e.InitI2CMaster()); },
     {{0xAA}, {0xAB}, {0x8A, 0x97, 0x8D, 0x80, 0x13, 0x03, 0x82, 0x0F, 0x0F, 0x86, 0x95, 0x00, 0x85}}},

    {"START three-phase", I2cProfile::ThreePhase, true, [](D2xxI2C& e) { flushAfter(e, [&] { EXPECT_TRUE(e.I2CStart()); }); },
     {kStart}},
    {"START two-phase", I2cProfile::TwoPhase, true, [](D2xxI2C& e) { flushAfter(e, [&] { EXPECT_TRUE(e.I2CStart()); }); },
     {kStart}},
    {"START external bus follows the divisor", I2cProfile::TesterExternal, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { EXPECT_TRUE(e.I2CStart()); }); },
     {cat({rep({0x80, 0x13, 0x13}, 6), rep({0x80, 0x11, 0x13}, 11), rep({0x80, 0x10, 0x13}, 11)})}},
    // A STOP drops what was queued before it.
    {"STOP three-phase", I2cProfile::ThreePhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CStart(); EXPECT_TRUE(e.I2CStop()); }); }, {kStop}},
    {"STOP two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CStart(); EXPECT_TRUE(e.I2CStop()); }); }, {kStop}},

    {"clock out 1 bit", I2cProfile::ThreePhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsOut(1, std::uint8_t{0x80}); }); }, {{0x13, 0x00, 0x80}}},
    {"clock out 8 bits", I2cProfile::ThreePhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsOut(8, std::uint8_t{0xC3}); }); }, {{0x11, 0x00, 0x00, 0xC3}}},
    {"clock out 9 bits three-phase", I2cProfile::ThreePhase, true,
     [](D2xxI2C& e) {
         // Nine bits: the first byte goes out whole with 0x11, and the one remaining bit goes out
         // with 0x13 and a count of 0.
         const std::uint8_t d[2] = {0xC3, 0x80};
         flushAfter(e, [&] { e.I2CClockBitsOut(9, d); });
     },
     {{0x11, 0x00, 0x00, 0xC3, 0x13, 0x00, 0x80}}},
    {"clock out 9 bits two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) {
         const std::uint8_t d[2] = {0xC3, 0x80};
         flushAfter(e, [&] { e.I2CClockBitsOut(9, d); });
     },
     {{0x11, 0x00, 0x00, 0xC3, 0x13, 0x00, 0x80}}},

    {"clock in 1 bit three-phase", I2cProfile::ThreePhase, true, [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsIn(1); }); },
     {{0x22, 0x00}}},
    {"clock in 8 bits three-phase", I2cProfile::ThreePhase, true, [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsIn(8); }); },
     {{0x22, 0x07}}},
    {"clock in 9 bits three-phase", I2cProfile::ThreePhase, true, [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsIn(9); }); },
     {{0x20, 0x00, 0x00, 0x22, 0x00}}},
    {"clock in 10 bits three-phase", I2cProfile::ThreePhase, true, [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsIn(10); }); },
     {{0x20, 0x00, 0x00, 0x22, 0x01}}},
    {"clock in 1 bit two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsInTwoPhase(1); }); }, {{0x27, 0x00}}},
    {"clock in 8 bits two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsInTwoPhase(8); }); }, {{0x27, 0x07}}},
    {"clock in 9 bits two-phase is the whole byte only", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsInTwoPhase(9); }); }, {{0x25, 0x00, 0x00}}},
    {"clock in 10 bits two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) { flushAfter(e, [&] { e.I2CClockBitsInTwoPhase(10); }); }, {{0x25, 0x00, 0x00, 0x27, 0x01}}},

    {"eight-bit read with acknowledge", I2cProfile::ThreePhase, true,
     [](D2xxI2C& e) {
         std::uint8_t v = 0;
         EXPECT_TRUE(e.I2CReadByte(v));
         // 0x5A is the fake's default dataByte answer.
         EXPECT_EQ(v, 0x5A);
     },
     {{0x80, 0x03, 0x31, 0x22, 0x07, 0x87, 0x80, 0x03, 0x33, 0x13, 0x00, 0x00, 0x80, 0x03, 0x31}}},
    {"whole-byte read two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) {
         std::uint8_t v = 0;
         EXPECT_TRUE(e.I2CReadByteAndAck(v));
         EXPECT_EQ(v, 0x5A);
     },
     {{0x80, 0x03, 0x31, 0x25, 0x00, 0x00, 0x87}}},
    {"register read three-phase", I2cProfile::ThreePhase, true,
     [](D2xxI2C& e) {
         hw::I2cTransactions t(e);
         std::uint8_t v = 0;
         EXPECT_TRUE(t.ReadDemodRegister(0xD0, 0xF10A, v));
         EXPECT_EQ(v, 0x5A);
     },
     // The only data byte is not acknowledged (0x13 0x00 0x80).
     readRegisterStream(kAckIn3, {0x80, 0x00, 0x31, 0x22, 0x07, 0x80, 0x00, 0x33, 0x13, 0x00, 0x80, 0x80, 0x00, 0x31})},
    {"register read two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) {
         hw::I2cTransactions t(e);
         std::uint8_t v = 0;
         EXPECT_TRUE(t.ReadDemodRegister(0xD0, 0xF10A, v));
         EXPECT_EQ(v, 0x5A);
     },
     readRegisterStream(kAckIn2, {0x80, 0x00, 0x31, 0x25, 0x00, 0x00})},
    {"register write two-phase", I2cProfile::TwoPhase, true,
     [](D2xxI2C& e) {
         hw::I2cTransactions t(e);
         EXPECT_TRUE(t.WriteDemodRegister(0xD2, 0xF42D, 0x39));
     },
     {cat({kStart, {0x11, 0x00, 0x00, 0xD2}, kAckIn2,
           kDrive, {0x11, 0x00, 0x00, 0xF4}, kAckIn2,
           kDrive, {0x11, 0x00, 0x00, 0x2D}, kAckIn2,
           kDrive, {0x11, 0x00, 0x00, 0x39}, kAckIn2,
           kStop, {0x87}})}},
};

// Lets googletest print a failing case by its name rather than as raw struct bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenStream : public ::testing::TestWithParam<GoldenCase> {};

// Builds a new rig for every case, so recorded writes and engine state never carry over between
// cases.
TEST_P(GoldenStream, BridgeReceivesExactlyTheseWrites) {
    const GoldenCase& c = GetParam();
    Rig rig(c.profile());
    if (c.initFirst) rig.init();
    c.act(rig.e);
    EXPECT_EQ(rig.lib.writes, c.writes);
}

// googletest accepts only letters, digits and underscores in parameter names, so "init
// three-phase" becomes "init_three_phase".
INSTANTIATE_TEST_SUITE_P(BothProfiles, GoldenStream, ::testing::ValuesIn(kGolden), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A refused byte: the queued attempt went out whole; the transaction goes on live, byte by byte,
// from the next try of the refused byte, after bringing SCL low (SDA high) on the idle bus that
// the attempt's STOP left.
TEST(Queued, RefusedByteGoesOnLiveFromItsNextTry) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    int acks = 0;
    // Only the second acknowledge bit is refused; in the queued attempt that is the one after
    // 0xF1, the register's high byte.
    rig.lib.ackBit = [&] { return ++acks == 2 ? 0x01 : 0x00; };  // the register's high byte, once
    hw::I2cTransactions t(rig.e);
    std::uint8_t v = 0;
    EXPECT_TRUE(t.ReadDemodRegister(0xD0, 0xF10A, v));
    EXPECT_EQ(v, 0x5A);
    ASSERT_GE(rig.lib.writes.size(), 2u);
    // The first write is the whole queued attempt, sent even though one of its bytes was refused.
    EXPECT_EQ(rig.lib.writes[0], readRegisterStream(kAckIn3, {0x80, 0x00, 0x31, 0x22, 0x07, 0x80, 0x00, 0x33, 0x13,
                                                              0x00, 0x80, 0x80, 0x00, 0x31})[0]);
    // SCL low with SDA high (only SCL moves, so no START or STOP), then the byte again.
    const Bytes ackIn = {0x80, 0x02, 0x31, 0x22, 0x00, 0x87};
    // The live retry ends with 0x87, so the bridge answers each byte's acknowledge bit at once.
    EXPECT_EQ(rig.lib.writes[1], cat({{0x80, 0x02, 0x33}, {0x11, 0x00, 0x00, 0xF1}, ackIn}));
    // Then the rest of the read, one byte per write as a live read goes.
    EXPECT_EQ(rig.lib.writes[2], cat({{0x80, 0x02, 0x33}, {0x11, 0x00, 0x00, 0x0A}, ackIn}));
    EXPECT_EQ(rig.lib.writes.back(), kStop);
    // Four acknowledge bits in the queued attempt, then three live ones: the retried 0xF1, 0x0A
    // and 0xD1. The data byte is read with 0x22 0x07, which asks dataByte rather than ackBit.
    EXPECT_EQ(acks, 4 + 3);
}

// ---- GPIO ----

TEST(Gpio, HighBitsTakeOnlyTheFlaggedBitsFromTheValue) {
    // pins is the fake's answer to the pin read; written is the high byte expected in the 0x82
    // command that follows.
    struct Row {
        std::uint8_t pins, value;
        bool leds, lnb;
        std::uint8_t written;
    };
    const Row rows[] = {
        {0xFF, 0x20, true, false, 0xBF},   // bits 5 and 6 both from the value: TS2 lit, TS1 off
        {0x0F, 0x91, false, true, 0x9F},   // LNB 18 V: bits 4 and 7 from the value
        {0x7F, 0x01, false, true, 0x6F},   // LNB off keeps the LEDs and reset line
        {0x6F, 0xF0, true, true, 0xFF},    // both flags: bits 4 to 7 from the value
        {0x00, 0x91, false, false, 0x91},  // no flag: the value as it stands
    };
    for (const Row& r : rows) {
        Rig rig(I2cProfile::ThreePhase());
        rig.init();
        rig.lib.dataByte = [&](std::uint8_t) { return r.pins; };
        // Expects a read and then a write. The read carries 0x87 so its answer is not held back in
        // the bridge.
        EXPECT_TRUE(rig.e.SetGPIOHighBits(r.value, r.leds, r.lnb));
        // The pin read with a send-immediate, so the bridge answers at once.
        EXPECT_EQ(rig.lib.writes, (std::vector<Bytes>{{0x83, 0x87}, {0x82, r.written, 0xF1}})) << int(r.value);
    }
}

// With no answer to the pin read, the engine writes no 0x82 at all.
TEST(Gpio, HighBitsWriteNothingWhenThePinsCannotBeRead) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    rig.lib.mute = true;
    EXPECT_FALSE(rig.e.SetGPIOHighBits(0x91, false, true));
    EXPECT_FALSE(rig.anyWriteContains({0x82}));
}

// The value's upper nibble replaces the state's: 0xA4 gives 0xA3, keeping the 0x3 that init left
// in the low bits.
TEST(Gpio, LowNibbleKeepsTheBusLinesAndRidesOnLaterBusTraffic) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    EXPECT_TRUE(rig.e.SetGPIOLowNibble(0xA4));
    EXPECT_EQ(rig.e.lowByteState(), 0xA3);
    rig.e.I2CStart();
    rig.e.FlushMPSSECommands();
    ASSERT_EQ(rig.lib.writes.size(), 2u);
    EXPECT_EQ(rig.lib.writes[0], (Bytes{0x80, 0xA3, 0x33}));
    EXPECT_EQ(Bytes(rig.lib.writes[1].begin(), rig.lib.writes[1].begin() + 3), (Bytes{0x80, 0xA3, 0x33}));
    // After START the state is 0xA0: the low bits have dropped while the upper nibble stays.
    EXPECT_EQ(rig.lib.writes[1][rig.lib.writes[1].size() - 2], 0xA0);  // SCL and SDA low, nibble kept
    // Setting nibble 0 goes out straight away as its own write, built from the state START left
    // (0xA0 becomes 0x00).
    EXPECT_TRUE(rig.e.SetGPIOLowNibble(0x00));
    EXPECT_EQ(rig.lib.writes.back(), (Bytes{0x80, 0x00, 0x33}));
}

// For each profile the pulse's low and high values differ only in bit 0, and the two writes must
// be at least 10000 µs apart on the virtual clock.
TEST(Gpio, NimResetPulsesLowForTenMilliseconds) {
    struct Row {
        I2cProfile (*profile)();
        std::uint8_t low, high;
    };
    for (const Row& r : {Row{I2cProfile::ThreePhase, 0x6E, 0x6F}, Row{I2cProfile::TesterNim, 0x0E, 0x0F}}) {
        Rig rig(r.profile());
        rig.init();
        EXPECT_TRUE(rig.e.PulseNIMReset());
        ASSERT_EQ(rig.lib.writes.size(), 2u);
        EXPECT_EQ(rig.lib.writes[0], (Bytes{0x82, r.low, 0xF1}));
        EXPECT_EQ(rig.lib.writes[1], (Bytes{0x82, r.high, 0xF1}));
        EXPECT_GE(rig.lib.writeTimes[1] - rig.lib.writeTimes[0], 10000);
    }
}

// ---- Channel state ----

TEST(Channel, ClosedBusQueuesNothingAndFailsAtOnce) {
    // Every call on the closed channel fails at once: nothing queued or written, no message, under
    // 1 ms of virtual time, and the output v is set to 0.
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    rig.e.setChannelOpen(Channel::A, false);
    const auto t0 = rig.clock.nowMicros();
    EXPECT_FALSE(rig.e.I2CStart());
    EXPECT_FALSE(rig.e.I2CStop());
    EXPECT_FALSE(rig.e.I2CWriteByteAck(0xD0));
    EXPECT_EQ(rig.e.queueLength(), 0u);
    hw::I2cTransactions t(rig.e);
    std::uint8_t v = 0x77;
    EXPECT_FALSE(t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(t.WriteDemodRegister(0xD0, 0xF100, 1));
    EXPECT_FALSE(rig.e.PulseNIMReset());
    EXPECT_TRUE(rig.lib.writes.empty());
    EXPECT_TRUE(rig.sink.texts().empty());
    EXPECT_LT(rig.clock.nowMicros() - t0, 1000);
}

TEST(Channel, TesterBusReportsBothMessagesForAByteOnAClosedBus) {
    Rig rig(I2cProfile::TesterExternal());
    rig.init();
    rig.e.setChannelOpen(Channel::C, false);
    EXPECT_FALSE(rig.e.I2CWriteByteAck(0x78));
    EXPECT_EQ(rig.sink.texts(), (std::vector<std::string>{"pb scanoutC", "pb scanInC"}));
    EXPECT_TRUE(rig.lib.writes.empty());
}

// B is opened here; A is opened by the rig. closes == 2 shows that the second close of A calls
// Close no more.
TEST(Channel, CloseIfOpenClosesOnceAndClearsTheFlag) {
    Rig rig(I2cProfile::ThreePhase());
    rig.e.setChannelOpen(Channel::B, true);
    rig.e.CloseChannelAIfOpen();
    rig.e.CloseChannelBIfOpen();
    rig.e.CloseChannelAIfOpen();
    EXPECT_EQ(rig.lib.closes, 2);
    EXPECT_FALSE(rig.e.channelOpen(Channel::A));
    EXPECT_FALSE(rig.e.channelOpen(Channel::B));
}

// Both engines share one I2cBridgeState, so the divisor set last applies to both buses.
TEST(Channel, EnginesOfOneBoxShareTheDivisor) {
    platform::VirtualClock clock;
    FakeMpsseLibrary lib{clock};
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft{lib, sink};
    hw::I2cBridgeState shared;
    D2xxI2C nim(ft, clock, I2cProfile::TesterNim(), shared);
    D2xxI2C ext(ft, clock, I2cProfile::TesterExternal(), shared);
    ft.OpenFTDeviceA(0);
    ft.OpenFTDeviceC(2);
    nim.setChannelOpen(Channel::A, true);
    // The device for C is opened, but the bus counts as open only once setChannelOpen marks it.
    EXPECT_TRUE(ext.busOpen() == false);
    ext.setChannelOpen(Channel::C, true);
    ext.setClockDivisor(149);
    ASSERT_TRUE(ext.InitI2CMaster());
    // The NIM bus set up afterwards with its own divisor changes the external bus's START.
    nim.setClockDivisor(74);
    ASSERT_TRUE(nim.InitI2CMaster());
    // The set-up write carries 74 right after 0x86. The external START then repeats its fragments
    // 3, 6 and 6 times, not the 6, 11 and 11 of divisor 149.
    EXPECT_EQ(lib.writes.back(), (Bytes{0x8A, 0x97, 0x8D, 0x80, 0x03, 0x33, 0x82, 0x0F, 0xF1, 0x86, 74, 0x00, 0x85}));
    ext.I2CStart();
    ext.FlushMPSSECommands();
    EXPECT_EQ(lib.writes.back(),
              cat({rep({0x80, 0x13, 0x13}, 3), rep({0x80, 0x11, 0x13}, 6), rep({0x80, 0x10, 0x13}, 6)}));
}

// ---- Set-up ----

TEST(Setup, LatencyFailureIsShownAndSetUpGoesOn) {
    // The failed latency call appears as a message, yet InitI2CMaster still returns true.
    Rig rig(I2cProfile::ThreePhase());
    rig.lib.latencyStatus = platform::FT_IO_ERROR;
    EXPECT_TRUE(rig.e.InitI2CMaster());
    const auto texts = rig.sink.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "set latency failed"), texts.end());
}

// The stale bytes look like an answer (0xFA followed by 0xAB), so a sync that kept them would
// wrongly succeed while muted.
TEST(Setup, SyncDiscardsWaitingBytesAndFailsWithinTheBoundOnASilentEngine) {
    Rig rig(I2cProfile::ThreePhase());
    rig.lib.rx = {0xFA, 0xAB, 0x12};  // stale bytes that must not count as the answer
    rig.lib.mute = true;
    const auto t0 = rig.clock.nowMicros();
    EXPECT_FALSE(rig.e.InitI2CMaster());
    EXPECT_LE(rig.clock.nowMicros() - t0, D2xxI2C::kReplyTimeoutMicros + 1000);
    EXPECT_FALSE(rig.anyWriteContains({0x8A, 0x97}));  // nothing configured
    rig.lib.mute = false;
    EXPECT_TRUE(rig.e.InitI2CMaster());
}

// ---- Lost box ----

TEST(LostBox, TransactionFailsWithinTheBoundAndShowsOneMessage) {
    // Three failing reads and one failing write give a single message; recovery clears boxLost,
    // and the next loss adds a second message.
    for (auto profile : {I2cProfile::ThreePhase, I2cProfile::TwoPhase}) {
        Rig rig(profile());
        rig.init();
        hw::I2cTransactions t(rig.e);
        rig.lib.mute = true;
        std::uint8_t v = 0;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = rig.clock.nowMicros();
            EXPECT_FALSE(t.ReadDemodRegister(0xD0, 0xF100, v));
            EXPECT_LE(rig.clock.nowMicros() - t0, D2xxI2C::kReplyTimeoutMicros + 2000);
        }
        EXPECT_FALSE(t.WriteTunerRegister(0xD2, 0xC0, 1, 2));
        EXPECT_EQ(rig.sink.texts().size(), 1u);
        EXPECT_TRUE(rig.e.boxLost());

        // The box answers again: reads work, and a later loss is reported again.
        rig.lib.mute = false;
        EXPECT_TRUE(t.ReadDemodRegister(0xD0, 0xF100, v));
        EXPECT_FALSE(rig.e.boxLost());
        rig.lib.mute = true;
        EXPECT_FALSE(t.WriteDemodRegister(0xD0, 0xF100, 1));
        EXPECT_EQ(rig.sink.texts().size(), 2u);
    }
}

// The preloaded bytes reach rx before the next read; the read must return the fresh 0x20 and not
// those stale bytes.
TEST(LostBox, LateReplyIsNotTakenAsTheNextOne) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    hw::I2cTransactions t(rig.e);
    rig.lib.mute = true;
    std::uint8_t v = 0;
    EXPECT_FALSE(t.ReadDemodRegister(0xD0, 0xF100, v));
    // The answer that never came arrives late: a NACK bit followed by stale data.
    rig.lib.rx = {0x01, 0x99, 0x99};
    rig.lib.mute = false;
    rig.lib.dataByte = [](std::uint8_t) { return 0x20; };
    EXPECT_TRUE(t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_EQ(v, 0x20);
}

// failAfterBytes 0 makes every write fail with nothing taken, so the transaction ends with no
// reply wait, under 1 ms.
TEST(LostBox, FailedWriteEndsTheTransactionWithoutWaiting) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    hw::I2cTransactions t(rig.e);
    rig.lib.failAfterBytes = 0;
    const auto t0 = rig.clock.nowMicros();
    EXPECT_FALSE(t.WriteDemodRegister(0xD0, 0xF100, 1));
    EXPECT_LT(rig.clock.nowMicros() - t0, 1000);
    // The wrapper reported the failed write once; the engine adds nothing and later failures
    // stay quiet.
    EXPECT_FALSE(t.WriteDemodRegister(0xD0, 0xF100, 1));
    EXPECT_EQ(rig.sink.texts().size(), 1u);
}

// ---- Queue and replies ----

TEST(Queue, PartialWritesSendEveryByteOnce) {
    // Writes of at most 5 bytes still deliver the whole stream, each byte once and in order.
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    rig.lib.maxPerWrite = 5;
    rig.e.I2CStart();
    rig.e.I2CClockBitsOut(8, std::uint8_t{0xD0});
    EXPECT_TRUE(rig.e.FlushMPSSECommands());
    EXPECT_EQ(rig.lib.allWritten(), cat({kStart, {0x11, 0x00, 0x00, 0xD0}}));
    EXPECT_GT(rig.lib.writes.size(), 1u);
    EXPECT_EQ(rig.e.queueLength(), 0u);

    // A write that stops half-way keeps the unsent rest; the next flush sends only that.
    rig.lib.writes.clear();
    rig.lib.maxPerWrite = 0;
    // kStart is 27 bytes (4 + 4 + 1 triples), so 20 bytes stay queued after the first 7 are taken.
    rig.lib.failAfterBytes = 7;
    rig.e.I2CStart();
    EXPECT_FALSE(rig.e.FlushMPSSECommands());
    EXPECT_EQ(rig.e.queueLength(), kStart.size() - 7);
    rig.lib.failAfterBytes = -1;
    EXPECT_TRUE(rig.e.FlushMPSSECommands());
    EXPECT_EQ(rig.lib.allWritten(), kStart);
}

// One byte more than kQueueSize is queued; the flush fails, writes nothing and empties the queue.
TEST(Queue, OverflowSendsNothing) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    for (std::uint32_t i = 0; i <= D2xxI2C::kQueueSize; ++i) rig.e.QueueMPSSEByte(0x87);
    EXPECT_FALSE(rig.e.FlushMPSSECommands());
    EXPECT_TRUE(rig.lib.writes.empty());
    EXPECT_EQ(rig.e.queueLength(), 0u);
}

// 3000 padding bytes follow the data byte; rx is empty afterwards, so the next read gets the fresh
// 0x08 and not a leftover 0xEE.
TEST(Queue, LongReplyIsReadWholeButOnlyItsFirstByteTaken) {
    Rig rig(I2cProfile::ThreePhase());
    rig.init();
    rig.lib.padReplies = 3000;  // more than the read buffer holds
    rig.lib.dataByte = [](std::uint8_t) { return 0x0C; };
    std::uint8_t v = 0;
    EXPECT_TRUE(rig.e.ReadGPIOHigh(v));
    EXPECT_EQ(v, 0x0C);
    EXPECT_TRUE(rig.lib.rx.empty());
    rig.lib.padReplies = 0;
    rig.lib.dataByte = [](std::uint8_t) { return 0x08; };
    EXPECT_TRUE(rig.e.ReadGPIOLow(v));
    EXPECT_EQ(v, 0x08);
}

}  // namespace
