// The receive path's carrier-loop bars, MODCOD read-backs and debug lines in the scanner's window
// on the simulated box: the symbol rate's loop exponents and a MODCOD's PLL corrections move the
// receive panel's bars, which write the loop registers; the debug lines of the MODCOD routines
// reach Memo2 only with the debug view; the puncture read-back reaches PRVITtxt; the search-state
// text follows the search-algorithm choice; the loop reads its choices from the real controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSlider>

#include <array>
#include <string>
#include <vector>

#include "common/tuning/DvbMode.h"
#include "hwaccess/demod/DemodStatus.h"
#include "scanner/DebugPanel.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

constexpr std::uint16_t kP2 = 0x200;
// Path-2 addresses of the carrier-loop registers.
constexpr std::uint16_t kACLC = 0xF439 - kP2;
constexpr std::uint16_t kBCLC = 0xF43A - kP2;
constexpr std::uint16_t kACLC2[4] = {0xF297, 0xF298, 0xF299, 0xF29A};
constexpr std::uint16_t kBCLC2[4] = {0xF29C, 0xF29D, 0xF29E, 0xF29F};

struct Window : scannertest::WindowOnBox {
    Window() : WindowOnBox(sim::Scenario::builtinText("default"), "[TestStation]\nTestFrequency=none\n") { start(); }
    scanner::ReceivePanel& panel() { return *frm->receivePanel(); }
    scanner::ReceiveMeasurement& m() { return *frm->receiveMeasurement(); }
    controls::TzcMemo& memo2() { return *frm->debugPanel()->Memo2; }
    std::vector<std::string> memo2Lines() {
        std::vector<std::string> out;
        for (const QString& l : memo2().Lines().Strings()) out.push_back(l.toStdString());
        return out;
    }
    std::uint8_t reg(std::uint16_t address) {
        std::uint8_t v = 0;
        EXPECT_TRUE(frm->hardware()->demod.ReadSTVRegister(address, v));
        return v;
    }
    void debugView(bool on) {
        if (frm->switchPanel()->DebugViewChk->Checked() != on) scannertest::ClickBox(frm->switchPanel()->DebugViewChk);
    }
};

bool contains(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

}  // namespace

TEST(ScannerReceiveLoopBars, symbol_rate_exponents_move_the_bars_and_write_the_loops) {
    Window w;
    scanner::ReceivePanel& p = w.panel();
    struct Row {
        std::uint32_t symbolRate;
        bool automatic;
        int a, b;
    };
    // The STV0910 rows of the presets, and 9 for all three without "auto".
    const Row rows[] = {{100000, true, 13, 11},  {100001, true, 10, 9},  {1000000, true, 11, 11},
                        {5000000, true, 11, 11}, {20000000, true, 9, 9}, {1000000, false, 9, 9}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.symbolRate) + (r.automatic ? " auto" : " fixed"));
        p.autoPllCorrQPSK->setChecked(r.automatic);
        p.receiveState().ReceiveSymbolRateHz = r.symbolRate;
        ASSERT_EQ(w.m().hooks.choices().autoPllCorrQPSK, r.automatic);
        w.m().OptimiseParametresP2();
        EXPECT_EQ(p.TrackBarACLCe->value(), r.a);
        EXPECT_EQ(p.TrackBarBCLCe->value(), r.b);
        EXPECT_EQ(p.TBarPllcorrQPSK->value(), r.a);
        EXPECT_EQ(p.label(scanner::ReceiveLabel::PllcorrQPSKTxt)->text().toInt(), r.a);
        // ACLC and BCLC carry the mantissa bars (1 and 2 on the form) and the exponents.
        EXPECT_EQ(w.reg(kACLC), 1 * 16 + r.a);
        EXPECT_EQ(w.reg(kBCLC), 2 * 16 + r.b);
    }
}

TEST(ScannerReceiveLoopBars, modcod_corrections_move_the_pll_bars_and_write_the_s2_loops) {
    Window w;
    scanner::ReceivePanel& p = w.panel();
    QSlider* bars[4] = {p.TBarPllcorrQPSK2, p.TBarPllcorr8PSK, p.TBarPllcorr16APSK, p.TBarPllcorr32APSK};
    const scanner::ReceiveLabel texts[3] = {scanner::ReceiveLabel::PllCorrQPSK2Txt,
                                            scanner::ReceiveLabel::Pllcorr8PSKTxt,
                                            scanner::ReceiveLabel::Pllcorr16APSKTxt};
    struct Row {
        vortle::display::CarrierLoopPresets presets;
        int qpsk;                 // TBarPllcorrQPSK afterwards
        std::array<int, 4> s2;    // the four DVB-S2 bars afterwards
    };
    // Bars named by a preset move; the others keep their place (form: 11, 10, 8, 8). A position
    // beyond a bar's range stops at its end (14 for QPSK, 12 for 8PSK).
    const Row rows[] = {
        {{7, 7, std::nullopt, std::nullopt, std::nullopt}, 7, {7, 10, 8, 8}},
        {{5, 12, 11, std::nullopt, std::nullopt}, 5, {12, 11, 8, 8}},
        {{6, std::nullopt, 10, 10, std::nullopt}, 6, {12, 10, 10, 8}},
        {{4, std::nullopt, std::nullopt, 12, 10}, 4, {12, 10, 12, 10}},
        {{15, std::nullopt, 13, std::nullopt, std::nullopt}, 14, {12, 12, 12, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.qpsk);
        emit w.m().pllCorrectionPresets(r.presets);
        EXPECT_EQ(p.TBarPllcorrQPSK->value(), r.qpsk);
        EXPECT_EQ(w.reg(kACLC) & 0x0F, r.qpsk);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(bars[i]->value(), r.s2[i]) << i;
            // The mantissa bars stand at 0: ACLC2 is the exponent, BCLC2 0x80 plus its exponent bar (0).
            EXPECT_EQ(w.reg(kACLC2[i]), r.s2[i]) << i;
            EXPECT_EQ(w.reg(kBCLC2[i]), 0x80) << i;
            if (i < 3) {
                EXPECT_EQ(p.label(texts[i])->text().toInt(), r.s2[i]) << i;
            }
        }
    }
}

TEST(ScannerReceiveDebugLines, modcod_routines_log_to_memo2_with_the_debug_view_only) {
    Window w;
    scanner::ReceiveMeasurement& m = w.m();
    QLabel* prvit = w.panel().label(scanner::ReceiveLabel::PRVITtxt);

    // Without the debug view the MODCOD filter is written in silence.
    w.debugView(false);
    ASSERT_TRUE(m.Activate_modcod_FullP2());
    m.AfficheAndOptimiseModCodP2();
    EXPECT_EQ(w.memo2().Lines().Count(), 0);
    EXPECT_TRUE(prvit->text().isEmpty());

    w.debugView(true);
    ASSERT_TRUE(m.hooks.choices().debugVisible);
    ASSERT_TRUE(m.Activate_modcod_FullP2());
    std::vector<std::string> lines = w.memo2Lines();
    std::vector<std::string> head(lines.begin(), lines.begin() + std::min<std::size_t>(lines.size(), 5));
    EXPECT_EQ(head, (std::vector<std::string>{std::string(67, '-'),
                                              "Blind Mode for  Frame and Pilots set using Code4bits  $0",
                                              "Set registres des fec DVBS2 du STV0910 tous à ON => MODCOSLST=$00",
                                              std::string(57, '.'),
                                              "lecture du registre PRVIT fait par GetSTV0903 fec values"}));
    // The read-backs are what the chip holds.
    std::uint8_t punctures = 0;
    ASSERT_TRUE(hw::GetViterbiPunctures(w.frm->hardware()->demod, punctures, kP2));
    EXPECT_EQ(prvit->text().toStdString(), vortle::tuning::PunctureReadbackText(punctures));
    std::array<std::uint8_t, 16> list{};
    ASSERT_TRUE(hw::GetModcodList(w.frm->hardware()->demod, list, kP2));
    ASSERT_EQ(lines.size(), 5u + 15u);
    char value[8];
    std::snprintf(value, sizeof value, "$%.2x", list[0xF]);
    EXPECT_EQ(lines.back(), std::string("QPSK  1/4 modcodlst F lu est:               ") + value);
    std::snprintf(value, sizeof value, "$%.2x", list[0x1]);
    EXPECT_EQ(lines[5], std::string("32APSK 9/10 modcodlst 1 lu est:          ") + value);

    // The MODCOD display opens with its own line; the receive panel's lines reach the same memo.
    m.AfficheAndOptimiseModCodP2();
    w.panel().dvbMode().DVBmodeRgClickP2();
    lines = w.memo2Lines();
    EXPECT_TRUE(contains(lines, "affichage du FEC, modcod et roll off"));
    EXPECT_TRUE(contains(lines, "DVBmodeRgClic appelé"));
    EXPECT_TRUE(contains(lines, "Fin de DVBmodeRgClic "));

    // The first data of the stream: the station's lines go to scanMemo4, not to Memo2.
    const int before = w.memo2().Lines().Count();
    m.hooks.streamByteTotal = [] { return 5000u; };
    m.AfficheMesuresP2();
    std::vector<std::string> station;
    for (const QString& l : w.frm->sweepPanel()->scanMemo4->Lines().Strings()) station.push_back(l.toStdString());
    ASSERT_GE(station.size(), 4u);
    EXPECT_EQ(station[station.size() - 4], "----------------");
    EXPECT_EQ(station[station.size() - 3].rfind("station9 detected at ", 0), 0u);
    EXPECT_EQ(station.back(), "----------------");
    EXPECT_EQ(w.memo2().Lines().Count(), before);
}

TEST(ScannerReceiveDebugLines, search_choice_shows_the_search_state_choices_follow_the_controls_and_stations_keep_their_margin) {
    Window w;
    scanner::ReceiveDemod& d = w.panel().demodSettings();
    QLabel* state = w.frm->switchPanel()->SearchAlgo;
    // The form's choice is "Warm start": the cold start first, then back.
    d.SelectAlgoDeRecherche(2);
    EXPECT_EQ(state->text(), "Cold start at SR_init");
    d.SelectAlgoDeRecherche(4);
    EXPECT_EQ(state->text(), "Warm start");

    // The measurement loop reads the speed box of the sweep and the "auto" box of the loops.
    scanner::ReceiveMeasurement& m = w.m();
    for (bool on : {false, true}) {
        w.frm->sweepPanel()->speed_asked_chk->setChecked(on);
        w.panel().autoPllCorrQPSK->setChecked(!on);
        EXPECT_EQ(m.hooks.choices().speedAsked, on);
        EXPECT_EQ(m.hooks.choices().autoPllCorrQPSK, !on);
    }

    // The first data of a received station leaves its margin and standard in its record.
    emit m.stationDetected(3, 4, "DVB-S2");
    EXPECT_EQ(w.frm->sweepPanel()->station(3).Report, 4);
    EXPECT_EQ(w.frm->sweepPanel()->station(3).DVBmode, "DVB-S2");
}

TEST(ScannerReceiveLoopBars, debug_readback_shows_the_s2_loops_on_the_pll_bars_and_keeps_the_chip) {
    Window w;
    scanner::ReceivePanel& p = w.panel();
    scanner::DebugPanel& debug = *w.frm->debugPanel();
    hw::StvDemod& demod = w.frm->hardware()->demod;
    // Coefficients unlike the form's: mantissa in bits 5..4, exponent in bits 3..0 (BCLC2 with bit 7).
    const std::uint8_t aclc2[4] = {0x1C, 0x2B, 0x07, 0x39};
    const std::uint8_t bclc2[4] = {0x93, 0xA5, 0x81, 0xB2};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(demod.WriteSTVRegister(kACLC2[i], aclc2[i]));
        ASSERT_TRUE(demod.WriteSTVRegister(kBCLC2[i], bclc2[i]));
    }
    debug.AfficheDelineatorStatusP2();
    QSlider* bars[4] = {p.TBarPllcorrQPSK2, p.TBarPllcorr8PSK, p.TBarPllcorr16APSK, p.TBarPllcorr32APSK};
    const char* names[4] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(bars[i]->value(), aclc2[i] & 0x0F);
        auto* m = debug.findChild<QSlider*>(QString(names[i]) + "mbar");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->value(), (aclc2[i] >> 4) & 3);
        // Moving the bars wrote back what the chip held.
        EXPECT_EQ(w.reg(kACLC2[i]), aclc2[i]);
        EXPECT_EQ(w.reg(kBCLC2[i]), bclc2[i]);
    }
    EXPECT_EQ(p.label(scanner::ReceiveLabel::Pllcorr8PSKTxt)->text(), "11");
}
