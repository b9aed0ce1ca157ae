// The window's Ctrl+Q (the OSCAR-100 grid over the video panel, seen before the focused control)
// and the two AGC reference spin buttons beside the scan path's meters, on the simulated box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

#include "hwaccess/regmaps/Registers.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct ShownWindow : scannertest::WindowOnBox {
    ShownWindow() : WindowOnBox(sim::Scenario::builtinText("default")) {
        start();
        frm->setGeometry(0, 30, 1366, 738);
        frm->show();
        QApplication::processEvents();
    }
    std::uint8_t agc1Ref() {
        std::uint8_t v = 0;
        EXPECT_TRUE(frm->hardware()->demod.ReadSTVRegister(hw::reg::AGC1REF, v));
        return v;
    }
    void setAgc1Ref(std::uint8_t v) { ASSERT_TRUE(frm->hardware()->demod.WriteSTVRegister(hw::reg::AGC1REF, v)); }
};

void press(QWidget* target, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent down(QEvent::KeyPress, key, mods, key == Qt::Key_Q ? "\x11" : QString());
    QApplication::sendEvent(target, &down);
}

TEST(ScannerWindowKeys, ctrl_q_toggles_the_oscar_grid_over_the_video_panel) {
    ShownWindow w;
    QFrame* grid = w.frm->presetPanel()->OscarPanel;
    ASSERT_FALSE(grid->isVisible());
    // Typed into the receive path's frequency field: the window takes the key first.
    QLineEdit* field = w.frm->receivePanel()->mskFrequency;
    const QString before = field->text();
    press(field, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(field->text(), before);
    // Over the video panel, as far left and up as the window lets it.
    const QPoint video = w.frm->MediaPlayerPanel->mapTo(w.frm.get(), QPoint(0, 0));
    EXPECT_TRUE(w.frm->rect().contains(grid->geometry()))
        << grid->x() << "," << grid->y() << " " << grid->width() << "x" << grid->height();
    EXPECT_TRUE(grid->x() == video.x() || grid->geometry().right() == w.frm->rect().right());
    EXPECT_TRUE(grid->y() == video.y() || grid->geometry().bottom() == w.frm->rect().bottom());
    EXPECT_TRUE(w.frm->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("scanner_oscar.png")));
    press(w.frm.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(grid->isVisible());
    // Q alone and Ctrl with another letter leave it alone.
    press(w.frm.get(), Qt::Key_Q, Qt::NoModifier);
    press(w.frm.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(grid->isVisible());
}

TEST(ScannerWindowAgcSpins, agc1_reference_steps_within_its_byte) {
    ShownWindow w;
    struct Case {
        std::uint8_t start;
        bool up;
        std::uint8_t expected;
    };
    for (const Case c : {Case{20, true, 21}, Case{20, false, 19}, Case{255, true, 255}, Case{0, false, 0},
                         Case{254, true, 255}, Case{1, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.start) + (c.up ? " up" : " down"));
        w.setAgc1Ref(c.start);
        if (c.up) emit w.frm->scanAGC1refUpDown->OnUpClick();
        else emit w.frm->scanAGC1refUpDown->OnDownClick();
        EXPECT_EQ(w.agc1Ref(), c.expected);
        EXPECT_EQ(w.frm->ScanAGC1RefTxt->text(), QString::number(c.expected));
    }
}

TEST(ScannerWindowAgcSpins, agc2_reference_steps_the_spectrum_position_within_6_to_180) {
    ShownWindow w;
    QSlider* bar = w.frm->sweepPanel()->ScanSpectrumPositionBar;
    struct Case {
        int start;
        bool up;
        int expected;
    };
    for (const Case c : {Case{56, true, 57}, Case{56, false, 55}, Case{180, true, 180}, Case{6, false, 6},
                         Case{7, false, 6}, Case{179, true, 180}}) {
        SCOPED_TRACE(std::to_string(c.start) + (c.up ? " up" : " down"));
        bar->setValue(c.start);
        if (c.up) emit w.frm->scanAGC2refUpDown->OnUpClick();
        else emit w.frm->scanAGC2refUpDown->OnDownClick();
        EXPECT_EQ(bar->value(), c.expected);
        // Shown as the position less the bar's minimum; the reference goes to path 1's AGC2.
        EXPECT_EQ(w.frm->sweepPanel()->ScanSpectrumPositionBarValueTxt->text(), QString::number(c.expected - 6));
        std::uint8_t ref = 0;
        ASSERT_TRUE(w.frm->hardware()->demod.ReadSTVRegister(hw::reg::AGC2REF, ref));
        EXPECT_EQ(ref, c.expected);
    }
}

}  // namespace
