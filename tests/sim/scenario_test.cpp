// Scenario files, box profiles and presets, the built-in default box, chip factories and the
// choice of FTDI back-end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "sim/FtdiBackend.h"
#include "tests/sim/SimTestSupport.h"

using simtest::Bytes;
using simtest::MasterStream;
using simtest::RegisterChip;

// Section and key names match regardless of case: "[Box]" is found as "box" and "Name" as "NAME".
// A quoted value keeps its '#'; after an unquoted value, ';' starts a comment and trailing spaces
// are dropped. Repeated sections are all kept in file order.
TEST(Scenario, KeepsEverySectionAndKeyForLaterReaders) {
    const auto sc = sim::Scenario::parse(
        "# comment\n"
        "[Box]\n"
        "Name = \"two words # not a comment\"\n"
        "model = pro   ; trailing comment\n"
        "[carrier]\nfrequency = 10491500\nsymbol_rate = 1500\n"
        "[carrier]\nfrequency = 10492000\n"
        "[chip demod]\ntype = stv0910\nreg_f12a = 0x38\n",
        "<t>");
    const sim::ScenarioSection* box = sc.section("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text("NAME"), "two words # not a comment");
    EXPECT_EQ(box->text("model"), "pro");
    const auto carriers = sc.sections("carrier");
    ASSERT_EQ(carriers.size(), 2u);
    EXPECT_EQ(carriers[1]->integer("frequency", 0), 10492000);
    EXPECT_EQ(carriers[0]->line, 5);
    const sim::ScenarioSection* chip = sc.section("chip");
    EXPECT_EQ(chip->label, "demod");
    EXPECT_EQ(chip->integer("reg_f12a", 0), 0x38);
    // integer() refuses text that is not a number, such as "stv0910", instead of returning the
    // default.
    EXPECT_THROW(chip->integer("type", 0), sim::ScenarioError);
}

// These errors come from building a profile out of parsed text, so both parse and profile checks
// are exercised. The last case, which has no bridge, only checks the file name, since no line is
// blamed.
TEST(Scenario, BadInputIsRefusedNamingTheLine) {
    struct Case {
        const char* text;
        const char* where;  // "file:line:" expected in the message
        const char* what;   // part of the message
    };
    const Case cases[] = {
        {"[box\nmodel = pro\n", "<t>:1:", "']'"},
        {"model = pro\n", "<t>:1:", "before the first"},
        {"[box]\nmodel pro\n", "<t>:2:", "key = value"},
        {"[box]\nname = \"open\n", "<t>:2:", "quote"},
        {"[box]\nmodel = pro3\n", "<t>:2:", "unknown model"},
        {"[box]\nmodel = v2\n[bridge]\nuser_area_size = lots\n", "<t>:4:", "whole number"},
        {"[box]\nmodel = v2\n[bridge]\nuser_area_size = 300\n", "<t>:4:", "does not fit"},
        {"[box]\nmodel = v2\n[bridge]\neeprom = 93C86\n", "<t>:4:", "93C46, 93C56 or 93C66"},
        {"[box]\nmodel = v2\n[bridge]\neeprom_bytes = 384\n", "<t>:4:", "128, 256 or 512"},
        {"[box]\nmodel = v2\n[bridge]\ngpio_high = 0x100\n", "<t>:4:", "between 0 and 255"},
        {"[box]\nmodel = v2\n[bridge]\nheld = C\n", "<t>:4:", "held"},
        {"[box]\nmodel = v2\n[fault]\nop = Read\n", "<t>:3:", "status"},
        {"[box]\nmodel = v2\n[fault]\nop = Read\nstatus = 4\nchannel = 9x\n", "<t>:6:", "channel"},
        {"[box]\nname = empty\n", "<t>", "no bridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            sim::BoxProfile::fromScenario(sim::Scenario::parse(c.text, "<t>"));
            ADD_FAILURE() << "accepted";
        } catch (const sim::ScenarioError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
        }
    }
    // A file that cannot be opened, and a setting that names no built-in scenario, are refused
    // with the same error type.
    EXPECT_THROW(sim::Scenario::load("/nonexistent/vortle.scenario"), sim::ScenarioError);
    EXPECT_THROW(sim::Scenario::fromSetting("nodefault"), sim::ScenarioError);
}

namespace {

// The box-model decision the receiver makes from the channel-A description, the user-area size
// and the GPIO inputs, reduced to the name of the model it ends with.
std::string decidedModel(const std::string& d, std::uint32_t ua, std::uint8_t high, std::uint8_t low) {
    // v1 and express depend only on the description prefix, plus a user area under 150 bytes for
    // express.
    bool v1 = d.rfind("USB <-> NIM tuner", 0) == 0;
    const bool express = d.rfind("MiniVortlex-Express", 0) == 0 && ua < 150;
    bool pro = false, pro2 = false, v2 = false, v2plus = false, plain = false, s = false;
    // Bit 2 of the high GPIO inputs low, with a user area of at least 150 bytes, selects the Pro
    // family. For example, high=0x0B, ua=200 and a description starting "MiniVortlex_Pro" gives
    // pro2 when low=0x00, and pro when low=0x40.
    if (!(high & 0x04) && ua >= 150) {
        if (d.rfind("MiniVortlex_Pro", 0) == 0) {
            pro = true;
            if (!(low & 0xC0)) pro2 = true, pro = false;
        }
    } else if (!(high & 0x08) && ua >= 150) {
        if (v1) v2 = true, v1 = false;
        if (d.rfind("MiniVortlex_Pro", 0) == 0) v2plus = true, v2 = false;
        // Only a description exactly 13 characters long starting "MiniVortlex" counts as plain
        // here. Low inputs 6 and 7 both low then make it s instead.
        if (d.rfind("MiniVortlex", 0) == 0 && d.size() == 13) {
            plain = v2 = true;
            v1 = false;
            if (!(low & 0xC0)) s = true, plain = v2 = false;
        }
    }
    // The order of these returns sets priority when several flags are true: v1 may still be set in
    // the Pro branch, but pro and pro2 are returned first.
    if (pro2) return "pro2";
    if (pro) return "pro";
    if (s) return "s";
    if (v2plus) return "v2plus";
    if (v2) return "v2";
    if (v1) return "v1";
    if (express) return "express";
    if (plain) return "plain";
    return "none";
}

}  // namespace

// Every preset's first bridge, fed through decidedModel, must come out as the preset's own name.
// This ties the preset tables to the identification rules above.
TEST(Scenario, EachPresetIsIdentifiedAsItsModel) {
    for (const std::string& model : sim::BoxProfile::presetNames()) {
        SCOPED_TRACE(model);
        const auto bridges = sim::BoxProfile::preset(model);
        ASSERT_FALSE(bridges.empty());
        const sim::BridgeProfile& b = bridges.front();
        EXPECT_EQ(decidedModel(b.descriptionA, sim::userAreaBytes(b), b.gpioHighInputs, b.gpioLowInputs), model);
        // One bridge: serials of A and B differ only in their last character.
        for (const auto& br : bridges) {
            // The serials must be equal once the last character is removed, yet differ as whole
            // strings.
            EXPECT_EQ(br.serialA.substr(0, br.serialA.size() - 1), br.serialB.substr(0, br.serialB.size() - 1));
            EXPECT_NE(br.serialA, br.serialB);
        }
    }
    EXPECT_EQ(sim::BoxProfile::preset("pro").size(), 2u);
    // An unknown model name yields an empty bridge list rather than an exception.
    EXPECT_TRUE(sim::BoxProfile::preset("v3").empty());
}

TEST(Scenario, DefaultIsADualPathProBoxTheProgramsAccept) {
    const sim::Scenario sc = sim::Scenario::fromSetting("default");
    const sim::BoxProfile p = sim::BoxProfile::fromScenario(sc);
    ASSERT_EQ(p.bridges.size(), 2u);
    const sim::BridgeProfile& nim = p.bridges[0];
    EXPECT_EQ(nim.descriptionA, "MiniVortlex_Pro_TS2 A");
    EXPECT_EQ(p.bridges[1].descriptionA, "MiniVortlex_Pro_TS1 A");
    EXPECT_EQ(nim.eepromBytes, 512u) << "a 93C66";
    EXPECT_GE(sim::userAreaBytes(nim), 150u);
    EXPECT_EQ(decidedModel(nim.descriptionA, sim::userAreaBytes(nim), nim.gpioHighInputs, nim.gpioLowInputs), "pro");
    // The driver check warns when byte 2 is below 2 and byte 1 below 12.
    const std::uint32_t major = (p.driverVersion >> 16) & 0xFF, minor = (p.driverVersion >> 8) & 0xFF;
    EXPECT_FALSE(major < 2 && minor < 12);
    const auto chips = sc.sections("chip");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->text("type"), "stv0910-signal");
    EXPECT_EQ(chips[0]->integer("address", 0), 0xD2);
    EXPECT_EQ(chips[1]->text("type"), "stv6120");
    EXPECT_EQ(chips[1]->integer("address", 0), 0xC0);
    // The tuner at 0xC0 is placed behind the demodulator by the demodulator section's label.
    EXPECT_EQ(chips[1]->text("behind"), chips[0]->label);
}

TEST(Scenario, ExampleFileDescribesAUsableBox) {
    const std::string path = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/example.scenario";
    const sim::Scenario sc = sim::Scenario::load(path);
    const sim::BoxProfile p = sim::BoxProfile::fromScenario(sc);
    EXPECT_EQ(p.bridges.size(), 2u);
    EXPECT_EQ(sc.sections("chip").size(), 2u);
}

namespace {

// registry and clock are declared before box, so they are built before it and destroyed after it;
// the box is handed the clock and a pointer to the registry.
struct GatedBox {
    sim::ChipRegistry registry;
    platform::VirtualClock clock;
    std::unique_ptr<sim::SimBox> box;
    explicit GatedBox(const std::string& chips, bool strict = false) {
        registry.add("testreg", [](const sim::ScenarioSection& s, sim::SimBox&) {
            // A section with no address key builds a chip at address 0.
            return std::make_unique<RegisterChip>(static_cast<std::uint8_t>(s.integer("address", 0)));
        });
        sim::SimBox::Options o;
        o.chips = &registry;
        o.strictTypes = strict;
        box = std::make_unique<sim::SimBox>(
            sim::Scenario::parse("[box]\nmodel = pro\nstate_folder = /nonexistent-vortle-sim\n" + chips, "<t>"), clock, o);
    }
};

// Raw MPSSE through the box (no FTDI layer): one write of register reg of chip addr.
Bytes writeRegister(sim::SimBox& box, int bridge, std::uint8_t addr, std::uint8_t reg, std::uint8_t value) {
    // This is a two-phase master stream: start, address, register, value, stop. Each written byte
    // yields one reply byte, so a full exchange returns 3 bytes.
    MasterStream m(true);
    m.start();
    m.writeByte(addr);
    m.writeByte(reg);
    m.writeByte(value);
    m.stop();
    box.mpsse(bridge).write(m.bytes.data(), m.bytes.size(), 0);
    Bytes out(16);
    // The 16-byte buffer is shrunk to the count read actually returned.
    out.resize(box.mpsse(bridge).read(out.data(), out.size(), 0));
    return out;
}

}  // namespace

TEST(Scenario, ChipsAreBuiltOnTheirBusAndBehindTheirRepeater) {
    GatedBox g(
        "[chip front]\ntype = testreg\naddress = 0xD2\n"
        "[chip back]\ntype = testreg\naddress = 0xC0\nbehind = front\n"
        "[chip aux]\ntype = TestReg\nbus = ext\naddress = 0x78\n");
    // The registry lookup for aux succeeds even though its type is written "TestReg", so chip
    // types are matched without regard to case.
    auto* front = static_cast<RegisterChip*>(g.box->chip("front"));
    auto* back = static_cast<RegisterChip*>(g.box->chip("back"));
    auto* aux = static_cast<RegisterChip*>(g.box->chip("aux"));
    ASSERT_TRUE(front && back && aux);
    // Both bridges get SCL and SDA driven high as outputs before any transaction; without this the
    // bus lines are not driven.
    for (int b : {0, 1}) g.box->mpsse(b).write(Bytes{0x80, 0x03, 0x33}.data(), 3, 0);

    // Repeater closed: the chip behind it does not answer.
    Bytes r = writeRegister(*g.box, 0, 0xC0, 0x01, 0x11);
    ASSERT_EQ(r.size(), 3u);
    // Bit 0 of the first reply is the address acknowledge; 1 means no chip pulled SDA low.
    EXPECT_EQ(r[0] & 1, 1);
    EXPECT_EQ(back->regs[1], 0);
    // Open it (the front chip's register 0xFF bit 7), then the same write goes through.
    writeRegister(*g.box, 0, 0xD2, 0xFF, 0x80);
    r = writeRegister(*g.box, 0, 0xC0, 0x01, 0x11);
    EXPECT_EQ(r[0] & 1, 0);
    EXPECT_EQ(back->regs[1], 0x11);
    // The chip on the external bus is not on the NIM bus, and the other way round.
    EXPECT_EQ(writeRegister(*g.box, 0, 0x78, 0x00, 0x01)[0] & 1, 1);
    EXPECT_EQ(writeRegister(*g.box, 1, 0x78, 0x02, 0x5A)[0] & 1, 0);
    EXPECT_EQ(aux->regs[2], 0x5A);
}

TEST(Scenario, UnknownChipTypesAreListedOrRefusedWhenStrict) {
    // When not strict, an unknown type is listed and skipped, and a chip placed behind it is still
    // built.
    GatedBox lenient("[chip x]\ntype = nosuchchip\n[chip y]\ntype = testreg\naddress = 0x10\nbehind = x\n");
    EXPECT_EQ(lenient.box->missingTypes(), (std::vector<std::string>{"nosuchchip"}));
    EXPECT_NE(lenient.box->chip("y"), nullptr);
    EXPECT_THROW(GatedBox("[chip x]\ntype = nosuchchip\n", true), sim::ScenarioError);
    // An unknown "behind" label, a duplicate chip label and an unknown bus name are refused even
    // when not strict.
    EXPECT_THROW(GatedBox("[chip x]\ntype = testreg\nbehind = nobody\n"), sim::ScenarioError);
    EXPECT_THROW(GatedBox("[chip x]\ntype = testreg\n[chip x]\ntype = testreg\n"), sim::ScenarioError);
    EXPECT_THROW(GatedBox("[chip x]\ntype = testreg\nbus = 5\n"), sim::ScenarioError);
}

TEST(Scenario, ReplugPowersTheChipsOnThroughTheResetObservers) {
    GatedBox g("[chip front]\ntype = testreg\naddress = 0xD2\n");
    std::vector<bool> edges;
    g.box->addResetObserver([&](bool asserted) { edges.push_back(asserted); });
    // This drives the high port, with the reset line high, so that the unplug has a level to drop.
    g.box->mpsse(0).write(Bytes{0x82, 0x6F, 0xF1}.data(), 3, 0);
    g.box->unplug();
    g.box->replug();
    // Unplugging asserts the reset and replugging releases it, in that order, through the same
    // observers the pins use.
    EXPECT_EQ(edges, (std::vector<bool>{true, false}));
    EXPECT_EQ(g.box->mpsse(0).highDirection(), 0);  // pins back to inputs
}

TEST(FtdiBackend, VortleSimChoosesTheSimulatedBox) {
    const std::string state = simtest::freshFolder("state");
    ::setenv("VORTLE_SIM_STATE", state.c_str(), 1);
    ::setenv("VORTLE_SIM", "default", 1);
    platform::VirtualClock clock;
    auto lib = sim::openFtdiBackend(clock);
    auto* simLib = dynamic_cast<sim::SimFtdiLibrary*>(lib.get());
    ASSERT_NE(simLib, nullptr);
    std::uint32_t n = 0;
    ASSERT_EQ(lib->ListDevicesCount(&n), platform::FT_OK);
    // The default box, with its two bridges, lists four devices.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(simLib->box().profile().stateFolder, state);

    const std::string file = state + "/box.scenario";
    { std::ofstream(file) << "[box]\nmodel = v2\nstate_folder = here\n"; }
    ::setenv("VORTLE_SIM", file.c_str(), 1);
    lib = sim::openFtdiBackend(clock);
    ASSERT_EQ(lib->ListDevicesCount(&n), platform::FT_OK);
    // The v2 scenario lists two devices.
    EXPECT_EQ(n, 2u);
    // A relative state folder lies beside the scenario file.
    EXPECT_EQ(dynamic_cast<sim::SimFtdiLibrary&>(*lib).box().profile().stateFolder, state + "/here");

    ::setenv("VORTLE_SIM", (state + "/missing.scenario").c_str(), 1);
    // A VORTLE_SIM file that does not exist is refused when the back-end is opened, not later.
    EXPECT_THROW(sim::openFtdiBackend(clock), sim::ScenarioError);

    ::unsetenv("VORTLE_SIM");
    // With VORTLE_SIM unset, some back-end is still returned, but it is not the simulated one.
    lib = sim::openFtdiBackend(clock);
    EXPECT_NE(lib, nullptr);
    EXPECT_EQ(dynamic_cast<sim::SimFtdiLibrary*>(lib.get()), nullptr);
}

TEST(Scenario, DefaultBoxAnswersAtTheDemodulatorAndBehindItsRepeater) {
    simtest::MpsseFixture f(sim::Scenario::builtinText("default"));
    // The streamed message is evaluated only when the assertion fails, so front() is reached only
    // when the list has an entry.
    ASSERT_TRUE(f.box->missingTypes().empty()) << f.box->missingTypes().front();
    f.send({0x8A, 0x97, 0x8C, 0x80, 0x03, 0x33, 0x82, 0x6F, 0xF1});
    auto readDemod = [&](std::uint16_t reg) {
        MasterStream m(false);
        m.start();
        m.writeByte(0xD2);
        // The demodulator takes a 16-bit register address sent high byte first. For 0xF100 that is
        // 0xF1 and then 0x00.
        m.writeByte(static_cast<std::uint8_t>(reg >> 8));
        m.writeByte(static_cast<std::uint8_t>(reg));
        m.start();
        m.writeByte(0xD3);
        m.readByteAcked();
        m.stop();
        return f.exchange(m.bytes);
    };
    auto probeTuner = [&] {
        MasterStream m(false);
        m.start();
        m.writeByte(0xC0);
        m.writeByte(0x00);
        m.stop();
        return f.exchange(m.bytes);
    };
    const Bytes id = readDemod(0xF100);
    // There are four acknowledge bytes (0xD2, both address bytes, 0xD3) and then the data byte
    // read.
    ASSERT_EQ(id.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(id[i] & 1, 0);
    EXPECT_NE(id[4], 0);
    EXPECT_EQ(probeTuner()[0] & 1, 1);  // repeater closed
    MasterStream open(false);
    open.start();
    // This writes 0xB8 to demodulator register 0xF12A. The probe after it shows the tuner behind
    // the repeater now acknowledging.
    for (std::uint8_t b : {0xD2, 0xF1, 0x2A, 0xB8}) open.writeByte(b);
    open.stop();
    f.exchange(open.bytes);
    EXPECT_EQ(probeTuner()[0] & 1, 0);
}
