// The scanner's window on a 1366 x 768 screen, offscreen on the simulated box: every panel lies
// inside the window, the window inside the screen, and no two visible controls of one panel
// overlap. A screenshot is saved next to the test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTabBar>
#include <QLayout>

#include <cstdio>

#include "platform/MessageSink.h"
#include "scanner/ServiceNaming.h"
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

// Each visible panel lies inside `window`, each control inside its panel, and no two visible
// controls of one panel overlap.
void checkPanels(QWidget* window, const QList<QWidget*>& panels) {
    const QRect inside = window->rect();
    for (QWidget* panel : panels) {
        if (!panel->isVisible()) continue;
        if (qEnvironmentVariableIsSet("VORTLE_LAYOUT_SIZES"))
            std::printf("%s %s %dx%d min %dx%d\n", panel->metaObject()->className(), qPrintable(panel->objectName()),
                        panel->width(), panel->height(), panel->minimumSizeHint().width(),
                        panel->minimumSizeHint().height());
        ASSERT_TRUE(window->isAncestorOf(panel)) << panel->objectName().toStdString();
        const QRect r(panel->mapTo(window, QPoint(0, 0)), panel->size());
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

void checkPanels(LayoutWindow& w) {
    const QList<QWidget*> panels = w.frm->panels();
    ASSERT_GE(panels.size(), 10);
    ASSERT_TRUE(panels.contains(w.frm->receivePanel()));
    checkPanels(w.frm.get(), panels);
}

// The debug view's window: shown, no larger than the main window (so on the screen wherever the
// main window fits), its three panels shown in its columns (which scroll where the room is
// narrower or lower than they are).
void checkDebugView(LayoutWindow& w) {
    QWidget* view = w.frm->debugView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_LE(view->width(), w.frm->width()) << "debug view " << view->width() << "x" << view->height();
    EXPECT_LE(view->height(), w.frm->height()) << "debug view " << view->width() << "x" << view->height();
    auto* columns = view->findChild<QWidget*>("DebugViewContent");
    ASSERT_NE(columns, nullptr);
    const QList<QWidget*> panels = w.frm->debugPanels();
    ASSERT_EQ(panels.size(), 3);
    for (QWidget* p : panels) EXPECT_TRUE(p->isVisible()) << p->objectName().toStdString();
    checkPanels(columns, panels);
}

void showOn(LayoutWindow& w, const QRect& screen) {
    w.frm->setGeometry(screen);
    w.frm->show();
    QApplication::processEvents();
    w.frm->setGeometry(screen);
    QApplication::processEvents();
}

const QRect kScreen(0, 0, 1366, 768);
// What a window of that screen has below its title bar.
constexpr int kTitleBar = 30;
const QRect kClientArea(0, kTitleBar, 1366, 768 - kTitleBar);

// The window's size within the client area (the platform may shift its position by its frame).
bool fits(LayoutWindow& w) {
    return w.frm->width() <= kClientArea.width() && w.frm->height() <= kClientArea.height();
}

QString shotPath(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name + ".png");
}

}  // namespace

TEST(ScannerWindowLayout, panels_and_controls_do_not_overlap) {
    LayoutWindow w;
    showOn(w, kScreen);
    checkPanels(w);
    // The debug view adds the debug read-backs and the demodulator settings.
    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
    QApplication::processEvents();
    EXPECT_TRUE(w.frm->debugPanel()->isVisible());
    EXPECT_TRUE(w.frm->receivePanel()->PanelDemodSettings->isVisible());
    checkPanels(w);
    checkDebugView(w);
    EXPECT_TRUE(w.frm->grab().save(shotPath("scanner_window_debug")));
    EXPECT_TRUE(w.frm->debugView()->grab().save(shotPath("scanner_debug_view")));
    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
    QApplication::processEvents();
    EXPECT_FALSE(w.frm->debugView()->isVisible());
    EXPECT_FALSE(w.frm->debugPanel()->isVisible());

    // Closed by its frame, the debug view goes off as by its switch.
    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
    QApplication::processEvents();
    ASSERT_TRUE(w.frm->debugView()->isVisible());
    w.frm->debugView()->close();
    QApplication::processEvents();
    EXPECT_FALSE(w.frm->switchPanel()->DebugViewChk->Checked());
    EXPECT_FALSE(w.frm->state().DebugViewOn);
    EXPECT_FALSE(w.frm->receivePanel()->PanelDemodSettings->isVisible());
    EXPECT_FALSE(w.frm->sweepPanel()->ScanPanelDebug->isVisible());
}

// The window, title bar included, fits a 1366 x 768 screen on every page of the lower band, and
// on each page every visible panel lies inside the window, every control inside its panel, and
// no two visible controls of one panel overlap. One screenshot per page.
TEST(ScannerWindowLayout, scanner_window_fits_screen) {
    LayoutWindow w;
    // What the layout needs at the least, whatever the window manager does with the geometry.
    const QSize least = w.frm->layout()->totalMinimumSize();
    EXPECT_LE(least.width(), kClientArea.width()) << "least width " << least.width();
    EXPECT_LE(least.height(), kClientArea.height()) << "least height " << least.height();
    showOn(w, kClientArea);
    EXPECT_TRUE(fits(w)) << "window " << w.frm->width() << "x" << w.frm->height();
    auto* tabs = w.frm->findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(tabs->tabText(page).toStdString());
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_TRUE(fits(w)) << "window " << w.frm->width() << "x" << w.frm->height();
        checkPanels(w);
        EXPECT_TRUE(w.frm->grab().save(shotPath("scanner_fit_" + tabs->tabText(page).toLower())));
    }
    // The derotator traces (shown by the settings' default) give the video panel its place back,
    // and that fits as well.
    EXPECT_TRUE(w.frm->PanelDerotatorTraces->isVisible());
    scannertest::ClickBox(w.frm->DerotatorViewChk);
    QApplication::processEvents();
    EXPECT_FALSE(w.frm->PanelDerotatorTraces->isVisible());
    EXPECT_TRUE(w.frm->MediaPlayerPanel->isVisible());
    EXPECT_TRUE(fits(w)) << "window " << w.frm->width() << "x" << w.frm->height();
    checkPanels(w);
    EXPECT_TRUE(w.frm->grab().save(shotPath("scanner_fit_derotator")));

    // The debug view on: the window keeps its size, its least size still fits, and every page
    // (its own among them) fits as well.
    const QSize before = w.frm->size();
    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
    QApplication::processEvents();
    ASSERT_TRUE(w.frm->switchPanel()->DebugViewChk->Checked());
    checkDebugView(w);
    // The ppm panel stays shown with the debug view.
    w.frm->calibrationPanel()->exitPPMmodeBtnClick();
    QApplication::processEvents();
    ASSERT_TRUE(w.frm->calibrationPanel()->PPM_Panel->isVisible());
    const QSize debugLeast = w.frm->layout()->totalMinimumSize();
    EXPECT_LE(debugLeast.width(), kClientArea.width()) << "least width " << debugLeast.width();
    EXPECT_LE(debugLeast.height(), kClientArea.height()) << "least height " << debugLeast.height();
    EXPECT_EQ(w.frm->size(), before);
    for (int page = 0; page < tabs->count(); ++page) {
        if (!tabs->isTabVisible(page)) continue;
        SCOPED_TRACE("debug view, " + tabs->tabText(page).toStdString());
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_TRUE(fits(w)) << "window " << w.frm->width() << "x" << w.frm->height();
        checkPanels(w);
        EXPECT_TRUE(w.frm->grab().save(shotPath("scanner_fit_debug_" + tabs->tabText(page).toLower())));
    }
}

namespace {

// Eight carriers in the band of scan preset 1 (10496500 kHz, 6000 kHz wide): IF 743800 to 748700.
std::string EightCarriers() {
    std::string s = "[box]\nmodel = pro\n[chip demod]\ntype = stv0910-signal\nbus = nim\naddress = 0xD2\n"
                    "[chip tuner]\ntype = stv6120\nbus = nim\naddress = 0xC0\nbehind = demod\n[signal]\nseed = 3\n";
    for (int k = 0; k < 8; ++k)
        s += "[carrier c" + std::to_string(k) + "]\nfrequency_khz = " + std::to_string(743800 + 700 * k) +
             "\nsymbol_rate_ks = " + std::to_string(k % 2 ? 333 : 250) +
             "\nstandard = dvbs\ncode_rate = 1/2\ncn_db = 12\nlevel_dbm = -55\n";
    return s;
}

}  // namespace

// The window keeps to a 1366 x 768 screen whatever it shows: at start with the receive path's
// read-outs filled, after a sweep that found eight stations (captions of three lines), and with
// the eight named after their programs; the station buttons are as large as their captions.
TEST(ScannerWindowLayout, scanner_window_keeps_its_size_with_eight_stations) {
    scannertest::WindowOnBox w(EightCarriers());
    w.start();
    scanner::TfrmMain& f = *w.frm;
    f.show();
    auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        QApplication::processEvents();
        const QSize least = f.layout()->totalMinimumSize();
        EXPECT_LE(least.width(), kClientArea.width()) << "least width " << least.width();
        EXPECT_LE(least.height(), kClientArea.height()) << "least height " << least.height();
        EXPECT_LE(f.width(), kClientArea.width()) << "width " << f.width();
        EXPECT_LE(f.height(), kClientArea.height()) << "height " << f.height();
        for (controls::TCaptionButton* b : f.sweepPanel()->scanStationBtn2) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << " " << b->Caption().toStdString();
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
        }
    };
    // The measurement loop shows the receive path's test station.
    for (int tick = 0; tick < 30; ++tick) {
        w.clock.advance(200000);
        f.receiveMeasurement()->AfficheMesuresP2();
    }
    check("at start");

    scanner::SweepPanel& p = *f.sweepPanel();
    for (int guard = 0; guard < 1000; ++guard) {
        p.AfficheScan();
        if (p.sweep()->SweepPosition == 0) break;
    }
    for (int k = 1; k <= 8; ++k) {
        ASSERT_FALSE(p.station(k).Free()) << "station " << k;
        EXPECT_EQ(p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->Caption().count('\r'), 2);
        // Shown in three lines.
        EXPECT_EQ(p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->text().count('\n'), 2);
    }
    check("after a sweep");
    EXPECT_TRUE(f.grab().save(shotPath("scanner_eight_stations")));

    for (int k = 1; k <= 8; ++k) {
        const QString name = "WIDE NAME OF STATION " + QString::number(k);
        emit f.serviceNaming()->stationNamed(k, name.left(8), scanner::StationButtonText(name, "00333"),
                                             scanner::StationLabel(name, k));
    }
    check("eight stations named");
    EXPECT_TRUE(f.grab().save(shotPath("scanner_eight_stations_named")));
}
