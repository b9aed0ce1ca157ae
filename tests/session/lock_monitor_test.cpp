// The lock logic of the measurement tick without a window: a scripted register file plays the
// demodulator's status registers tick by tick, and the test watches the lamps, the register
// writes and what the monitor publishes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/NimNumbers.h"
#include "common/session/LockMonitor.h"
#include "tests/support/ScriptedRegisterFile.h"

namespace {

using vortle::session::Lamp;
using vortle::session::LockMonitor;
using vortle::session::Standard;

constexpr std::uint16_t kDmdState = 0xF41B, kDStatus = 0xF412, kVitStatus = 0xF53E, kPdelStatus1 = 0xF569,
                        kTsStatus = 0xF581, kCar2Cfg = 0xF490, kDmdModcod = 0xF411, kPlhModcod = 0xF424,
                        kPdelStatus2 = 0xF56A, kCfr2 = 0xF44C;

struct Rig {
    explicit Rig(std::uint16_t path = 0) : path(path) {
        demod.PathOffset = path;
        monitor.setNim(Nim(path ? 5 : 1), path);
        monitor.setChoices({3, 2, -1});
        auto note = [this](const char* what) { return [this, what] { events.push_back(what); }; };
        LockMonitor::Events& e = monitor.events;
        e.firstDefinitiveLock = [this](Standard) { events.push_back("first lock"); };
        e.reSearch = note("re-search");
        e.coldReset = note("cold reset");
        e.ldpcModeOn = note("ldpc on");
        e.modcodLocked = note("modcod");
        e.coldLockSeen = note("cold lock");
        e.streamReleased = note("released");
        e.streamLockLost = note("lost");
        e.streamHeld = note("held");
        e.watchdog = [this](bool on) { events.push_back(on ? "watchdog on" : "watchdog off"); };
        e.deviationTarget = [this](std::int32_t) { events.push_back("target"); };
        e.releaseStreamThread = [this] {
            ++releases;
            return haveThread;
        };
        e.holdStreamThread = [this] {
            ++holds;
            return haveThread;
        };
    }

    void status(std::uint8_t dmd, std::uint8_t ds, std::uint8_t vit = 0, std::uint8_t pdel = 0, std::uint8_t ts = 0) {
        bus.set(at(kDmdState), dmd);
        bus.set(at(kDStatus), ds);
        bus.set(at(kVitStatus), vit);
        bus.set(at(kPdelStatus1), pdel);
        bus.set(at(kTsStatus), ts);
    }
    std::uint16_t at(std::uint16_t r) const { return static_cast<std::uint16_t>(r - path); }
    std::vector<std::uint8_t> car2cfgWrites() const {
        std::vector<std::uint8_t> v;
        for (const auto& w : bus.writes())
            if (w.reg == at(kCar2Cfg)) v.push_back(w.value);
        return v;
    }
    int count(const std::string& what) const {
        int n = 0;
        for (const auto& e : events) n += e == what;
        return n;
    }

    std::uint16_t path;
    demodtest::FakeChipBus bus;
    hw::StvDemod demod{bus};
    bool newTuning = true, coldSeen = false, warm = false, coldWarmShown = false;
    std::int32_t target = 0;
    std::atomic<bool> tsLocked{false}, threadRunning{false};
    std::atomic<int> lockedMode{0};
    LockMonitor monitor{demod, {newTuning, coldSeen, warm, coldWarmShown, target, tsLocked, threadRunning, lockedMode}};
    std::vector<std::string> events;
    int releases = 0, holds = 0;
    bool haveThread = true;
};

// A DVB-S carrier acquired, kept and lost: the lamps in order, CAR2CFG for the standard with the
// carrier-loop item, one first-lock and one re-search.
TEST(LockMonitor, DvbsLockKeptAndLostStartsOneResearch) {
    Rig r(0x200);
    struct Tick {
        std::uint8_t dmd, ds, vit;
        bool carrier, definitive, fec, viterbi;
        int lockedMode;
        bool newTuning;
    };
    const Tick ticks[] = {
        {0x00, 0x00, 0x00, false, false, false, false, 0, true},  // searching
        {0x60, 0x80, 0x00, true, false, false, false, 0, true},   // DVB-S, carrier only
        {0x60, 0xE8, 0x18, true, true, true, true, 1, false},     // definitive, Viterbi locked
        {0x60, 0xE8, 0x18, true, true, true, true, 1, false},     // kept
        {0x00, 0x00, 0x00, false, false, false, false, 0, true},  // lost
        {0x00, 0x00, 0x00, false, false, false, false, 0, true},  // still lost
    };
    int i = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(i++));
        r.status(t.dmd, t.ds, t.vit);
        const auto s = r.monitor.readDemodStatus();
        EXPECT_TRUE(s.complete);
        EXPECT_EQ(r.monitor.lamp(Lamp::Carrier), t.carrier);
        EXPECT_EQ(r.monitor.lamp(Lamp::Definitive), t.definitive);
        EXPECT_EQ(r.monitor.lamp(Lamp::Fec), t.fec);
        EXPECT_EQ(r.monitor.lamp(Lamp::ViterbiOrLdpc), t.viterbi);
        EXPECT_EQ(r.lockedMode.load(), t.lockedMode);
        EXPECT_EQ(r.newTuning, t.newTuning);
    }
    // CAR2CFG on the receive path: loop item 3 with the DVB-S bits, once per DVB-S tick.
    EXPECT_EQ(r.car2cfgWrites(), (std::vector<std::uint8_t>{0x23, 0x23, 0x23}));
    EXPECT_EQ(r.count("first lock"), 1);
    EXPECT_EQ(r.count("target"), 1);
    EXPECT_EQ(r.count("re-search"), 1);
    EXPECT_FALSE(r.monitor.dvbs2Shown());
}

TEST(LockMonitor, DvbS2LockWaitsForAgreeingModcods) {
    Rig r;
    r.monitor.setChoices({0, 1, -1});
    r.bus.set(kDmdModcod, 0x12);
    r.bus.set(kPlhModcod, 0x12);
    r.bus.set(kPdelStatus2, 0x13);  // not yet the same
    r.status(0x40, 0xE8, 0, 0x03);
    ASSERT_TRUE(r.monitor.readDemodStatus().complete);
    EXPECT_TRUE(r.monitor.dvbs2Shown());
    EXPECT_EQ(r.car2cfgWrites(), (std::vector<std::uint8_t>{0x24}));
    EXPECT_EQ(r.lockedMode.load(), 2);
    EXPECT_FALSE(r.monitor.lamp(Lamp::Fec));
    EXPECT_TRUE(r.monitor.lamp(Lamp::ViterbiOrLdpc));  // PDELSTATUS1 3
    EXPECT_EQ(r.count("ldpc on"), 1);                   // the first lock, no stream lock reported yet

    r.bus.set(kPdelStatus2, 0x92);  // the frame bit is not part of the MODCOD
    for (int t = 0; t < 2; ++t) ASSERT_TRUE(r.monitor.readDemodStatus().complete);
    EXPECT_TRUE(r.monitor.lamp(Lamp::Fec));
    EXPECT_EQ(r.count("modcod"), 1);  // once, when the lamp lights
}

// A failed CAR2CFG write ends the tick before the lamps; a failed status read changes nothing.
TEST(LockMonitor, FailedTransfersEndTheTick) {
    Rig r;
    r.status(0x60, 0xE8, 0x18);
    r.bus.failing.insert(kCar2Cfg);
    auto s = r.monitor.readDemodStatus();
    EXPECT_TRUE(s.read);
    EXPECT_FALSE(s.complete);
    EXPECT_FALSE(r.monitor.lamp(Lamp::Carrier));
    EXPECT_TRUE(r.newTuning);

    r.bus.failing = {kDStatus};
    s = r.monitor.readDemodStatus();
    EXPECT_FALSE(s.read);
    EXPECT_EQ(r.bus.writes().size(), 1u);  // only the failed CAR2CFG write of the first tick
}

// A cold start that reaches the Viterbi lock marks a warm start possible; the warm-start flag is
// set only when the marker was not shown yet.
TEST(LockMonitor, ColdStartLockSetsTheWarmStartFlagOnce) {
    for (bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore);
        Rig r;
        r.monitor.setChoices({0, 0, 2});
        r.coldWarmShown = shownBefore;
        r.status(0x60, 0xE8, 0x08);
        ASSERT_TRUE(r.monitor.readDemodStatus().complete);
        EXPECT_TRUE(r.coldSeen);
        EXPECT_TRUE(r.coldWarmShown);
        EXPECT_EQ(r.warm, !shownBefore);
        EXPECT_EQ(r.count("cold lock"), 1);
    }
    Rig other;  // another search algorithm: nothing
    other.monitor.setChoices({0, 0, 4});
    other.status(0x60, 0xE8, 0x08);
    other.monitor.readDemodStatus();
    EXPECT_FALSE(other.coldSeen);
}

// TSSTATUS bits 7 and 0 release the stream thread; their loss holds it. A kept lock stays counted
// only with the warm-start flag.
TEST(LockMonitor, StreamThreadReleasedAndHeldByTheStreamLock) {
    Rig r;
    struct Step {
        std::uint8_t ts;
        bool warm;
        bool running, locked, data;
        int releases, holds;
    };
    const Step steps[] = {
        {0x80, false, false, false, false, 0, 0},  // no data yet
        {0x81, false, true, true, true, 1, 0},     // released
        {0x81, false, true, false, true, 1, 0},    // kept without the warm-start flag: not counted
        {0x81, true, true, true, true, 1, 0},      // kept with it
        {0x01, true, false, false, false, 1, 1},   // lost: held
        {0x00, true, false, false, false, 1, 1},   // nothing more
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        r.warm = s.warm;
        r.bus.set(kTsStatus, s.ts);
        r.monitor.readStreamStatus();
        EXPECT_EQ(r.threadRunning.load(), s.running);
        EXPECT_EQ(r.tsLocked.load(), s.locked);
        EXPECT_EQ(r.monitor.lamp(Lamp::StreamData), s.data);
        EXPECT_EQ(r.monitor.lamp(Lamp::DataPresent), s.data);
        EXPECT_EQ(r.releases, s.releases);
        EXPECT_EQ(r.holds, s.holds);
    }
    EXPECT_EQ(r.count("released"), 2);
    EXPECT_EQ(r.count("lost"), 1);
    EXPECT_EQ(r.count("held"), 1);
    EXPECT_EQ(r.bus.waitedUs, 3 * 500000);  // after the release; twice after the hold

    // Without a stream thread the running flag stays down.
    Rig none;
    none.haveThread = false;
    none.bus.set(kTsStatus, 0x81);
    none.monitor.readStreamStatus();
    EXPECT_TRUE(none.tsLocked.load());
    EXPECT_FALSE(none.threadRunning.load());
}

// The waits after a release run apart: until they end the stream status is not read; forgotten
// waits (the receive path set anew) end nothing when they end later, not even newer waits.
TEST(LockMonitor, WaitsApartEndOnlyWhenTheyAreTheLatest) {
    Rig r;
    struct Apart {
        std::function<bool()> waits;
        std::function<void(bool)> then;
    };
    std::vector<Apart> apart;
    r.monitor.events.waitApart = [&](std::function<bool()> waits, std::function<void(bool)> then) {
        apart.push_back({std::move(waits), std::move(then)});
        return true;
    };
    auto end = [&](std::size_t k) { apart[k].then(apart[k].waits()); };

    r.bus.set(kTsStatus, 0x81);
    r.monitor.readStreamStatus();  // released: its waits go apart
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_TRUE(r.monitor.waitingApart());
    r.monitor.readStreamStatus();  // not read while they run
    EXPECT_EQ(r.releases, 1);
    EXPECT_EQ(r.count("released"), 0);

    r.monitor.forgetWaitsApart();  // the receive path set anew
    EXPECT_FALSE(r.monitor.waitingApart());
    r.bus.set(kTsStatus, 0x00);
    r.monitor.readStreamStatus();  // lost (the thread never ran: nothing to hold)
    r.bus.set(kTsStatus, 0x81);
    r.monitor.readStreamStatus();  // released again: newer waits
    ASSERT_EQ(apart.size(), 2u);

    end(0);  // the forgotten waits end: the newer ones still run
    EXPECT_TRUE(r.monitor.waitingApart());
    EXPECT_EQ(r.count("released"), 0);
    end(1);
    EXPECT_FALSE(r.monitor.waitingApart());
    EXPECT_EQ(r.count("released"), 1);
    EXPECT_TRUE(r.threadRunning.load());
}

// The watchdog is armed by the reported stream lock; when it expires without data it resets to a
// cold start and searches once, and it always stops.
TEST(LockMonitor, StreamWatchdog) {
    for (bool data : {false, true}) {
        SCOPED_TRACE(data);
        Rig r;
        r.status(0x60, 0xE8, 0x18, 0, data ? 0x81 : 0x80);
        r.monitor.readDemodStatus();
        r.monitor.readStreamStatus();
        EXPECT_EQ(r.count("watchdog on"), 1);
        r.monitor.readDemodStatus();
        EXPECT_EQ(r.count("watchdog on"), 1);  // not armed again while the lock stays reported
        r.events.clear();
        r.monitor.watchdogExpired();
        const std::vector<std::string> fired = {"cold reset", "re-search", "watchdog off"};
        const std::vector<std::string> quiet = {"watchdog off"};
        EXPECT_EQ(r.events, data ? quiet : fired);
    }
}

// The read step touches the bus and nothing else: it makes its steps' writes where they stand
// (after CAR2CFG; at a first DVB-S2 lock the LDPC decoder before the 5 ms wait, the carrier offset
// and the MODCODs; without a lock the LDPC decoder off) and decides nothing; the decide step makes
// the decisions from the reading without the bus.
TEST(LockMonitor, ReadStepWritesAndDecideStepDecides) {
    Rig r;
    r.monitor.setChoices({0, 2, -1});
    r.bus.set(kDmdModcod, 0x12);
    r.bus.set(kPlhModcod, 0x12);
    r.bus.set(kPdelStatus2, 0x12);
    r.status(0x40, 0xE8, 0, 0x03);
    std::vector<std::string> steps;
    std::size_t loopAt = 0, ldpcAt = 0;
    vortle::session::LockReadSteps s;
    s.carrierLoopSet = [&](Standard st) {
        steps.push_back(st == Standard::DvbS2 ? "loop S2" : "loop");
        loopAt = r.bus.log.size();
    };
    s.ldpcModeOn = [&](Standard) {
        steps.push_back("ldpc on");
        ldpcAt = r.bus.log.size();
        EXPECT_EQ(r.bus.waitedUs, 0);
    };
    s.ldpcModeOff = [&] { steps.push_back("ldpc off"); };

    vortle::session::LockReadParams p = r.monitor.readParams();
    p.stream = false;
    const auto reading = LockMonitor::Read(r.demod, p, s);
    EXPECT_EQ(steps, (std::vector<std::string>{"loop S2", "ldpc on"}));
    ASSERT_GT(loopAt, 0u);
    EXPECT_EQ(r.bus.log[loopAt - 1].reg, kCar2Cfg);  // right after the carrier loop's write
    EXPECT_EQ(ldpcAt, loopAt);                       // nothing read between
    EXPECT_EQ(r.bus.waitedUs, 5000);
    auto readAt = [&](std::uint16_t reg) {
        for (std::size_t i = 0; i < r.bus.log.size(); ++i)
            if (r.bus.log[i].reg == reg && r.bus.log[i].kind != 'w') return i;
        return r.bus.log.size();
    };
    EXPECT_GE(readAt(kCfr2), ldpcAt);  // the carrier offset (CFR2) after the decoder went on
    EXPECT_GT(readAt(kDmdModcod), readAt(kCfr2));
    EXPECT_LT(readAt(kPdelStatus2), r.bus.log.size());
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(r.monitor.lamp(Lamp::Carrier));
    EXPECT_TRUE(r.newTuning);

    const std::size_t transfers = r.bus.log.size();
    const auto status = r.monitor.decideDemodStatus(reading);
    EXPECT_TRUE(status.complete);
    EXPECT_EQ(r.bus.log.size(), transfers);
    EXPECT_TRUE(r.monitor.lamp(Lamp::Definitive));
    EXPECT_TRUE(r.monitor.lamp(Lamp::Fec));
    EXPECT_TRUE(r.monitor.lamp(Lamp::ViterbiOrLdpc));
    EXPECT_FALSE(r.newTuning);
    EXPECT_EQ(r.count("first lock"), 1);
    EXPECT_EQ(r.count("target"), 1);
    EXPECT_EQ(r.count("modcod"), 1);
    EXPECT_EQ(r.count("ldpc on"), 0);  // the read step's, not the decisions'

    // The lock lost: the decoder off in the read step, one re-search decided.
    steps.clear();
    r.status(0x00, 0x00);
    const auto lost = LockMonitor::Read(r.demod, p, s);
    EXPECT_EQ(steps, (std::vector<std::string>{"ldpc off"}));
    EXPECT_TRUE(r.monitor.lamp(Lamp::Definitive));
    r.monitor.decideDemodStatus(lost);
    EXPECT_FALSE(r.monitor.lamp(Lamp::Definitive));
    EXPECT_EQ(r.count("re-search"), 1);
    EXPECT_TRUE(r.newTuning);
}

}  // namespace
