// The lowest symbol rate a NIM takes is accepted exactly, and one kS/s less is refused: 25 kS/s on
// the STV0910 in its low-rate mode, 65 kS/s on an STV0903. The core decides; no window is built.
#include <gtest/gtest.h>

#include "../receiver/CoreTestSupport.h"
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

}  // namespace
