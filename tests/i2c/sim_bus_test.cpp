// Register transactions against the simulated box (MPSSE interpreter, pin-level I2C bus and the
// register chips), for both bus profiles.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"
#include "hwaccess/tuners/TunerAccess.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/chips/AddressFaults.h"
#include "sim/chips/SimDemodulator.h"
#include "sim/chips/tuners/TunerChipBase.h"

namespace {

using hw::Channel;
using hw::D2xxI2C;
using hw::I2cProfile;

const char* kBox = R"(
[box]
model = v2
[bridge]
description = MiniVortlex
serial = VX1
)";

// A tuner whose reads always start at register 0 (as the STB6100 does).
class FromZero : public sim::TunerChipBase {
public:
    FromZero(std::uint8_t address, std::vector<std::uint8_t> regs) : TunerChipBase(address, std::move(regs)) {
        setReadsFromZero(true);
    }
};

struct SimRig {
    SimRig(const I2cProfile& profile, const std::string& scenario = kBox)
        : box(std::make_shared<sim::SimBox>(sim::Scenario::parse(scenario), clock)),
          lib(box),
          ft(lib, sink),
          e(ft, clock, profile),
          t(e) {
        EXPECT_EQ(ft.OpenFTDeviceA(0), platform::FT_OK);
        e.setChannelOpen(Channel::A, true);
        e.setClockDivisor(149);
        EXPECT_TRUE(e.InitI2CMaster());
    }
    // A demodulator on the NIM bus, wrapped for address faults.
    sim::SimDemodulator* addDemod(std::uint8_t address, std::uint8_t identity, sim::AddressFaults** faults = nullptr) {
        auto d = std::make_unique<sim::SimDemodulator>(address, identity);
        sim::SimDemodulator* raw = d.get();
        auto f = std::make_unique<sim::AddressFaults>(std::move(d), address);
        if (faults) *faults = f.get();
        box->addChip("demod" + std::to_string(address), std::move(f));
        return raw;
    }
    template <class Chip>
    Chip* addBehind(const std::string& id, std::unique_ptr<Chip> chip, sim::SimDemodulator* demod) {
        Chip* raw = chip.get();
        box->addChip(id, std::move(chip), 0, demod->repeaterGate());
        return raw;
    }
    std::string busLog() const { return box->nimBus().logText(); }
    int count(const std::string& needle) const {
        const std::string log = " " + busLog() + " ";
        int n = 0;
        for (std::size_t at = log.find(" " + needle + " "); at != std::string::npos;
             at = log.find(" " + needle + " ", at + 1))
            ++n;
        return n;
    }

    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    sim::SimFtdiLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft;
    D2xxI2C e;
    hw::I2cTransactions t;
};

class SimBus : public ::testing::TestWithParam<I2cProfile (*)()> {};

TEST_P(SimBus, RegistersRoundTripOneToFourAtATime) {
    SimRig rig(GetParam()());
    sim::AddressFaults* faults = nullptr;
    sim::SimDemodulator* demod = rig.addDemod(0xD0, 0x20, &faults);
    rig.box->nimBus().clearLog();

    // Values with bit 7 clear: a chip still driving the next byte would hide the STOP.
    const std::uint8_t values[] = {0x12, 0x34, 0x56, 0x78, 0x01};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(rig.t.WriteDemodRegister(0xD0, 0xF40A + i, values[i]));
    EXPECT_EQ(demod->writeLog(), (std::vector<sim::SimDemodulator::Write>{
                                     {0xF40A, 0x12}, {0xF40B, 0x34}, {0xF40C, 0x56}, {0xF40D, 0x78}, {0xF40E, 0x01}}));

    std::uint8_t v = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD0, 0xF40B, v));
    EXPECT_EQ(v, 0x34);
    std::uint16_t v16 = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister16(0xD0, 0xF40A, v16));
    EXPECT_EQ(v16, 0x1234);
    std::uint8_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister24(0xD0, 0xF40B, a, b, c));
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0x34, 0x56, 0x78}));
    std::uint32_t v32 = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister32(0xD0, 0xF40A, v32));
    EXPECT_EQ(v32, 0x12345678u);
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_EQ(v, 0x20);

    // Every transaction got through at its first try and ended with a STOP the bus saw:
    // 5 writes with one address byte each, 5 reads with two; one STOP per write and per
    // one-register read, two per multi-register read (after the register address, at the end).
    EXPECT_EQ(faults->addressCount(), 5 + 5 * 2);
    EXPECT_EQ(rig.count("P"), 5 + 2 + 3 * 2);
    EXPECT_TRUE(rig.sink.texts().empty());
}

TEST_P(SimBus, NackingAddressGivesTheFullRetryCounts) {
    SimRig rig(GetParam()());
    sim::AddressFaults* faults = nullptr;
    sim::SimDemodulator* demod = rig.addDemod(0xD0, 0x20, &faults);
    faults->nackAddress();
    rig.box->nimBus().clearLog();

    std::uint8_t v = 0x77;
    EXPECT_FALSE(rig.t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_EQ(v, 0);
    // 26 attempts of 26 address tries. The first attempt went out queued, whole, before its
    // refusal was known: its register bytes (to no chip) and its read address once; after that
    // the register and read-address steps send nothing.
    EXPECT_EQ(faults->addressCount(), 26 * 26 + 1);
    EXPECT_EQ(rig.count("@D0-"), 26 * 26);
    EXPECT_EQ(rig.count("@D1-"), 1);
    EXPECT_EQ(rig.count("F1-"), 1);
    EXPECT_EQ(rig.busLog().rfind("S @D0- F1- 00- S @D1- FF", 0), 0u) << rig.busLog().substr(0, 80);

    faults->resetCounts();
    rig.box->nimBus().clearLog();
    EXPECT_FALSE(rig.t.WriteDemodRegister(0xD0, 0xF200, 0x42));
    // 13 attempts of 11 tries for each of the four bytes, and once more each byte after the
    // address in the queued first attempt.
    EXPECT_EQ(faults->addressCount(), 13 * 11);
    EXPECT_EQ(rig.count("F2-"), 13 * 11 + 1);
    EXPECT_EQ(rig.count("00-"), 13 * 11 + 1);
    EXPECT_EQ(rig.count("42-"), 13 * 11 + 1);
    EXPECT_TRUE(demod->writeLog().empty());

    // A chip that refuses only three times is read at the fourth address byte offered (the
    // queued first attempt offered its write and its read address).
    faults->nackAddress(3);
    faults->resetCounts();
    demod->setReg(0xF300, 0x66);
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD0, 0xF300, v));
    EXPECT_EQ(v, 0x66);
    EXPECT_EQ(faults->refusedCount(), 3);
    EXPECT_EQ(faults->addressCount(), 3 + 2);
}

TEST_P(SimBus, RefusedDataByteIsRetriedByANewAttempt) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD0, 0x20);
    demod->failWriteAt(2, 1);  // the second register written is refused once
    EXPECT_TRUE(rig.t.WriteDemodRegister(0xD0, 0xF201, 0x11));
    EXPECT_TRUE(rig.t.WriteDemodRegister(0xD0, 0xF202, 0x22));
    EXPECT_EQ(demod->reg(0xF202), 0x22);
    EXPECT_EQ(demod->writeLog().size(), 2u);

    demod->failWriteAt(1);  // refused for good
    rig.box->nimBus().clearLog();
    EXPECT_FALSE(rig.t.WriteDemodRegister(0xD0, 0xF203, 0x33));
    EXPECT_EQ(demod->reg(0xF203), 0x00);
    // Each attempt's START and address are acknowledged; the value never is. The queued first
    // attempt ended with its STOP: the rest of its tries went to an idle bus, where no chip
    // takes them (as none takes a byte after refusing one) and the log sees no byte.
    EXPECT_EQ(rig.count("33-"), 1 + 12 * 11);
    // No START but the attempts' own: a retried byte never opens a transfer. The first attempt
    // has two STOPs (the queued one, and the one that ends its live tries).
    EXPECT_EQ(rig.count("S"), 13);
    EXPECT_EQ(rig.count("P"), 14);
}

TEST_P(SimBus, TunerAnswersOnlyWhileTheRepeaterIsOpen) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD2, 0x51);
    auto* tuner = rig.addBehind("tuner", std::make_unique<sim::TunerChipBase>(0xC0, std::vector<std::uint8_t>(16, 0)), demod);

    // Repeater closed: the tuner does not answer.
    ASSERT_TRUE(rig.e.I2CStart());
    EXPECT_FALSE(rig.e.I2CWriteByteAck(0xC0));
    rig.e.I2CStop();
    rig.e.FlushMPSSECommands();

    EXPECT_TRUE(rig.t.WriteTunerRegister(0xD2, 0xC0, 3, 0x5A));
    EXPECT_TRUE(rig.t.WriteTunerRegister(0xD2, 0xC0, 4, 0x6B));
    EXPECT_EQ(tuner->reg(3), 0x5A);
    EXPECT_EQ(tuner->reg(4), 0x6B);
    EXPECT_FALSE(demod->repeaterOpen());
    EXPECT_EQ(demod->reg(0xF12A), 0x38);

    std::uint8_t v = 0;
    EXPECT_TRUE(rig.t.ReadTunerRegister(hw::tunerbus::ReadVia(0xD2), 0xC0, 3, v));
    EXPECT_EQ(v, 0x5A);
    EXPECT_TRUE(rig.t.ReadTunerRegister(hw::tunerbus::Stv6120Read(), 0xC0, 4, v));
    EXPECT_EQ(v, 0x6B);
    EXPECT_TRUE(rig.t.ReadTunerRegister(hw::tunerbus::ReadVia(0xD2), 0xC0, 3, v));
    EXPECT_EQ(v, 0x5A);
    EXPECT_FALSE(demod->repeaterOpen());

    // The repeater stays open across STOPs while bit 7 is set.
    EXPECT_TRUE(rig.t.WriteDemodRegister(0xD2, 0xF12A, 0xB8));
    ASSERT_TRUE(rig.e.I2CStart());
    EXPECT_TRUE(rig.e.I2CWriteByteAck(0xC0));
    rig.e.I2CStop();
    rig.e.FlushMPSSECommands();
    EXPECT_TRUE(rig.t.WriteDemodRegister(0xD2, 0xF12A, 0x38));
    EXPECT_TRUE(rig.sink.texts().empty());
}

TEST_P(SimBus, FailedRepeaterOpeningSendsNoTunerTraffic) {
    SimRig rig(GetParam()());
    sim::AddressFaults* faults = nullptr;
    sim::SimDemodulator* demod = rig.addDemod(0xD2, 0x51, &faults);
    auto* tuner = rig.addBehind("tuner", std::make_unique<sim::TunerChipBase>(0xC0, std::vector<std::uint8_t>(16, 0)), demod);
    faults->nackAddress();
    rig.box->nimBus().clearLog();
    std::uint8_t v = 0;
    EXPECT_FALSE(rig.t.WriteTunerRegister(0xD2, 0xC0, 3, 0x5A));
    EXPECT_FALSE(rig.t.ReadTunerRegister(hw::tunerbus::ReadVia(0xD2), 0xC0, 3, v));
    EXPECT_EQ(rig.busLog().find("@C0"), std::string::npos);
    EXPECT_EQ(rig.busLog().find("@C1"), std::string::npos);
    EXPECT_EQ(tuner->writeCount(), 0);
    // Only the opening was tried (13 attempts of 11 tries each, and once in the queued first
    // attempt), never the closing.
    EXPECT_EQ(rig.count("B8-"), 2 * (13 * 11 + 1));
    EXPECT_EQ(rig.count("38-"), 0);
}

TEST_P(SimBus, Stb6100BlockReadAndStv6110Read) {
    SimRig rig(GetParam()());
    sim::AddressFaults* f4 = nullptr;
    sim::SimDemodulator* d4 = rig.addDemod(0xD4, 0x20, &f4);
    std::vector<std::uint8_t> regs;
    for (int i = 0; i < 16; ++i) regs.push_back(static_cast<std::uint8_t>(0x10 + i));
    rig.addBehind("stb", std::make_unique<FromZero>(0xC0, regs), d4);
    std::uint8_t buf[12] = {};
    EXPECT_TRUE(rig.t.ReadTunerBlock(hw::tunerbus::Stb6100Block(), 0xC0, buf, 12));
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 12), std::vector<std::uint8_t>(regs.begin(), regs.begin() + 12));
    EXPECT_EQ(d4->reg(0xF12A), 0x48);
    // The twelfth byte was not acknowledged, so the tuner let go of SDA and the STOP was seen;
    // the repeater was closed at the first try.
    EXPECT_NE(rig.busLog().find("@C1+ 10+ 11+ 12+ 13+ 14+ 15+ 16+ 17+ 18+ 19+ 1A+ 1B- P"), std::string::npos)
        << rig.busLog();
    EXPECT_EQ(f4->addressCount(), 2);

    sim::SimDemodulator* d0 = rig.addDemod(0xD0, 0x20);
    auto* stv = rig.addBehind("stv6110", std::make_unique<sim::TunerChipBase>(0xC2, std::vector<std::uint8_t>(8, 0)), d0);
    stv->setReg(5, 0x3C);
    std::uint8_t v = 0;
    EXPECT_TRUE(rig.t.ReadTunerRegister(hw::tunerbus::Stv6110Read(0xD0), 0xC2, 5, v));
    EXPECT_EQ(v, 0x3C);
    EXPECT_EQ(d0->reg(0xF12A), 0x48);
}

TEST_P(SimBus, DisplayWriteEndsWithoutStopWhenItsAddressIsRefused) {
    SimRig rig(GetParam()());
    auto oled = std::make_unique<sim::TunerChipBase>(0x78, std::vector<std::uint8_t>(256, 0));
    auto* raw = oled.get();
    auto faults = std::make_unique<sim::AddressFaults>(std::move(oled), 0x78);
    auto* f = faults.get();
    rig.box->addChip("oled", std::move(faults));
    EXPECT_TRUE(rig.t.WriteI2CByte2(0x78, 0x40, 0xA5));
    EXPECT_EQ(raw->reg(0x40), 0xA5);
    EXPECT_TRUE(rig.t.WriteI2CByte(0x79, 0x41));  // bit 0 of the address is cleared

    f->nackAddress();
    rig.box->nimBus().clearLog();
    EXPECT_FALSE(rig.t.WriteI2CByte2(0x78, 0x40, 0x5A));
    // The queued first try went out whole with its STOP; the other ten end without one.
    EXPECT_EQ(rig.count("@78-"), 11);
    EXPECT_EQ(rig.busLog().rfind("S @78- 40- 5A- P S @78- S", 0), 0u) << rig.busLog();
    EXPECT_EQ(rig.count("P"), 1);
    // The one-byte write waits 10 us after each address try, so its address goes out alone:
    // no STOP at all.
    rig.box->nimBus().clearLog();
    EXPECT_FALSE(rig.t.WriteI2CByte(0x78, 0x41));
    EXPECT_EQ(rig.count("@78-"), 11);
    EXPECT_EQ(rig.count("P"), 0);
}

TEST_P(SimBus, SilentEngineFailsTheTransactionWithinTheBound) {
    SimRig rig(GetParam()());
    rig.addDemod(0xD0, 0x20);
    rig.box->setMute(0, true);
    std::uint8_t v = 0;
    const auto t0 = rig.clock.nowMicros();
    EXPECT_FALSE(rig.t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_FALSE(rig.t.WriteDemodRegister(0xD0, 0xF200, 1));
    EXPECT_LE(rig.clock.nowMicros() - t0, 2 * D2xxI2C::kReplyTimeoutMicros + 5000);
    EXPECT_EQ(rig.sink.texts().size(), 1u);
    rig.box->setMute(0, false);
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_EQ(v, 0x20);
}

TEST_P(SimBus, LowNibbleKeepsTheBusLinesThroughTraffic) {
    SimRig rig(GetParam()());
    rig.addDemod(0xD0, 0x20);
    EXPECT_TRUE(rig.e.SetGPIOLowNibble(0x30));
    EXPECT_EQ(rig.box->mpsse(0).lowLatch() & 0x33, 0x33);  // SCL, SDA high; bits 4 and 5 set
    std::uint8_t v = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_EQ(v, 0x20);
    EXPECT_EQ(rig.box->mpsse(0).lowLatch() & 0xF0, 0x30);
    EXPECT_TRUE(rig.e.SetGPIOLowNibble(0x00));
    EXPECT_EQ(rig.box->mpsse(0).lowLatch() & 0xF3, 0x03);
}

// The GPIO read-modify-writes use the same command queue as the register transactions: from
// another thread they must neither break a transaction nor be broken by one. Nor must the chip
// operations' waits, which other threads make without the lock.
TEST_P(SimBus, GpioFromAnotherThreadLeavesTransactionsIntact) {
    SimRig rig(GetParam()());
    rig.addDemod(0xD0, 0x20);
    std::atomic<int> gpioFailures{0};
    std::atomic<bool> done{false};
    std::thread leds([&] {
        for (int i = 0; i < 60; ++i) {
            std::uint8_t pins = 0;
            if (!rig.e.SetGPIOHighBits(i % 2 ? 0x21 : 0x41, true, false)) ++gpioFailures;
            if (!rig.e.ReadGPIOHigh(pins) || (pins & 0x60) != (i % 2 ? 0x20 : 0x40)) ++gpioFailures;
        }
    });
    std::thread waits([&] {
        while (!done) {
            rig.t.WaitMicroseconds(100);
            std::this_thread::yield();
        }
    });
    int wrong = 0;
    for (int i = 0; i < 60; ++i) {
        const std::uint16_t reg = static_cast<std::uint16_t>(0xF200 + i);
        std::uint8_t v = 0;
        if (!rig.t.WriteDemodRegister(0xD0, reg, static_cast<std::uint8_t>(i + 1))) ++wrong;
        if (!rig.t.ReadDemodRegister(0xD0, reg, v) || v != i + 1) ++wrong;
    }
    leds.join();
    done = true;
    waits.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gpioFailures.load(), 0);
}

// The last data byte of a multi-register read is not acknowledged by the master (the chip lets go
// of SDA and the STOP is seen); every byte before it is, and the values are the registers'.
TEST_P(SimBus, LastByteOfAMultiRegisterReadIsNotAcknowledged) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD0, 0x20);
    // Bit 7 set in every value: a chip still driving the next byte's first bit would hold SDA
    // high through the master's slot only by chance.
    const std::uint8_t values[] = {0x91, 0xA2, 0xB3, 0xC4};
    for (int i = 0; i < 4; ++i) demod->setReg(static_cast<std::uint16_t>(0xF50A + i), values[i]);

    rig.box->nimBus().clearLog();
    std::uint16_t v16 = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister16(0xD0, 0xF50A, v16));
    EXPECT_EQ(v16, 0x91A2);
    EXPECT_NE(rig.busLog().find("S @D1+ 91+ A2- P"), std::string::npos) << rig.busLog();

    rig.box->nimBus().clearLog();
    std::uint8_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister24(0xD0, 0xF50B, a, b, c));
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0xA2, 0xB3, 0xC4}));
    EXPECT_NE(rig.busLog().find("S @D1+ A2+ B3+ C4- P"), std::string::npos) << rig.busLog();

    rig.box->nimBus().clearLog();
    std::uint32_t v32 = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister32(0xD0, 0xF50A, v32));
    EXPECT_EQ(v32, 0x91A2B3C4u);
    EXPECT_EQ(rig.busLog(), "S @D0+ F5+ 0A+ P S @D1+ 91+ A2+ B3+ C4- P");
}

// Another thread on the bus (a second receive path, the constellation) while tuner writes go on:
// each tuner access is repeater on, tuner transfer, repeater off with nothing between them, so no
// tuner transfer ever goes out with the repeater closed (here: closed by the other thread's tuner
// access, or, on a chip whose repeater closes at the next STOP, by any demodulator traffic).
TEST_P(SimBus, TunerAccessIsOneTransactionAgainstAnotherThread) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD2, 0x51);
    demod->setReg(0xF50A, 0x12);
    demod->setReg(0xF50B, 0x34);
    auto* tunerA = rig.addBehind("a", std::make_unique<sim::TunerChipBase>(0xC0, std::vector<std::uint8_t>(16, 0)), demod);
    auto* tunerB = rig.addBehind("b", std::make_unique<sim::TunerChipBase>(0xC6, std::vector<std::uint8_t>(16, 0)), demod);
    rig.box->nimBus().clearLog();

    constexpr int kRounds = 120;
    std::atomic<int> otherFailures{0};
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::uint8_t v = 0;
            std::uint16_t v16 = 0;
            if (!rig.t.ReadDemodRegister(0xD2, 0xF100, v) || v != 0x51) ++otherFailures;
            if (!rig.t.ReadDemodRegister16(0xD2, 0xF50A, v16) || v16 != 0x1234) ++otherFailures;
            if (i % 4 == 0 && !rig.t.WriteTunerRegister(0xD2, 0xC6, 2, static_cast<std::uint8_t>(i))) ++otherFailures;
            if (i % 4 == 2 && (!rig.t.ReadTunerRegister(hw::tunerbus::ReadVia(0xD2), 0xC6, 2, v) || v != static_cast<std::uint8_t>(i - 2)))
                ++otherFailures;
        }
    });
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
        const std::uint8_t reg = static_cast<std::uint8_t>(i % 16);
        if (!rig.t.WriteTunerRegister(0xD2, 0xC0, reg, static_cast<std::uint8_t>(i + 1))) ++failures;
        std::lock_guard<std::recursive_mutex> lock(rig.box->mutex());  // the other thread drives the bus
        if (tunerA->reg(reg) != static_cast<std::uint8_t>(i + 1)) ++failures;
    }
    other.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(otherFailures.load(), 0);
    EXPECT_EQ(tunerB->reg(2), static_cast<std::uint8_t>(kRounds - 4));

    // The wire, transfer by transfer (START to STOP): tuner traffic only while the repeater is
    // open, and nothing but tuner traffic between its opening and its closing.
    std::vector<std::vector<sim::I2cEvent>> transfers;
    for (const sim::I2cEvent& e : rig.box->nimBus().log()) {
        if (e.kind == sim::I2cEvent::Kind::Start && (transfers.empty() || transfers.back().back().kind == sim::I2cEvent::Kind::Stop))
            transfers.emplace_back();
        if (!transfers.empty()) transfers.back().push_back(e);
    }
    auto text = [](const std::vector<sim::I2cEvent>& t) {
        std::string s;
        for (const auto& e : t) s += sim::toString(e) + " ";
        return s;
    };
    bool open = false;
    int tunerTransfers = 0;
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        const std::vector<sim::I2cEvent>& t = transfers[i];
        ASSERT_GE(t.size(), 2u);
        const std::uint8_t address = t[1].value & 0xFE;
        if (address == 0xC0 || address == 0xC6) {
            ++tunerTransfers;
            EXPECT_TRUE(open) << "tuner transfer " << i << " with the repeater closed: " << text(t);
            EXPECT_TRUE(t[1].ack) << text(t);
            continue;
        }
        ASSERT_EQ(address, 0xD2) << text(t);
        const bool repeaterWrite = t.size() == 6 && t[1].value == 0xD2 && t[2].value == 0xF1 && t[3].value == 0x2A;
        if (repeaterWrite) {
            EXPECT_NE(open, (t[4].value & 0x80) != 0) << "repeater switched twice in a row at transfer " << i;
            open = (t[4].value & 0x80) != 0;
        } else {
            EXPECT_FALSE(open) << "demodulator traffic inside a tuner access at transfer " << i << ": " << text(t);
        }
    }
    EXPECT_FALSE(open);
    // Tuner writes one transfer each, reads two.
    EXPECT_EQ(tunerTransfers, kRounds + kRounds / 4 + 2 * (kRounds / 4));
}

// What each transaction costs on the USB bridge when every byte is acknowledged: USB writes and
// reads of reply bytes (one pair is a round trip), and the time it waits, which is the chips'
// waits only (the repeater's 1000 or 100 us, the display's 10 us after its address).
TEST_P(SimBus, EachTransactionIsOneRoundTripPerStretchBetweenChipWaits) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* d2 = rig.addDemod(0xD2, 0x51);
    sim::SimDemodulator* d4 = rig.addDemod(0xD4, 0x20);
    rig.addBehind("tuner", std::make_unique<sim::TunerChipBase>(0xC0, std::vector<std::uint8_t>(16, 0x21)), d2);
    rig.addBehind("stb", std::make_unique<FromZero>(0xC2, std::vector<std::uint8_t>(16, 0x22)), d4);
    rig.box->addChip("oled", std::make_unique<sim::TunerChipBase>(0x78, std::vector<std::uint8_t>(256, 0)));
    struct Row {
        const char* name;
        std::function<bool()> op;
        std::uint64_t roundTrips;
        std::int64_t waitMicros;
    };
    std::uint8_t v = 0, a = 0, b = 0, c = 0;
    std::uint16_t v16 = 0;
    std::uint32_t v32 = 0;
    std::uint8_t block[12] = {};
    const Row rows[] = {
        {"register read", [&] { return rig.t.ReadDemodRegister(0xD2, 0xF100, v) && v == 0x51; }, 1, 0},
        {"16-bit read", [&] { return rig.t.ReadDemodRegister16(0xD2, 0xF100, v16) && v16 == 0x5100; }, 1, 0},
        {"24-bit read", [&] { return rig.t.ReadDemodRegister24(0xD2, 0xF100, a, b, c) && a == 0x51; }, 1, 0},
        {"32-bit read", [&] { return rig.t.ReadDemodRegister32(0xD2, 0xF100, v32) && v32 == 0x51000000u; }, 1, 0},
        {"register write", [&] { return rig.t.WriteDemodRegister(0xD2, 0xF220, 0x12); }, 1, 0},
        {"tuner write", [&] { return rig.t.WriteTunerRegister(0xD2, 0xC0, 3, 0x44); }, 3, 1100},
        {"tuner read", [&] { return rig.t.ReadTunerRegister(hw::RepeaterRead{0xD2, hw::repeater::kOpen, 0xD2, hw::repeater::kClosed, false}, 0xC0, 3, v) && v == 0x44; }, 3, 200},
        {"STV6120 read", [&] { return rig.t.ReadTunerRegister(hw::RepeaterRead{0xD2, hw::repeater::kOpen, 0xD2, hw::repeater::kClosed, true}, 0xC0, 4, v) && v == 0x21; }, 3, 200},
        {"STB6100 block", [&] { return rig.t.ReadTunerBlock(hw::RepeaterRead{0xD4, hw::repeater::kOpenAlt, 0xD4, hw::repeater::kClosedAlt, false}, 0xC2, block, 12) && block[11] == 0x22; }, 3, 200},
        {"display, two bytes", [&] { return rig.t.WriteI2CByte2(0x78, 0x40, 0x5A); }, 1, 0},
        {"display, one byte", [&] { return rig.t.WriteI2CByte(0x78, 0x41); }, 2, 10},
    };
    for (const Row& r : rows) {
        rig.box->mpsse(0).resetTraffic();
        const std::int64_t t0 = rig.clock.nowMicros();
        EXPECT_TRUE(r.op()) << r.name;
        const auto traffic = rig.box->mpsse(0).traffic();
        EXPECT_EQ(traffic.writes, r.roundTrips) << r.name;
        EXPECT_EQ(traffic.reads, r.roundTrips) << r.name;
        EXPECT_EQ(rig.clock.nowMicros() - t0, r.waitMicros) << r.name;
    }
    EXPECT_TRUE(rig.sink.texts().empty());
}

// A batch of transactions with no decision between them: one round trip, and the chip sees
// exactly what it sees when they run one by one.
TEST_P(SimBus, BatchIsOneRoundTripWithTheBytesOfSingleTransactions) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD2, 0x51);
    for (int i = 0; i < 32; ++i) demod->setReg(static_cast<std::uint16_t>(0xF500 + i), static_cast<std::uint8_t>(0x10 + i));
    auto makeBatch = [] {
        std::vector<hw::DemodTransfer> ts;
        for (int i = 0; i < 16; ++i) ts.push_back(hw::DemodTransfer::Read(0xD2, static_cast<std::uint16_t>(0xF500 + i)));
        ts.push_back(hw::DemodTransfer::Write(0xD2, 0xF510, 0x66));
        ts.push_back(hw::DemodTransfer::Read(0xD2, 0xF510, 2));
        ts.push_back(hw::DemodTransfer::Read(0xD2, 0xF512, 3));
        ts.push_back(hw::DemodTransfer::Read(0xD2, 0xF514, 4));
        return ts;
    };
    // One by one, through the interface's own loop.
    auto single = makeBatch();
    rig.box->nimBus().clearLog();
    EXPECT_TRUE(rig.t.ChipBus::RunDemodTransfers(single));
    const std::string oneByOne = rig.busLog();

    auto batch = makeBatch();
    rig.box->nimBus().clearLog();
    rig.box->mpsse(0).resetTraffic();
    EXPECT_TRUE(rig.t.RunDemodTransfers(batch));
    EXPECT_EQ(rig.box->mpsse(0).traffic().writes, 1u);
    EXPECT_EQ(rig.box->mpsse(0).traffic().reads, 1u);
    EXPECT_EQ(rig.busLog(), oneByOne);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        EXPECT_TRUE(batch[i].ok) << i;
        EXPECT_EQ(batch[i].value(), single[i].value()) << i;
    }
    EXPECT_EQ(batch[5].bytes[0], 0x15);
    EXPECT_EQ(batch[17].value(), 0x6621u);
    EXPECT_EQ(batch[18].value(), 0x222324u);
    EXPECT_EQ(batch[19].value(), 0x24252627u);
}

// A refused byte in a batch: that transaction runs again with its retry rules, and the ones
// after it, which had gone out before the refusal was known, are queued anew in order, so the
// chip's last writes are the batch's order.
TEST_P(SimBus, BatchRetriesARefusedTransferAndQueuesTheRestAnew) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD2, 0x51);
    std::vector<hw::DemodTransfer> ts;
    for (int i = 0; i < 5; ++i) ts.push_back(hw::DemodTransfer::Write(0xD2, static_cast<std::uint16_t>(0xF230 + i), static_cast<std::uint8_t>(i + 1)));
    demod->failWriteAt(3, 1);  // the third value is refused once
    EXPECT_TRUE(rig.t.RunDemodTransfers(ts));
    using W = sim::SimDemodulator::Write;
    EXPECT_EQ(demod->writeLog(), (std::vector<W>{{0xF230, 1}, {0xF231, 2}, {0xF233, 4}, {0xF234, 5},
                                                 {0xF232, 3}, {0xF233, 4}, {0xF234, 5}}));
    for (const auto& t : ts) EXPECT_TRUE(t.ok);

    // A read whose address is refused: read again; the values are all right.
    sim::AddressFaults* faults = nullptr;
    sim::SimDemodulator* d0 = rig.addDemod(0xD0, 0x20, &faults);
    d0->setReg(0xF300, 0x33);
    d0->setReg(0xF301, 0x44);
    faults->nackAddress(1);
    std::vector<hw::DemodTransfer> reads = {hw::DemodTransfer::Read(0xD0, 0xF300), hw::DemodTransfer::Read(0xD0, 0xF301),
                                            hw::DemodTransfer::Read(0xD0, 0xF300, 2)};
    EXPECT_TRUE(rig.t.RunDemodTransfers(reads));
    EXPECT_EQ(reads[0].bytes[0], 0x33);
    EXPECT_EQ(reads[1].bytes[0], 0x44);
    EXPECT_EQ(reads[2].value(), 0x3344u);
    EXPECT_EQ(faults->refusedCount(), 1);

    // A register that never answers fails its own transfer only.
    faults->nackAddress();
    std::vector<hw::DemodTransfer> mixed = {hw::DemodTransfer::Read(0xD2, 0xF100), hw::DemodTransfer::Read(0xD0, 0xF300),
                                            hw::DemodTransfer::Read(0xD2, 0xF230)};
    EXPECT_FALSE(rig.t.RunDemodTransfers(mixed));
    EXPECT_TRUE(mixed[0].ok);
    EXPECT_FALSE(mixed[1].ok);
    EXPECT_TRUE(mixed[2].ok);
    EXPECT_EQ(mixed[0].bytes[0], 0x51);
    EXPECT_EQ(mixed[2].bytes[0], 1);
}

TEST_P(SimBus, BatchLargerThanTheQueueTakesAFewRoundTrips) {
    SimRig rig(GetParam()());
    sim::SimDemodulator* demod = rig.addDemod(0xD2, 0x51);
    std::vector<hw::DemodTransfer> ts;
    for (int i = 0; i < 150; ++i) {
        const auto reg = static_cast<std::uint16_t>(0xF600 + i);
        demod->setReg(reg, static_cast<std::uint8_t>(i));
        ts.push_back(hw::DemodTransfer::Read(0xD2, reg));
    }
    rig.box->mpsse(0).resetTraffic();
    EXPECT_TRUE(rig.t.RunDemodTransfers(ts));
    for (int i = 0; i < 150; ++i) EXPECT_EQ(ts[static_cast<std::size_t>(i)].bytes[0], i);
    const auto traffic = rig.box->mpsse(0).traffic();
    EXPECT_GE(traffic.writes, 2u);
    EXPECT_LE(traffic.writes, 5u);
    EXPECT_EQ(traffic.reads, traffic.writes);
}

TEST_P(SimBus, SilentEngineFailsABatchWithinTheBound) {
    SimRig rig(GetParam()());
    rig.addDemod(0xD0, 0x20);
    rig.box->setMute(0, true);
    std::vector<hw::DemodTransfer> ts(8, hw::DemodTransfer::Read(0xD0, 0xF100));
    const auto t0 = rig.clock.nowMicros();
    EXPECT_FALSE(rig.t.RunDemodTransfers(ts));
    EXPECT_LE(rig.clock.nowMicros() - t0, D2xxI2C::kReplyTimeoutMicros + 5000);
    for (const auto& t : ts) EXPECT_FALSE(t.ok);
    EXPECT_EQ(rig.sink.texts().size(), 1u);
    rig.box->setMute(0, false);
    EXPECT_TRUE(rig.t.RunDemodTransfers(ts));
    EXPECT_EQ(ts[7].bytes[0], 0x20);
}

// The same transactions one by one, through the interface's own loop for a batch: what the
// chip operations did before they queued their groups.
class OneByOne final : public hw::ChipBus {
public:
    explicit OneByOne(hw::ChipBus& bus) : b_(bus) {}
    bool ReadDemodRegister(std::uint8_t d, std::uint16_t r, std::uint8_t& v) override {
        return b_.ReadDemodRegister(d, r, v);
    }
    bool ReadDemodRegister16(std::uint8_t d, std::uint16_t r, std::uint16_t& v) override {
        return b_.ReadDemodRegister16(d, r, v);
    }
    bool ReadDemodRegister24(std::uint8_t d, std::uint16_t r, std::uint8_t& a, std::uint8_t& b,
                             std::uint8_t& c) override {
        return b_.ReadDemodRegister24(d, r, a, b, c);
    }
    bool ReadDemodRegister32(std::uint8_t d, std::uint16_t r, std::uint32_t& v) override {
        return b_.ReadDemodRegister32(d, r, v);
    }
    bool WriteDemodRegister(std::uint8_t d, std::uint16_t r, std::uint8_t v) override {
        return b_.WriteDemodRegister(d, r, v);
    }
    bool WriteTunerRegister(std::uint8_t d, std::uint8_t t, std::uint8_t r, std::uint8_t v) override {
        return b_.WriteTunerRegister(d, t, r, v);
    }
    bool ReadTunerRegister(const hw::RepeaterRead& via, std::uint8_t t, std::uint8_t r, std::uint8_t& v) override {
        return b_.ReadTunerRegister(via, t, r, v);
    }
    bool ReadTunerBlock(const hw::RepeaterRead& via, std::uint8_t t, std::uint8_t* v, int n) override {
        return b_.ReadTunerBlock(via, t, v, n);
    }
    bool WriteI2CByte(std::uint8_t d, std::uint8_t v) override { return b_.WriteI2CByte(d, v); }
    bool WriteI2CByte2(std::uint8_t d, std::uint8_t c, std::uint8_t v) override { return b_.WriteI2CByte2(d, c, v); }
    bool PulseNIMReset() override { return b_.PulseNIMReset(); }
    bool WaitMicroseconds(std::int64_t us) override { return b_.WaitMicroseconds(us); }

private:
    hw::ChipBus& b_;
};

// A chip operation's result and outputs as text.
template <class... V>
std::string Outputs(bool ok, const V&... v) {
    std::string s = ok ? "ok" : "failed";
    ((s += ' ' + std::to_string(v)), ...);
    return s;
}

// The chip operations whose transfers have no decision between them, each as text.
struct GroupOp {
    const char* name;
    std::function<std::string(hw::StvDemod&)> run;
};
std::vector<GroupOp> GroupOps() {
    namespace r = hw::reg;
    using hw::PairRead;
    return {
        {"status",
         [](hw::StvDemod& d) {
             std::uint8_t a = 0xEE, b = 0xEE, c = 0xEE, p = 0xEE, t = 0xEE;
             const bool ok = hw::GetDemodStatus(d, a, b, c, p, t, 0);
             return Outputs(ok, a, b, c, p, t);
         }},
        {"error counters",
         [](hw::StvDemod& d) {
             std::uint32_t c1 = 0xEEEE, c2 = 0xEEEE;
             const bool ok = hw::GetErrorCounters(d, c1, c2, 0);
             return Outputs(ok, c1, c2);
         }},
        {"symbol rate, single reads",
         [](hw::StvDemod& d) {
             std::uint32_t sr = 1;
             std::int32_t dev = 1;
             std::array<std::uint8_t, 4> sfr{};
             const bool ok = hw::GetSymbolRate(d, sr, dev, sfr);
             return Outputs(ok, sr, dev, sfr[0], sfr[1], sfr[2], sfr[3]);
         }},
        {"symbol rate, runs",
         [](hw::StvDemod& d) {
             std::uint32_t sr = 1;
             std::int32_t dev = 1;
             std::array<std::uint8_t, 4> sfr{};
             const bool ok = hw::GetSymbolRateOf(d, 0, d.MasterClockDual,
                                                 {PairRead::OneTransfer, hw::TimingDeviationForm::Product}, sr, dev, sfr);
             return Outputs(ok, sr, dev, sfr[0], sfr[3]);
         }},
        {"carrier offset, single reads",
         [](hw::StvDemod& d) {
             std::int32_t k = 1;
             const bool ok = hw::GetCarrierOffset(d, hw::NimType::STV0910At0xD2, k, 0, PairRead::TwoSingleReads);
             return Outputs(ok, k);
         }},
        {"carrier limits",
         [](hw::StvDemod& d) {
             std::int16_t up = 1, low = 1;
             const bool ok = hw::GetCarrierLimits(d, up, low, 0);
             return Outputs(ok, up, low);
         }},
        {"equaliser taps",
         [](hw::StvDemod& d) {
             std::array<std::int32_t, 8> taps{};
             const bool ok = hw::GetEqualizerTaps(d, taps, 0);
             return Outputs(ok, taps[0], taps[3], taps[7]);
         }},
        {"DC offsets",
         [](hw::StvDemod& d) {
             std::int32_t i = 99, q = 99;
             const bool ok = hw::GetDCOffsetIQ(d, i, q, 0);
             return Outputs(ok, i, q);
         }},
        {"noise, single reads",
         [](hw::StvDemod& d) {
             std::uint8_t h = 0xEE, l = 0xEE;
             const bool ok = hw::GetNoiseData(d, h, l, 0, PairRead::TwoSingleReads);
             return Outputs(ok, h, l);
         }},
        {"counter types",
         [](hw::StvDemod& d) { return Outputs(hw::SetErrorCounterType(d, 0x3D, 0x2B, 0)); }},
    };
}

std::uint8_t GroupValue(std::uint16_t reg) { return static_cast<std::uint8_t>((reg * 7 + 3) & 0x7F); }

sim::SimDemodulator* GroupChip(SimRig& rig) {
    sim::SimDemodulator* chip = rig.addDemod(0xD0, 0x20);
    for (std::uint16_t r = 0xF400; r < 0xF5B0; ++r) chip->setReg(r, GroupValue(r));
    return chip;
}

// Each group is one round trip; the chip sees the bytes the same transfers one by one give it,
// and the operation gives the same outputs.
TEST_P(SimBus, ChipOperationGroupsAreOneRoundTripWithTheSingleReadsValues) {
    SimRig rig(GetParam()());
    GroupChip(rig);
    OneByOne single(rig.t);
    hw::StvDemod batched(rig.t), oneByOne(single);
    for (const GroupOp& op : GroupOps()) {
        rig.box->nimBus().clearLog();
        const std::string before = op.run(oneByOne);
        const std::string beforeLog = rig.busLog();
        rig.box->nimBus().clearLog();
        rig.box->mpsse(0).resetTraffic();
        const std::string now = op.run(batched);
        EXPECT_EQ(rig.box->mpsse(0).traffic().writes, 1u) << op.name;
        EXPECT_EQ(rig.box->mpsse(0).traffic().reads, 1u) << op.name;
        EXPECT_EQ(rig.busLog(), beforeLog) << op.name;
        EXPECT_EQ(now, before) << op.name;
        EXPECT_EQ(now.substr(0, 2), "ok") << op.name;
    }
    // The status group's bytes, PDELSTATUS1 from its third read.
    namespace r = hw::reg;
    EXPECT_EQ(GroupOps()[0].run(batched), Outputs(true, GroupValue(r::DMDSTATE), GroupValue(r::DSTATUS),
                                                  GroupValue(r::VSTATUSVIT), GroupValue(r::PDELSTATUS1),
                                                  GroupValue(r::TSSTATUS)));
    EXPECT_TRUE(rig.sink.texts().empty());
}

// A register that never answers inside a group fails the operation as the reads one by one did:
// the outputs before it written, the later ones as they were. A byte refused once is read again
// and the operation succeeds.
TEST_P(SimBus, ChipOperationGroupWithARefusedRegisterFailsAsBefore) {
    namespace r = hw::reg;
    SimRig rig(GetParam()());
    sim::SimDemodulator* chip = GroupChip(rig);
    OneByOne single(rig.t);
    hw::StvDemod batched(rig.t), oneByOne(single);
    const std::vector<GroupOp> ops = GroupOps();
    // The status group, the error counters (the second counter's last byte), the DC offsets.
    const std::pair<std::size_t, int> cases[] = {{0, r::VSTATUSVIT}, {1, r::ERRCNT22 + 2}, {7, r::QDCCOMP}};
    std::vector<std::string> results;
    for (const auto& [op, refused] : cases) {
        chip->failReadsOf(static_cast<std::uint16_t>(refused));
        const std::string now = ops[op].run(batched);
        EXPECT_EQ(now, ops[op].run(oneByOne)) << ops[op].name;
        results.push_back(now);
        chip->clearReadFailures();
    }
    EXPECT_EQ(results[0], Outputs(false, GroupValue(r::DMDSTATE), GroupValue(r::DSTATUS), 0xEE, 0xEE, 0xEE));
    EXPECT_EQ(results[1].substr(0, 6), "failed");
    EXPECT_EQ(results[1].substr(results[1].size() - 6), " 61166");  // the second counter untouched
    EXPECT_EQ(results[2], Outputs(false, -(GroupValue(r::IDCCOMP) >> 1), 99));
    // A refused write of the sequence.
    chip->failWriteAt(3);
    EXPECT_EQ(ops[9].run(batched), "failed");
    chip->clearWriteFailure();

    sim::AddressFaults* faults = nullptr;
    sim::SimDemodulator* other = rig.addDemod(0xD2, 0x51, &faults);
    for (std::uint16_t reg = 0xF400; reg < 0xF5B0; ++reg) other->setReg(reg, GroupValue(reg));
    hw::StvDemod atD2(rig.t);
    atD2.DemodAddress = 0xD2;
    faults->nackAddress(1);
    EXPECT_EQ(ops[0].run(atD2), ops[0].run(batched));
    EXPECT_EQ(faults->refusedCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SimBus, ::testing::Values(I2cProfile::ThreePhase, I2cProfile::TwoPhase),
                         [](const auto& info) {
                             return std::string(info.param == I2cProfile::ThreePhase ? "ThreePhase" : "TwoPhase");
                         });

// Chips built from scenario sections, and the NIM reset pulse restoring their power-on values.
TEST(SimChips, ScenarioChipsAndTheNimResetPulse) {
    const std::string scenario = std::string(kBox) + R"(
[chip demod]
type = demodulator
address = 0xD6
identity = 0x51
reg_f12a = 0x38
[chip lna]
type = register8
address = 0xC8
registers = 4
reg_02 = 0x9C
behind = demod
nack_address = 2
)";
    SimRig rig(I2cProfile::ThreePhase(), scenario);
    std::vector<std::pair<bool, std::int64_t>> edges;
    rig.box->addResetObserver([&](bool asserted) { edges.push_back({asserted, rig.clock.nowMicros()}); });

    std::uint8_t v = 0;
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD6, 0xF100, v));
    EXPECT_EQ(v, 0x51);
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD6, 0xF12A, v));
    EXPECT_EQ(v, 0x38);
    // The amplifier refuses its first two address bytes; the read retries past them.
    EXPECT_TRUE(rig.t.ReadTunerRegister(hw::tunerbus::ReadVia(0xD6), 0xC8, 2, v));
    EXPECT_EQ(v, 0x9C);
    auto* lna = dynamic_cast<sim::AddressFaults*>(rig.box->chip("lna"));
    ASSERT_NE(lna, nullptr);
    EXPECT_EQ(lna->refusedCount(), 2);

    // The identity is read-only; other registers keep what is written until the reset.
    EXPECT_TRUE(rig.t.WriteDemodRegister(0xD6, 0xF100, 0x00));
    EXPECT_TRUE(rig.t.WriteDemodRegister(0xD6, 0xF220, 0x77));
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD6, 0xF100, v));
    EXPECT_EQ(v, 0x51);

    EXPECT_TRUE(rig.t.PulseNIMReset());
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_TRUE(edges[0].first);
    EXPECT_FALSE(edges[1].first);
    EXPECT_GE(edges[1].second - edges[0].second, 10000);
    EXPECT_TRUE(rig.t.ReadDemodRegister(0xD6, 0xF220, v));
    EXPECT_EQ(v, 0x00);
    EXPECT_EQ(rig.box->mpsse(0).highLatch(), 0x6F);
}

// The bus's log keeps the newest events only, so a box that runs for hours keeps its memory;
// the STOP count goes on.
TEST(SimChips, BusLogKeepsOnlyTheNewestEvents) {
    SimRig rig(I2cProfile::ThreePhase());
    rig.addDemod(0xD0, 0x20);
    sim::I2cBus& bus = rig.box->nimBus();
    bus.clearLog();
    bus.setLogLimit(64);
    const std::uint64_t stops = bus.stopCount();
    std::uint8_t v = 0;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(rig.t.ReadDemodRegister(0xD0, 0xF100, v));
    EXPECT_LE(bus.log().size(), 64u);
    EXPECT_GE(bus.log().size(), 32u);
    const std::string log = bus.logText();
    const std::string last = "S @D0+ F1+ 00+ S @D1+ 20- P";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
    EXPECT_EQ(bus.stopCount() - stops, 40u);
}

}  // namespace
