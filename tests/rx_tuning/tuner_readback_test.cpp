// The frequency the tuner reports after a tuning request, on each NIM the simulated box can carry:
// the expert panel's read-out and the frequency the carrier displays are built on are the one the
// synthesiser was programmed to, never 0. The core is driven with no window.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../receiver/CoreTestSupport.h"
#include "common/receiver/ExpertControls.h"
#include "sim/chips/tuners/SimTuners.h"

namespace {

struct Chip {
    const char* name;
    const char* type;
    const char* address;
    const char* extra;  // further keys of the chip, or nothing
};

struct Nim {
    const char* name;
    hw::NimType type;
    const char* model;
    Chip demod;
    std::vector<Chip> tuners;  // the first is in front of the receive path

    std::string scenario() const {
        std::string s = std::string("[box]\nmodel = ") + model + "\n";
        auto add = [&s](const Chip& c, bool behind) {
            s += std::string("[chip ") + c.name + "]\ntype = " + c.type + "\naddress = " + c.address + "\n";
            if (c.extra) s += std::string(c.extra) + "\n";
            if (behind) s += "behind = demod\n";
        };
        add(demod, false);
        for (const Chip& t : tuners) add(t, true);
        return s;
    }
};

const Nim kNims[] = {
    {"STV0903 and STV6110", hw::NimType::STV0903At0xD0, "v2", {"demod", "stv0903", "0xD0", nullptr},
     {{"tuner", "stv6110", "0xC0", nullptr}}},
    {"STV0913 and STV6111", hw::NimType::STV0913At0xD0, "v2", {"demod", "stv0913", "0xD0", nullptr},
     {{"tuner", "stv6111", "0xC0", nullptr}}},
    {"STV0903 and STB6100", hw::NimType::STV0903At0xD4, "v2", {"demod", "stv0903", "0xD4", nullptr},
     {{"tuner", "stb6100", "0xC0", nullptr}}},
    {"STV0910 and STV6120", hw::NimType::STV0910At0xD2, "pro", {"demod", "stv0910", "0xD2", nullptr},
     {{"tuner", "stv6120", "0xC0", nullptr}}},
    {"STV0910, STV6120 and amplifiers", hw::NimType::STV0910WithAmplifier, "pro", {"demod", "stv0910", "0xD2", nullptr},
     {{"tuner", "stv6120", "0xC0", nullptr}, {"lna1", "stvvglna", "0xC8", nullptr}, {"lna2", "stvvglna", "0xCE", nullptr}}},
    {"STV0910 and two STV6111", hw::NimType::STV0910At0xD6, "pro", {"demod", "stv0910", "0xD6", nullptr},
     {{"tunerA", "stv6111", "0xC0", "comparison_khz = 15000"}, {"tunerB", "stv6111", "0xC6", "comparison_khz = 15000"}}},
};

}  // namespace

TEST(TunerReadBack, EveryNimReportsTheFrequencyItsTunerWasProgrammedTo) {
    for (const Nim& nim : kNims) {
        SCOPED_TRACE(nim.name);
        rcvtest::CoreOnBox core(nim.scenario());
        ASSERT_TRUE(core.startup.running());
        ASSERT_EQ(core.st().NimState, nim.type);
        vortle::rx::TuningCore& t = core.tuning();
        t.enterSymbolRate("01500");
        t.setLnbOffset(9750000, /*minus=*/true);
        t.enterFrequency("10991500", t.panel().offsetText);

        auto* chip = dynamic_cast<sim::SimTunerChip*>(core.box->chip(nim.tuners.front().name));
        ASSERT_NE(chip, nullptr);
        const double lo = chip->loFrequencyKHz(1);
        // At the asked 1241000 kHz, or a pre-offset below it.
        EXPECT_NEAR(lo, 1241000, 1000);
        // The synthesiser's own arithmetic may round the last kHz the other way.
        const std::int32_t actual = core.st().TunerActualFrequency;
        EXPECT_NEAR(actual, lo, 1.0);
        EXPECT_EQ(core.st().TunerReadFrequency, static_cast<std::uint32_t>(actual));
        EXPECT_EQ(core.core->expert().controls()["FreqMiseTxt"].text(), std::to_string(actual) + " kHz");
    }
}
