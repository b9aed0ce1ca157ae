// The receiver's tuning on the simulated box, the core driven with no window: what became of a
// frequency request (its colours, its log line, the tuner and the search), the RF input choice with
// the LNB supply and tone that follow it, the DVB mode words and code-rate choices, and the whole
// road from a frequency and a symbol rate to a locked demodulator in DVB-S and DVB-S2.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "../receiver/CoreTestSupport.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "sim/MpsseEngine.h"
#include "sim/Scenario.h"
#include "sim/chips/tuners/SimTuners.h"

namespace {

namespace colour = vortle::rx::entry_colour;
using vortle::rx::Change;
using vortle::rx::FecBoxGroup;
using vortle::rx::TuningCore;

constexpr std::uint16_t kPath2 = 0x200;

// The core started on a box (the built-in default scenario unless told), with the GPIO levels of
// the NIM bridge recorded from before the start-up.
struct TuningOnCore : rcvtest::CoreOnBox {
    int lowLevels = -1, highLevels = -1;

    explicit TuningOnCore(const std::string& scenario = sim::Scenario::builtinText("default"))
        : CoreOnBox(scenario, /*start=*/false) {
        box->addGpioObserver([this](int bridge, sim::GpioPort port, std::uint8_t, std::uint8_t now) {
            if (bridge != 0) return;
            (port == sim::GpioPort::Low ? lowLevels : highLevels) = now;
        });
        startup = core->StartUp();
    }
    // The core lets the box go while the levels it records are still there.
    ~TuningOnCore() {
        vortle::rx::ShutdownSide none;
        core->ShutDown(none, true);
        core.reset();
    }
    TuningCore& t() { return core->tuning(); }
    const vortle::rx::TuningPanel& panel() { return core->tuning().panel(); }
    // Local oscillator of the tuner in front of the receive path (kHz).
    double loKHz() {
        auto* tuner = dynamic_cast<sim::SimTunerChip*>(box->chip("tuner"));
        return tuner ? tuner->loFrequencyKHz(1) : std::nan("");
    }
    // The last value written to a demodulator register since the write log's entry `from`.
    std::optional<std::uint8_t> lastWrite(std::uint16_t reg, std::size_t from = 0) {
        std::optional<std::uint8_t> v;
        const auto& log = demod()->writeLog();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].reg == reg) v = log[i].value;
        return v;
    }
};

}  // namespace

TEST(TuningRequestCore, FrequencyAndOffsetTuneTheTunerBelowANarrowSignal) {
    TuningOnCore w;
    ASSERT_TRUE(w.startup.running());
    w.t().enterSymbolRate("01500");
    ASSERT_EQ(w.panel().symbolRateColour, colour::Accepted);
    w.t().setLnbOffset(9750000, true);
    // Sign "-" and offset 9750000: 10491500 asks for 741500 kHz; a 1500 kS/s signal is narrow,
    // so the tuner sits 750 kHz below it.
    w.t().enterFrequency("10491500", w.panel().offsetText);
    EXPECT_EQ(w.panel().frequencyColour, colour::Accepted);
    EXPECT_NEAR(w.loKHz(), 740750, 1);
    EXPECT_EQ(w.panel().ifAsked, "741500kHz");
    EXPECT_EQ(w.panel().frequencyOffset, "-750kHz");
    EXPECT_EQ(w.st().TunerActualFrequency, static_cast<std::int32_t>(std::lround(w.loKHz())));
    // A frequency below the offset is taken the other way.
    w.t().enterFrequency("09000000", w.panel().offsetText);
    EXPECT_EQ(w.panel().ifAsked, "750000kHz");
    EXPECT_NEAR(w.loKHz(), 749250, 1);
    EXPECT_EQ(w.panel().frequencyColour, colour::Accepted);
}

TEST(TuningRequestCore, FieldColoursTellWhatBecameOfTheRequest) {
    struct Case {
        const char* name;
        const char* frequency;
        std::uint32_t colour;
        const char* line;  // expected in the log (or null)
        std::function<void(TuningOnCore&)> before;
    } cases[] = {
        {"accepted", "10491500", colour::Accepted, nullptr, {}},
        // The refusal names the tuner frequency after the 750 kHz pre-offset, not the typed one.
        {"above the tuner's range", "12300000", colour::Refused, "Bad frequency: 2549250", {}},
        // 100000 kHz is already below the tuner's 144000: refused rather than pulled up to the limit.
        {"narrow signal below the range", "09850000", colour::Refused, "Bad frequency: 100000", {}},
        {"not a number", "1049x500", colour::EditedFrequency, "Could not convert frequency 1049x500 .", {}},
        {"tuner write fails", "10491500", colour::NotTuned, nullptr,
         [](TuningOnCore& b) { b.box->injectStatus({"Write", 0, platform::FT_IO_ERROR, 0, 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningOnCore w;
        ASSERT_TRUE(w.startup.running());
        w.t().enterSymbolRate("01500");
        w.t().setLnbOffset(9750000, true);
        w.t().enterFrequency("10492000", w.panel().offsetText);
        const double before = w.loKHz();
        const int searches = w.st().SearchCounter;
        if (c.before) c.before(w);

        // As typed: the edited colour first, then the request.
        w.t().frequencyEdited(c.frequency, w.panel().offsetText);
        w.t().enterFrequency(c.frequency, w.panel().offsetText);
        w.box->clearInjectedStatuses();
        EXPECT_EQ(w.panel().frequencyColour, c.colour);
        if (c.line) {
            EXPECT_TRUE(w.logged(c.line)) << c.line;
        }
        if (c.colour == colour::Accepted) {
            EXPECT_NEAR(w.loKHz(), 740750, 1);
            EXPECT_EQ(w.st().SearchCounter, searches + 1);
        } else {
            // Nothing tuned, no search: the tuner keeps the previous frequency.
            EXPECT_EQ(w.loKHz(), before);
            EXPECT_EQ(w.st().SearchCounter, searches);
        }
    }
}

// A new request tells the window to forget the station the last one received; the FEC mode
// choice tells it to forget the listed station messages.
TEST(TuningRequestCore, NewRequestAndModeChoiceSayWhatIsForgotten) {
    TuningOnCore w;
    ASSERT_TRUE(w.startup.running());
    int programCleared = 0, stationsCleared = 0;
    w.t().programTextsCleared.connect([&] { ++programCleared; });
    w.t().stationFieldsCleared.connect([&] { ++stationsCleared; });
    w.t().enterFrequency("10491500", w.panel().offsetText);
    EXPECT_EQ(programCleared, 1);
    EXPECT_EQ(stationsCleared, 0);
    w.t().chooseFecMode(w.panel().fecMode == 1 ? 0 : 1);
    EXPECT_EQ(stationsCleared, 1);
}

TEST(LnbControlCore, RfInputChoiceReappliesThatInputsSupplyAndTone) {
    // A Pro2 board: two LNB supplies, the LNB controls follow the chosen RF input.
    TuningOnCore w("[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n");
    ASSERT_TRUE(w.startup.running());
    ASSERT_TRUE(w.st().BoxModel.Pro2);
    TuningCore& t = w.t();
    constexpr std::uint16_t kToneModeA = 0xF742, kToneModeB = 0xF702;  // P2_DISTXCFG, P1_DISTXCFG

    t.chooseRfInput(1);
    EXPECT_EQ(w.panel().lnb.caption, "B_Volt");
    t.chooseLnbSupply(2);  // 18 V on input B: upper nibble of the low byte 0x3
    t.chooseTone(1);       // tone on: mode 0 in path 1's generator
    EXPECT_EQ(w.lowLevels & 0xF0, 0x30);
    EXPECT_EQ(w.lastWrite(kToneModeB), 0x00);

    t.chooseRfInput(0);
    EXPECT_EQ(w.panel().lnb.caption, "A_Volt");
    EXPECT_EQ(w.panel().tone.caption, "A_22kHz");
    t.chooseLnbSupply(1);  // 13 V on input A: high bit 4 on, bit 7 off
    t.chooseTone(0);       // tone off: mode 2 in path 2's generator
    EXPECT_EQ(w.highLevels & 0x90, 0x10);
    EXPECT_EQ(w.lastWrite(kToneModeA), 0x02);

    // Back to B: the items and the writes of B come back.
    const std::size_t mark = w.demod()->writeLog().size();
    w.lowLevels = -1;
    t.chooseRfInput(1);
    EXPECT_EQ(w.panel().lnb.item, 2);
    EXPECT_EQ(w.panel().tone.item, 1);
    EXPECT_EQ(w.panel().tone.caption, "B_22kHz");
    EXPECT_EQ(w.lastWrite(kToneModeB, mark), 0x00);
    EXPECT_EQ(w.st().LnbSupplyB, 18);
    EXPECT_EQ(w.st().LnbSupplyA, 13);
    // And to A again: 13 V is written back on input A (its lines were left as they were).
    t.chooseRfInput(0);
    EXPECT_EQ(w.panel().lnb.item, 1);
    EXPECT_EQ(w.highLevels & 0x90, 0x10);
    EXPECT_EQ(w.lastWrite(kToneModeA, mark), 0x02);
}

TEST(DvbModeCore, ModeWordsCodeRateMaskAndFallBackToAuto) {
    TuningOnCore w;
    ASSERT_TRUE(w.startup.running());
    TuningCore& t = w.t();
    constexpr std::uint16_t kDmdcfgmd = 0xF414 - kPath2, kPrvit = 0xF53C - kPath2;
    t.chooseFecMode(0);  // FEC mode 'Auto'
    struct Case {
        int item;
        std::uint8_t word;
        const char* standard;  // kept for the picture report
    } cases[] = {{0, 0x59, "DVB-S"}, {1, 0x99, "DVB-S2"}, {2, 0xD9, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const int searches = w.st().SearchCounter;
        t.chooseDvbMode(c.item, Change::Always);
        EXPECT_EQ(w.demod()->reg(kDmdcfgmd) & 0xC0, c.word & 0xC0);
        EXPECT_GT(w.st().SearchCounter, searches);  // re-tuned and searched again
        EXPECT_EQ(w.st().InfoProgramTxt, c.standard);
    }

    // 'Manual' while the mode is 'Auto' falls back to 'Auto'.
    t.chooseFecMode(1);
    EXPECT_EQ(w.panel().fecMode, 0);

    // DVB-S manual with only 3/4 and 5/6 allowed: the group takes 5/6 and PRVIT its bit alone.
    t.chooseDvbMode(0);
    for (int i = 0; i < 13; ++i) t.fecBoxClicked(FecBoxGroup::CodeRate, i, false);
    t.fecBoxClicked(FecBoxGroup::CodeRate, 6, true);  // Cbox34
    t.fecBoxClicked(FecBoxGroup::CodeRate, 8, true);  // Cbox56
    t.chooseDvbsRate(0);
    t.chooseFecMode(1);
    EXPECT_EQ(w.panel().dvbsRate.item, 4);
    EXPECT_EQ(w.demod()->reg(kPrvit), 0x48);
    EXPECT_EQ(w.panel().modulation.item, 0);
    EXPECT_FALSE(w.panel().modulation.enabled);
}

TEST(DvbModeCore, ManualS2TakesModulationAndCodeRateFromTheBoxesWithinWhatTheNimReceives) {
    TuningOnCore w;
    ASSERT_TRUE(w.startup.running());
    TuningCore& t = w.t();
    for (int i = 0; i < 13; ++i) t.fecBoxClicked(FecBoxGroup::CodeRate, i, false);
    t.fecBoxClicked(FecBoxGroup::CodeRate, 5, true);  // Cbox23
    t.fecBoxClicked(FecBoxGroup::CodeRate, 6, true);  // Cbox34
    t.setFecBox(FecBoxGroup::Modulation, 0, false);   // no QPSK: 8PSK is the first modulation checked
    t.chooseDvbMode(1);
    const int searches = w.st().SearchCounter;
    t.chooseFecMode(1, Change::Always);
    EXPECT_EQ(w.panel().modulation.item, 1);
    EXPECT_TRUE(w.panel().s2Rates[1].shown);
    EXPECT_FALSE(w.panel().s2Rates[0].shown);
    EXPECT_EQ(w.panel().s2Rates[1].item, 2);  // '3/4', the highest checked rate 8PSK lists
    EXPECT_GT(w.st().SearchCounter, searches);

    // The STV0910 takes 32APSK; an STV0903 board takes nothing above 8PSK.
    t.chooseModulation(3);
    EXPECT_EQ(w.panel().modulation.item, 3);
    TuningOnCore v2("[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n[chip tuner]\ntype = stv6110\nbehind = demod\n");
    ASSERT_TRUE(v2.startup.running());
    ASSERT_EQ(hw::NimNumber(v2.st().NimState), 1);
    v2.t().chooseDvbMode(1);
    v2.t().chooseModulation(2);
    EXPECT_EQ(v2.panel().modulation.item, -1);
}

// From a frequency and a symbol rate to a locked demodulator, with the DVB mode and FEC choice the
// core's start-up applied from the settings (DVB-S; DVB-S2 chosen for the DVB-S2 carrier): the
// carrier locked is the one asked for.
TEST(EndToEndCore, ReceiverLocksOnSimulatedCarriersInBothStandards) {
    const struct {
        const char* name;
        std::uint32_t frequencyKHz, symbolRateKs;
        int dvbMode;   // chosen before the request: the settings' (DVB-S) or DVB-S2
        int standard;  // DMDSTATE bits 6..5: 2 DVB-S2, 3 DVB-S
    } cases[] = {
        {"DVB-S 3/4 at 1500 kS/s", 1255000, 1500, 0, 3},
        {"DVB-S2 8PSK at 2000 kS/s", 1268000, 2000, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuningOnCore w;
        ASSERT_TRUE(w.startup.running());
        ASSERT_EQ(w.panel().dvbMode, 0);  // the settings' default
        w.t().chooseDvbMode(c.dvbMode);
        w.t().setSymbolRate(c.symbolRateKs);
        w.t().setLnbOffset(0, true);
        w.t().tuneTo(c.frequencyKHz);
        ASSERT_EQ(w.panel().frequencyColour, colour::Accepted);

        hw::StvDemod& demod = w.core->hardware()->demod;
        bool locked = false;
        std::uint8_t dmdstate = 0, dstatus = 0, vit = 0, pdel = 0, ts = 0;
        for (int ms = 0; ms < 2000 && !locked; ms += 10) {
            w.clock.advance(10000);
            ASSERT_TRUE(hw::GetDemodStatus(demod, dmdstate, dstatus, vit, pdel, ts, demod.PathOffset));
            locked = (dstatus & 0x08) && (ts & 0x80);
        }
        ASSERT_TRUE(locked) << "DSTATUS $" << std::hex << int(dstatus) << " TSSTATUS $" << int(ts);
        EXPECT_EQ((dmdstate >> 5) & 3, c.standard);
        std::uint32_t sr = 0;
        std::int32_t deviation = 0;
        ASSERT_TRUE(hw::GetSymbolRateP2(demod, sr, deviation));
        EXPECT_NEAR(sr, c.symbolRateKs * 1000.0, c.symbolRateKs * 10.0);
        std::int32_t offset = 0;
        ASSERT_TRUE(hw::GetCarrierOffset(demod, w.st().NimState, offset, demod.PathOffset));
        EXPECT_NEAR(offset, -w.st().DeviationTarget, 100) << "carrier offset " << offset;
    }
}
