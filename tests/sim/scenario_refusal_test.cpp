// Scenarios whose faults could never fire, or whose numbers make no sense, are refused when the
// box is built, naming the file, the line and the reason; the shipped scenarios still build.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/SimBox.h"
#include "tests/sim/SimTestSupport.h"

namespace {

const std::string kBox = "[box]\nmodel = pro\nstate_folder = /nonexistent-vortle-sim\n";  // lines 1 to 3
const std::string kDemod = "[chip demod]\ntype = stv0910-signal\naddress = 0xD2\n";       // 3 more lines

// Parsing and building the box are where refusals happen, so a scenario error escapes as
// sim::ScenarioError. With strictTypes set, an unknown chip type is refused rather than only
// listed.
void BuildBox(const std::string& text, const std::string& origin = "<t>") {
    platform::VirtualClock clock;
    sim::SimBox::Options o;
    o.strictTypes = true;
    // The box is never used after construction; building it is the whole check, and it is
    // destroyed when the function returns.
    sim::SimBox box(sim::Scenario::parse(text, origin), clock, o);
}

}  // namespace

TEST(ScenarioRefusal, EachBadScenarioIsRefusedWithItsLineAndReason) {
    struct Case {
        std::string text;
        const char* where;
        const char* what;
    };
    const Case cases[] = {
        // Faults that would never fire.
        {kBox + "[fault]\nop = Teleport\nstatus = 4\n", "<t>:5:", "no FTDI call \"Teleport\""},
        {kBox + "[fault]\nop = Read\nchannel = Q\nstatus = 4\n", "<t>:6:", "no channel Q"},
        {kBox + "[fault]\nop = Read\nchannel = E\nstatus = 4\n", "<t>:6:", "A to D"},
        {"[box]\nmodel = v2\n[fault]\nop = Read\nchannel = C\nstatus = 4\n", "<t>:5:", "A to B"},
        {kBox + "[fault]\nop = Read\nstatus = 0\n", "<t>:6:", "between 1 and 18"},
        {kBox + "[fault]\nop = Read\nstatus = 4\naftr = 10\n", "<t>:7:", "no key \"aftr\""},
        {kBox + "[fault]\nop = Read\nstatus = 4\nafter = -1\n", "<t>:7:", "between 0 and"},
        {kBox + "replug_at_ms = 5000\n", "<t>:4:", "needs an earlier \"unplug_at_ms\""},
        {kBox + "unplug_at_ms = 5000\nreplug_at_ms = 4000\n", "<t>:5:", "needs an earlier"},
        {kBox + "unplug_at_ms = -5\n", "<t>:4:", "between 0 and"},
        // Not a number, or none the simulation can use.
        {kBox + kDemod + "[carrier]\nfrequency_khz = 10491500\nsymbol_rate_ks = 1500\ncn_db = nan\n", "<t>:10:", "finite number"},
        {kBox + kDemod + "[carrier]\nfrequency_khz = 10491500\nsymbol_rate_ks = 1500\nlevel_dbm = -inf\n", "<t>:10:", "finite number"},
        {kBox + kDemod + "[signal]\ncrystal_ppm = infinity\n", "<t>:8:", "finite number"},
        {kBox + "[stream]\ntype = generated\ndrop_at_ms = 9223372036854775807\n", "<t>:6:", "between 0 and 1000000000"},
        {kBox + "[stream]\ntype = generated\ndrop_at_ms = 10\ndrop_bytes = -1\n", "<t>:7:", "drop_bytes"},
        {kBox + "[stream]\ntype = generated\nshort_reads = 5\n", "<t>:6:", "needs \"short_at_ms\""},
        {kBox + "[stream]\ntype = generated\nio_error_status = 4\n", "<t>:6:", "needs \"io_error_at_ms\""},
        {kBox + "[stream]\ntype = generated\nio_error_at_ms = 10\nio_error_status = 0\n", "<t>:7:", "between 1 and 18"},
        {kBox + "[stream]\ntype = generated\nshort_at_ms = 10\nshort_bytes = 9999999999\n", "<t>:7:", "short_bytes"},
        {kBox + "[stream]\ntype = generated\nrate = 1000000000\n", "<t>:6:", "188 to"},
        {kBox + "[stream]\ntype = generated\nsymbol_rate = nan\n", "<t>:6:", "finite number"},
        {kBox + "[stream]\ntype = generated\nsymbol_rate = -1500000\n", "<t>:6:", "between 1 and"},
        {kBox + "[stream]\ntype = generated\nsymbol_rate = 1500000\nmodcod = 4294967301\n", "<t>:7:", "between 1 and 28"},
        {kBox + "[stream]\ntype = generated\nprogram_number = 65537\n", "<t>:6:", "between 1 and 65535"},
        {kBox + "[stream]\ntype = generated\nvideo_type = 0x11b\n", "<t>:6:", "between 0 and 255"},
        {kBox + "[stream]\ntype = generated\nvideo_share = inf\n", "<t>:6:", "finite number"},
        // Two chips at one address on one stretch of bus.
        {kBox + "[chip a]\ntype = stv6120\naddress = 0xC0\n[chip b]\ntype = stv6120\naddress = 0xC1\n", "<t>:9:",
         "second chip at the address of chip \"a\""},
        {kBox + "[chip a]\ntype = stv6120\n[chip b]\ntype = stv6120\n", "<t>:6:", "second chip"},
        {kBox + "[chip a]\ntype = stv6120\naddress = 0x1C0\n", "<t>:6:", "between 0 and 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only sim::ScenarioError is caught; any other exception leaves the loop and fails the
        // test as a whole.
        try {
            BuildBox(c.text);
            // Reached only if construction did not throw, meaning the bad value was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const sim::ScenarioError& e) {
            const std::string msg = e.what();
            // Both checks search for substrings, so the message may carry more text around the
            // location and reason.
            EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
        }
    }
}

// Each text reuses keys refused above with values inside their ranges. It also shows a lowercase
// op name, channel "any", the range ends 18, 28 and 65535, and drop_at_ms at its limit of
// 1000000000.
TEST(ScenarioRefusal, SoundNeighboursOfTheRefusedAreAccepted) {
    // The same keys with usable values, so the refusals above are about the values alone.
    const std::string texts[] = {
        kBox + "[fault]\nop = FT_GetQueueStatus\nchannel = D\nstatus = 18\nafter = 3\ntimes = 0\n",
        kBox + "[fault]\nop = read\nchannel = any\nstatus = 4\n",
        kBox + "unplug_at_ms = 5000\nreplug_at_ms = 6000\n",
        kBox + kDemod + "[carrier]\nfrequency_khz = 10491500\nsymbol_rate_ks = 1500\ncn_db = -3.5\n",
        kBox + "[stream]\ntype = generated\ndrop_at_ms = 1000000000\ndrop_bytes = 72\nshort_at_ms = 0\nshort_bytes = 0\n",
        kBox + "[stream]\ntype = generated\nsymbol_rate = 1500000\nmodcod = 28\nprogram_number = 65535\n",
        // Chips at one address behind different repeaters, or on different buses.
        kBox + kDemod + "[chip t1]\ntype = stv6120\naddress = 0xC0\nbehind = demod\n"
                        "[chip t2]\ntype = stv6120\naddress = 0xC0\n[chip t3]\ntype = stv6120\nbus = ext\naddress = 0xC0\n",
    };
    // Every text must build without throwing under the same strict options as the refused ones.
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_NO_THROW(BuildBox(t));
    }
}

TEST(ScenarioRefusal, ShippedScenariosStillBuild) {
    // A fresh folder replaces the state folder, so building the shipped scenarios writes nowhere
    // outside the test area.
    const std::string state = "state_folder = " + simtest::freshFolder("state") + "\n";
    std::string text = sim::Scenario::builtinText("default");
    const std::size_t box = text.find("[box]\n");
    ASSERT_NE(box, std::string::npos);
    // Adding 6 skips the "[box]\n" header itself, which is 6 characters long, so the state line
    // becomes the first key of the box section.
    EXPECT_NO_THROW(BuildBox(text.insert(box + 6, state), "<default>"));

    // The example file is read from the source tree, so this test needs VORTLE_SOURCE_DIR to point
    // at it.
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/example.scenario");
    std::stringstream example;
    example << in.rdbuf();
    text = example.str();
    const std::size_t folder = text.find("# state_folder = sim-state\n");
    ASSERT_NE(folder, std::string::npos);
    // The 27 characters replaced are exactly "# state_folder = sim-state\n": 26 characters of text
    // plus the newline. The commented-out line is swapped for a live state_folder key.
    EXPECT_NO_THROW(BuildBox(text.replace(folder, 27, state), "example.scenario"));
}
