// The tuning controls of the receiver's window on the simulated box: a typed frequency programs
// the tuner and the field colours tell the outcome, the symbol-rate entry and its low-rate
// cascade, the RF input choice with the LNB controls that follow it, the DVB mode words, and
// the whole road from typed values to a locked demodulator.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <functional>
#include <optional>

#include "TuningTestSupport.h"
#include "hwaccess/demod/DemodStatus.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Reports.h"
#include "receiver/ServiceTables.h"
#include "receiver/Stations.h"
#include "receiver/StartupShutdown.h"

using namespace receiver;
using rxtuning::leave;
using rxtuning::pressEnter;
using rxtuning::StartedWindow;
using rxtuning::typeInto;

namespace {

constexpr std::uint16_t kPath2 = 0x200;

bool logged(const StartedWindow& w, const std::string& line) {
    const auto m = w.memo();
    return std::find(m.begin(), m.end(), line) != m.end();
}

std::optional<std::uint8_t> lastWrite(StartedWindow& w, std::uint16_t reg, std::size_t from = 0) {
    return rxtuning::lastWrite(*w.demod(), reg, from);
}

}  // namespace

TEST(TuningRequest, TypedFrequencyTunesTheSimulatedTunerOnLeavingTheFieldAndOnEnter) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    typeInto(t.mskSymbolRate, "01500");
    leave(t.mskSymbolRate);
    ASSERT_EQ(t.mskSymbolRate->Color(), gdi::clLime);
    w.setLnb("09750000", "-");

    // Sign "-" and offset 9750000: 10491500 asks for 741500 kHz; a 1500 kS/s signal is narrow,
    // so the tuner sits 750 kHz below it.
    typeInto(t.mskFrequency, "10491500");
    EXPECT_EQ(t.mskFrequency->Color(), gdi::clMoneyGreen);
    EXPECT_EQ(t.MskLNBOffset->Color(), gdi::clMoneyGreen);
    leave(t.mskFrequency);
    EXPECT_EQ(t.mskFrequency->Color(), gdi::clLime);
    EXPECT_EQ(t.MskLNBOffset->Color(), gdi::clLime);
    EXPECT_NEAR(w.loKHz(), 740750, 1);
    EXPECT_EQ(t.FrequenceIFDemandeeTxt->text(), "741500kHz");
    EXPECT_EQ(t.FreqOffsetTxt->text(), "-750kHz");
    EXPECT_EQ(w.frm->state().TunerActualFrequency, static_cast<std::int32_t>(std::lround(w.loKHz())));

    // Enter tunes without leaving the field; a frequency below the offset is taken the other way.
    typeInto(t.mskFrequency, "09000000");
    pressEnter(t.mskFrequency);
    EXPECT_EQ(t.FrequenceIFDemandeeTxt->text(), "750000kHz");
    EXPECT_NEAR(w.loKHz(), 749250, 1);
    EXPECT_EQ(t.mskFrequency->Color(), gdi::clLime);
}

// A new request forgets the station the last one received; the FEC mode choice forgets the listed
// station messages.
TEST(TuningRequest, NewRequestClearsProviderAndProgramAndModeChoiceClearsStationMessages) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    ServiceTables& tables = w.frm->serviceTables();
    tables.ProviderTxt->setText("QO-100 provider");
    tables.ProgramRcvTxt->setText("TESTcall");
    typeInto(t.mskFrequency, "10491500");
    leave(t.mskFrequency);
    EXPECT_EQ(tables.ProviderTxt->text(), "- - - - -");
    EXPECT_TRUE(tables.ProgramRcvTxt->text().isEmpty());

    Stations& stations = w.frm->stations();
    stations.MemoStation->Lines().Add("F6XYZ 10491500 1500");
    ASSERT_EQ(stations.MemoStation->Lines().Count(), 1);
    t.SelectModRg->setItemIndex(t.SelectModRg->ItemIndex() == 1 ? 0 : 1);
    EXPECT_EQ(stations.MemoStation->Lines().Count(), 0);
}

TEST(TuningRequest, FieldColoursTellWhatBecameOfTheRequest) {
    struct Case {
        const char* name;
        const char* frequency;
        gdi::TColor colour;
        const char* line;  // expected in the log (or null)
        std::function<void(StartedWindow&)> before;
    } cases[] = {
        {"accepted", "10491500", gdi::clLime, nullptr, {}},
        // The refusal names the tuner frequency after the 750 kHz pre-offset, not the typed one.
        {"above the tuner's range", "12300000", gdi::clRed, "Bad frequency: 2549250", {}},
        // 100000 kHz is already below the tuner's 144000: refused rather than pulled up to the limit.
        {"narrow signal below the range", "09850000", gdi::clRed, "Bad frequency: 100000", {}},
        {"not a number", "1049x500", gdi::clMoneyGreen, "Could not convert frequency 1049x500 .", {}},
        {"tuner write fails", "10491500", gdi::clGray, nullptr,
         [](StartedWindow& b) { b.box->injectStatus({"Write", 0, platform::FT_IO_ERROR, 0, 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedWindow w;
        ASSERT_TRUE(w.started);
        Tuning& t = w.tuning();
        typeInto(t.mskSymbolRate, "01500");
        leave(t.mskSymbolRate);
        w.setLnb("09750000", "-");
        typeInto(t.mskFrequency, "10492000");
        leave(t.mskFrequency);
        const double before = w.loKHz();
        const int searches = w.frm->state().SearchCounter;
        if (c.before) c.before(w);

        typeInto(t.mskFrequency, c.frequency);
        leave(t.mskFrequency);
        w.box->clearInjectedStatuses();
        EXPECT_EQ(t.mskFrequency->Color(), c.colour);
        EXPECT_EQ(t.MskLNBOffset->Color(), c.colour);
        if (c.line) {
            EXPECT_TRUE(logged(w, c.line)) << c.line;
        }
        if (c.colour == gdi::clLime) {
            EXPECT_NEAR(w.loKHz(), 740750, 1);
            EXPECT_EQ(w.frm->state().SearchCounter, searches + 1);
        } else {
            // Nothing tuned, no search: the tuner keeps the previous frequency.
            EXPECT_EQ(w.loKHz(), before);
            EXPECT_EQ(w.frm->state().SearchCounter, searches);
        }
    }
}

TEST(TuningRequest, ClosingTheWindowWithAFocusedFieldRunsNoHandler) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    w.frm->show();
    QApplication::setActiveWindow(w.frm.get());
    t.mskFrequency->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(t.mskFrequency->hasFocus());
    typeInto(t.mskFrequency, "10491500");
    const std::size_t lines = w.memo().size();
    w.frm->startup().btnExitClick();
    EXPECT_EQ(t.mskFrequency->Color(), gdi::clMoneyGreen);  // closing is not leaving the field
    EXPECT_EQ(w.memo().size(), lines);
    w.frm.reset();  // the field is deleted with the focus on it
}

TEST(LnbControl, RfInputChoiceReappliesThatInputsSupplyAndTone) {
    // A Pro2 board: two LNB supplies, the LNB controls follow the chosen RF input.
    StartedWindow w("[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n");
    ASSERT_TRUE(w.started);
    ASSERT_TRUE(w.frm->state().BoxModel.Pro2);
    Tuning& t = w.tuning();
    constexpr std::uint16_t kToneModeA = 0xF742, kToneModeB = 0xF702;  // P2_DISTXCFG, P1_DISTXCFG

    t.FplugChoiceRg->setItemIndex(1);
    EXPECT_EQ(t.RgLNB->Caption(), "B_Volt");
    t.RgLNB->setItemIndex(2);    // 18 V on input B: upper nibble of the low byte 0x3
    t.Rg22kHz->setItemIndex(1);  // tone on: mode 0 in path 1's generator
    EXPECT_EQ(w.lowLevels & 0xF0, 0x30);
    EXPECT_EQ(lastWrite(w, kToneModeB), 0x00);

    t.FplugChoiceRg->setItemIndex(0);
    EXPECT_EQ(t.RgLNB->Caption(), "A_Volt");
    EXPECT_EQ(t.Rg22kHz->Caption(), "A_22kHz");
    t.RgLNB->setItemIndex(1);    // 13 V on input A: high bit 4 on, bit 7 off
    t.Rg22kHz->setItemIndex(0);  // tone off: mode 2 in path 2's generator
    EXPECT_EQ(w.highLevels & 0x90, 0x10);
    EXPECT_EQ(lastWrite(w, kToneModeA), 0x02);

    // Back to B: the items and the writes of B come back.
    const std::size_t mark = w.demod()->writeLog().size();
    w.lowLevels = -1;
    t.FplugChoiceRg->setItemIndex(1);
    EXPECT_EQ(t.RgLNB->ItemIndex(), 2);
    EXPECT_EQ(t.Rg22kHz->ItemIndex(), 1);
    EXPECT_EQ(t.Rg22kHz->Caption(), "B_22kHz");
    EXPECT_EQ(lastWrite(w, kToneModeB, mark), 0x00);
    EXPECT_EQ(w.frm->state().LnbSupplyB, 18);
    EXPECT_EQ(w.frm->state().LnbSupplyA, 13);
    // And to A again: 13 V is written back on input A (its lines were left as they were).
    t.FplugChoiceRg->setItemIndex(0);
    EXPECT_EQ(t.RgLNB->ItemIndex(), 1);
    EXPECT_EQ(w.highLevels & 0x90, 0x10);
    EXPECT_EQ(lastWrite(w, kToneModeA, mark), 0x02);
}

TEST(DvbMode, ModeWordsCodeRateMaskAndFallBackToAuto) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    constexpr std::uint16_t kDmdcfgmd = 0xF414 - kPath2, kPrvit = 0xF53C - kPath2;
    t.SelectModRg->setItemIndex(0);  // FEC mode 'Auto'
    struct Case {
        int item;
        std::uint8_t word;
        const char* standard;  // kept for the picture report
    } cases[] = {{0, 0x59, "DVB-S"}, {1, 0x99, "DVB-S2"}, {2, 0xD9, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const int searches = w.frm->state().SearchCounter;
        t.DVBmodeRg->setItemIndex(-1);
        t.DVBmodeRg->setItemIndex(c.item);
        EXPECT_EQ(w.demod()->reg(kDmdcfgmd) & 0xC0, c.word & 0xC0);
        EXPECT_GT(w.frm->state().SearchCounter, searches);  // re-tuned and searched again
        EXPECT_EQ(w.frm->state().InfoProgramTxt, c.standard);
    }

    // 'Manual' while the mode is 'Auto' falls back to 'Auto'.
    t.SelectModRg->setItemIndex(1);
    EXPECT_EQ(t.SelectModRg->ItemIndex(), 0);

    // DVB-S manual with only 3/4 and 5/6 allowed: the group takes 5/6 and PRVIT its bit alone.
    t.DVBmodeRg->setItemIndex(0);
    for (auto* b : t.CodeRateBoxes) b->setChecked(false);
    t.CodeRateBoxes[6]->setChecked(true);  // Cbox34
    t.CodeRateBoxes[8]->setChecked(true);  // Cbox56
    t.FecSQPSKrg->setItemIndex(0);
    t.SelectModRg->setItemIndex(1);
    EXPECT_EQ(t.FecSQPSKrg->ItemIndex(), 4);
    EXPECT_EQ(w.demod()->reg(kPrvit), 0x48);
    EXPECT_EQ(t.ModulationRg->ItemIndex(), 0);
    EXPECT_FALSE(t.ModulationRg->isEnabled());

    // The picture report names the chosen standard as the receiving station's QTH.
    receiver::Reports& r = w.frm->reports();
    r.ChoixImage->setItemIndex(3);
    r.btnSnapshotClick();
    r.XMLImageMsgCreate(QByteArray("jpeg"));
    EXPECT_TRUE(r.LastImageReport().contains("<RcvStationQTH>DVB-S</RcvStationQTH>"))
        << r.LastImageReport().left(400).toStdString();
}

TEST(DvbMode, ManualS2TakesModulationAndCodeRateFromTheBoxesWithinWhatTheNimReceives) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    for (auto* b : t.CodeRateBoxes) b->setChecked(false);
    t.CodeRateBoxes[5]->setChecked(true);  // Cbox23
    t.CodeRateBoxes[6]->setChecked(true);  // Cbox34
    t.ModulationBoxes[0]->setChecked(false);  // no QPSK: 8PSK is the first modulation checked
    t.DVBmodeRg->setItemIndex(1);
    const int searches = w.frm->state().SearchCounter;
    t.SelectModRg->setItemIndex(-1);
    t.SelectModRg->setItemIndex(1);
    EXPECT_EQ(t.ModulationRg->ItemIndex(), 1);
    EXPECT_TRUE(t.Fec8PSKrg->isVisibleTo(w.frm.get()));
    EXPECT_FALSE(t.FecS2QPSKrg->isVisibleTo(w.frm.get()));
    EXPECT_EQ(t.Fec8PSKrg->ItemIndex(), 2);  // '3/4', the highest checked rate 8PSK lists
    EXPECT_GT(w.frm->state().SearchCounter, searches);

    // The STV0910 takes 32APSK; an STV0903 board takes nothing above 8PSK.
    t.ModulationRg->setItemIndex(3);
    EXPECT_EQ(t.ModulationRg->ItemIndex(), 3);
    StartedWindow v2("[box]\nmodel = v2\n[chip demod]\ntype = stv0903\n[chip tuner]\ntype = stv6110\nbehind = demod\n");
    ASSERT_TRUE(v2.started);
    ASSERT_EQ(hw::NimNumber(v2.frm->state().NimState), 1);
    Tuning& t1 = v2.tuning();
    t1.DVBmodeRg->setItemIndex(1);
    t1.ModulationRg->setItemIndex(2);
    EXPECT_EQ(t1.ModulationRg->ItemIndex(), -1);
}

TEST(EndToEnd, receiver_locks_on_simulated_carrier) {
    // The default scenario's main carrier: 1255000 kHz at input A, 1500 kS/s DVB-S 3/4.
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    typeInto(t.mskSymbolRate, "01500");
    leave(t.mskSymbolRate);
    typeInto(t.MskLNBOffset, "00000000");
    leave(t.MskLNBOffset);
    typeInto(t.mskFrequency, "01255000");
    leave(t.mskFrequency);
    ASSERT_EQ(t.mskFrequency->Color(), gdi::clLime);

    hw::StvDemod& demod = w.frm->hardware()->demod;
    bool locked = false;
    std::uint8_t dmdstate = 0, dstatus = 0, vit = 0, pdel = 0, ts = 0;
    for (int ms = 0; ms < 2000 && !locked; ms += 10) {
        w.clock.advance(10000);
        ASSERT_TRUE(hw::GetDemodStatus(demod, dmdstate, dstatus, vit, pdel, ts, demod.PathOffset));
        locked = (dstatus & 0x08) && (ts & 0x80);
    }
    ASSERT_TRUE(locked) << "DSTATUS $" << std::hex << int(dstatus) << " TSSTATUS $" << int(ts);
    EXPECT_EQ((dmdstate >> 5) & 3, 3);  // DVB-S
    // The carrier locked is the one asked for: its symbol rate and no carrier offset beyond a
    // fraction of it.
    std::uint32_t sr = 0;
    std::int32_t deviation = 0;
    ASSERT_TRUE(hw::GetSymbolRateP2(demod, sr, deviation));
    EXPECT_NEAR(sr, 1500000, 15000);
    std::int32_t offset = 0;
    ASSERT_TRUE(hw::GetCarrierOffset(demod, w.frm->state().NimState, offset, demod.PathOffset));
    EXPECT_NEAR(offset, -w.frm->state().DeviationTarget, 100) << "carrier offset " << offset;
}
