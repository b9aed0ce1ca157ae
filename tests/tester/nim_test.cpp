// The NIM test on every NIM the simulated box offers: demodulator identification, the I2C
// reliability test before and after the default list, the tuner set-up and read-back, the LNA.
#include <QLabel>
#include <QPushButton>

#include <fstream>
#include <sstream>

#include "controls/RadioGroup.h"
#include "hwaccess/regmaps/Registers.h"
#include "tests/tester/TesterTestSupport.h"

using namespace testertest;

namespace {

// Reads a scenario from TESTER_SCENARIO_DIR into one string. A file that cannot be opened is
// flagged with EXPECT_TRUE rather than an assertion, so the test goes on with whatever was read.
std::string scenarioFile(const std::string& name) {
    std::ifstream in(std::string(TESTER_SCENARIO_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The NIM I2C bus is set up before the mark, so the returned lines hold only what the NIM test
// button logged, not the bus set-up.
std::vector<std::string> runNimTest(Tester& t) {
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    const auto at = t.mark();
    t.find<QPushButton>("TestNIMBtn")->click();
    return t.since(at);
}

}  // namespace

// Runs on the default scenario, whose demodulator answers at $d2. InOrder takes these lines as an
// ordered subsequence of the log, so other lines may lie between them.
TEST(TesterNim, tester_runs_nim_tests) {
    Tester t;
    const auto lines = runNimTest(t);
    EXPECT_TRUE(InOrder(
        lines, {std::string(62, '$'), "                          NIM  Test                           ",
                std::string(62, '$'), "I2C repeater OFF", " Reset Demod", "Trying to get the Demodulator serial number",
                "Demodulator Address = $d2", "we get the value = 81", "Demodulator is a STV0910A",
                "NIM is a SERIT_FTS4335/FTS4334L", std::string(62, ':'),
                "  MiniVortlex-Pro with NIM Serit FTS-4334 detected  ", std::string(62, ':'), std::string(62, '-'),
                "Repeater mode  OFF", "writing a value at address $F536 (VTH34) seems OK",
                "trying to read 1000 times register $F536 (VTH34)",
                "we have : 0 reading errors from 1000", "test: 512 writing/reading the Demodulator",
                "we have : 0 writing errors and 0 reading errors from 512",
                "            STV0910 Demodulator setup                         ",
                "Writing demodulator default values ==> OK", "STV0910 Init done",
                "           ------ LNA booster detection ------", "LNA not found ", "writing $5A at address $F536 (VTH34) seems OK",
                "we try to do 1000 readings of register $F536 (VTH34) after demodulator init", "we have : 0 reading errors from 1000",
                "test: 512 writing/reading the Demodulator after initialization",
                "we have : 0 writing errors and 0 reading errors from 512", std::string(62, '*'), " ",
                "        Init Serit FTS-4335/34 ZeroTuner", "ZeroTuner initialization ==> OK",
                "Reading values in STV6120 registers", "Reading STV6120 is OK",
                "                             END  Test NIM                    ",
                "........we reset TS leds and LNB values...................."}));
    // This NIM leaves nimState 5; the parameterised cases below show other modules ending at 1, 2,
    // 3, 6 and 7.
    EXPECT_EQ(t.frm->nimState(), 5);
    EXPECT_EQ(t.frm->i2cErrors(), 0);
    EXPECT_EQ(t.find<QLabel>("NbI2CerrorsTxt")->text(), "0");
    EXPECT_EQ(t.find<tester::StatusLamp>("I2CerrorsLed")->state(), tester::StatusLamp::State::Green);
    EXPECT_EQ(t.find<QLabel>("NimNameTxt")->text(), "Serit FTS-4335");
    // The NIM test renames the ModelPro item of the hardware-type group to include the NIM it
    // found.
    EXPECT_EQ(t.find<controls::TRadioGroup>("HardwareType")->Items()[tester::ModelPro],
              "MiniVortlex Pro (Serit FTS-4335)");
    // isVisibleTo checks the gauge relative to the window, so the result does not depend on the
    // window being on screen.
    EXPECT_TRUE(t.find<QWidget>("I2CnoiseGauge")->isVisibleTo(t.frm.get()));
    EXPECT_TRUE(t.messages.texts().empty());
}

// The demodulator test's lines name its test register (address and name) wherever they speak of it.
TEST(TesterNim, tester_lines_name_the_register) {
    Tester t;
    const auto lines = runNimTest(t);
    // Each phrase that names $F536 (VTH34) must appear exactly once in the test's lines.
    for (const char* line : {"writing a value at address $F536 (VTH34) seems OK",
                             "trying to read 1000 times register $F536 (VTH34)", "writing $5A at address $F536 (VTH34) seems OK",
                             "we try to do 1000 readings of register $F536 (VTH34) after demodulator init"})
        EXPECT_EQ(count(lines, line), 1) << line;
    // No line may keep an unfilled register or address placeholder.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("register X"), std::string::npos) << line;
        EXPECT_EQ(line.find("address X"), std::string::npos) << line;
    }
}

// One module scenario: the file to load, the nimState and demodulator address the test must end
// with, and lines that must appear in this order.
struct NimCase {
    const char* scenario;
    int nimType;
    std::uint8_t address;
    std::vector<std::string> lines;
};

class TesterNimTypes : public ::testing::TestWithParam<NimCase> {};

// Every scenario must also end with no I2C errors and no message boxes.
TEST_P(TesterNimTypes, IdentifiesAndTestsTheModule) {
    const NimCase& c = GetParam();
    Tester t(scenarioFile(c.scenario));
    const auto lines = runNimTest(t);
    EXPECT_TRUE(InOrder(lines, c.lines)) << c.scenario;
    EXPECT_EQ(t.frm->nimState(), c.nimType);
    EXPECT_EQ(t.frm->demodAddress(), c.address);
    EXPECT_EQ(t.frm->i2cErrors(), 0);
    EXPECT_TRUE(t.messages.texts().empty());
}

// The demodulator addresses differ by scenario: 0xD0 for the STV0903 and STV0913 cases, 0xD4 for
// Eardatek, 0xD6 for the FTS4339 and 0xD2 for the LNA case. The LNA case checks both LNA
// detections.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, TesterNimTypes,
    ::testing::Values(
        NimCase{"tester-nim-stv0903-sharp.scenario", 1, 0xD0,
                {"Demodulator is a STV0903", "NIM is a Samsung/Sharp or LG", "Sharp or Samsung NIM detected",
                 "  MiniVortlex with NIM Sharp or Samsung detected  ", "STV0903 Init OK",
                 "        Init ZeroTuner Sharp/Samsung", "ZeroTuner initialization ==> OK", "Reading STV6110 is OK"}},
        NimCase{"tester-nim-stv0913-serit.scenario", 2, 0xD0,
                {"Demodulator is a STV0913", "NIM is a Serit SP2246 or similar", "Serit NIM detected",
                 "  MiniVortlex with NIM Serit SP2246 detected  ", "STV0913 Init OK",
                 "ZeroTuner initialization ==> OK",
                 "values found in STV6111 : $8 $41 $8f $82 $39 $1 $0 $43 $2 $bd $11 "}},
        NimCase{"tester-nim-stv0903-eardatek.scenario", 3, 0xD4,
                {"Demodulator Address = $d4", "Demodulator is a STV0903", "NIM is an EARDATEK", "Eardatek NIM detected",
                 "     MiniVortlex with NIM  Eardatek detected  ", "STV0903 Init OK", "        Init ZeroTuner Eardatek",
                 "ZeroTuner initialization ==> OK", "Reading ZeroTuner Eardatek setup", "Reading OK"}},
        // The tuner is read behind the demodulator that answered, at 0xD6.
        NimCase{"tester-nim-stv0910-fts4339.scenario", 7, 0xD6,
                {"Demodulator Address = $d6", "Demodulator is a STV0910A", "NIM is a SERIT_FTS4339",
                 "Serit FTS4339 NIM detected", "  MiniVortlex-Pro with NIM Serit FTS-4339 detected  ",
                 "STV0910 Init done", "        Init STV6111 ZeroTuner", "ZeroTuner initialization ==> OK",
                 "values found in STV6111_A : $8 $41 $8f $82 $39 $1 $0 $43 $2 $bd $11 ", "Demodulator Address = $d6"}},
        NimCase{"tester-nim-stv0910-lna.scenario", 6, 0xD2,
                {"Demodulator is a STV0910A", "LNA found by reading the value : 16",
                 "2nd LNA found by reading the value: 16", "Reading STV6120 is OK"}}));

// The tester reads the STV6110 with the demodulator's repeater opened by the repeater byte with
// bit 7 set (0xB8), and closed with 0x48; the receiver's 0xC8 never appears.
TEST(TesterNim, Stv6110ReadOpensTheRepeaterWithTheRepeaterByte) {
    // The write log is cleared after the box is built, so only writes from the bus set-up and the
    // NIM test are inspected.
    Tester t(scenarioFile("tester-nim-stv0903-sharp.scenario"));
    auto* demod = dynamic_cast<sim::SimDemodulator*>(t.box->chip("demod"));
    ASSERT_NE(demod, nullptr);
    demod->clearWriteLog();
    const auto lines = runNimTest(t);
    ASSERT_TRUE(InOrder(lines, {"Reading STV6110 is OK"}));
    std::vector<std::uint8_t> repeater;
    // Only writes to the repeater register are kept. "The write before" below therefore means the
    // previous repeater write, not the previous write to any register.
    for (const auto& w : demod->writeLog())
        if (w.reg == hw::reg::I2CRPT) repeater.push_back(w.value);
    int closes = 0;
    // Every 0x48 counted as a close must directly follow a 0xB8 in this list. The ASSERT on i
    // stops a close at index 0 from reading before the start of the vector.
    for (std::size_t i = 0; i < repeater.size(); ++i) {
        EXPECT_NE(repeater[i], 0xC8) << "write " << i;
        if (repeater[i] != 0x48) continue;
        ++closes;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(repeater[i - 1], 0xB8) << "the read before close " << closes;
    }
    // Without this check the loop would pass when no close was written at all.
    EXPECT_GT(closes, 0) << "no STV6110 read went through the repeater";
}
