// The frequency the tuner reports after a tuning request, on each NIM the simulated box can carry:
// the expert panel's read-out and the frequency the carrier displays are built on are the one the
// synthesiser was programmed to, never 0.
#include "TuningTestSupport.h"
#include "receiver/ExpertPanel.h"
#include "receiver/ExpertTunerPanel.h"

using namespace rxtuning;

namespace {

struct Nim {
    const char* name;
    hw::NimType type;
    const char* scenario;
    const char* tunerChip;  // the simulated chip in front of the receive path
};

const Nim kNims[] = {
    {"STV0903 and STV6110", hw::NimType::STV0903At0xD0, R"(
[box]
model = v2
[chip demod]
type = stv0903
address = 0xD0
[chip tuner]
type = stv6110
behind = demod
)",
     "tuner"},
    {"STV0913 and STV6111", hw::NimType::STV0913At0xD0, R"(
[box]
model = v2
[chip demod]
type = stv0913
address = 0xD0
[chip tuner]
type = stv6111
behind = demod
)",
     "tuner"},
    {"STV0903 and STB6100", hw::NimType::STV0903At0xD4, R"(
[box]
model = v2
[chip demod]
type = stv0903
address = 0xD4
[chip tuner]
type = stb6100
behind = demod
)",
     "tuner"},
    {"STV0910 and STV6120", hw::NimType::STV0910At0xD2, R"(
[box]
model = pro
[chip demod]
type = stv0910
[chip tuner]
type = stv6120
behind = demod
)",
     "tuner"},
    {"STV0910, STV6120 and amplifiers", hw::NimType::STV0910WithAmplifier, R"(
[box]
model = pro
[chip demod]
type = stv0910
[chip tuner]
type = stv6120
behind = demod
[chip lna1]
type = stvvglna
address = 0xC8
behind = demod
[chip lna2]
type = stvvglna
address = 0xCE
behind = demod
)",
     "tuner"},
    {"STV0910 and two STV6111", hw::NimType::STV0910At0xD6, R"(
[box]
model = pro
[chip demod]
type = stv0910
address = 0xD6
[chip tunerA]
type = stv6111
address = 0xC0
comparison_khz = 15000
behind = demod
[chip tunerB]
type = stv6111
address = 0xC6
comparison_khz = 15000
behind = demod
)",
     "tunerA"},
};

}  // namespace

TEST(TunerReadBack, EveryNimReportsTheFrequencyItsTunerWasProgrammedTo) {
    for (const Nim& nim : kNims) {
        SCOPED_TRACE(nim.name);
        StartedWindow w(nim.scenario);
        ASSERT_TRUE(w.started);
        ASSERT_EQ(w.frm->state().NimState, nim.type);
        receiver::Tuning& t = w.tuning();
        typeInto(t.mskSymbolRate, "01500");
        leave(t.mskSymbolRate);
        w.setLnb("09750000", "-");
        typeInto(t.mskFrequency, "10991500");
        leave(t.mskFrequency);

        auto* chip = dynamic_cast<sim::SimTunerChip*>(w.box->chip(nim.tunerChip));
        ASSERT_NE(chip, nullptr);
        const double lo = chip->loFrequencyKHz(1);
        // At the asked 1241000 kHz, or a pre-offset below it.
        EXPECT_NEAR(lo, 1241000, 1000);
        // The synthesiser's own arithmetic may round the last kHz the other way.
        const std::int32_t actual = w.frm->state().TunerActualFrequency;
        EXPECT_NEAR(actual, lo, 1.0);
        EXPECT_EQ(w.frm->state().TunerReadFrequency, static_cast<std::uint32_t>(actual));
        EXPECT_EQ(w.frm->expert().tuner().FreqMiseTxt->text(), QString::number(actual) + " kHz");
    }
}
