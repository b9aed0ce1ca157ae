// The symbol-rate entry as the core decides it, no window built: the lowest rate a NIM takes
// (25 kS/s on the STV0910 in its low-rate mode, 65 kS/s on an STV0903), the low-rate mode a low
// rate switches on, and what follows the rate (range, analysis ring, tuner bandwidth, scan width,
// carrier loop, the wide-band search step).
#include <gtest/gtest.h>

#include <optional>

#include "../receiver/CoreTestSupport.h"
#include "TuningTestSupport.h"
#include "common/receiver/ExpertControls.h"
#include "sim/Scenario.h"

namespace {

namespace colour = vortle::rx::entry_colour;

TEST(SymbolRateMinimum, ExactlyTheMinimumIsTakenAndOneBelowIsRefused) {
    const std::string stv0910 = sim::Scenario::builtinText("default");
    const std::string stv0903 =
        "[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n[chip tuner]\ntype = stv6110\nbehind = demod\n";
    struct Case {
        const char* name;
        std::string scenario;
        const char* rate;
        std::uint32_t colour;
    } cases[] = {
        {"STV0910 at 25 kS/s", stv0910, "00025", colour::Accepted},
        {"STV0910 at 24 kS/s", stv0910, "00024", colour::Refused},
        {"STV0903 at 65 kS/s", stv0903, "00065", colour::Accepted},
        {"STV0903 at 64 kS/s", stv0903, "00064", colour::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rcvtest::CoreOnBox core(c.scenario);
        ASSERT_TRUE(core.startup.running());
        core.tuning().enterSymbolRate(c.rate);
        EXPECT_EQ(core.tuning().panel().symbolRateColour, c.colour);
    }
}

TEST(SymbolRateEntry, LowRatesSwitchTheLowRateModeAndRefuseWhatItCannotTake) {
    struct Case {
        const char* rate;
        bool lowChecked, lowEnabled;
        std::uint32_t colour;
        std::uint32_t masterClockDual;
    } cases[] = {
        {"01500", false, true, colour::Accepted, 135000000},
        // Below 80 kS/s the mode is forced on (45 MHz master clock); 60 kS/s is then accepted.
        {"00060", true, false, colour::Accepted, 45000000},
        // 20 kS/s lies below the 25 kS/s the mode takes.
        {"00020", true, false, colour::Refused, 45000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        rcvtest::CoreOnBox core(sim::Scenario::builtinText("default"));
        ASSERT_TRUE(core.startup.running());
        vortle::rx::TuningCore& t = core.tuning();
        t.symbolRateEdited(c.rate);
        EXPECT_EQ(t.panel().symbolRateColour, colour::EditedSymbolRate);
        t.enterSymbolRate(c.rate);
        EXPECT_EQ(t.panel().lowSymbolRate.checked, c.lowChecked);
        EXPECT_EQ(t.panel().lowSymbolRate.enabled, c.lowEnabled);
        EXPECT_EQ(t.panel().symbolRateColour, c.colour);
        EXPECT_EQ(core.core->hardware()->demod.MasterClockDual, c.masterClockDual);
        EXPECT_EQ(core.st().MinSymbolRate, c.lowChecked ? 25000u : 65000u);
    }
}

TEST(SymbolRateEntry, RangeRingBandwidthScanWidthAndCarrierLoopFollowTheRate) {
    constexpr std::uint16_t kPath2 = 0x200;
    constexpr std::uint16_t kCarfreq = 0xF43D - kPath2, kCarhdr = 0xF43E - kPath2;
    constexpr std::uint16_t kFfecfg = 0xF4D8 - kPath2, kVitscale = 0xF532 - kPath2, kVavsrvit = 0xF53D - kPath2;
    struct Case {
        int dvbMode;
        const char* rate;
        int srMax, ring, bandwidth, scanWidth;
        std::uint8_t carfreq;
        std::optional<std::uint8_t> carhdr;
        bool wideBand;  // the search's equaliser, FFE and Viterbi-scale step
    } cases[] = {
        {2, "00333", 2, 83, 0, 4, 0x3D, 0x40, false},
        {0, "00200", 2, 50, 0, 5, 0x7B, 0x40, false},
        {1, "00200", 2, 50, 0, 5, 0x9F, 0x40, false},
        {2, "27500", 0, 9166, 26, 0, 0x19, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        rcvtest::CoreOnBox core(sim::Scenario::builtinText("default"));
        ASSERT_TRUE(core.startup.running());
        vortle::rx::TuningCore& t = core.tuning();
        t.setLnbOffset(9750000, /*minus=*/true);
        t.enterFrequency("10491500", t.panel().offsetText);
        t.chooseDvbMode(c.dvbMode);
        sim::SimDemodulator& demod = *core.demod();
        const std::size_t mark = demod.writeLog().size();
        t.symbolRateEdited(c.rate);
        t.enterSymbolRate(c.rate);
        ASSERT_EQ(t.panel().frequencyColour, colour::Accepted);  // the entry re-tuned and searched
        EXPECT_EQ(t.panel().srMax.item, c.srMax);
        EXPECT_EQ(core.st().AnalysisRingTarget, c.ring);
        EXPECT_EQ(core.core->expert().controls().value("TBarBandWidth"), c.bandwidth);
        EXPECT_EQ(t.panel().scanWidth, c.scanWidth);
        using rxtuning::lastWrite;
        EXPECT_EQ(lastWrite(demod, kCarfreq, mark), c.carfreq);
        EXPECT_EQ(lastWrite(demod, kCarhdr, mark), c.carhdr);
        using W = std::optional<std::uint8_t>;
        EXPECT_EQ(lastWrite(demod, kFfecfg, mark), c.wideBand ? W(0x41) : std::nullopt);
        EXPECT_EQ(lastWrite(demod, kVitscale, mark), c.wideBand ? W(0x82) : std::nullopt);
        EXPECT_EQ(lastWrite(demod, kVavsrvit, mark), c.wideBand ? W(0x00) : std::nullopt);
        EXPECT_EQ(t.panel().vitscale, c.wideBand ? "$82" : "");
    }
    // The wide-band step starts where the tuner needs 32 MHz: round(SR x 2.25) kHz, halves to even.
    EXPECT_FALSE(vortle::rx::TuningCore::WideBandSignal(14221));  // 31997.25
    EXPECT_TRUE(vortle::rx::TuningCore::WideBandSignal(14222));   // 31999.5 rounds to 32000
}

}  // namespace
