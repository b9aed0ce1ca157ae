// The lowest symbol rate a NIM takes is accepted exactly, and one kS/s less is refused: 25 kS/s on
// the STV0910 in its low-rate mode, 65 kS/s on an STV0903.
#include "TuningTestSupport.h"

using namespace rxtuning;

namespace {

TEST(SymbolRateMinimum, ExactlyTheMinimumIsTakenAndOneBelowIsRefused) {
    const std::string stv0903 =
        "[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n[chip tuner]\ntype = stv6110\nbehind = demod\n";
    struct Case {
        const char* name;
        std::string scenario;
        const char* rate;
        gdi::TColor colour;
    } cases[] = {
        {"STV0910 at 25 kS/s", defaultScenario(), "00025", gdi::clLime},
        {"STV0910 at 24 kS/s", defaultScenario(), "00024", gdi::clRed},
        {"STV0903 at 65 kS/s", stv0903, "00065", gdi::clLime},
        {"STV0903 at 64 kS/s", stv0903, "00064", gdi::clRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedWindow w(c.scenario);
        ASSERT_TRUE(w.started);
        receiver::Tuning& t = w.tuning();
        typeInto(t.mskSymbolRate, c.rate);
        leave(t.mskSymbolRate);
        EXPECT_EQ(t.mskSymbolRate->Color(), c.colour);
    }
}

}  // namespace
