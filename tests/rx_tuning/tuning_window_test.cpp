// The tuning controls of the receiver's window on the simulated box: a typed frequency programs
// the tuner when the field is left or Enter is pressed and the fields draw the outcome's colour,
// the views that forget the last station, closing with a focused field, the LNB controls' captions
// and the DVB mode's groups and picture report. The tuning's decisions themselves are tested on
// the core (tuning_core_test.cpp).
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <functional>
#include <optional>

#include "TuningTestSupport.h"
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

TEST(TuningRequest, ClosingTheWindowWithAFocusedFieldRunsNoHandler) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    w.showActive();
    t.mskFrequency->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(t.mskFrequency->hasFocus());
    typeInto(t.mskFrequency, "10491500");
    const std::size_t lines = w.memo().size();
    w.frm->startup().btnExitClick();
    EXPECT_EQ(t.mskFrequency->Color(), gdi::clMoneyGreen);  // closing is not leaving the field
    EXPECT_EQ(w.memo().size(), lines);
    w.frm.reset();  // the field is deleted with the focus on it
}

// A frequency below the LNB offset is taken the other way round, as an LNB's mixer gives it:
// 12345 kHz with 9750000 asks for 9737655 kHz, which "IF asked" shows, and which the tuner cannot
// take. Enter in the frequency or the symbol-rate field says the refusal once, though it moves the
// focus on (that exit is no second request); a later exit of the field is a request again.
TEST(TuningRequest, if_asked_below_the_offset_is_refused_once) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    w.showActive();
    typeInto(t.mskSymbolRate, "00333");
    leave(t.mskSymbolRate);
    w.setLnb("09750000", "-");
    typeInto(t.mskFrequency, "00012345");
    // A 333 kS/s signal is narrow: the tuner would sit 166 kHz below the IF.
    const std::string refusal = "Bad frequency: 9737489";
    for (QLineEdit* field : {static_cast<QLineEdit*>(t.mskFrequency), static_cast<QLineEdit*>(t.mskSymbolRate)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());
        const int before = boxtest::count(w.memo(), refusal);
        pressEnter(field);
        EXPECT_FALSE(field->hasFocus()) << "Enter left the focus in the field";
        EXPECT_EQ(boxtest::count(w.memo(), refusal), before + 1);
        EXPECT_EQ(t.FrequenceIFDemandeeTxt->text(), "9737655kHz");
        EXPECT_EQ(t.mskFrequency->Color(), gdi::clRed);

        field->setFocus(Qt::TabFocusReason);
        leave(field);
        EXPECT_EQ(boxtest::count(w.memo(), refusal), before + 2);
    }
}

// The LNB controls draw the core's captions and items for the chosen RF input.
TEST(LnbControlWindow, RfInputChoiceShowsThatInputsCaptionsAndItems) {
    StartedWindow w("[box]\nmodel = pro2\n[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n");
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    t.FplugChoiceRg->setItemIndex(1);
    EXPECT_EQ(t.RgLNB->Caption(), "B_Volt");
    t.RgLNB->setItemIndex(2);
    EXPECT_EQ(w.frm->state().LnbSupplyB, 18);
    t.FplugChoiceRg->setItemIndex(0);
    EXPECT_EQ(t.RgLNB->Caption(), "A_Volt");
    EXPECT_EQ(t.Rg22kHz->Caption(), "A_22kHz");
    t.FplugChoiceRg->setItemIndex(1);
    EXPECT_EQ(t.RgLNB->ItemIndex(), 2);
    EXPECT_EQ(t.Rg22kHz->Caption(), "B_22kHz");
}

// The DVB mode chosen on the window: the FEC group shows the fall-back to 'Auto', and the picture
// report names the chosen standard as the receiving station's QTH.
TEST(DvbModeWindow, FallBackShownAndPictureReportNamesTheStandard) {
    StartedWindow w;
    ASSERT_TRUE(w.started);
    Tuning& t = w.tuning();
    t.SelectModRg->setItemIndex(0);
    t.DVBmodeRg->setItemIndex(2);
    t.SelectModRg->setItemIndex(1);
    EXPECT_EQ(t.SelectModRg->ItemIndex(), 0);
    t.DVBmodeRg->setItemIndex(0);
    EXPECT_EQ(w.frm->state().InfoProgramTxt, "DVB-S");
    receiver::Reports& r = w.frm->reports();
    r.ChoixImage->setItemIndex(3);
    r.btnSnapshotClick();
    r.XMLImageMsgCreate(QByteArray("jpeg"));
    EXPECT_TRUE(r.LastImageReport().contains("<RcvStationQTH>DVB-S</RcvStationQTH>"))
        << r.LastImageReport().left(400).toStdString();
}
