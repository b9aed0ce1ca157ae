// The scan set-up in the scanner's window, offscreen on the simulated box: which panels each item
// shows with the debug view on or off, where the frequency-and-width panel goes, and which lines
// of the detection log a full sweep writes while they are shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>

#include <cmath>

#include "scanner/ScanPathPanel.h"
#include "scanner/ScanSetup.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct SetupWindow : scannertest::WindowOnBox {
    SetupWindow() : WindowOnBox(sim::Scenario::builtinText("default")) {
        start();
        frm->show();
        frm->switchPanel()->ExpertOnOffswitch();
    }
    scanner::SweepPanel& sweep() { return *frm->sweepPanel(); }
    scanner::ScanPathPanel& p1() { return *sweep().ScanPanelDebug; }
    void debugView(bool on) {
        if (frm->switchPanel()->DebugViewChk->Checked() != on) scannertest::ClickBox(frm->switchPanel()->DebugViewChk);
    }
    // Chooses the item; the same item again runs the handler as a click on it does.
    void choose(int item) {
        if (p1().scanSetuprg->ItemIndex() == item)
            p1().scanSetuprgClick();
        else
            p1().scanSetuprg->setItemIndex(item);
    }
    bool shown(QWidget* w) { return w->isVisibleTo(frm.get()); }
    // One sweep from its start with station 1 ticked and no lock wait running; the lines it logs.
    QStringList sweepLines() {
        sweep().EffaceStations();
        sweep().ScanDetectionChk2[0]->setChecked(true);
        sweep().clearGraphic2();
        sweep().scanMemo4->Lines().Clear();
        for (int guard = 0; guard < 1000; ++guard) {
            sweep().AfficheScan();
            if (sweep().sweep()->SweepPosition == 0) break;
        }
        return sweep().scanMemo4->Lines().Strings();
    }
};

bool has(const QStringList& lines, const QString& start) {
    for (const QString& l : lines)
        if (l.startsWith(start)) return true;
    return false;
}

}  // namespace

TEST(ScanSetup, PanelsPlacementAndLoggedLinesByItemAndDebugView) {
    using namespace scanner;
    SetupWindow w;
    ScannerState& st = w.frm->state();
    QWidget* fw = w.frm->ScanPanelScanFreqAndWidth;
    QWidget* qo = w.frm->presetPanel()->scanQO100_Panel;
    ASSERT_NE(fw, nullptr);
    EXPECT_FALSE(w.shown(fw));
    EXPECT_FALSE(w.shown(qo));

    // Steps in order: a panel that the item does not touch keeps its state while the debug view
    // is on and is hidden while it is off.
    struct Step {
        bool debug;
        int item;
        bool freqAndWidth, qo100;
        bool edgeLines, stationLines;
    };
    const Step steps[] = {
        {false, kScanSetupNo, false, false, false, true},
        {false, kScanSetupGeneric, true, false, false, false},
        {false, kScanSetupQO100, false, true, false, false},
        {true, kScanSetupGeneric, true, true, false, false},
        {true, kScanSetupNo, false, true, false, false},
        {false, kScanSetupNo, false, false, false, true},
        {true, kScanSetupNo, false, false, true, true},
        {true, kScanSetupQO100, false, true, false, false},
    };
    int tag = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "debug " << s.debug << " item " << s.item);
        w.debugView(s.debug);
        st.ScanSpectrumPanelTag = ++tag;
        w.p1().scanpositionTxt->setText("-");
        w.choose(s.item);
        // The position the spectrum panel stands for is shown with the debug view only.
        EXPECT_EQ(w.p1().scanpositionTxt->text(), s.debug ? QString::number(tag) : QString("-"));
        EXPECT_EQ(w.shown(fw), s.freqAndWidth);
        EXPECT_EQ(w.shown(qo), s.qo100);
        EXPECT_EQ(st.ScanFreqAndWidthShown, s.freqAndWidth);
        EXPECT_EQ(st.QO100PanelShown, s.qo100);
        if (s.item == kScanSetupGeneric) {
            EXPECT_EQ(fw->pos(), QPoint(static_cast<int>(std::nearbyint(170 * st.PixelScale)),
                                        static_cast<int>(std::nearbyint(54 * st.PixelScale))));
            EXPECT_TRUE(w.frm->rect().contains(fw->geometry()));
        }

        const QStringList lines = w.sweepLines();
        EXPECT_EQ(has(lines, "rising edge à la fréquence: "), s.edgeLines) << lines.join('|').toStdString();
        EXPECT_EQ(has(lines, "falling edge à la fréquence: "), s.edgeLines);
        EXPECT_EQ(has(lines, " Freq Station supposed at : "), s.stationLines);
        EXPECT_EQ(has(lines, "we try  to get station: 1"), s.stationLines);
    }
}

TEST(ScanSetup, EdgeLinesFrameEachCarrierInOrder) {
    SetupWindow w;
    w.debugView(true);
    w.choose(scanner::kScanSetupNo);
    const QStringList lines = w.sweepLines();
    // Each rising edge opens with a dotted line; its falling edge reports the width between the
    // two and closes with one, before the carrier's own block.
    const qsizetype rise = lines.indexOf(QRegularExpression("^rising edge à la fréquence: \\d+kHz$"));
    ASSERT_GT(rise, 0) << lines.join('|').toStdString();
    EXPECT_EQ(lines[rise - 1], ".............");
    const auto risingAt = lines[rise].section(": ", 1).chopped(3).toLongLong();
    const qsizetype fall = lines.indexOf(QRegularExpression("^falling edge à la fréquence: \\d+kHz$"), rise);
    ASSERT_GT(fall, rise);
    const auto fallingAt = lines[fall].section(": ", 1).chopped(3).toLongLong();
    ASSERT_NE(fallingAt, risingAt);
    EXPECT_EQ(lines[fall + 1], "écart : " + QString::number(fallingAt - risingAt) + "kHz");
    EXPECT_EQ(lines[fall + 2], ".............");
}
