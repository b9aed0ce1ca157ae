// The two carrier-loop switches of the search controls, with the receiver's bus thread running, on
// a dual-path box (its second path in use) and on a single-path one: they show the chip's loop
// bits from the start and after a search reads them back; a click switches the loop on the chip
// from the bus thread (the derotator's carrier value cleared first), the switch then shows the
// chip's bit, and a loop switched on searches again.
#include <gtest/gtest.h>

#include <QRadioButton>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "receiver/Tuning.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

namespace {

std::string scenarioFile(const char* name) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The box and the addresses of the path in use: the loop configuration registers and the first of
// the three carrier-value registers.
struct LoopBox {
    const char* what;
    std::string scenario;
    std::uint16_t carcfg, car2cfg, cfr2;
};

int loopBit(std::uint8_t v) { return (v >> 2) & 1; }

}  // namespace

TEST(LoopSwitches, loop_switches_act_and_show_the_chip) {
    const LoopBox boxes[] = {
        {"dual-path box (path 2)", rcvtest::kProBox, 0xF238, 0xF290, 0xF24C},
        {"single-path box (NIM type 3)", scenarioFile("tester-nim-stv0903-eardatek.scenario"), 0xF438, 0xF490, 0xF44C},
    };
    for (const LoopBox& b : boxes) {
        SCOPED_TRACE(b.what);
        ASSERT_NE(b.scenario, "");
        bustest::RunningWindow r(b.scenario);
        ASSERT_TRUE(r.started());
        ASSERT_TRUE(r.settle());
        receiver::Tuning& t = r.w.frm->tuning();
        sim::SimDemodulator& chip = *r.w.demod();
        struct Switch {
            controls::TRadioGroup* group;
            const char* caption;
            std::uint16_t reg;
        };
        const Switch switches[] = {{t.Rgloop1, "loop1", b.carcfg}, {t.rgLoop2, "loop2", b.car2cfg}};
        for (const Switch& s : switches) {
            SCOPED_TRACE(s.caption);
            EXPECT_EQ(s.group->Caption(), s.caption);
            EXPECT_EQ(s.group->Items(), (QStringList{"Off", "On"}));
            EXPECT_EQ(s.group->ItemIndex(), loopBit(chip.reg(s.reg))) << "the chip holds $" << std::hex << int(chip.reg(s.reg));
        }

        // Each switch clicked over and back.
        for (const Switch& s : switches) {
            const int start = loopBit(chip.reg(s.reg));
            for (const int item : {1 - start, start}) {
                SCOPED_TRACE(std::string(s.caption) + (item ? " On" : " Off"));
                chip.clearWriteLog();
                const auto before = chip.reg(s.reg);
                const auto searches = r.core().state().SearchCounter;
                r.windowUsb().reset();
                s.group->Buttons(item)->click();
                EXPECT_EQ(r.windowUsb().transfers(), 0u) << "the click used the bus on the window's thread";
                ASSERT_TRUE(r.settle());
                EXPECT_EQ(chip.reg(s.reg), static_cast<std::uint8_t>((before & 0xFB) | (item << 2)));
                EXPECT_EQ(s.group->ItemIndex(), item);
                // The carrier value cleared, then the loop's bit written.
                const std::vector<sim::SimDemodulator::Write> expected{
                    {b.cfr2, 0}, {static_cast<std::uint16_t>(b.cfr2 + 1), 0}, {static_cast<std::uint16_t>(b.cfr2 + 2), 0},
                    {s.reg, chip.reg(s.reg)}};
                const auto& writes = chip.writeLog();
                ASSERT_GE(writes.size(), expected.size());
                EXPECT_EQ(std::vector<sim::SimDemodulator::Write>(writes.begin(), writes.begin() + 4), expected);
                // Switched on: a new search; off: none.
                EXPECT_EQ(r.core().state().SearchCounter, searches + (item == 1 ? 1 : 0));
            }
        }

        // The chip's bits changed behind the window: a search's read-out of the derotator shows them.
        for (const int bit : {0, 1}) {
            SCOPED_TRACE(bit ? "bits set on the chip" : "bits cleared on the chip");
            for (const Switch& s : switches)
                chip.setReg(s.reg, static_cast<std::uint8_t>((chip.reg(s.reg) & 0xFB) | (bit << 2)));
            emit t.Button3->OnClick();
            ASSERT_TRUE(r.settle());
            for (const Switch& s : switches) EXPECT_EQ(s.group->ItemIndex(), bit) << s.caption;
        }
    }
}
