// The scanner's windows on two offscreen screens side by side (1366 x 768, then 1920 x 1080): the
// position of Scan&Vortle.ini, however far off, puts the window as laid out wholly on the screen
// that holds most of it there; the debug view opens beside the main window where its screen has the
// room, else over it, and wholly on that screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/OffscreenScreens.h"

namespace {

const QRect kSmall(0, 0, 1366, 768), kLarge(1366, 0, 1920, 1080);

// Made before the application object: the test's own process.
bool twoScreens() {
    testsupport::UseOffscreenScreens({kSmall, kLarge});
    scannertest::app();
    return QGuiApplication::screens().size() == 2;
}

::testing::AssertionResult OnScreen(const QWidget& w, const QRect& screen) {
    const QRect f = w.frameGeometry();
    if (screen.contains(f)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w.objectName().toStdString() << " at " << f.x() << "," << f.y() << " "
                                         << f.width() << "x" << f.height();
}

}  // namespace

TEST(ScannerWindowPlacement, SettingsPositionsPutTheWindowWhollyOnAScreen) {
    if (!twoScreens()) GTEST_SKIP() << "the offscreen platform gave one screen";
    struct Case {
        int x, y;
        QRect screen;
    };
    // Most of a window at 1000 lies on the large screen; one at 32767,-32767 on neither (the large
    // screen is the nearer).
    const Case cases[] = {{32767, -32767, kLarge}, {400, 300, kSmall}, {1000, 0, kLarge}, {-2000, 500, kSmall}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), "[Position]\nXposition=" +
                                                                           std::to_string(c.x) + "\nYPosition=" +
                                                                           std::to_string(c.y) + "\n");
        w.start();
        w.frm->show();
        QApplication::processEvents();
        EXPECT_TRUE(OnScreen(*w.frm, c.screen));
        // Laid out as it shows: no smaller than its layout needs.
        EXPECT_GE(w.frm->width(), w.frm->minimumSizeHint().width());
        EXPECT_GE(w.frm->height(), w.frm->minimumSizeHint().height());
    }
}

TEST(ScannerWindowPlacement, DebugViewBesideOrOverTheMainWindow) {
    if (!twoScreens()) GTEST_SKIP() << "the offscreen platform gave one screen";
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    ASSERT_TRUE(w.showAndSettle());
    QWidget& main = *w.frm;
    QWidget& view = *w.frm->debugView();
    struct Case {
        const char* what;
        QRect main;
        QRect screen;
    };
    const Case cases[] = {
        {"small screen, filled", QRect(0, 0, 1366, 738), kSmall},
        {"small screen, partly off it", QRect(-300, 100, 1366, 738), kSmall},
        {"large screen, at its left", QRect(1366, 0, 1366, 738), kLarge},
        {"large screen, at its bottom right", QRect(1920, 342, 1366, 738), kLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.setGeometry(c.main);
        QApplication::processEvents();
        scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
        QApplication::processEvents();
        ASSERT_TRUE(view.isVisible());
        EXPECT_TRUE(OnScreen(view, c.screen)) << "main at " << main.frameGeometry().x() << ","
                                                 << main.frameGeometry().y() << " " << main.width() << "x"
                                                 << main.height();
        // Beside the main window (touching it) or over it.
        EXPECT_TRUE(view.frameGeometry().adjusted(-1, -1, 1, 1).intersects(main.frameGeometry()));
        scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
        QApplication::processEvents();
        EXPECT_FALSE(view.isVisible());
    }
}
