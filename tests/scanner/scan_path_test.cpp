// Path 1 for the sweep on the simulated box: the derotator move, the tuning of the scan centre,
// the demodulator set-up and the register controls, as the demodulator sees their writes; and a
// sweep whose derotator writes fail stays where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/ScanPath.h"
#include "scanner/ScannerStartup.h"
#include "scanner/Sweep.h"
#include "sim/Scenario.h"
#include "sim/chips/tuners/SimTuners.h"
#include "tests/box/BoxTestSupport.h"

namespace {

using W = sim::SimDemodulator::Write;
namespace r = hw::reg;

struct Path1 : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw;
    std::vector<std::string> log;
    scanner::ScanPathTuning tuning;

    Path1()
        : SimulatedBox(sim::Scenario::builtinText("default")),
          hw(*ftdi, messages, clock, hw::I2cProfile::TwoPhase()),
          tuning(hw.demod, hw.tuners, hw::NimType::STV0910At0xD2, [this](const std::string& s) { log.push_back(s); }) {
        EXPECT_EQ(scanner::ScannerStartup(hw, bs, messages, {}).Run().kind, scanner::StartupOutcome::Kind::Ready);
        demod()->clearWriteLog();
    }
};

// A path whose derotator writes can be made to fail, and whose derotator reads back the offset
// asked moved by `taken` kHz (none: the read fails).
struct ScriptedPath : scanner::ScanPathAccess {
    bool writes = true;
    std::vector<std::int32_t> asked;
    std::optional<std::int32_t> taken = 0;
    bool SetDerotatorOffset(std::int32_t hz) override {
        asked.push_back(hz);
        return writes;
    }
    bool ReadAgc2Mean(int, std::uint32_t& mean) override {
        mean = 500;
        return true;
    }
    bool ReadCarrierOffset(std::int32_t& kHz) override {
        if (!taken) return false;
        kHz = static_cast<std::int32_t>(std::lround(asked.back() / 1000.0)) + *taken;
        return true;
    }
};

scanner::SweepGeometry SixMHzBand() {
    scanner::SweepGeometry g;
    g.ScanWidth = 6000;
    g.CentreIF = 746500;
    g.ComputeStep();
    g.ComputeBand();
    return g;
}

}  // namespace

TEST(ScanPath1, DerotatorMoveStopsWritesWaitsAndRestarts) {
    Path1 p;
    scanner::DemodScanPath path(p.hw.demod, &p.clock);
    for (std::int32_t hz : {-1000000, 0}) {
        p.demod()->clearWriteLog();
        const std::int64_t t0 = p.clock.nowMicros();
        ASSERT_TRUE(path.SetDerotatorOffset(hz));
        const std::uint16_t w = scanner::DemodScanPath::DerotatorWord(hz, p.hw.demod.MasterClockDual);
        const std::vector<W> want = {{r::DMDISTATE, 0x1C},
                                     {r::CFRINIT1, static_cast<std::uint8_t>(w >> 8)},
                                     {r::CFRINIT0, static_cast<std::uint8_t>(w & 0xFF)},
                                     {r::DMDISTATE, 0x18}};
        EXPECT_EQ(p.demod()->writeLog(), want) << hz;
        EXPECT_GE(p.clock.nowMicros() - t0, 2000);
    }
    p.demod()->clearWriteLog();
    p.demod()->failWriteAt(2);
    EXPECT_FALSE(path.SetDerotatorOffset(5000));
    EXPECT_EQ(p.demod()->writeLog().size(), 1u);  // nothing after the failed write
}

TEST(ScanPath1, AFailedDerotatorWriteKeepsTheSweepOnItsPoint) {
    ScriptedPath path;
    platform::VirtualClock clock;
    scanner::BandSweep sw(path, clock);
    sw.Geometry = SixMHzBand();
    sw.Restart();
    const std::int32_t start = sw.CFRHzWanted;
    sw.Step();
    EXPECT_EQ(sw.CFRHzWanted, start + 44944);
    path.writes = false;
    sw.Step();
    sw.Step();
    EXPECT_EQ(sw.CFRHzWanted, start + 44944);
    EXPECT_EQ(path.asked.back(), start + 2 * 44944);  // the same point is tried again
    EXPECT_GE(clock.nowMicros(), 3 * 10000);          // 10 ms of settling per tick on step 2
}

// The sample's frequency comes from the offset the derotator took, as read back, not from the
// one asked; a failed read leaves the last offset read in force.
TEST(ScanPath1, SamplesTakeTheOffsetTheDerotatorTook) {
    ScriptedPath path;
    platform::VirtualClock clock;
    scanner::BandSweep sw(path, clock);
    sw.Geometry = SixMHzBand();
    sw.ScanTunerFrequency = 746500;
    sw.LNBOffset = 9750000;
    sw.CalibrationPPM = 10;  // 7 kHz at the tuner's frequency
    sw.Restart();
    path.taken = 3;
    const scanner::BandSweep::Tick first = sw.Step();
    const auto taken = static_cast<std::int32_t>(std::lround(sw.CFRHzWanted / 1000.0)) + 3;
    EXPECT_TRUE(first.CarrierOffsetRead);
    EXPECT_EQ(first.CarrierOffsetkHz, taken);
    EXPECT_EQ(sw.CarrierOffsetP1, taken);
    EXPECT_EQ(first.SampleFreq, static_cast<std::uint32_t>(746500 + taken + 9750000 - 7));

    path.taken.reset();
    const scanner::BandSweep::Tick second = sw.Step();
    EXPECT_FALSE(second.CarrierOffsetRead);
    EXPECT_EQ(second.CarrierOffsetkHz, taken);
    EXPECT_EQ(second.SampleFreq, first.SampleFreq);
}

// On the box: the offset read back is the one the derotator's word holds, within one register step
// of the offset asked, with the sign of the NIM type; a refused read says so.
TEST(ScanPath1, DerotatorOffsetReadBack) {
    Path1 p;
    scanner::DemodScanPath path(p.hw.demod, &p.clock, {}, hw::NimType::STV0910At0xD2);
    const double stepKHz = p.hw.demod.MasterClockDual / 65536.0 / 1000.0;
    for (std::int32_t hz : {-3000000, -44944, 0, 1234567}) {
        ASSERT_TRUE(path.SetDerotatorOffset(hz));
        std::int32_t kHz = 0;
        ASSERT_TRUE(path.ReadCarrierOffset(kHz));
        EXPECT_NEAR(kHz, hz / 1000.0, stepKHz + 1) << hz;
        const auto word =
            static_cast<std::int16_t>(scanner::DemodScanPath::DerotatorWord(hz, p.hw.demod.MasterClockDual));
        EXPECT_EQ(kHz, -hw::CarrierOffsetKHz(word * 256, p.hw.demod.MasterClockDual)) << hz;
    }
    p.demod()->failReadsOf(r::CFR2);
    std::int32_t kHz = 0;
    EXPECT_FALSE(path.ReadCarrierOffset(kHz));
}

// A sweep step on the bus: the derotator's stop and start word in one round trip and its restart
// in another (the settling wait lies between them), the offset it took in one, each AGC2 sample
// in one.
TEST(ScanPath1, SweepStepTransfersGoInBatches) {
    Path1 p;
    scanner::DemodScanPath path(p.hw.demod, &p.clock, {}, hw::NimType::STV0910At0xD2);
    auto roundTrips = [&](const std::function<bool()>& op) {
        p.box->mpsse(0).resetTraffic();
        EXPECT_TRUE(op());
        return p.box->mpsse(0).traffic().reads;
    };
    EXPECT_EQ(roundTrips([&] { return path.SetDerotatorOffset(-1000000); }), 2u);
    std::int32_t kHz = 0;
    EXPECT_EQ(roundTrips([&] { return path.ReadCarrierOffset(kHz); }), 1u);
    EXPECT_NEAR(kHz, -1000, p.hw.demod.MasterClockDual / 65536.0 / 1000.0 + 1);
    std::uint32_t mean = 0;
    EXPECT_EQ(roundTrips([&] { return path.ReadAgc2Mean(5, mean); }), 5u);
}

TEST(ScanPath1, ScanCentreFromTheFields) {
    Path1 p;
    scanner::ScanCentre c;
    EXPECT_EQ(p.tuning.TuneCentre("10492500", "09750000", true, 10.0, c), scanner::ScanPathTuning::CentreResult::Tuned);
    EXPECT_EQ(c.TunerFreqAsked, 742507u);  // 742500 + Round(7.425)
    EXPECT_EQ(c.LNBOffset, 9750000u);
    EXPECT_EQ(c.CentreIF, 742507u);
    EXPECT_EQ(static_cast<std::int64_t>(c.TunerFreqSet) - c.TunerPreOffset, 742507);

    scanner::ScanCentre same = c;
    EXPECT_EQ(p.tuning.TuneCentre("99999999", "09750000", true, 0, same), scanner::ScanPathTuning::CentreResult::Unchanged);
    EXPECT_EQ(same.TunerFreqAsked, c.TunerFreqAsked);
    EXPECT_EQ(p.tuning.TuneCentre("10492x00", "09750000", true, 0, same), scanner::ScanPathTuning::CentreResult::BadInput);
    EXPECT_EQ(p.log.back(), "Could not convert frequency 10492x00 .");
    EXPECT_EQ(p.tuning.TuneCentre("00100000", "00000000", false, 0, same),
              scanner::ScanPathTuning::CentreResult::OutOfRange);
    EXPECT_EQ(p.log.back(), "Bad frequency: 100000");
    EXPECT_EQ(same.TunerFreqAsked, c.TunerFreqAsked);
}

// The single-path NIM (type 1: the STV0903 and its STV6110): the scan centre tunes its one tuner,
// a failed write names that tuner; the derotator word is the offset negated, in the single-path
// master clock, and what the derotator takes comes back with the offset's sign.
TEST(ScanPath1, SinglePathNimTunesItsOneTunerAndNegatesTheWord) {
    const std::string box = "[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n";
    const std::string tuner = "[chip tuner]\ntype = stv6110\nbehind = demod\n";
    for (bool withTuner : {true, false}) {
        boxtest::SimulatedBox b(box + (withTuner ? tuner : ""));
        platform::RecordingMessageSink messages;
        vortle::box::BoxState bs;
        vortle::box::BoxHardware hw(*b.ftdi, messages, b.clock, hw::I2cProfile::TwoPhase());
        ASSERT_EQ(scanner::ScannerStartup(hw, bs, messages, {}).Run().kind, scanner::StartupOutcome::Kind::Ready);
        ASSERT_EQ(bs.NimState, hw::NimType::STV0903At0xD0);
        std::vector<std::string> log;
        scanner::ScanPathTuning t(hw.demod, hw.tuners, bs.NimState, [&](const std::string& s) { log.push_back(s); });
        scanner::ScanCentre c;
        const auto r = t.TuneCentre("10496500", "09750000", true, 0, c);
        if (!withTuner) {
            EXPECT_EQ(r, scanner::ScanPathTuning::CentreResult::TunerFailed);
            EXPECT_EQ(log, std::vector<std::string>{" PROBLEME Ecriture freq kHz STV6110"});
            continue;
        }
        ASSERT_EQ(r, scanner::ScanPathTuning::CentreResult::Tuned);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(c.CentreIF, 746500u);
        EXPECT_EQ(static_cast<std::int64_t>(c.TunerFreqSet) - c.TunerPreOffset, 746500);
        auto* chip = dynamic_cast<sim::SimTunerChip*>(b.box->chip("tuner"));
        ASSERT_NE(chip, nullptr);
        EXPECT_NEAR(chip->loFrequencyKHz(1), c.TunerFreqSet, 1.0);

        scanner::DemodScanPath path(hw.demod, &b.clock, {}, bs.NimState);
        EXPECT_EQ(t.MasterClock(), hw.demod.MasterClock);
        for (std::int32_t hz : {-3000000, 44944}) {
            b.demod()->clearWriteLog();
            ASSERT_TRUE(path.SetDerotatorOffset(hz));
            const std::uint16_t w = scanner::DemodScanPath::DerotatorWord(-hz, hw.demod.MasterClock);
            EXPECT_NE(std::find(b.demod()->writeLog().begin(), b.demod()->writeLog().end(),
                                W{r::CFRINIT1, static_cast<std::uint8_t>(w >> 8)}),
                      b.demod()->writeLog().end()) << hz;
            EXPECT_NEAR(path.DerotatorTakesHz(hz), hz, hw.demod.MasterClock / 65536.0) << hz;
        }
    }
}

TEST(ScanPath1, ProgrammedForTheSweep) {
    Path1 p;
    p.demod()->setReg(r::DMDCFGMD, 0xFF);
    ASSERT_TRUE(p.tuning.ProgramForSweep(false));
    const std::vector<W> want = {{r::DMDISTATE, 0x1C}, {r::CARCFG, 0x06}, {r::CAR2CFG, 0x06},
                                 {r::CARFREQ, 0x00},   {r::DMDCFGMD, 0xF5}};
    EXPECT_EQ(p.demod()->writeLog(), want);
    p.demod()->clearWriteLog();
    ASSERT_TRUE(p.tuning.ProgramForSweep(true));
    EXPECT_EQ(p.demod()->writeLog().back(), (W{r::DMDCFGMD, 0xF4}));

    // A failed second-loop write ends the sequence; other failures are logged and it goes on.
    p.demod()->clearWriteLog();
    p.demod()->failWriteAt(3);
    EXPECT_FALSE(p.tuning.ProgramForSweep(false));
    p.demod()->clearWriteFailure();
    EXPECT_EQ(p.demod()->writeLog().size(), 2u);
    EXPECT_EQ(p.log.back(), "raté3");
    // A refused read is logged and the sequence goes on.
    p.demod()->clearWriteLog();
    p.demod()->failReadsOf(r::CARFREQ);
    EXPECT_FALSE(p.tuning.ProgramForSweep(false));
    p.demod()->clearReadFailures();
    EXPECT_EQ(p.demod()->writeLog().size(), 5u);
    EXPECT_EQ(p.log.back(), "raté1");
}

TEST(ScanPath1, RegisterControls) {
    Path1 p;
    const std::pair<int, std::uint8_t> algo[] = {{0, 0}, {2, 21}, {4, 24}, {7, 28}, {10, 17}, {11, 24}};
    for (const auto& [item, code] : algo) EXPECT_EQ(scanner::ScanPathTuning::SearchAlgoCode(item), code) << item;

    p.demod()->setReg(r::DMDISTATE, 0x15);
    ASSERT_TRUE(p.tuning.SetDmdCfgMd(0xC1));
    EXPECT_EQ(p.demod()->writeLog(), (std::vector<W>{{r::DMDISTATE, 0x1C}, {r::DMDCFGMD, 0xC1}, {r::DMDISTATE, 0x15}}));
    p.demod()->clearWriteLog();
    p.demod()->failWriteAt(2);
    EXPECT_FALSE(p.tuning.SetCarCfg(0x44));
    p.demod()->clearWriteFailure();
    EXPECT_EQ(p.log.back(), " problème écriture CARCFG");

    p.demod()->clearWriteLog();
    p.demod()->setReg(r::TSCFGH, 0x80);
    ASSERT_TRUE(p.tuning.ResetTsBlock());
    EXPECT_EQ(p.demod()->writeLog(), (std::vector<W>{{r::TSCFGH, 0x80}, {r::TSCFGH, 0x81}, {r::TSCFGH, 0x80}}));

    p.demod()->clearWriteLog();
    ASSERT_TRUE(p.tuning.SetCFRAllzero());
    EXPECT_EQ(p.demod()->writeLog().front(), (W{r::CARCFG, 0x44}));
    EXPECT_EQ(p.demod()->writeLog().size(), 9u);  // CARCFG, then CFRINIT, CFRUP, CFRLOW and CFRINC
}
