// The expert panel's AGC, I/Q, equaliser and stream-output controls and the register dump, on the
// window started on the default simulated box (STV0910 at 0xD2, receive path 2).
#include <gtest/gtest.h>

#include <QFont>
#include <QTabWidget>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "../rx_tuning/TuningTestSupport.h"
#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "receiver/ExpertCarrierPanel.h"
#include "receiver/ExpertControlsView.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"

namespace {

using hw::regfields::ResolveRegister;

struct ExpertWindow : rxtuning::StartedWindow {
    using StartedWindow::StartedWindow;
    receiver::ExpertPanel& x() { return frm->expert(); }
    vortle::rx::ExpertCore& xc() { return frm->core().expert(); }
    sim::SimDemodulator& demod() { return *dynamic_cast<sim::SimDemodulator*>(box->chip("demod")); }
    // The window shown in the expert layout with the extra panel shown (its check box).
    bool showExtraPanel() {
        frm->show();
        receiver::Layout& l = frm->layout();
        l.ExpertOnOffClick();
        l.ShowExtraPanelChk->setChecked(true);
        return l.ExtraPanel->isVisible();
    }
    // Path-2 address of a path-1 register.
    static std::uint16_t p2(std::uint16_t a) { return static_cast<std::uint16_t>(a - 0x200); }
};

}  // namespace

TEST(ExpertFieldRows, EveryRowNamesARegisterOfTheMaps) {
    for (const hw::regfields::Field& f : vortle::rx::ExpertCore::AgcIqFields()) {
        // The push-pull bit is a register of the STV0903 alone.
        const bool only0903 = f.reg == "AGCRF1CFG";
        EXPECT_TRUE(ResolveRegister(hw::DemodChip::STV0903, f.reg, 0, f.perPath)) << f.reg;
        EXPECT_EQ(ResolveRegister(hw::DemodChip::STV0913, f.reg, 0, f.perPath).has_value(), !only0903) << f.reg;
        EXPECT_EQ(ResolveRegister(hw::DemodChip::STV0910, f.reg, 0, f.perPath).has_value(), !only0903) << f.reg;
        EXPECT_EQ(ResolveRegister(hw::DemodChip::STV0910, f.reg, 0x200, f.perPath).has_value(), !only0903) << f.reg;
        EXPECT_LE(f.shift + f.width, 8) << f.control;
    }
}

TEST(ExpertPanel, Agc2ReferenceChoiceWritesAndShows) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& x = w.x();
    x.rgAGC2ref->setItemIndex(0);
    EXPECT_EQ(w.demod().reg(w.p2(0xF42D)), 56);
    EXPECT_EQ(x.AGC2RefBar->value(), 56);
    EXPECT_EQ(x.AGC2RefTxt->text(), "56");
    EXPECT_DOUBLE_EQ(w.xc().ConstellScale(), 1.85);
    EXPECT_EQ(w.xc().Agc2RefReadBack(), 56);

    x.AGC2RefBar->setValue(100);
    EXPECT_EQ(w.demod().reg(w.p2(0xF42D)), 100);
    EXPECT_DOUBLE_EQ(w.xc().ConstellScale(), 1.2);
}

// The C/N read-out of the instrument panel (StNoise) is struck out while the AGC2 reference is one
// the C/N estimates do not know (87, 56 and 211 they know), and stays so through the ticks, which
// set its bold or italic style; the window has no other C/N caption that would take the mark.
TEST(ExpertPanel, cn_strike_out_on_the_instrument_caption) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& x = w.x();
    QLabel* cn = w.frm->measurement().StNoise;
    EXPECT_EQ(w.frm->findChildren<QLabel*>("StNoise").size(), 1);
    struct Case {
        int reference;
        bool struck;
    } cases[] = {{100, true}, {87, false}, {0, true}, {56, false}, {255, true}, {211, false}, {88, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        x.AGC2RefBar->setValue(c.reference);
        ASSERT_EQ(w.demod().reg(w.p2(0xF42D)), c.reference);
        EXPECT_EQ(cn->font().strikeOut(), c.struck);
        w.frm->measurement().AfficheMesures();
        EXPECT_EQ(cn->font().strikeOut(), c.struck);
    }
}

// With the extra panel shown (its check box in the expert layout), each tick shows what the chip
// holds: the I/Q swap state from FECM bit 0, the DC offsets and the I/Q balance, the equaliser's
// taps as bars. (A plain register chip, whose registers the test sets: a receiving chip writes
// these itself.)
TEST(ExpertPanel, extra_panel_readouts_follow_the_chip) {
    ExpertWindow w(rcvtest::kProBox);
    ASSERT_TRUE(w.started);
    ASSERT_TRUE(w.showExtraPanel());
    receiver::Layout& l = w.frm->layout();
    receiver::Measurement& m = w.frm->measurement();
    QLabel* swap = w.x().EtatIQswapTxt;
    auto& chip = w.demod();
    const std::uint16_t fecm = w.p2(0xF533), dcI = w.p2(0xF408), dcQ = w.p2(0xF409), amm = w.p2(0xF40C),
                        quad = w.p2(0xF40D), equaI1 = w.p2(0xF470);
    struct Case {
        std::uint8_t fecm, dcI, dcQ, amm, quad;
        const char *swap, *dcIText, *dcQText, *ammText, *quadText;
        int tap1I, tap1Q, tap2I, tap2Q;  // signed register values
        int up1, down1, up2, down2;      // the bars of taps 1 and 2
    } cases[] = {
        {0x01, 20, 0x70, 64, 32, "ON", "-10 ", "16 ", "0.50 ", "0.25 ", 5, 3, -16, 0, 8, 0, 0, -16},
        {0x02, 0x90, 0x05, 128, 0, "OFF", "56 ", "-5 ", "1.00 ", "0.00 ", -1, -2, 100, 27, 0, -3, 127, 0},
        {0xFF, 0, 0, 0, 96, "ON", "0 ", "0 ", "0.00 ", "0.75 ", 0, 0, 1, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap + std::string(" ") + c.dcIText);
        chip.setReg(fecm, c.fecm);
        chip.setReg(dcI, c.dcI);
        chip.setReg(dcQ, c.dcQ);
        chip.setReg(amm, c.amm);
        chip.setReg(quad, c.quad);
        chip.setReg(equaI1, static_cast<std::uint8_t>(c.tap1I));
        chip.setReg(equaI1 + 1, static_cast<std::uint8_t>(c.tap1Q));
        chip.setReg(equaI1 + 2, static_cast<std::uint8_t>(c.tap2I));
        chip.setReg(equaI1 + 3, static_cast<std::uint8_t>(c.tap2Q));
        m.AfficheMesures();
        EXPECT_EQ(swap->text().toStdString(), c.swap);
        EXPECT_EQ(m.StIDCoffsetStatus->text().toStdString(), c.dcIText);
        EXPECT_EQ(m.StQDCOffsetStatus->text().toStdString(), c.dcQText);
        EXPECT_EQ(m.StIQComp->text().toStdString(), c.ammText);
        EXPECT_EQ(m.StIQQuadra->text().toStdString(), c.quadText);
        EXPECT_EQ(m.zcSpectrum1->GetChannel(1), c.up1);
        EXPECT_EQ(m.zcSpectrum2->GetChannel(1), c.down1);
        EXPECT_EQ(m.zcSpectrum1->GetChannel(2), c.up2);
        EXPECT_EQ(m.zcSpectrum2->GetChannel(2), c.down2);
    }
    // Hidden again: the ticks leave the read-outs as they were.
    l.ShowExtraPanelChk->setChecked(false);
    ASSERT_FALSE(l.ExtraPanel->isVisible());
    chip.setReg(fecm, 0x00);
    chip.setReg(dcI, 40);
    m.AfficheMesures();
    EXPECT_EQ(swap->text(), "ON");
    EXPECT_EQ(m.StIDCoffsetStatus->text(), "0 ");
}

// On the default box, locked on the carrier the window tunes at its start and with the extra panel
// shown, the expert read-outs move from tick to tick as on a real carrier, within what a real chip
// shows: DC offsets of a few steps, an I/Q imbalance and quadrature of a few hundredths, an
// equaliser with one main tap and small neighbours, I and Q powers scattered around the AGC1
// reference (88 on this NIM). The I/Q swap is the carrier's, as its scenario key says.
TEST(ExpertPanel, expert_readouts_move_on_the_simulated_box) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "iq_swap = yes" : "no iq_swap");
        std::string text = rxtuning::defaultScenario();
        if (swapped) {
            const std::string section = "[carrier default]\n";
            const auto at = text.find(section);
            ASSERT_NE(at, std::string::npos);
            text.insert(at + section.size(), "iq_swap = yes\n");
        }
        ExpertWindow w(text);
        ASSERT_TRUE(w.started);
        ASSERT_TRUE(w.showExtraPanel());
        receiver::Measurement& m = w.frm->measurement();
        auto tick = [&] {
            w.clock.advance(200000);  // the tick's period
            m.AfficheMesures();
        };
        for (int t = 0; t < 50 && m.LedLockDefinitif->Tag() == 0; ++t) tick();
        ASSERT_EQ(m.LedLockDefinitif->Tag(), 1) << "never locked";

        std::set<std::string> dcI, dcQ, imbalance, quadrature, swap;
        std::set<std::vector<int>> bars;
        std::set<std::pair<int, int>> powers;
        auto number = [](QLabel* text) { return std::stod(text->text().toStdString()); };
        for (int t = 0; t < 8; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            tick();
            swap.insert(w.x().EtatIQswapTxt->text().toStdString());
            dcI.insert(m.StIDCoffsetStatus->text().toStdString());
            dcQ.insert(m.StQDCOffsetStatus->text().toStdString());
            imbalance.insert(m.StIQComp->text().toStdString());
            quadrature.insert(m.StIQQuadra->text().toStdString());
            for (QLabel* dc : {m.StIDCoffsetStatus, m.StQDCOffsetStatus}) {
                ASSERT_TRUE(dc->text().endsWith(" ")) << dc->text().toStdString();
                EXPECT_LE(std::abs(number(dc)), 16) << dc->text().toStdString();
            }
            for (QLabel* iq : {m.StIQComp, m.StIQQuadra}) {
                EXPECT_GE(number(iq), 0.0) << iq->text().toStdString();
                EXPECT_LE(number(iq), 0.15) << iq->text().toStdString();
            }
            // One main tap, its neighbours small.
            std::vector<int> taps;
            int main = 0;
            for (int n = 1; n <= 8; ++n) {
                const int up = m.zcSpectrum1->GetChannel(n), down = m.zcSpectrum2->GetChannel(n);
                ASSERT_TRUE(up == 0 || down == 0) << "tap " << n;
                taps.push_back(up + down);
                if (std::abs(up + down) > std::abs(taps[static_cast<std::size_t>(main)])) main = n - 1;
            }
            EXPECT_GE(taps[static_cast<std::size_t>(main)], 60);
            EXPECT_LE(taps[static_cast<std::size_t>(main)], 140);
            for (std::size_t n = 0; n < taps.size(); ++n)
                EXPECT_TRUE(static_cast<int>(n) == main || std::abs(taps[n]) <= 30)
                    << "tap " << n + 1 << ": " << taps[n];
            bars.insert(taps);
            // The I/Q scope takes the powers shown.
            const int i = std::stoi(m.IValTxt->text().toStdString()), q = std::stoi(m.QvalTxt->text().toStdString());
            EXPECT_EQ(m.zScope1->Beam1()[0], i);
            EXPECT_EQ(m.zScope1->Beam2()[0], q);
            for (int p : {i, q}) {
                EXPECT_GE(p, 60);
                EXPECT_LE(p, 116);
            }
            powers.insert({i, q});
        }
        EXPECT_EQ(swap, std::set<std::string>{swapped ? "ON" : "OFF"});
        for (const auto* seen : {&dcI, &dcQ, &imbalance, &quadrature}) EXPECT_GE(seen->size(), 2u);
        EXPECT_GE(bars.size(), 4u);
        EXPECT_GE(powers.size(), 4u);
    }
}

// The push-pull box is the chip's design value, written at start-up: on no page of the expert
// layout does it show, and it stays checked (AGCRF1CFG bit 7 clear).
TEST(ExpertPanel, PushPullBoxShowsOnNoPage) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    w.frm->show();
    w.frm->layout().ExpertOnOffClick();
    ASSERT_TRUE(w.frm->PanelReglages->isVisibleTo(w.frm.get()));
    int pages = 0;
    for (QTabWidget* tabs : w.frm->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(w.frm.get())) continue;
        for (int i = 0; i < tabs->count(); ++i, ++pages) {
            tabs->setCurrentIndex(i);
            EXPECT_FALSE(w.x().PushPull->isVisibleTo(w.frm.get())) << tabs->tabText(i).toStdString();
        }
    }
    EXPECT_GT(pages, 3);
    EXPECT_TRUE(w.x().PushPull->Checked());
}

TEST(ExpertPanel, ShowingSetsTheControlsWithoutRunningTheirHandlers) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& x = w.x();
    w.demod().setReg(w.p2(0xF42D), 211);
    w.demod().setReg(w.p2(0xF406), 0x0D);  // beta 5, period bit 1
    w.demod().clearWriteLog();
    w.xc().getSTV0903AGC2Ref();
    w.xc().getSTV0903AGC1betaAndPWM();
    EXPECT_EQ(x.AGC2RefBar->value(), 211);
    EXPECT_DOUBLE_EQ(w.xc().ConstellScale(), 0.98);
    EXPECT_EQ(x.AGC1betaBar->value(), 5);
    EXPECT_EQ(x.AGC1betaTxt->text(), "5");
    EXPECT_EQ(x.RgAGC1Speed->ItemIndex(), 1);
    EXPECT_TRUE(w.demod().writeLog().empty());
}

// A read-back outside a control's range: the bar is clamped, the group left without an item; the
// widgets drawing them run no operation.
TEST(ExpertPanel, FieldControlsClampOrSelectNothingOutOfRange) {
    rcvtest::app();
    using vortle::rx::ControlKind;
    vortle::rx::ExpertControls controls;
    vortle::rx::ExpertControl& barModel = controls.add("bar", ControlKind::Bar, 2, 14, 5);
    vortle::rx::ExpertControl& groupModel = controls.add("group", ControlKind::Radio, 0, 1, 1);
    int operations = 0;
    controls.onChange("bar", [&] { ++operations; });
    controls.onChange("group", [&] { ++operations; });
    QSlider bar(Qt::Horizontal);
    controls::TRadioGroup group;
    group.setItems({"a", "b"});
    receiver::ExpertControlsView view(controls);
    view.bind(&bar, "bar");
    view.bind(&group, "group");
    barModel.Show(30);
    EXPECT_EQ(bar.value(), 14);
    barModel.Show(-3);
    EXPECT_EQ(bar.value(), 2);
    groupModel.Show(3);
    EXPECT_EQ(group.ItemIndex(), -1);
    groupModel.Show(0);
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(operations, 0);
    // The operator's change runs the operation.
    bar.setValue(9);
    EXPECT_EQ(controls.value("bar"), 9);
    EXPECT_EQ(operations, 1);
}

TEST(ExpertPanel, IqCompensationAndSwapMode) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& x = w.x();
    const auto agc1cfg = w.p2(0xF404), demod = w.p2(0xF410);
    w.demod().setReg(agc1cfg, 0x00);
    x.RgIQImbComp->setItemIndex(2);
    EXPECT_EQ(w.demod().reg(agc1cfg), 0x20);
    EXPECT_EQ(x.AGC1CFGtxt->text(), "$20");
    w.demod().clearWriteLog();
    x.RgQuadComp->setItemIndex(1);
    x.RgQuadComp->setItemIndex(1);  // same item: no click
    EXPECT_EQ(w.demod().reg(agc1cfg), 0x24);
    EXPECT_EQ(w.demod().writeLog().size(), 1u);

    w.demod().setReg(demod, 0xC5);
    x.IQmode->setItemIndex(3);
    EXPECT_EQ(w.demod().reg(demod), 0x35);
    EXPECT_EQ(x.DemodTxt->text(), "$35");
    EXPECT_EQ(x.IQmode->ItemIndex(), 3);

    w.demod().setReg(w.p2(0xF533), 0x01);
    w.xc().getIQswapState();
    EXPECT_EQ(x.EtatIQswapTxt->text(), "ON");
}

TEST(ExpertPanel, EqualiserAndStreamErrorBit) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& x = w.x();
    const auto equal = w.p2(0xF46F), tscfgh = w.p2(0xF572);
    struct {
        int item;
        std::uint8_t written;
    } writes[] = {{1, 0x40}, {2, 0x41}, {3, 0x44}, {4, 0x47}, {0, 0x00}};
    for (auto c : writes) {
        x.RgEquaCfg->setItemIndex(c.item);
        EXPECT_EQ(w.demod().reg(equal), c.written) << c.item;
    }
    x.RgEquaCfg->setItemIndex(3);
    w.demod().setReg(equal, 0x42);  // no item of its own
    w.xc().AfficheEqualCfg();
    EXPECT_EQ(x.RgEquaCfg->ItemIndex(), 3);
    w.demod().setReg(equal, 0x47);
    w.xc().AfficheEqualCfg();
    EXPECT_EQ(x.RgEquaCfg->ItemIndex(), 4);

    x.RgTSerrorBit->setItemIndex(1);  // the settings' default chose item 0
    w.demod().setReg(tscfgh, 0x47);
    x.RgTSerrorBit->setItemIndex(0);
    EXPECT_EQ(w.demod().reg(tscfgh), 0x40);
    EXPECT_EQ(x.TsTexts["TSCFGHtxt"]->text(), "$40");
    x.RgTSerrorBit->setItemIndex(1);
    EXPECT_EQ(w.demod().reg(tscfgh), 0x42);
}

TEST(ExpertPanel, DumpListsEveryRegisterOfTheMapOnceWithItsValue) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    const auto dir = std::filesystem::path(rcvtest::freshFolder());
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    auto& x = w.x();
    const auto& map = hw::RegisterMapOf(hw::DemodChip::STV0910);
    // A value of its own in every register (but the identity and the repeater); a register that
    // still holds it after the dump was not moved by the signal model meanwhile.
    auto pattern = [](std::uint16_t a) { return static_cast<std::uint8_t>(a * 7 + (a >> 8)); };
    for (const auto& r : map.Entries())
        if (r.Address != hw::reg::MID && r.Address != hw::reg::I2CRPT) w.demod().setReg(r.Address, pattern(r.Address));
    for (int press = 0; press < 2; ++press) {
        x.DumpAllRegisters();
        EXPECT_TRUE(w.xc().DumpRunning());
        EXPECT_TRUE(x.DumpProgress->isVisibleTo(x.DumpProgress->parentWidget()));
        for (int i = 0; i < 1000 && w.xc().DumpRunning(); ++i) w.xc().dumpStep();
        EXPECT_FALSE(w.xc().DumpRunning());
    }
    std::filesystem::current_path(before);

    std::ifstream in(dir / "contenuSTV0910.txt", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 2 * (map.Count() + 1));
    for (int block = 0; block < 2; ++block) {
        const std::size_t base = block * (map.Count() + 1);
        for (std::size_t i = 0; i < map.Count(); ++i) {
            const auto& r = *map.At(i);
            char expect[160];
            std::snprintf(expect, sizeof expect, "%3.2d -  registre n\xB0 $%X   = $%2.2X  %.*s", int(i + 1), r.Address,
                          w.demod().reg(r.Address), int(r.Name.size()), r.Name.data());
            // Registers the signal model computes (symbol samples, AGC, counters) are checked
            // but for their value.
            // Symbol samples are drawn afresh on every read.
            const bool sample = r.Name.find("ISYMB") != r.Name.npos || r.Name.find("QSYMB") != r.Name.npos;
            const bool computed = sample || (r.Address != hw::reg::MID && r.Address != hw::reg::I2CRPT &&
                                             w.demod().reg(r.Address) != pattern(r.Address));
            const std::string got = lines[base + i];
            if (!computed)
                ASSERT_EQ(got, expect);
            else
                ASSERT_EQ(got.substr(0, got.find('=')), std::string(expect).substr(0, got.find('='))) << got;
            ASSERT_EQ(got.substr(got.find('=') + 5), std::string(expect).substr(got.find('=') + 5)) << got;
        }
        EXPECT_EQ(lines[base + map.Count()], "");
    }
    std::ifstream tuner(dir / "contenuSTV6120.txt", std::ios::binary);
    std::string first;
    ASSERT_TRUE(std::getline(tuner, first));
    EXPECT_EQ(first.rfind("valeur du registre n\xB0 00  = ($", 0), 0u);
}

TEST(ExpertFieldRows, CarrierRowsNameRegistersOfTheMaps) {
    using hw::DemodChip;
    for (const hw::regfields::Field& f : vortle::rx::ExpertCore::CarrierFields()) {
        // Path 2 of the STV0910 carries every register of the panel.
        EXPECT_TRUE(ResolveRegister(DemodChip::STV0910, f.reg, 0x200, f.perPath)) << f.reg;
        EXPECT_TRUE(ResolveRegister(DemodChip::STV0910, f.reg, 0, f.perPath)) << f.reg;
        // Registers the STV0913's map does not carry; the panel leaves them alone there.
        static const std::set<std::string_view> kNotOn0913 = {"ACLCS2",      "BCLCS2",       "BCLC2S216A",
                                                              "BCLC2S232A",  "NBITER_NF21",  "GAINLLR_NF21",
                                                              "NBITER_NF19", "GAINLLR_NF19"};
        const bool dualOnly = kNotOn0913.count(f.reg) > 0;
        EXPECT_EQ(ResolveRegister(DemodChip::STV0913, f.reg, 0, f.perPath).has_value(), !dualOnly) << f.reg;
        EXPECT_LE(f.shift + f.width, 8) << f.control;
    }
    EXPECT_EQ(ResolveRegister(DemodChip::STV0910, "NBITER_NF9", 0x200), 0xFAC8);
    EXPECT_EQ(ResolveRegister(DemodChip::STV0903, "NBITER_NF9", 0), 0xFA08);
}

TEST(ExpertCarrier, LoopCoefficientsAndPllCorrections) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& c = w.x().carrier();
    c.bar("ACLC2S2Qmbar")->setValue(1);
    c.bar("TBarPllcorrQPSK2")->setValue(8);  // the ACLC2S2Q exponent
    c.bar("BCLC2S2Qmbar")->setValue(2);
    c.bar("BCLC2S2Qebar")->setValue(4);
    EXPECT_EQ(w.demod().reg(0xF29C), 0xA4);
    EXPECT_EQ(w.demod().reg(0xF297), 0x18);

    c.bar("TrackBarACLCm")->setValue(1);
    c.bar("TBarPllcorrQPSK")->setValue(12);
    EXPECT_EQ(w.demod().reg(w.p2(0xF439)), 0x1C);
    EXPECT_EQ(c.bar("TrackBarACLCe")->value(), 12);
    EXPECT_EQ(c.text("ACLCexpTxt")->text(), "12");

    // Only the path in use is written on the two-path chip.
    w.demod().clearWriteLog();
    w.xc().SetDVBS2LoopCoefs();
    EXPECT_EQ(w.demod().writeLog().size(), 12u);
    for (const auto& wr : w.demod().writeLog()) EXPECT_LT(wr.reg, 0xF400) << std::hex << wr.reg;

    w.demod().setReg(w.p2(0xF43D), 0x3B);
    w.xc().AfficheDerotatorConfig();
    EXPECT_EQ(c.bar("TrackBarCarFreqExp")->value(), 3);
    EXPECT_EQ(c.bar("TrackBarCarFreqBeta")->value(), 11);
    EXPECT_EQ(c.text("DerotCoarseTxt")->text(), "03");
    EXPECT_EQ(c.text("CARFREQtxt")->text(), "$3B");
}

TEST(ExpertCarrier, DerotatorStepAndSearchConfiguration) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& c = w.x().carrier();
    const auto inc1 = w.p2(0xF44A), inc0 = w.p2(0xF44B), state = w.p2(0xF416), cfgmd = w.p2(0xF414);
    w.demod().setReg(inc1, 0x40);
    c.TrackBarCFRINC->setValue(256);
    EXPECT_EQ(w.demod().reg(inc1), 0xC4);
    EXPECT_EQ(w.demod().reg(inc0), 0x00);
    EXPECT_EQ(c.CFRIncTxt->text(), "1024");
    w.demod().setReg(inc1, 0x00);
    c.TrackBarCFRINC->setValue(250);
    EXPECT_EQ(w.demod().reg(inc1), 0x83);
    EXPECT_EQ(w.demod().reg(inc0), 0xE8);

    w.demod().setReg(state, 0x15);
    w.demod().clearWriteLog();
    const bool was = c.box("DMDCFGMDchk1")->Checked();
    const std::uint8_t before = w.demod().reg(cfgmd);
    c.box("DMDCFGMDchk1")->setChecked(!was);
    ASSERT_GE(w.demod().writeLog().size(), 3u);
    EXPECT_EQ(w.demod().writeLog()[0], (sim::SimDemodulator::Write{state, 0x1C}));
    EXPECT_EQ(w.demod().writeLog()[1].reg, cfgmd);
    const std::uint8_t written = w.demod().writeLog()[1].value;
    EXPECT_EQ(written, before ^ 0x02);  // the boxes show the chip; only box 1 changed
    EXPECT_EQ(w.demod().reg(state), 0x15);
    EXPECT_EQ(c.text("DMDCFGMDtxt")->text(), QString::asprintf("$%X", written));
}

TEST(ExpertTuner, BandwidthBarWritesTheTunerAndShowsWhatItReports) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    auto& x = w.x();
    for (auto [position, mhz] : {std::pair{0, 10}, std::pair{6, 22}}) {
        x.TBarBandWidth->setValue(position);
        EXPECT_EQ(w.xc().LastTunerBandwidth(), mhz) << position;
        EXPECT_EQ(x.BandWidthTxt->text(), QString::number(mhz));
        EXPECT_EQ(x.TBarBandWidth->value(), position);
    }
}

// The debug panel's delineator read-back: its texts with " $%x" (upper-case digits), the expert
// panel's bars and loop texts from the receive path's registers, and no handler run (nothing
// written).
TEST(ExpertPanel, DelineatorReadBackShowsTextsAndSetsTheBarsWithoutWriting) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    receiver::Measurement& m = w.frm->measurement();
    receiver::ExpertCarrierPanel& c = w.x().carrier();
    struct Reg {
        std::uint16_t address;
        std::uint8_t value;
    } regs[] = {{w.p2(0xF554), 0xC3},  // HYSTTHRESH: unlock threshold 12
                {w.p2(0xF452), 0x79},  // RTCS2
                {w.p2(0xF420), 0x42},  // CORRELMANT
                {w.p2(0xF49C), 0xA4},  // BCLC2S2Q
                {0xF299, 0x2B},        // P2_ACLC2S216A
                {0xFAC8, 0x55},        // P2_NBITER_NF9
                {0xFA86, 0x1D}};       // GENCFG
    for (const Reg& r : regs) w.demod().setReg(r.address, r.value);
    w.demod().clearWriteLog();
    w.frm->core().measurement().AfficheDelineatorStatus();

    // Status registers the simulated chip computes: the text shows what a read gives.
    auto shown = [&w](std::uint16_t a, unsigned mask) {
        std::uint8_t v = 0;
        EXPECT_TRUE(w.frm->hardware()->demod.ReadSTVRegister(a, v));
        return QString::asprintf(" $%X", v & mask);
    };
    EXPECT_EQ(m.PdelStatus1Txt->text(), shown(w.p2(0xF569), 0xFF));
    EXPECT_EQ(m.BCHerrTxt->text(), shown(0xFA98, 0x1F));
    EXPECT_EQ(m.HYSTTHRESHtxt->text(), " $C");
    EXPECT_EQ(m.RTCS2txt->text(), " $79");
    EXPECT_EQ(m.CorrelMantTxt->text(), " $42");
    EXPECT_EQ(m.GENCFGtxt->text(), " $1D");
    EXPECT_EQ(c.bar("DelinThreshUnlockbar")->value(), 12);
    EXPECT_EQ(c.bar("RTCS2alphabar")->value(), 7);
    EXPECT_EQ(c.bar("RTCS2betabar")->value(), 9);
    EXPECT_EQ(c.bar("CorrelMantBar")->value(), 0x42);
    EXPECT_EQ(c.bar("BCLC2S2Qmbar")->value(), 2);
    EXPECT_EQ(c.bar("BCLC2S2Qebar")->value(), 4);
    EXPECT_EQ(c.text("BCLC2S2QeTxt")->text(), "4");
    EXPECT_EQ(c.bar("ACLC2S216Ambar")->value(), 2);
    EXPECT_EQ(c.bar("ACLC2S216Aebar")->value(), 11);
    EXPECT_EQ(c.bar("NBITER_NF_QPSK_56TBar")->value(), 0x55);
    EXPECT_TRUE(w.demod().writeLog().empty());
    EXPECT_EQ(w.demod().reg(w.p2(0xF554)), 0xC3);
}

// Moving a DVB-S2 loop bar writes the loop registers and then shows the delineator read-back: the
// texts follow what the chip now holds, including registers the bars do not write.
TEST(ExpertCarrier, LoopBarChangeRefreshesTheDelineatorReadBack) {
    ExpertWindow w;
    ASSERT_TRUE(w.started);
    receiver::Measurement& m = w.frm->measurement();
    receiver::ExpertCarrierPanel& c = w.x().carrier();
    w.demod().setReg(w.p2(0xF420), 0x42);  // CORRELMANT, not one of the loop registers
    m.CorrelMantTxt->clear();
    m.RTCS2txt->clear();

    c.bar("RTCS2alphabar")->setValue(c.bar("RTCS2alphabar")->value() == 5 ? 6 : 5);
    const std::uint8_t rtcs2 = w.demod().reg(w.p2(0xF452));
    EXPECT_EQ(rtcs2 >> 4, c.bar("RTCS2alphabar")->value());
    EXPECT_EQ(m.RTCS2txt->text(), QString::asprintf(" $%X", rtcs2));
    EXPECT_EQ(m.CorrelMantTxt->text(), " $42");
    EXPECT_EQ(c.bar("CorrelMantBar")->value(), 0x42);
    // The read-back sets the bars without their handlers: one write of each loop register only.
    w.demod().clearWriteLog();
    w.xc().SetDVBS2LoopCoefs();
    EXPECT_EQ(w.demod().writeLog().size(), 12u);
}
