// The tuner side of the expert panel (STV6120 routing, amplifiers, synthesiser and register
// displays, search mode), the FEC values with the "All FEC mode" boxes, and the carrier-loop bars
// that the tuning sets, on windows started on simulated boxes.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "../rx_tuning/TuningTestSupport.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regfields/TunerFields.h"
#include "common/tuning/DvbMode.h"
#include "hwaccess/tuners/TunerMath.h"
#include "receiver/SettingsPresets.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Measurement.h"
#include "sim/chips/SimDemodulator.h"
#include "sim/chips/tuners/SimTuners.h"

namespace {

// Scenario text for a simulated box with an STV0910 demodulator, an STV6120 tuner and two STVVGLNA
// amplifiers at their own addresses, all reached behind the demodulator; the amplifier tests pass
// it to Window, which otherwise starts the default box.
const char* kLnaBox = R"(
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
)";

// A second scenario with an STV0903 demodulator and an STV6110 tuner, used where the FEC list must
// be checked per demodulator.
const char* k0903Box = "[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n[chip tuner]\ntype = stv6110\nbehind = demod\n";

// Adds short accessors over a started window: the expert panels, the expert core, the receiver
// state, and the simulated chips, each looked up in the box by its scenario id ("demod", "tuner",
// "lna1", "lna2") and cast to its simulated type.
struct Window : rxtuning::StartedWindow {
    using rxtuning::StartedWindow::StartedWindow;
    receiver::ExpertPanel& x() { return frm->expert(); }
    receiver::ExpertTunerPanel& tp() { return frm->expert().tuner(); }
    receiver::ExpertFecPanel& fec() { return frm->expert().fec(); }
    vortle::rx::ExpertCore& xc() { return frm->core().expert(); }
    sim::SimDemodulator& demod() { return *dynamic_cast<sim::SimDemodulator*>(box->chip("demod")); }
    sim::SimSTV6120& stv6120() { return *dynamic_cast<sim::SimSTV6120*>(box->chip("tuner")); }
    sim::SimAmplifier& lna(const char* id) { return *dynamic_cast<sim::SimAmplifier*>(box->chip(id)); }
    // A register of the receive path (path 2 on the STV0910 boxes).
    std::uint8_t pathReg(std::uint16_t p1) { return demod().reg(static_cast<std::uint16_t>(p1 - st().PathOffset)); }
    // The receiver state holds the PathOffset that pathReg subtracts, as well as the counters and
    // read-back values the tests compare.
    receiver::ReceiverState& st() { return frm->state(); }
    // The operator clicks a check box: it takes the focus and toggles.
    void click(controls::TzcCheckBox* c) {
        // The window is shown and made active so that the box can really take the focus; a hidden
        // or inactive window would leave hasFocus false.
        frm->show();
        QApplication::setActiveWindow(frm.get());
        c->setEnabled(true);
        c->setFocus(Qt::MouseFocusReason);
        // A failed ASSERT here returns from click only, so the calling test goes on and reports
        // its own failures after it.
        ASSERT_TRUE(c->hasFocus());
        // Toggle on the focused box counts as the operator's click, unlike setChecked from code,
        // which AGroupOfBoxesIsNeverEmptied shows runs no handler.
        c->Toggle();
    }
};

// Reads the i-th of the 16 modcod list registers, 0xF4B0 to 0xF4BF in path-1 numbering, through
// pathReg; i = 8 gives 0xF4B8, the MODCODLST8 of the FEC tests.
std::uint8_t modcodList(Window& w, int i) { return w.pathReg(static_cast<std::uint16_t>(0xF4B0 + i)); }

}  // namespace

// Each routing field must sit in one of the tuner's 25 registers (0..24, the same count the
// register text shows) and fit in a byte, e.g. shift 6 with width 2 ends exactly at bit 8; its
// control name must match a widget's objectName under the window.
TEST(ExpertTunerRows, EveryRowIsABitFieldOfTheTunerBoundToAControlOfThePanel) {
    Window w;
    ASSERT_TRUE(w.started);
    for (const hw::regfields::TunerField& f : hw::regfields::Stv6120RoutingFields()) {
        EXPECT_GE(f.reg, 0) << f.control;
        EXPECT_LT(f.reg, 25) << f.control;
        EXPECT_LE(f.shift + f.width, 8) << f.control;
        EXPECT_NE(w.frm->findChild<QWidget*>(QString::fromUtf8(f.control.data(), int(f.control.size()))), nullptr)
            << f.control;
    }
}

TEST(ExpertTuner, PathAndAmplifierSwitchesWriteTheRoutingAndShowItBack) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    auto& tuner = w.stv6120();
    // Bits 7..6 are set first so that the later equality checks prove the handlers keep them: 0xC0
    // becomes 0xC1, then 0xE1.
    tuner.setReg(10, 0xC0);  // bits 7..6 are the chip's own
    for (auto* c : {t.Path1, t.Path2, t.LNAAonoff, t.LNABonoff, t.LNAConoff, t.LNADonOff})
        w.xc().controls().show(c->objectName().toStdString(), 0);
    t.Path1->setChecked(true);  // its click handler
    EXPECT_EQ(tuner.reg(10), 0xC1);
    EXPECT_EQ(tuner.reg(1) & 0x60, 0x20);   // synthesiser 1 on, not shut down
    EXPECT_EQ(tuner.reg(11) & 0x60, 0x40);  // synthesiser 2 shut down
    EXPECT_TRUE(t.SYN1->Checked());
    EXPECT_FALSE(t.SD1off->Checked());
    EXPECT_FALSE(t.SYN2->Checked());
    EXPECT_TRUE(t.SD2off->Checked());

    // Amplifier D adds bit 5 (0x20) to register 10, so 0xC1 becomes 0xE1 with path 1 and the
    // chip's bits kept.
    t.LNADonOff->setChecked(true);
    EXPECT_EQ(tuner.reg(10), 0xE1);

    tuner.setReg(9, 0xA0);
    t.RFinputPath1Rg->setItemIndex(1);  // "LNA B"
    t.RFinputPath2Rg->setItemIndex(0);  // "LNA A"
    // Each path stores its item index plus one: path 1 "LNA B" (index 1) gives 2 in bits 1..0, and
    // path 2 "LNA A" (index 0) gives 1 in bits 3..2, so the low nibble is 0x06 and the kept 0xA0
    // makes 0xA6.
    w.xc().setSTV6120RFinputPath();
    EXPECT_EQ(tuner.reg(9), 0xA6);
}

TEST(ExpertTuner, ReadBackSetsTheControlsQuietlyAndOutOfRangeInputsSelectNothing) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    auto& tuner = w.stv6120();
    tuner.setReg(10, 0x24);  // amplifiers A and D
    tuner.setReg(9, 0xF7);   // path 1 bits 3 (no such input), path 2 bits 1 ("LNA A")
    // Bit 6 (0x40) of register 1 is the shutdown bit of synthesiser 1, which the read-back must
    // show as SD1off checked.
    tuner.setReg(1, tuner.reg(1) | 0x40);
    // An unchanged write count after the read-back proves that setting the controls ran none of
    // their click handlers.
    const int writes = tuner.writeCount();
    w.xc().getSTV6120LNAbandPath();
    EXPECT_TRUE(t.LNAAonoff->Checked());
    EXPECT_FALSE(t.LNABonoff->Checked());
    EXPECT_FALSE(t.LNAConoff->Checked());
    EXPECT_TRUE(t.LNADonOff->Checked());
    EXPECT_EQ(t.RFinputPath1Rg->ItemIndex(), -1);
    EXPECT_EQ(t.RFinputPath2Rg->ItemIndex(), 0);
    EXPECT_TRUE(t.SD1off->Checked());
    EXPECT_EQ(tuner.writeCount(), writes);  // no handler ran
}

TEST(ExpertTuner, AClickWhoseFirstReadFailsWritesNothing) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    auto& tuner = w.stv6120();
    const auto before = tuner.registers();
    const int writes = tuner.writeCount();
    // While the box is muted, the handlers' first read fails; both the write count and the whole
    // register image must then stay unchanged, so not even a partial write may happen.
    w.box->setMute(0, true);
    t.LNAAonoff->setChecked(!t.LNAAonoff->Checked());
    w.xc().setSTV6120RFinputPath();
    w.box->setMute(0, false);
    EXPECT_EQ(tuner.writeCount(), writes);
    EXPECT_EQ(tuner.registers(), before);
}

TEST(ExpertTuner, RfInputChoiceRoutesTheAmplifiersOfTheInput) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    auto& tuner = w.stv6120();
    // Input 1 switches amplifier C on (0x10 in register 10) and B off, and routes path 1 from "LNA
    // B" and path 2 from "LNA A"; input 0 reverses both, giving 0x09 and B's 0x08.
    w.tuning().FplugChoiceRg->setItemIndex(1);
    EXPECT_FALSE(t.LNABonoff->Checked());
    EXPECT_TRUE(t.LNAConoff->Checked());
    EXPECT_EQ(tuner.reg(9) & 0x0F, 0x06);  // path 1 from "LNA B", path 2 from "LNA A"
    EXPECT_EQ(tuner.reg(10) & 0x18, 0x10);
    w.tuning().FplugChoiceRg->setItemIndex(0);
    EXPECT_EQ(tuner.reg(9) & 0x0F, 0x09);
    EXPECT_EQ(tuner.reg(10) & 0x18, 0x08);
}

TEST(ExpertTuner, AmplifierGainShowsTheOverloadBelowOneDecibel) {
    Window w(kLnaBox);
    ASSERT_TRUE(w.started);
    // The amplifier readout is checked only on the NIM type this scenario gives.
    ASSERT_EQ(w.st().NimState, hw::NimType(6));
    auto& t = w.tp();
    // A low and a high gain of the amplifier's codes.
    std::pair<int, int> low{-1, 0}, high{-1, 0};
    // Scans all 32 × 4 control codes: low keeps the first code under 1 dB, high keeps the last
    // code at 10 dB or more.
    for (int c1 = 0; c1 < 32; ++c1)
        for (int c3 = 0; c3 < 4; ++c3) {
            const double g = hw::tuner::LNAGainDb(static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c3));
            if (g < 1.0 && low.first < 0) low = {c1, c3};
            if (g >= 10.0) high = {c1, c3};
        }
    ASSERT_GE(low.first, 0);
    ASSERT_GE(high.first, 0);
    w.tuning().FplugChoiceRg->setItemIndex(0);  // input A: the amplifier at 0xCE
    for (const auto& code : {low, high}) {
        // The other amplifier gets the opposite gain, so a readout taken from the wrong amplifier
        // would fail both the text and the overload checks.
        const auto& other = code == low ? high : low;
        w.lna("lna2").setControlGain(code.first, code.second);
        w.lna("lna1").setControlGain(other.first, other.second);
        w.x().Read_LNA_btn->Click();
        const double g = w.lna("lna2").gainDb();
        char expected[32];
        // The expected text has one decimal and no space, e.g. 0.4 gives "0.4dB".
        std::snprintf(expected, sizeof expected, "%.1fdB", g);
        EXPECT_EQ(t.LNAgainTxt->text(), expected);
        // isVisibleTo the parent checks the warning's own visibility flag, so the check holds
        // whether or not the window is on screen.
        EXPECT_EQ(t.LNAoverload->isVisibleTo(t.LNAoverload->parentWidget()), g < 1.0) << g;
    }
}

TEST(ExpertTuner, AmplifierRegistersAndInitialisation) {
    Window w(kLnaBox);
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    // Register 2 is cleared first so that the 0x50 seen after the click can only come from the
    // initialisation; register 3 is compared on its top six bits only.
    w.lna("lna1").setReg(2, 0x00);
    w.lna("lna2").setReg(2, 0x00);
    t.VGLNAinitBtn->Click();
    for (const char* id : {"lna1", "lna2"}) {
        EXPECT_EQ(w.lna(id).reg(0), 0x20) << id;
        EXPECT_EQ(w.lna(id).reg(2), 0x50) << id;
        EXPECT_EQ(w.lna(id).reg(3) & 0xFC, 0x20) << id;
    }
    // The debug panel is made visible before the register read, since its register boxes are where
    // the values appear: "$" and two upper-case hex digits, lna1 still showing the 0x20 written by
    // the initialisation.
    w.frm->PanelDebug->setVisible(true);
    w.lna("lna2").setReg(0, 0x5A);
    w.xc().ReadLNAregisters();
    EXPECT_EQ(t.VGLNA2reg[0]->text(), "$5A");
    EXPECT_EQ(t.VGLNA1reg[0]->text(), "$20");
}

TEST(ExpertTuner, SynthesiserFrequenciesAndRegisterText) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    auto& tuner = w.stv6120();
    w.xc().AfficheTunerFrequency();
    ASSERT_TRUE(tuner.locked(1));
    const std::uint32_t f = w.st().TunerReadFrequency;
    // The read frequency may differ from the simulated local oscillator by up to 2 kHz.
    EXPECT_NEAR(f, tuner.loFrequencyKHz(1), 2.0);
    EXPECT_EQ(t.FreqMiseTxt->text(), QString::number(f) + " kHz");

    w.xc().showTunerRegisters();
    QString expected;
    // Each register appears as " X - " in upper-case hex without padding, e.g. 0x0A gives " A - ".
    for (int r = 0; r < 25; ++r) expected += QString(" %1 - ").arg(tuner.reg(r), 0, 16).toUpper();
    EXPECT_EQ(t.RegTunertxt->text().toStdString(), expected.toStdString());

    // Clearing bit 0 of register 18 makes synthesiser 2 report no lock, which shows as question
    // marks instead of a frequency.
    tuner.setReg(18, tuner.reg(18) & ~0x01);  // second synthesiser reports no lock
    w.xc().AfficheSTV6120Frequency2();
    EXPECT_EQ(t.Freq2MiseTxt->text(), "????????");
    tuner.setReg(18, tuner.reg(18) | 0x01);
    w.xc().AfficheSTV6120Frequency2();
    EXPECT_TRUE(t.Freq2MiseTxt->text().endsWith(" kHz"));
    EXPECT_EQ(w.st().TunerReadFrequency, f);  // the second synthesiser is not the tuned frequency

}

TEST(ExpertTuner, SearchModeChoiceRestartsTheSearchWithTheSymbolRateScanBit) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& t = w.tp();
    const int searches = w.st().SearchCounter;
    // Each choice restarts the search once, raising SearchCounter by one; index 0 clears bit 4 of
    // 0xF414 and index 1 sets it.
    t.RgSRfix->setItemIndex(0);
    EXPECT_EQ(w.st().SearchCounter, searches + 1);
    EXPECT_EQ(w.pathReg(0xF414) & 0x10, 0);
    t.RgSRfix->setItemIndex(1);
    EXPECT_EQ(w.st().SearchCounter, searches + 2);
    EXPECT_EQ(w.pathReg(0xF414) & 0x10, 0x10);
}

TEST(ExpertFec, AutomaticChoiceAllowsEveryRateAndTheFullListPerChip) {
    struct Case {
        const char* name;
        const char* scenario;
        std::array<std::uint8_t, 16> list;  // index 0 not checked on the STV0910
    };
    // The expected list differs per demodulator; a zero first entry means that register is not
    // compared.
    const Case cases[] = {
        {"STV0910", kLnaBox, {0, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F}},
        {"STV0903", k0903Box, {0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Window w(c.scenario);
        ASSERT_TRUE(w.started) << c.name;
        // Index 0 is the automatic choice; Stop_modcod then writes a known list so that the apply
        // must rewrite it.
        w.tuning().SelectModRg->setItemIndex(0);
        hw::Stop_modcod(w.frm->hardware()->demod, w.st().PathOffset);
        // FecApplications counts the applications, so exactly one more proves a single apply.
        const int count = w.fec().FecApplications();
        w.fec().setSTV0903FECvalues();
        EXPECT_EQ(w.fec().FecApplications(), count + 1) << c.name;
        EXPECT_EQ(w.pathReg(0xF53C) & 0x7F, 0x7F) << c.name;  // PRVIT: every DVB-S rate
        for (int i = (c.list[0] ? 0 : 1); i < 16; ++i) EXPECT_EQ(modcodList(w, i), c.list[i]) << c.name << " " << i;
    }
}

TEST(ExpertFec, ManualChoicesWriteOnePunctureOrOneModcod) {
    Window w;
    ASSERT_TRUE(w.started);
    receiver::Tuning& t = w.tuning();
    receiver::Measurement& m = w.frm->measurement();
    t.DVBmodeRg->setItemIndex(0);
    t.SelectModRg->setItemIndex(1);
    t.FecSQPSKrg->setItemIndex(3);  // 3/4
    w.fec().setSTV0903FECvalues();
    // PRVIT keeps one puncture bit pattern for 3/4 (0x44) instead of the 0x7F of "All", and the
    // measurement panel shows the rate text.
    EXPECT_EQ(w.pathReg(0xF53C) & 0x7F, 0x44);
    EXPECT_EQ(m.FecTxt->text(), "3/4");
    // The setting as the full initialisation keeps it, with its unit.
    const std::string setting = w.frm->settings().Setting(*vortle::tuning::DvbsCnSettingKey(3));
    ASSERT_TRUE(setting.ends_with("dB")) << setting;
    // The needed C/N is parsed from the stored setting text, which must carry its unit, and must
    // equal the value in the receiver state.
    const auto needed = vortle::tuning::CnNeededFromText(setting);
    ASSERT_TRUE(needed);
    EXPECT_DOUBLE_EQ(w.st().CnNeeded, *needed);
    EXPECT_TRUE(m.CNneededTxt->isVisibleTo(m.CNneededTxt->parentWidget()));
    t.FecSQPSKrg->setItemIndex(0);  // All
    w.fec().setSTV0903FECvalues();
    EXPECT_EQ(w.pathReg(0xF53C) & 0x7F, 0x7F);
    EXPECT_FALSE(m.CNneededTxt->isVisibleTo(m.CNneededTxt->parentWidget()));

    // DVB-S2, 8PSK 5/6, short frames without pilots: after the all-off list, only MODCODLST8 opens,
    // to that combination (the tuning request that follows opens the whole list for the search).
    t.DVBmodeRg->setItemIndex(1);
    t.SelectModRg->setItemIndex(1);
    t.ModulationRg->setItemIndex(1);
    t.FrameRg->setItemIndex(1);
    t.PilotsRg->setItemIndex(1);
    t.Fec8PSKrg->setItemIndex(3);
    w.demod().clearWriteLog();
    w.fec().setSTV0903FECvalues();
    const auto& log = w.demod().writeLog();
    // Matches the 16 list registers in the receive path's numbering, for the write log that holds
    // real addresses.
    const auto list = [&](std::uint16_t r) { return r >= 0xF4B0 - w.st().PathOffset && r <= 0xF4BF - w.st().PathOffset; };
    const hw::ModcodList off = hw::AllOffModcodList();
    const std::uint16_t first = static_cast<std::uint16_t>(0xF4B0 - w.st().PathOffset);
    // The first list write that is not the all-off value of its register.
    const auto single = std::find_if(log.begin(), log.end(), [&](const auto& x) {
        return list(x.reg) && x.value != off[static_cast<std::size_t>(x.reg - first)];
    });
    ASSERT_NE(single, log.end());
    EXPECT_EQ(single->reg, first + 8);
    EXPECT_EQ(single->value, 0xBF);
}

TEST(ExpertFec, AGroupOfBoxesIsNeverEmptied) {
    Window w;
    ASSERT_TRUE(w.started);
    auto& f = w.fec();
    w.tuning().SelectModRg->setItemIndex(0);
    // Set from code: no handler acts.
    int count = f.FecApplications();
    // setChecked from code runs no handler, so the count stays the same.
    f.chkPilotOff->setChecked(false);
    EXPECT_EQ(f.FecApplications(), count);
    // The only checked box of the pair clicked: checked again, values applied.
    w.click(f.chkPilotON);
    EXPECT_TRUE(f.chkPilotON->Checked());
    EXPECT_EQ(f.FecApplications(), count + 1);
    // One of two checked boxes clicked: unchecked, values applied.
    count = f.FecApplications();
    w.click(f.chkShortFrame);
    EXPECT_FALSE(f.chkShortFrame->Checked());
    EXPECT_TRUE(f.chkLongFrame->Checked());
    EXPECT_EQ(f.FecApplications(), count + 1);
    // A code-rate box applies the values at each click.
    count = f.FecApplications();
    // PRVIT is preset to 0x41, so the 0x7F after the click proves the values were applied again.
    w.demod().setReg(static_cast<std::uint16_t>(0xF53C - w.st().PathOffset), 0x41);
    w.click(w.tuning().CodeRateBoxes[3]);
    EXPECT_EQ(f.FecApplications(), count + 1);
    EXPECT_EQ(w.pathReg(0xF53C) & 0x7F, 0x7F);
}

TEST(ExpertFec, ReadBackShowsThePuncturesAndTheListWhileTheDebugPanelIsShown) {
    Window w;
    ASSERT_TRUE(w.started);
    w.tuning().SelectModRg->setItemIndex(0);
    w.tuning().DVBmodeRg->setItemIndex(1);
    w.frm->PanelDebug->setVisible(true);
    // The written 0x64 is shown as "$24", so the text does not show every bit of the register.
    w.demod().setReg(static_cast<std::uint16_t>(0xF53C - w.st().PathOffset), 0x64);
    w.demod().setReg(static_cast<std::uint16_t>(0xF4B8 - w.st().PathOffset), 0xBF);
    w.fec().getSTV0903FECvalues();
    EXPECT_EQ(w.fec().PRVITtxt->text(), "$24");
    const auto memo = w.memo();
    // The memo line reports the 0xBF read back from list register 8 in the panel's own French
    // wording.
    EXPECT_NE(std::find(memo.begin(), memo.end(), "8PSK 5/6 et 3/4 modcodlst 8 lu est:      $BF"), memo.end());
}

TEST(ExpertCarrierBars, TheTuningPresetsMoveTheBarsAndWriteTheLoop) {
    Window w;
    ASSERT_TRUE(w.started);
    receiver::Tuning& t = w.tuning();
    auto& c = w.x().carrier();
    // The bars start at 3, so the 9 afterwards can only come from the presets.
    c.bar("TrackBarACLCe")->setValue(3);
    c.bar("TrackBarBCLCe")->setValue(3);
    c.bar("TBarPllcorrQPSK")->setValue(3);
    t.autoPllCorrQPSK->setChecked(false);
    t.OptimiseParametres();  // all three to 9 without "auto"
    EXPECT_EQ(c.bar("TrackBarACLCe")->value(), 9);
    EXPECT_EQ(c.bar("TrackBarBCLCe")->value(), 9);
    // The loop registers take the bar value in their low nibble: 9 in both 0xF439 and 0xF43A.
    EXPECT_EQ(w.pathReg(0xF439) & 0x0F, 9);  // ACLC
    EXPECT_EQ(w.pathReg(0xF43A) & 0x0F, 9);  // BCLC
}
