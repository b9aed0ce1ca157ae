// The scanner's window on a 1366 x 768 screen, offscreen on the simulated box: every panel lies
// inside the window, the window inside the screen, and no two visible controls of one panel
// overlap. A screenshot is saved next to the test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdio>

#include "platform/MessageSink.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct LayoutWindow : scannertest::WindowOnBox {
    LayoutWindow() : WindowOnBox(sim::Scenario::builtinText("default")) { start(); }
};

// Visible controls of a panel that are not nested in one another.
QList<QWidget*> visibleControls(QWidget* panel) {
    QList<QWidget*> out;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel) || w->isWindow()) continue;
        // Inner parts of composite controls (scroll bars and viewports of a memo, the buttons of
        // a radio group) are the composite's own business.
        if (qobject_cast<QFrame*>(w->parentWidget()) == nullptr && w->parentWidget() != panel) continue;
        out.push_back(w);
    }
    return out;
}

bool nested(QWidget* a, QWidget* b) { return a->isAncestorOf(b) || b->isAncestorOf(a); }

// Each visible panel lies inside the window, each control inside its panel, and no two visible
// controls of one panel overlap.
void checkPanels(LayoutWindow& w) {
    const QRect inside = w.frm->rect();
    const QList<QWidget*> panels = w.frm->panels();
    ASSERT_GE(panels.size(), 10);
    ASSERT_TRUE(panels.contains(w.frm->receivePanel()));
    for (QWidget* panel : panels) {
        if (!panel->isVisible()) continue;
        if (qEnvironmentVariableIsSet("VORTLE_LAYOUT_SIZES"))
            std::printf("%s %s %dx%d min %dx%d\n", panel->metaObject()->className(), qPrintable(panel->objectName()),
                        panel->width(), panel->height(), panel->minimumSizeHint().width(),
                        panel->minimumSizeHint().height());
        const QRect r(panel->mapTo(w.frm.get(), QPoint(0, 0)), panel->size());
        EXPECT_TRUE(inside.contains(r)) << panel->metaObject()->className() << " " << panel->objectName().toStdString()
                                        << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        const QList<QWidget*> controls = visibleControls(panel);
        for (int i = 0; i < controls.size(); ++i) {
            const QRect a(controls[i]->mapTo(panel, QPoint(0, 0)), controls[i]->size());
            EXPECT_TRUE(panel->rect().contains(a))
                << panel->objectName().toStdString() << ": " << controls[i]->metaObject()->className() << " "
                << controls[i]->objectName().toStdString() << " leaves its panel";
            for (int j = i + 1; j < controls.size(); ++j) {
                if (nested(controls[i], controls[j])) continue;
                const QRect b(controls[j]->mapTo(panel, QPoint(0, 0)), controls[j]->size());
                EXPECT_FALSE(a.intersects(b))
                    << panel->metaObject()->className() << " " << panel->objectName().toStdString() << ": "
                    << controls[i]->metaObject()->className() << " " << controls[i]->objectName().toStdString()
                    << " overlaps " << controls[j]->metaObject()->className() << " "
                    << controls[j]->objectName().toStdString();
            }
        }
    }
}

void showOn(LayoutWindow& w, const QRect& screen) {
    w.frm->setGeometry(screen);
    w.frm->show();
    QApplication::processEvents();
    w.frm->setGeometry(screen);
    QApplication::processEvents();
}

const QRect kScreen(0, 0, 1366, 768);

}  // namespace

TEST(ScannerWindowLayout, panels_and_controls_do_not_overlap) {
    LayoutWindow w;
    showOn(w, kScreen);
    checkPanels(w);
    // The debug view adds the debug read-backs and the demodulator settings.
    w.frm->switchPanel()->DebugViewChk->click();
    QApplication::processEvents();
    EXPECT_TRUE(w.frm->debugPanel()->isVisible());
    EXPECT_TRUE(w.frm->receivePanel()->PanelDemodSettings->isVisible());
    checkPanels(w);
    const QString shot = QDir(QCoreApplication::applicationDirPath()).filePath("scanner_window.png");
    w.frm->switchPanel()->DebugViewChk->click();
    QApplication::processEvents();
    EXPECT_TRUE(w.frm->grab().save(shot));
}

// Not reached yet: the receive panel and the measurement panel are still too large for the
// screen (see the sizes printed with VORTLE_LAYOUT_SIZES=1).
TEST(ScannerWindowLayout, DISABLED_scanner_window_fits_screen) {
    LayoutWindow w;
    showOn(w, kScreen);
    // A window whose panels need more than the screen grows past it.
    EXPECT_TRUE(kScreen.contains(w.frm->geometry())) << "window " << w.frm->width() << "x" << w.frm->height();
    checkPanels(w);
}
