// The frequency the tuner reports after a tuning request, on each NIM the simulated box can carry:
// the expert panel's read-out and the frequency the carrier displays are built on are the one the
// synthesiser was programmed to, never 0; and the expert panel's gain, bandwidth and register text
// of each of these tuners, all on the receiver core with no window.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../receiver/CoreTestSupport.h"
#include "common/receiver/ExpertControls.h"
#include "common/receiver/ExpertCore.h"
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

// The expert panel's tuner operations on each NIM's tuner without asking which chip it is: the
// gain bar (the STB6100's scale starts at -14 dB, the STV6111 has no gain), the bandwidth bar (the
// STV6111's starts at 12 MHz) and the register text (the STB6100's values marked "$", the STV6111's
// followed by " et " and, on the dual board, tuner B's registers).
TEST(TunerReadBack, GainBandwidthAndRegisterTextOfEachNimsTuner) {
    struct Expect {
        const char* gainText;  // after the gain bar is put at 5; nullptr: no gain, the text stays
        int bandWidthAt3;      // MHz written and read back for bar position 3
        int registers;
        bool dollar, joined;
    };
    const Expect expects[] = {
        {"10", 16, 8, false, false}, {nullptr, 18, 11, false, true}, {"-4", 16, 12, true, false},
        {"10", 16, 25, false, false}, {"10", 16, 25, false, false}, {nullptr, 18, 11, false, true},
    };
    static_assert(std::size(expects) == std::size(kNims));
    for (std::size_t n = 0; n < std::size(kNims); ++n) {
        const Nim& nim = kNims[n];
        const Expect& e = expects[n];
        SCOPED_TRACE(nim.name);
        rcvtest::CoreOnBox w(nim.scenario());
        ASSERT_TRUE(w.startup.running());
        vortle::rx::ExpertCore& x = w.core->expert();
        auto& c = x.controls();

        const std::string gainBefore = c["BaseBandGainTxt"].text();
        c.change("TbarBaseBandGain", 5, vortle::rx::Change::Always);
        EXPECT_EQ(c["BaseBandGainTxt"].text(), e.gainText ? e.gainText : gainBefore);
        if (e.gainText) {
            EXPECT_EQ(c.value("TbarBaseBandGain"), 5);
        }

        c.change("TBarBandWidth", 3, vortle::rx::Change::Always);
        EXPECT_EQ(x.LastTunerBandwidth(), e.bandWidthAt3);
        EXPECT_EQ(c["BandWidthTxt"].text(), std::to_string(e.bandWidthAt3));
        EXPECT_EQ(c.value("TBarBandWidth"), 3);

        x.showTunerRegisters();
        auto text = [&](const char* chipName) {
            auto* chip = dynamic_cast<sim::SimTunerChip*>(w.box->chip(chipName));
            std::string s;
            char b[16];
            for (int r = 0; chip && r < e.registers; ++r) {
                std::snprintf(b, sizeof b, e.dollar ? " $%X - " : " %X - ", static_cast<unsigned>(chip->reg(r)));
                s += b;
            }
            return s;
        };
        std::string expected = text(nim.tuners.front().name);
        if (e.joined) expected += " et " + (nim.tuners.size() > 1 ? text(nim.tuners[1].name) : std::string());
        EXPECT_EQ(c["RegTunertxt"].text(), expected);
    }
}
