// The scanner's movable panels on a user's 1366 x 768 desktop (Xvfb, openbox, xcb): the operator
// drags each one with the left button to another place of its window, where it stays, wholly
// inside the window; the place it left stays empty, and what it draws (the scan graph, the
// derotator traces, the meters) is drawn at its new place as the sweep and the read-outs go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>

#include <memory>
#include <string>

#include "controls/zMovePanel.h"
#include "scanner/Player.h"
#include "scanner/SweepPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/ScannerOnScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

std::string At(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }

// A point of the panel's own background, where no control of it lies.
QPoint Background(QWidget* panel) {
    for (int y = 2; y < panel->height() - 2; y += 2)
        for (int x = 2; x < panel->width() - 2; x += 2)
            if (!panel->childAt(x, y)) return {x, y};
    ADD_FAILURE() << nameOf(panel).toStdString() << " has no background to take it by";
    return {};
}

// The screen as the X server shows it, and a widget's rectangle on it.
QImage Screen() {
    Settle(true);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}
QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Pixels of the traces' yellow in a picture.
int Yellow(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFFu) == 0xFFFF00u;
    return n;
}

// The panel taken by `grip` and dragged: into the far corner of its area and past it, then past
// the area's top-left corner (each time kept wholly inside the area), and last to `to`, where it
// stays (`to` in the area's coordinates). The area is the panel's parent: its window, or the
// debug view's columns. True when the panel ends at `to`.
bool MoveAround(QWidget* panel, QPoint grip, QPoint to) {
    SCOPED_TRACE(nameOf(panel).toStdString());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(qobject_cast<controls::TzMovePanel*>(panel), nullptr) << "not a movable panel";
    QWidget* area = panel->parentWidget();
    EXPECT_TRUE(area->rect().contains(QRect(to, panel->size())));
    EXPECT_NE(to, panel->pos());
    Drag(panel, grip, QPoint(area->width() - 2, area->height() - 2) - panel->mapTo(area, grip));
    EXPECT_EQ(At(panel->geometry().bottomRight()), At(QPoint(area->width() - 1, area->height() - 1)));
    Drag(panel, grip, QPoint(1, 1) - panel->mapTo(area, grip));
    EXPECT_EQ(At(panel->pos()), "0,0");
    Drag(panel, grip, to - panel->pos());
    EXPECT_EQ(At(panel->pos()), At(to));
    EXPECT_TRUE(panel->isVisible());
    return panel->pos() == to && panel->isVisible();
}

// A place of the window far from the panel (the other half across and down), inside the window.
QPoint FarFrom(QWidget* panel) {
    const QWidget* area = panel->parentWidget();
    const QPoint at = panel->pos();
    return {at.x() + panel->width() / 2 < area->width() / 2 ? area->width() - panel->width() - 6 : 6,
            at.y() + panel->height() / 2 < area->height() / 2 ? area->height() - panel->height() - 6 : 6};
}

}  // namespace

TEST(ScannerOnRealScreen, scanner_panels_move_by_a_drag) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    const auto onScreen = ScannerShown(display, sim::Scenario::builtinText("default"));
    ASSERT_TRUE(onScreen);
    scanner::TfrmMain& f = *onScreen->frm;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(OnScreen(f, screen));
    scanner::SweepPanel& p = *f.sweepPanel();
    // The sweep draws its graph and the scan path's trace ("speed" off), the traces are shown.
    p.speed_asked_chk->setChecked(false);
    if (!f.DerotatorViewChk->Checked()) scannertest::ClickBox(f.DerotatorViewChk);
    QApplication::processEvents();
    const auto panel = [&f](const char* name) {
        auto* w = f.findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << "no panel " << name;
        return w;
    };
    QDir().mkpath(QDir::currentPath() + "/artefacts");

    // The scan graph, taken by the graph itself: at its new place it shows the sweep's trace, and
    // its old place shows none.
    QWidget* graph = panel("ScanGraphicPanel");
    const QRect left = graph ? ScreenRect(graph) : QRect();
    if (graph && MoveAround(graph, p.ScanGraphic2->mapTo(graph, p.ScanGraphic2->rect().center()), FarFrom(graph))) {
        SweepOnce(p);
        const QImage shot = Screen();
        shot.save(QDir::currentPath() + "/artefacts/scanner scan graph moved.png");
        EXPECT_GT(Yellow(p.ScanGraphic2->windowPicture()), p.ScanGraphic2->width() / 2) << "the sweep drew no trace";
        EXPECT_EQ(Differing(shot.copy(ScreenRect(p.ScanGraphic2)), p.ScanGraphic2->windowPicture()), 0);
        EXPECT_EQ(Yellow(shot.copy(left)), 0) << "the graph still shows where it was";
    }

    // The derotator traces, taken by the scan path's trace: the sweep draws it there.
    QWidget* traces = panel("PanelDerotatorTraces");
    QWidget* trace = f.ScanImageTrace;
    if (traces && MoveAround(traces, trace->mapTo(traces, trace->rect().center()), FarFrom(traces))) {
        f.initTraceDerotBtnClick();
        SweepOnce(p);
        const QImage shot = Screen();
        shot.save(QDir::currentPath() + "/artefacts/scanner derotator traces moved.png");
        const QImage drawn = f.scanTrace().Image().copy(trace->rect());
        EXPECT_GT(Yellow(drawn), trace->height() / 2) << "the sweep drew no trace";
        EXPECT_EQ(Differing(shot.copy(ScreenRect(trace)), drawn), 0);
    }

    // The meters, taken by the AGC1 meter: their needles follow the values there.
    QWidget* meters = panel("PanelInstruments");
    controls::TzcDinMeter* agc1 = f.ScanMeterAGC1;
    if (meters && MoveAround(meters, agc1->mapTo(meters, agc1->rect().center()), FarFrom(meters))) {
        QImage before;
        for (int value : {10, 90}) {
            f.ScanMeterAGC1->setValue(value);
            f.ScanMeterAGC2->setValue(100 - value);
            const QImage shown = Screen().copy(ScreenRect(meters));
            EXPECT_EQ(Differing(shown, meters->grab().toImage()), 0) << "needles at " << value;
            if (!before.isNull()) {
                EXPECT_GT(Differing(shown, before), 0) << "the needles did not move";
            }
            before = shown;
        }
    }

    // The station buttons, by their background: a click on a detection box ticks it and leaves the
    // panel where it is.
    QWidget* stations = panel("scanStationsPanel2");
    controls::TzcCheckBox* box = p.ScanDetectionChk2[0];
    const QPoint at = stations->pos();
    const bool ticked = box->Checked();
    Click(box, QPoint(box->height() / 2, box->height() / 2));
    EXPECT_NE(box->Checked(), ticked);
    EXPECT_EQ(At(stations->pos()), At(at));
    if (MoveAround(stations, Background(stations), FarFrom(stations))) {
        EXPECT_EQ(Differing(Screen().copy(ScreenRect(stations)), stations->grab().toImage()), 0);
    }

    // The calibration panel of the ppm mode, the information panel and the licence panel.
    f.calibrationPanel()->DetectPPMbtnClick();
    QApplication::processEvents();
    QWidget* ppm = panel("PPM_Panel");
    MoveAround(ppm, Background(ppm), FarFrom(ppm));
    f.calibrationPanel()->DetectPPMbtnClick();
    EXPECT_FALSE(ppm->isVisible());
    scanner::ScannerViews& v = *f.views();
    scannertest::ClickBox(v.CheckInfo);
    QApplication::processEvents();
    MoveAround(v.PanelMemo1, Background(v.PanelMemo1), FarFrom(v.PanelMemo1));
    v.SeeLicenseBtn->Click();
    QApplication::processEvents();
    if (MoveAround(v.LicensePanel, Background(v.LicensePanel), FarFrom(v.LicensePanel))) {
        EXPECT_EQ(Differing(Screen().copy(ScreenRect(v.LicensePanel)), v.LicensePanel->grab().toImage()), 0);
    }
    v.Button3->Click();
    scannertest::ClickBox(v.CheckInfo);
    // Where the scan graph, the traces, the meters and the station buttons are now.
    Screen().save(QDir::currentPath() + "/artefacts/scanner panels moved.png");
    EXPECT_TRUE(OnScreen(f, screen));

    // The debug panel moves inside the debug view's columns. The view opens beside the main window,
    // in the little room the screen has there: the operator makes it larger first, over the main
    // window.
    scannertest::ClickBox(f.switchPanel()->DebugViewChk);
    Settle(true);
    f.debugView()->setGeometry(QRect(screen.topLeft() + QPoint(8, 40), QSize(1300, 700)).intersected(screen));
    Settle(true);
    QWidget* debug = panel("PanelDebug");
    MoveAround(debug, Background(debug), FarFrom(debug));
    scannertest::ClickBox(f.switchPanel()->DebugViewChk);
}
