// The signal model of the simulated demodulators, driven as the programs drive the box: the
// real I2C engine over the simulated bridge, the demodulator and tuner operations, virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/demod/DemodChipTraits.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodTables.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "hwaccess/tuners/TunerOps.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/signal/DefaultSignal.h"
#include "sim/chips/tuners/SimTuners.h"
#include "sim/signal/NimFrontEnd.h"
#include "sim/signal/SignalDemodulator.h"
#include "sim/signal/SignalStream.h"
#include "sim/stream/TsGenerator.h"
#include "tests/support/NimNumbers.h"

namespace {

constexpr std::uint16_t kP2 = 0x200;  // path offset of the receive path
constexpr std::uint16_t kDmdCfgMd = 0xF414;
constexpr std::uint16_t kCarCfg = 0xF438;
constexpr std::uint16_t kCfrUp1 = 0xF442;
constexpr std::uint16_t kCfrLow1 = 0xF446;
constexpr std::uint16_t kCfrInit1 = 0xF448;
constexpr std::uint16_t kPrvit = 0xF53C;
constexpr std::uint16_t kDmdIState = 0xF416;
constexpr std::uint16_t kAgc2I1 = 0xF436;
constexpr std::uint16_t kSfrInit1 = 0xF45E;

// The built-in scenario "default" with its state (EEPROM, demo stream) in a fresh folder.
struct TempStateFolder {
    TempStateFolder() {
        path = std::filesystem::temp_directory_path() / ("vortle-signal-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("VORTLE_SIM_STATE", path.c_str(), 1);
    }
    ~TempStateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

std::string StateFolder() {
    static const TempStateFolder folder;
    return folder.path.string();
}

struct Rig {
    explicit Rig(const sim::Scenario& scenario)
        : box(std::make_shared<sim::SimBox>(scenario, clock, sim::SimBox::Options{.strictTypes = true, .paceClock = &clock})),
          lib(box),
          ft(lib, sink),
          engine(ft, clock, hw::I2cProfile::ThreePhase()),
          bus(engine),
          demod(bus),
          tuners(demod) {
        EXPECT_EQ(ft.OpenFTDeviceA(0), platform::FT_OK);
        engine.setChannelOpen(hw::Channel::A, true);
        engine.setClockDivisor(149);
        EXPECT_TRUE(engine.InitI2CMaster());
        chip = dynamic_cast<sim::SignalDemodulator*>(box->chip("demod"));
    }

    // Start-up of a dual-path NIM: detection, default sequence, clock, tuner.
    void bringUp() {
        demod.DemodAddress = 0xD2;
        demod.PathOffset = kP2;
        std::uint8_t id = 0;
        ASSERT_TRUE(demod.ReadSTVRegister(0xF100, id));
        ASSERT_NE(id, 0);
        ASSERT_TRUE(hw::InitSTV0910Registers(bus, 0xD2));
        ASSERT_TRUE(hw::SetLowSymbolRateModePaths(demod, Nim(5), 1));
        ASSERT_TRUE(tuners.InitSTV6120(0xC0));
    }

    // A tuning request and carrier search on the receive path as the receiver makes them:
    // narrow signals get the tuner below the carrier and a carrier window from 0 to twice the
    // derotator start.
    void tuneAndSearch(std::uint32_t ifKHz, std::uint32_t srKs, std::uint8_t dmdcfgmd = 0x59,
                       std::uint8_t prvit = 0x00) {
        const bool narrow = srKs <= (ifKHz < 900000 ? 4000u : 2400u);
        const std::int32_t pre = narrow ? -static_cast<std::int32_t>(srKs * (srKs <= 250 ? 800 : 500) / 1000) : 0;
        std::uint32_t actual = 0;
        ASSERT_TRUE(tuners.WriteSTV6120Frequency(0xC0, ifKHz + pre, actual));
        ASSERT_TRUE(demod.WriteSTVRegister(kDmdCfgMd - kP2, dmdcfgmd));
        ASSERT_TRUE(demod.WriteSTVRegister(kPrvit - kP2, prvit));
        std::uint32_t sfr = 0;
        ASSERT_TRUE(hw::SetSymbolRateP2(demod, srKs, 5, sfr));
        const std::int64_t d = static_cast<std::int64_t>(actual) - ifKHz;  // negated on type 5
        const auto init = static_cast<std::int32_t>(
            -std::nearbyint(static_cast<double>(d * 65536 * 1000) / demod.MasterClockDual));
        const auto w = [&](std::uint16_t r, std::uint8_t v) { ASSERT_TRUE(demod.WriteSTVRegister(r - kP2, v)); };
        w(kCfrInit1, static_cast<std::uint8_t>(init >> 8));
        w(kCfrInit1 + 1, static_cast<std::uint8_t>(init));
        if (narrow) {
            const std::int32_t up = init >= 0 ? 2 * init : 0, low = init < 0 ? 2 * init : 0;
            w(kCarCfg, 0x46);
            w(kCfrUp1, static_cast<std::uint8_t>(up >> 8));
            w(kCfrUp1 + 1, static_cast<std::uint8_t>(up));
            w(kCfrLow1, static_cast<std::uint8_t>(low >> 8));
            w(kCfrLow1 + 1, static_cast<std::uint8_t>(low));
        } else {
            w(kCarCfg, 0xC6);
        }
        ASSERT_TRUE(hw::SetDemodSearchAlgo(demod, 0x15, kP2));
        tunerKHz = actual;
    }

    struct Status {
        bool carrier, timing, definitive, fec, stream;
    };
    Status status() {
        std::uint8_t dmd = 0, ds = 0, vit = 0, pdel = 0, ts = 0;
        EXPECT_TRUE(hw::GetDemodStatus(demod, dmd, ds, vit, pdel, ts, kP2));
        const bool s2 = ((dmd >> 5) & 3) == 2;
        return {(ds & 0x80) != 0, ((ds >> 5) & 3) >= 2, (ds & 0x08) != 0,
                s2 ? pdel == 0x83 : (vit & 0x10) != 0, (ts & 0x81) == 0x81};
    }
    // Polls the status every 10 ms of box time until the stream is locked (false after maxMs).
    bool waitForStream(int maxMs) {
        for (int t = 0; t < maxMs; t += 10) {
            if (status().stream) return true;
            clock.advance(10000);
        }
        return false;
    }

    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    sim::SimFtdiLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft;
    hw::D2xxI2C engine;
    hw::I2cTransactions bus;
    hw::StvDemod demod;
    hw::TunerOps tuners;
    sim::SignalDemodulator* chip = nullptr;
    std::uint32_t tunerKHz = 0;
};

sim::Scenario DefaultScenario() {
    StateFolder();
    return sim::Scenario::builtin("default");
}

TEST(SignalModel, DefaultCarrierLocksWithTheBitsInOrder) {
    Rig rig(DefaultScenario());
    ASSERT_NE(rig.chip, nullptr);
    rig.bringUp();
    rig.tuneAndSearch(1255000, 1500);
    // Time of the first tick showing each indicator.
    int seen[5] = {-1, -1, -1, -1, -1};
    for (int t = 0; t <= 1000; t += 5) {
        const Rig::Status s = rig.status();
        const bool bits[5] = {s.carrier, s.timing, s.definitive, s.fec, s.stream};
        for (int k = 0; k < 5; ++k)
            if (bits[k] && seen[k] < 0) seen[k] = t;
        rig.clock.advance(5000);
    }
    for (int k = 0; k < 5; ++k) ASSERT_GE(seen[k], 0) << "indicator " << k << " never lit";
    for (int k = 1; k < 5; ++k) EXPECT_GT(seen[k], seen[k - 1]) << "indicator " << k << " out of order";
    EXPECT_LT(seen[4], 200);  // 1500 kS/s: 30 ms + 100000 symbols
}

TEST(SignalModel, LockedReadingsGiveBackTheScenarioCarrier) {
    Rig rig(DefaultScenario());
    rig.bringUp();
    rig.tuneAndSearch(1255000, 1500);
    ASSERT_TRUE(rig.waitForStream(1000));
    hw::StvDemod& d = rig.demod;

    std::uint32_t sr = 0;
    std::int32_t dev = 0;
    ASSERT_TRUE(hw::GetSymbolRateP2(d, sr, dev));
    EXPECT_NEAR(sr + dev, 1500000.0, 1500.0);  // 0.1 %

    // The receiver negates the offset on type 5 and adds the tuner frequency.
    std::int32_t offset = 0;
    ASSERT_TRUE(hw::GetCarrierOffset(d, Nim(5), offset, kP2));
    EXPECT_NEAR(static_cast<double>(rig.tunerKHz) - offset, 1255000.0, 2.0);

    std::uint16_t mean = 0;
    std::int32_t cn = 0;
    ASSERT_TRUE(hw::GetMERFromNNOSDATAT(d, mean, cn, kP2));
    EXPECT_NEAR(cn, 120, 5);  // 12 dB within 0.5 dB

    std::uint16_t agc1 = 0;
    std::int32_t level = 0;
    ASSERT_TRUE(hw::GetAGCIQIn(d, Nim(5), agc1, level, kP2));
    EXPECT_NEAR(-level / 10.0 + 9, -45.0, 1.0);  // dBm as the level display makes it

    std::uint8_t rate = 0;
    ASSERT_TRUE(hw::GetViterbiPuncture(d, rate, kP2));
    EXPECT_EQ(rate, 0x34);
    double bits = 0, lockMs = 0;
    ASSERT_TRUE(hw::GetTSBitrate(d, Nim(5), bits, kP2));
    EXPECT_NEAR(bits, sim::kDefaultCarrierTsBitRate, sim::kDefaultCarrierTsBitRate * 0.01);
    ASSERT_TRUE(hw::GetLockTime(d, Nim(5), lockMs));
    EXPECT_NEAR(lockMs, 30 + 100000 / 1500.0, 1.0);

    // QPSK points: one in each quadrant around the amplitude of the AGC2 reference / sqrt(2),
    // spread by the 12 dB of noise.
    std::uint8_t ref = 0;
    ASSERT_TRUE(d.ReadSTVRegister(0xF42D - kP2, ref));
    const double corner = sim::SymbolAmplitudeForAgc2Ref(ref ? ref : sim::kAgc2RefReset) / std::sqrt(2.0);
    double sumAbs = 0;
    int quadrants = 0, distinct = 0;
    std::int32_t lastI = 1000;
    for (int n = 0; n < 200; ++n) {
        std::int32_t i = 0, q = 0;
        ASSERT_TRUE(hw::GetSymbolIQ(d, i, q, kP2));
        sumAbs += std::abs(i) + std::abs(q);
        quadrants |= 1 << ((i > 0) * 2 + (q > 0));
        distinct += i != lastI;
        lastI = i;
    }
    EXPECT_NEAR(sumAbs / 400, corner, 6.0);
    EXPECT_EQ(quadrants, 0xF);
    EXPECT_GT(distinct, 150);

    // The same points sixteen at a time, answered in one exchange with the box.
    std::array<hw::SymbolIQ, 16> batch;
    double batchAbs = 0;
    int batchQuadrants = 0;
    for (int n = 0; n < 12; ++n) {
        rig.box->mpsse(0).resetTraffic();
        ASSERT_TRUE(hw::GetSymbolIQs(d, batch, kP2));
        EXPECT_EQ(rig.box->mpsse(0).traffic().writes, 1u);
        for (const hw::SymbolIQ& p : batch) {
            ASSERT_TRUE(p.ok);
            batchAbs += std::abs(p.i) + std::abs(p.q);
            batchQuadrants |= 1 << ((p.i > 0) * 2 + (p.q > 0));
        }
    }
    EXPECT_NEAR(batchAbs / (12 * 16 * 2), corner, 6.0);
    EXPECT_EQ(batchQuadrants, 0xF);
}

TEST(SignalModel, DvbS2CarrierReadsBackItsModcodFrameAndRollOff) {
    Rig rig(DefaultScenario());
    rig.bringUp();
    rig.tuneAndSearch(1249500, 333, 0x99);  // "narrow-s2": QPSK 1/2, pilots, roll-off 0.25, 8 dB
    ASSERT_TRUE(rig.waitForStream(1000));
    const Rig::Status s = rig.status();
    EXPECT_TRUE(s.fec);  // PDELSTATUS1 0x83: LDPC lock
    hw::StvDemod& d = rig.demod;
    std::uint8_t frame = 0, modcod = 0;
    std::string modulation, rate;
    ASSERT_TRUE(hw::GetModcodNames(d, frame, modcod, modulation, rate, kP2));
    EXPECT_EQ(modcod, 4);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(modulation, "QPSK");
    EXPECT_EQ(rate, "1/2");
    // The FEC indicator compares the low seven bits of three MODCOD registers.
    std::uint8_t dmd = 0, plh = 0, pdel = 0, obs = 0;
    ASSERT_TRUE(d.ReadSTVRegister(0xF411 - kP2, dmd));
    ASSERT_TRUE(d.ReadSTVRegister(0xF424 - kP2, plh));
    ASSERT_TRUE(d.ReadSTVRegister(0xF56A - kP2, pdel));
    EXPECT_EQ(dmd & 0x7F, pdel & 0x7F);
    EXPECT_EQ(plh & 0x7F, pdel & 0x7F);
    ASSERT_TRUE(d.ReadSTVRegister(0xF46D - kP2, obs));
    EXPECT_EQ(obs, 0x52);  // roll-off code 1 (0.25) over the 0x12 marker
    std::uint16_t mean = 0;
    std::int32_t cn = 0;
    ASSERT_TRUE(hw::GetMERFromNNOSPLHT2(d, mean, cn, kP2));
    EXPECT_NEAR(cn, 80, 5);
    std::uint32_t sr = 0;
    std::int32_t dev = 0;
    ASSERT_TRUE(hw::GetSymbolRateP2(d, sr, dev));
    EXPECT_NEAR(sr + dev, 333000.0, 333.0);
}

// A crystal 20 ppm high puts every local oscillator 20 ppm high: the carrier found reads back
// that much low, which the reference-crystal calibration then corrects.
TEST(SignalModel, CrystalErrorShiftsTheCarrierFound) {
    StateFolder();
    std::string text = sim::Scenario::builtinText("default");
    const auto at = text.find("crystal_ppm = 0");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 15, "crystal_ppm = 20");
    Rig rig(sim::Scenario::parse(text));
    rig.bringUp();
    rig.tuneAndSearch(1255000, 1500);
    ASSERT_TRUE(rig.waitForStream(1000));
    std::int32_t offset = 0;
    ASSERT_TRUE(hw::GetCarrierOffset(rig.demod, Nim(5), offset, kP2));
    EXPECT_NEAR(static_cast<double>(rig.tunerKHz) - offset, 1255000.0 - rig.tunerKHz * 20e-6, 2.0);
}

TEST(SignalModel, SearchesThatMustNotLock) {
    struct Case {
        const char* what;
        std::uint32_t ifKHz;
        std::uint8_t dmdcfgmd, prvit;
        bool locks;
    } cases[] = {
        {"on frequency, DVB-S, rate 3/4 allowed", 1255000, 0x59, 0x44, true},
        {"5 MHz off frequency", 1260000, 0x59, 0x00, false},
        {"DVB-S2 only for a DVB-S carrier", 1255000, 0x99, 0x00, false},
        {"only rate 1/2 allowed for a 3/4 carrier", 1255000, 0x59, 0x41, false},
    };
    for (const Case& c : cases) {
        Rig rig(DefaultScenario());
        rig.bringUp();
        rig.tuneAndSearch(c.ifKHz, 1500, c.dmdcfgmd, c.prvit);
        rig.clock.advance(2000000);
        const Rig::Status s = rig.status();
        EXPECT_EQ(s.carrier, c.locks) << c.what;
        EXPECT_EQ(s.stream, c.locks) << c.what;
    }
}

TEST(SignalModel, StopRetuneAndCarrierRemovalDropTheLock) {
    enum Breaker { Stop, Retune, Removal };
    for (Breaker b : {Stop, Retune, Removal}) {
        Rig rig(DefaultScenario());
        rig.bringUp();
        rig.tuneAndSearch(1255000, 1500);
        ASSERT_TRUE(rig.waitForStream(1000));
        std::uint32_t actual = 0;
        switch (b) {
        case Stop:
            ASSERT_TRUE(rig.demod.WriteSTVRegister(kDmdIState - kP2, 0x1C));
            break;
        case Retune:
            ASSERT_TRUE(rig.tuners.WriteSTV6120Frequency(0xC0, 1300000, actual));
            break;
        case Removal:
            ASSERT_TRUE(rig.chip->setCarrierPresent(static_cast<std::size_t>(rig.chip->carrierByName("default")), false));
            break;
        }
        rig.clock.advance(10000);
        const Rig::Status s = rig.status();
        EXPECT_FALSE(s.carrier) << "breaker " << b;
        EXPECT_FALSE(s.stream) << "breaker " << b;
        EXPECT_EQ(rig.chip->carrierIndex(2), -1) << "breaker " << b;
    }
}

// Bytes of channel B's queue, all of them.
std::vector<std::uint8_t> Drain(Rig& rig) {
    rig.box->pumpStreams();
    sim::StreamQueue& q = rig.box->streamQueue(0);
    std::vector<std::uint8_t> out(q.size());
    q.pop(out.data(), out.size());
    return out;
}

TEST(SignalModel, StreamFlowsOnChannelBOnlyWhileLocked) {
    Rig rig(DefaultScenario());
    rig.bringUp();
    rig.clock.advance(500000);
    EXPECT_TRUE(Drain(rig).empty());  // no lock, no stream
    rig.tuneAndSearch(1255000, 1500);
    ASSERT_TRUE(rig.waitForStream(1000));
    const std::size_t head = Drain(rig).size();  // what arrived up to the first tick that saw the lock
    rig.clock.advance(1000000);
    const std::vector<std::uint8_t> second = Drain(rig);
    const double expected = sim::kDefaultCarrierTsBitRate / 8.0;
    EXPECT_NEAR(static_cast<double>(second.size()), expected, 2.0);

    // A stop ends the stream with the packet in flight; nothing follows.
    ASSERT_TRUE(rig.demod.WriteSTVRegister(kDmdIState - kP2, 0x1C));
    rig.clock.advance(500000);
    const std::vector<std::uint8_t> tail = Drain(rig);
    EXPECT_EQ((head + second.size() + tail.size()) % 188, 0u);
    rig.clock.advance(500000);
    EXPECT_TRUE(Drain(rig).empty());

    // The next lock starts with whole packets: every 188th byte is a sync byte.
    rig.tuneAndSearch(1255000, 1500);
    ASSERT_TRUE(rig.waitForStream(1000));
    rig.clock.advance(50000);
    const std::vector<std::uint8_t> fresh = Drain(rig);
    ASSERT_GE(fresh.size(), 188u * 10);
    for (std::size_t i = 0; i + 188 <= fresh.size(); i += 188) ASSERT_EQ(fresh[i], 0x47) << "at byte " << i;
}

TEST(SignalModel, StreamLoopsTheDemoFileWhenPresent) {
    const std::string file = StateFolder() + "/demo.ts";
    {
        // A recognisable file: packets of PID 0x123 only.
        std::ofstream out(file, std::ios::binary);
        std::vector<std::uint8_t> p(188, 0xFF);
        p[0] = 0x47;
        p[1] = 0x01;
        p[2] = 0x23;
        p[3] = 0x10;
        for (int i = 0; i < 20; ++i) out.write(reinterpret_cast<const char*>(p.data()), 188);
    }
    for (bool present : {true, false}) {
        if (!present) std::filesystem::remove(file);
        Rig rig(DefaultScenario());
        auto* source = dynamic_cast<sim::LockedStreamSource*>(rig.box->streamSource(0).get());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->loopsFile(), present);
        rig.bringUp();
        rig.tuneAndSearch(1255000, 1500);
        ASSERT_TRUE(rig.waitForStream(1000));
        rig.clock.advance(100000);
        const std::vector<std::uint8_t> bytes = Drain(rig);
        ASSERT_GE(bytes.size(), 188u * 20);
        bool allFile = true;
        for (std::size_t i = 0; i + 188 <= bytes.size(); i += 188)
            allFile = allFile && bytes[i + 1] == 0x01 && bytes[i + 2] == 0x23;
        EXPECT_EQ(allFile, present);
    }
}

// A named stream file is looked for beside the scenario file, then in the state folder. The box
// says which file plays, or that none was found and where it looked: the signal stream then plays
// the generated one, a stream of type file cannot start.
TEST(SignalModel, StreamFileBesideTheScenarioThenInTheStateFolder) {
    namespace fs = std::filesystem;
    const fs::path state = fs::path(StateFolder()) / "lookup-state";
    const fs::path dir = fs::path(StateFolder()) / "lookup-scenario";
    auto writeTs = [](const fs::path& p) {
        std::ofstream out(p, std::ios::binary);
        std::vector<std::uint8_t> packet(188, 0xFF);
        packet[0] = 0x47;
        packet[2] = 0x33;
        packet[3] = 0x10;
        for (int i = 0; i < 20; ++i) out.write(reinterpret_cast<const char*>(packet.data()), 188);
    };
    std::string text = sim::Scenario::builtinText("default");
    const std::string boxName = "name = default\n";
    ASSERT_NE(text.find(boxName), std::string::npos);
    text.insert(text.find(boxName) + boxName.size(), "state_folder = " + state.string() + "\n");
    const std::string besideFile = (dir / "demo.ts").string(), stateFile = (state / "demo.ts").string();
    const std::string places = "\"" + besideFile + "\" and \"" + stateFile + "\"";
    struct Case {
        bool beside, inState;
        std::string notice;
    } cases[] = {
        {true, true, "stream on channel B: the file \"" + besideFile + "\""},
        {false, true, "stream on channel B: the file \"" + stateFile + "\""},
        {false, false, "stream on channel B: no file \"demo.ts\" (looked for " + places + "), the generated stream (colour bars in H.264) instead"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.notice);
        for (const fs::path& p : {state, dir}) {
            fs::remove_all(p);
            fs::create_directories(p);
        }
        if (k.beside) writeTs(besideFile);
        if (k.inState) writeTs(stateFile);
        platform::VirtualClock clock;
        sim::SimBox box(sim::Scenario::parse(text, (dir / "box.scenario").string(), dir.string()), clock);
        auto* source = dynamic_cast<sim::LockedStreamSource*>(box.streamSource(0).get());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->loopsFile(), k.beside || k.inState);
        EXPECT_EQ(box.notices(), std::vector<std::string>{k.notice});
    }
    // A stream of type file: served from the state folder, or refused with the places named.
    std::string fileText = text;
    fileText.replace(fileText.find("type = signal"), 13, "type = file");
    writeTs(stateFile);
    {
        platform::VirtualClock clock;
        sim::SimBox box(sim::Scenario::parse(fileText, (dir / "box.scenario").string(), dir.string()), clock);
        EXPECT_EQ(box.notices(), std::vector<std::string>{"stream on channel B: the file \"" + stateFile + "\""});
    }
    fs::remove(stateFile);
    platform::VirtualClock clock;
    try {
        sim::SimBox box(sim::Scenario::parse(fileText, (dir / "box.scenario").string(), dir.string()), clock);
        ADD_FAILURE() << "a missing stream file was accepted";
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("\"demo.ts\" not found (looked for " + places + ")"), std::string::npos)
            << e.what();
    }
}

// The demo stream made by the set-up script (ffmpeg) is what the default scenario plays.
TEST(SignalModel, DemoStreamScriptMakesTheFileTheDefaultScenarioLoops) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string file = StateFolder() + "/demo.ts";
    std::filesystem::remove(file);
    const std::string cmd = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" + file + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const auto size = std::filesystem::file_size(file);
    ASSERT_EQ(std::system(cmd.c_str()), 0);  // an existing file is kept
    EXPECT_EQ(std::filesystem::file_size(file), size);

    Rig rig(DefaultScenario());
    auto* source = dynamic_cast<sim::LockedStreamSource*>(rig.box->streamSource(0).get());
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->loopsFile());
    rig.bringUp();
    rig.tuneAndSearch(1255000, 1500);
    ASSERT_TRUE(rig.waitForStream(1000));
    rig.clock.advance(1000000);
    const std::vector<std::uint8_t> bytes = Drain(rig);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("VORTLE DEMO"), std::string::npos);  // the service description table
    std::filesystem::remove(file);
}

TEST(SignalModel, PathOneAgc2DipsOverACarrierUnderTheSweep) {
    Rig rig(DefaultScenario());
    rig.bringUp();
    hw::StvDemod& d = rig.demod;
    std::uint32_t actual = 0;
    ASSERT_TRUE(rig.tuners.WriteSTV6120Frequency(0xC0, 1255000, actual, hw::kSTV6120Tuner2));
    // Scan symbol rate 1000 kS/s on path 1.
    const auto sfr = static_cast<std::uint32_t>(std::nearbyint(1000000.0 * 65536 / d.MasterClockDual));
    ASSERT_TRUE(d.WriteSTVRegister(kSfrInit1, static_cast<std::uint8_t>(sfr >> 8)));
    ASSERT_TRUE(d.WriteSTVRegister(kSfrInit1 + 1, static_cast<std::uint8_t>(sfr)));
    // The sweep's derotator step: stop, derotator, warm start; then five AGC2 readings.
    auto powerAt = [&](double offsetHz) {
        const auto cfr = static_cast<std::int32_t>(std::nearbyint(offsetHz * 65536 / d.MasterClockDual));
        EXPECT_TRUE(d.WriteSTVRegister(kDmdIState, 0x1C));
        EXPECT_TRUE(d.WriteSTVRegister(kCfrInit1, static_cast<std::uint8_t>(cfr >> 8)));
        EXPECT_TRUE(d.WriteSTVRegister(kCfrInit1 + 1, static_cast<std::uint8_t>(cfr)));
        EXPECT_TRUE(d.WriteSTVRegister(kDmdIState, 0x18));
        rig.clock.advance(10000);
        std::uint32_t sum = 0;
        for (int i = 0; i < 5; ++i) {
            std::uint16_t v = 0;
            EXPECT_TRUE(rig.bus.ReadDemodRegister16(0xD2, kAgc2I1, v));
            EXPECT_GT(v, 0);
            sum += v;
        }
        return sum / 5;
    };
    const std::uint32_t over = powerAt((1255000.0 - actual) * 1000);
    const std::uint32_t beside = powerAt(4000000.0);
    // A carrier lowers the integrator: the scanner's bar (offset - power) rises over it.
    EXPECT_LT(over * 4, beside) << "over " << over << ", beside " << beside;
}

// A register as the chip answers a read of it at this moment: straight at the chip, so that the
// read takes no time on the box's clock.
std::uint8_t ChipRead(sim::SignalDemodulator& chip, std::uint16_t reg) {
    const std::uint8_t a = chip.address();
    chip.addressed(a);
    chip.writeByte(static_cast<std::uint8_t>(reg >> 8));
    chip.writeByte(static_cast<std::uint8_t>(reg));
    chip.addressed(static_cast<std::uint8_t>(a | 1));
    const std::uint8_t v = chip.readByte();
    chip.stop();
    return v;
}

// The registers of the expert panel's read-outs on a path: IDCCOMP to AGC1QUAD, the equaliser's
// taps and FECM.
std::vector<std::uint8_t> FrontEnd(sim::SignalDemodulator& chip, std::uint16_t pathOffset) {
    std::vector<std::uint8_t> v;
    for (std::uint16_t r = 0xF408; r <= 0xF40D; ++r) v.push_back(ChipRead(chip, r - pathOffset));
    for (std::uint16_t r = 0xF470; r <= 0xF47F; ++r) v.push_back(ChipRead(chip, r - pathOffset));
    v.push_back(ChipRead(chip, 0xF533 - pathOffset));
    return v;
}

std::unique_ptr<Rig> LockedOnDefaultCarrier(const std::string& scenarioText) {
    StateFolder();
    auto rig = std::make_unique<Rig>(sim::Scenario::parse(scenarioText));
    rig->bringUp();
    rig->tuneAndSearch(1255000, 1500);
    EXPECT_TRUE(rig->waitForStream(1000));
    return rig;
}

// The expert read-outs are the seed's and the simulated time's: two boxes with one seed read the
// same at the same moment, however often they are read; another seed reads otherwise; the values
// move as the clock goes on.
TEST(SignalModel, FrontEndReadingsFollowTheSeedAndTheClock) {
    const std::string text = sim::Scenario::builtinText("default");
    std::string otherSeed = text;
    otherSeed.replace(otherSeed.find("seed = 1"), 8, "seed = 2");
    std::unique_ptr<Rig> rigs[] = {LockedOnDefaultCarrier(text), LockedOnDefaultCarrier(text),
                                   LockedOnDefaultCarrier(otherSeed)};
    std::int64_t start = 0;
    for (auto& r : rigs) start = std::max(start, r->clock.nowMicros() + 1000);
    for (auto& r : rigs) r->clock.advance(start - r->clock.nowMicros());
    std::set<std::vector<std::uint8_t>> seen;
    int otherDiffers = 0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const std::vector<std::uint8_t> a = FrontEnd(*rigs[0]->chip, kP2);
        EXPECT_EQ(FrontEnd(*rigs[0]->chip, kP2), a) << "read again at the same moment";
        EXPECT_EQ(FrontEnd(*rigs[1]->chip, kP2), a) << "the same seed at the same moment";
        otherDiffers += FrontEnd(*rigs[2]->chip, kP2) != a;
        seen.insert(a);
        for (auto& r : rigs) r->clock.advance(40000);
    }
    EXPECT_GE(seen.size(), 9u);
    EXPECT_GE(otherDiffers, 9);
}

// Locked on path 2, the read-outs keep to their registers' fields and to what a real carrier
// gives; path 1, searching nothing, shows noise. What the chip's loops own, a write of the
// software does not keep; a loop switched off or frozen leaves its register alone.
TEST(SignalModel, FrontEndRegistersKeepTheirFieldsAndOwners) {
    std::unique_ptr<Rig> r = LockedOnDefaultCarrier(sim::Scenario::builtinText("default"));
    Rig& rig = *r;
    hw::StvDemod& d = rig.demod;
    sim::SignalDemodulator& chip = *rig.chip;
    auto read2 = [&](std::uint16_t reg) { return ChipRead(chip, static_cast<std::uint16_t>(reg - kP2)); };
    auto write2 = [&](std::uint16_t reg, std::uint8_t v) {
        EXPECT_TRUE(d.WriteSTVRegister(static_cast<std::uint16_t>(reg - kP2), v));
    };
    const int ref2 = read2(0xF407), ref1 = ChipRead(chip, 0xF407);  // AGC1REF of each path
    ASSERT_GT(ref2, 0);
    ASSERT_GT(ref1, 0);
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        std::int32_t i = 0, q = 0;
        ASSERT_TRUE(hw::GetDCOffsetIQ(d, i, q, kP2));
        EXPECT_LE(std::abs(i), 16);
        EXPECT_LE(std::abs(q), 16);
        EXPECT_EQ(read2(0xF408) & 0x01, 0);  // IDCCOMP bits 7..1
        EXPECT_EQ(read2(0xF409) & 0x80, 0);  // QDCCOMP bits 6..0
        EXPECT_LE(read2(0xF40C), 20);        // AGC1AMM
        EXPECT_LE(read2(0xF40D), 20);        // AGC1QUAD
        std::uint8_t pi = 0, pq = 0;
        ASSERT_TRUE(hw::GetPowerIQ(d, pi, pq, kP2));
        for (int p : {pi, pq}) {
            EXPECT_GE(p, ref2 * 0.6);
            EXPECT_LE(p, ref2 * 1.4);
        }
        std::array<std::int32_t, 8> taps{};
        ASSERT_TRUE(hw::GetEqualizerTaps(d, taps, kP2));
        for (std::size_t n = 0; n < 8; ++n) {
            if (n == 3)
                EXPECT_TRUE(taps[n] >= 60 && taps[n] <= 140) << "main tap " << taps[n];
            else
                EXPECT_LE(std::abs(taps[n]), 30) << "tap " << n + 1;
        }
        EXPECT_EQ(read2(0xF533) & 0x01, 0);  // FECM: the carrier is not swapped
        // Path 1: no carrier, no main tap; its powers around its own reference.
        ASSERT_TRUE(hw::GetEqualizerTaps(d, taps, 0));
        for (std::int32_t t : taps) EXPECT_LT(std::abs(t), 50);
        ASSERT_TRUE(hw::GetPowerIQ(d, pi, pq, 0));
        for (int p : {pi, pq}) {
            EXPECT_GE(p, ref1 / 4);
            EXPECT_LE(p, ref1 * 2);
        }
        rig.clock.advance(37000);
    }

    // Written by the software, taken back by the chip (FECM: bit 0 only).
    write2(0xF408, 0x55);  // IDCCOMP
    write2(0xF40A, 0x33);  // POWERI
    write2(0xF470, 0x7F);  // EQUAI1
    write2(0xF533, 0x11);  // FECM
    EXPECT_EQ(read2(0xF408) & 0x01, 0);
    EXPECT_GT(read2(0xF40A), ref2 * 0.6);
    EXPECT_LE(std::abs(static_cast<std::int8_t>(read2(0xF470))), 30);
    EXPECT_EQ(read2(0xF533), 0x10);

    // Compensation loops (AGC1CFG): off reads 0; frozen (2) and fixed (3) keep what was written.
    write2(0xF404, 0x00);
    rig.clock.advance(50000);
    const std::uint16_t loops[] = {0xF408, 0xF409, 0xF40C, 0xF40D};  // IDCCOMP, QDCCOMP, AGC1AMM, AGC1QUAD
    for (std::uint16_t reg : loops) EXPECT_EQ(read2(reg), 0) << std::hex << reg;
    for (std::uint8_t cfg : {0xA8, 0xFC}) {
        write2(0xF404, cfg);
        const std::uint8_t held[] = {0x0A, 0x05, 0x09, 0x07};
        const std::uint16_t* regs = loops;
        for (int n = 0; n < 4; ++n) write2(regs[n], held[n]);
        rig.clock.advance(500000);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(read2(regs[n]), held[n]) << std::hex << regs[n] << " with AGC1CFG " << +cfg;
    }
    // The equaliser (EQUALCFG): frozen and off keep the taps; a step lets them move again.
    for (std::uint8_t cfg : {0x40, 0x00}) {
        write2(0xF46F, cfg);
        write2(0xF470, 0x11);
        const std::vector<std::uint8_t> before = FrontEnd(chip, kP2);
        rig.clock.advance(500000);
        const std::vector<std::uint8_t> after = FrontEnd(chip, kP2);
        EXPECT_TRUE(std::equal(before.begin() + 6, before.begin() + 22, after.begin() + 6)) << "EQUALCFG " << +cfg;
        EXPECT_EQ(read2(0xF470), 0x11);
    }
    write2(0xF46F, 0x47);
    const std::vector<std::uint8_t> before = FrontEnd(chip, kP2);
    rig.clock.advance(50000);
    const std::vector<std::uint8_t> after = FrontEnd(chip, kP2);
    EXPECT_FALSE(std::equal(before.begin() + 6, before.begin() + 22, after.begin() + 6));
}

// FECM bit 0 on a definitive lock: the carrier's spectrum sense (scenario key iq_swap) while DEMOD
// bits 5..4 leave the search to the chip, else the sense they force.
TEST(SignalModel, IqSwapBitFollowsTheCarrierOrTheForcedMode) {
    std::string swapped = sim::Scenario::builtinText("default");
    swapped.insert(swapped.find("[carrier default]\n") + 18, "iq_swap = yes\n");
    for (const bool key : {false, true}) {
        std::unique_ptr<Rig> r = LockedOnDefaultCarrier(key ? swapped : sim::Scenario::builtinText("default"));
        const auto demod = static_cast<std::uint16_t>(0xF410 - kP2), fecm = static_cast<std::uint16_t>(0xF533 - kP2);
        const std::uint8_t old = ChipRead(*r->chip, demod);
        for (int mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(key ? "iq_swap, " : "") + "mode " + std::to_string(mode));
            ASSERT_TRUE(r->demod.WriteSTVRegister(demod, static_cast<std::uint8_t>((old & 0xCF) | mode << 4)));
            EXPECT_EQ(ChipRead(*r->chip, fecm) & 1, mode < 2 ? key : mode == 3);
        }
    }
}

TEST(SignalModel, BadCarrierSectionsAreRefusedWithTheirLine) {
    const char* bad[] = {
        "[carrier]\nsymbol_rate_ks = 1500\n",                                          // no frequency
        "[carrier]\nfrequency_khz = 1255000\nsymbol_rate_ks = 1500\ncode_rate = 4/5\n",  // not DVB-S
        "[carrier]\nfrequency_khz = 1255000\nsymbol_rate_ks = 1500\nstandard = dvbs2\nmodcod = 29\n",
        "[carrier]\nfrequency_khz = 1255000\nsymbol_rate_ks = 1500\ninput = C\n",
    };
    for (const char* text : bad) {
        try {
            sim::ParseCarriers(sim::Scenario::parse(text, "t.scenario"));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const sim::ScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find("t.scenario:"), std::string::npos) << e.what();
        }
    }
    const auto ok = sim::ParseCarriers(sim::Scenario::parse(
        "[carrier x]\nfrequency_khz = 741500\nsymbol_rate_ks = 333\nstandard = dvbs2\nmodulation = 8psk\n"
        "code_rate = 3/5\nframe = short\npilots = yes\n"));
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].name, "x");
    EXPECT_EQ(ok[0].modcod, 12);
    EXPECT_EQ(ok[0].frameTypeCode(), 3);
}

// A register written straight at the chip, as one bus transfer writes it.
void ChipWrite(sim::SignalDemodulator& chip, std::uint16_t reg, std::uint8_t value) {
    chip.addressed(chip.address());
    chip.writeByte(static_cast<std::uint8_t>(reg >> 8));
    chip.writeByte(static_cast<std::uint8_t>(reg));
    chip.writeByte(value);
    chip.stop();
}

// Each simulated demodulator turns its derotator in the sense its own chip has (a carrier above
// the tuner is found at negative derotator words on the STV0903, at positive ones on the STV0913
// and STV0910), and the programs' chip table counts offsets in the same sense: a path-1 search
// whose carrier window the programs' sense puts around a carrier 300 kHz above the tuner locks it,
// the same window mirrored does not.
TEST(SignalModel, simulated_chip_sense_agrees_with_the_programs) {
    struct Chip {
        sim::DemodFamily family;
        hw::DemodChip programs;
        const char* type;
        const char* address;
    };
    const Chip kChips[] = {
        {sim::DemodFamily::STV0903, hw::DemodChip::STV0903, "stv0903-signal", "0xD0"},
        {sim::DemodFamily::STV0913, hw::DemodChip::STV0913, "stv0913-signal", "0xD0"},
        {sim::DemodFamily::STV0910, hw::DemodChip::STV0910, "stv0910-signal", "0xD2"},
    };
    for (const Chip& k : kChips) {
        SCOPED_TRACE(k.type);
        EXPECT_EQ(sim::SeesSpectrumInverted(k.family), hw::TraitsOf(k.programs).spectrumInverted);
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(mirrored ? "window mirrored" : "window as the programs count");
            StateFolder();
            platform::VirtualClock clock;
            auto box = std::make_shared<sim::SimBox>(
                sim::Scenario::parse(std::string("[box]\nmodel = pro\n[chip demod]\ntype = ") + k.type +
                                     "\naddress = " + k.address +
                                     "\n[chip tuner]\ntype = stv6111\nbehind = demod\n[signal]\nseed = 1\n"
                                     "[carrier up]\nfrequency_khz = 1200300\nsymbol_rate_ks = 1000\n"
                                     "standard = dvbs\ncode_rate = 1/2\ncn_db = 10\nlevel_dbm = -50\n"),
                clock, sim::SimBox::Options{.strictTypes = true});
            auto* chip = dynamic_cast<sim::SignalDemodulator*>(box->chip("demod"));
            auto* tuner = dynamic_cast<sim::SimTunerChip*>(box->chip("tuner"));
            ASSERT_TRUE(chip && tuner);
            // The tuner at 1200000 kHz: N = 1200000 / (comparison / 2), no fraction, P = 2.
            for (std::uint32_t ref : {15000u, 16000u}) {
                const std::uint32_t n = 1200000 / (ref / 2);
                tuner->setReg(3, 0x02);
                tuner->setReg(4, static_cast<std::uint8_t>(n));
                tuner->setReg(5, static_cast<std::uint8_t>((n >> 8) & 1));
                tuner->setReg(6, 0);
                tuner->setReg(7, 0);
                if (std::fabs(tuner->loFrequencyKHz() - 1200000) < 1) break;
            }
            ASSERT_NEAR(tuner->loFrequencyKHz(), 1200000, 1);

            const double clockHz = chip->masterClockHz();
            ASSERT_GT(clockHz, 0);
            // The derotator word of an offset as the programs count it on this chip.
            const double sign = (hw::TraitsOf(k.programs).spectrumInverted ? -1 : 1) * (mirrored ? -1 : 1);
            auto word = [&](double hz) { return static_cast<std::int16_t>(std::nearbyint(sign * hz * 65536 / clockHz)); };
            const std::int16_t a = word(150000), b = word(450000);
            const std::int16_t low = std::min(a, b), up = std::max(a, b);
            const std::uint16_t sfrUp = 0x7FFF;
            ChipWrite(*chip, 0xF438, 0x46);  // CARCFG: the window below, not one around CFRINIT
            ChipWrite(*chip, 0xF442, static_cast<std::uint8_t>(up >> 8));
            ChipWrite(*chip, 0xF443, static_cast<std::uint8_t>(up));
            ChipWrite(*chip, 0xF446, static_cast<std::uint8_t>(low >> 8));
            ChipWrite(*chip, 0xF447, static_cast<std::uint8_t>(low));
            ChipWrite(*chip, 0xF448, static_cast<std::uint8_t>(word(300000) >> 8));
            ChipWrite(*chip, 0xF449, static_cast<std::uint8_t>(word(300000)));
            ChipWrite(*chip, 0xF460, static_cast<std::uint8_t>(sfrUp >> 8));
            ChipWrite(*chip, 0xF461, static_cast<std::uint8_t>(sfrUp));
            ChipWrite(*chip, 0xF462, 0);
            ChipWrite(*chip, 0xF463, 0);
            ChipWrite(*chip, 0xF414, 0xC9);  // DMDCFGMD: DVB-S and DVB-S2
            ChipWrite(*chip, 0xF53C, 0x00);  // PRVIT: every code rate
            ChipWrite(*chip, 0xF416, 0x15);  // cold start
            clock.advance(300000);
            EXPECT_EQ(chip->carrierIndex(1), mirrored ? -1 : 0);
            EXPECT_EQ(chip->stage(1), mirrored ? sim::SignalDemodulator::Stage::Searching
                                               : sim::SignalDemodulator::Stage::Stream);
        }
    }
}

// Every front end's AGC curve, read back through the programs' level table and offset of its NIM
// type as the level display reads it, gives the input level within the table's 1 dB steps; and the
// board's crystal is the one the programs' NIM table gives the type.
TEST(SignalModel, FrontEndLevelsReadBackThroughTheProgramsTables) {
    struct Board {
        sim::NimFrontEnd frontEnd;
        int nim;
    };
    const Board kBoards[] = {
        {sim::NimFrontEnd::STV0903WithSTV6110, 1}, {sim::NimFrontEnd::STV0913WithSTV6111, 2},
        {sim::NimFrontEnd::STV0903WithSTB6100, 3}, {sim::NimFrontEnd::STV0910WithSTV6120, 5},
        {sim::NimFrontEnd::STV0910WithAmplifiers, 6}, {sim::NimFrontEnd::STV0910WithTwoSTV6111, 7},
    };
    for (const Board& b : kBoards) {
        SCOPED_TRACE("NIM type " + std::to_string(b.nim));
        EXPECT_EQ(sim::CrystalOf(b.frontEnd), hw::ProfileOf(Nim(b.nim)).crystalHz);
        const auto curve = sim::AgcCurveOf(b.frontEnd);
        const int k = hw::RfLevelOffsetK(Nim(b.nim));
        for (double dbm = curve.front().levelDbm; dbm >= curve.back().levelDbm; dbm -= 0.5) {
            const auto tenths = hw::RfLevelFromAgcIqIn(Nim(b.nim), sim::AgcIqInForInputLevel(b.frontEnd, dbm));
            ASSERT_TRUE(tenths.has_value());
            EXPECT_NEAR(-*tenths / 10.0 - k, dbm, 1.0) << dbm << " dBm";
        }
        // Beyond the curve the reading stays at its ends.
        EXPECT_EQ(sim::AgcIqInForInputLevel(b.frontEnd, curve.front().levelDbm + 20), curve.front().agcIqIn);
        EXPECT_EQ(sim::AgcIqInForInputLevel(b.frontEnd, curve.back().levelDbm - 20), 0);
    }
}

}  // namespace
