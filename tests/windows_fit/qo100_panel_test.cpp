// The receiver's QO-100 panel as a user's 1366 x 768 desktop shows it (Xvfb, openbox, xcb), in
// every layout the zoom cycle goes through, with each picture format and a picture playing: where
// it is shown it lies over the video only, covering no control of the window, and its row captions
// ("1049", "kHz", "SR") show beside its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

// The controls of the window outside `panel`: every shown widget but the plain holders of others
// (panels, groups, pages) and the video areas with their glass, which are the panel's place.
std::vector<QWidget*> ControlsOutside(QWidget& window, QWidget* panel, const std::vector<QWidget*>& videos) {
    std::vector<QWidget*> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&window) || w == panel || panel->isAncestorOf(w)) continue;
        if (std::any_of(videos.begin(), videos.end(), [w](QWidget* v) { return v == w || v->isAncestorOf(w); }))
            continue;
        const QByteArray cls = w->metaObject()->className();
        if (cls == "QWidget" || cls == "QFrame" || cls == "QGroupBox" || cls == "QStackedWidget" ||
            qobject_cast<QTabWidget*>(w))
            continue;
        out.push_back(w);
    }
    return out;
}

void CheckOscarPanel(receiver::TfrmMain& f, const QString& state) {
    SCOPED_TRACE(state.toStdString());
    QFrame* oscar = f.settings().OscarPanel2;
    ASSERT_TRUE(oscar->isVisibleTo(&f));
    const QRect area = inWindow(oscar);
    EXPECT_TRUE(Inside(QRect(QPoint(0, 0), f.size()), area, "QO-100 panel"));
    receiver::Playback& p = f.playback();
    for (QWidget* w : ControlsOutside(f, oscar, {p.pnlVideo, p.Panel_video, f.layout().VideoGlassPanel}))
        EXPECT_FALSE(inWindow(w).intersects(area))
            << "the QO-100 panel covers " << nameOf(w).toStdString() << " (" << w->metaObject()->className() << ")";
    // Its row captions, each whole, beside the buttons and drawn readably.
    const QImage shot = f.grab().toImage();
    int captions = 0;
    for (QLabel* caption : oscar->findChildren<QLabel*>()) {
        if (!caption->isVisibleTo(&f)) continue;
        ++captions;
        const std::string text = caption->text().toStdString();
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << text << " cut";
        for (QWidget* b : oscar->findChildren<controls::TzcCaptionControl*>())
            if (b->isVisibleTo(&f)) {
                EXPECT_FALSE(inWindow(b).intersects(inWindow(caption))) << text << " under " << nameOf(b).toStdString();
            }
        // Readable along its whole text, not only where the panel lies beside the video.
        const int advance = caption->fontMetrics().horizontalAdvance(caption->text());
        const QRect drawn(inWindow(caption).left() + caption->contentsRect().left(), inWindow(caption).top(), advance,
                          caption->height());
        for (const QRect& half : {drawn.adjusted(0, 0, -advance / 2, 0), drawn.adjusted(advance / 2, 0, 0, 0)})
            EXPECT_GE(drawnContrast(shot.copy(half)), 4.5) << text << " not shown at x " << half.x();
    }
    EXPECT_EQ(captions, 3);
}

}  // namespace

TEST(windows_fit_on_real_screen, qo100_panel_covers_no_control) {
    const std::optional<std::string> xvfb = testsupport::FindProgram("Xvfb");
    const std::optional<std::string> wm = testsupport::FindProgram("openbox");
    ASSERT_TRUE(xvfb && wm) << "Xvfb and openbox are missing: scripts/setup installs them";
    testsupport::VirtualDisplay display(*xvfb, "1366x768x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    ASSERT_TRUE(display.startWindowManager(*wm)) << "openbox did not come up";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    rcvtest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    // The starter settings, the default box locked, a picture of 720 x 576 playing (its size found
    // by the player, as the measurement asks for it).
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-qo100-panel-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Playback& p = f.playback();
    p.ShowPictureSize(720, 576);
    // A dark picture in the video areas, as a programme's often is: the panel's captions show over it.
    for (QWidget* video : {p.pnlVideo, static_cast<QWidget*>(p.Panel_video)}) {
        QPalette dark = video->palette();
        dark.setColor(QPalette::Window, Qt::black);
        video->setPalette(dark);
        video->setAutoFillBackground(true);
    }
    if (!f.settings().OscarPanel2->isVisibleTo(&f)) f.stations().Oscar100Btn->Click();
    const QString shots = QDir::currentPath() + "/artefacts/windows_fit_on_real_screen";
    QDir().mkpath(shots);

    // Each format from "x1" through the zoom cycle: "maxi" alone (no panels, none of the QO-100
    // panel either), "maxi" with the panels, "adapt", the expert layout; then back to "x1".
    receiver::Layout& l = f.layout();
    if (l.RgAffichage->ItemIndex() != receiver::kZoomX1) l.RgAffichage->setItemIndex(receiver::kZoomX1);
    l.SetAffichage();
    const char* const formats[] = {"4/3", "16/9", "1/1", "auto"};
    for (int format = 0; format < 4; ++format) {
        SCOPED_TRACE(std::string("Format ") + formats[format]);
        p.RgFormat->setItemIndex(format);
        ASSERT_EQ(f.core().state().Playback.pictureFormat(), format);
        for (const char* state : {"x1", "maxi alone", "maxi with panels", "adapt", "expert"}) {
            if (std::string(state) != "x1") l.ChangeFormatAffichage();
            Settle(true);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                shots + "/qo100 panel " + QString(formats[format]).replace('/', '-') + " " + state + ".png");
            if (std::string(state) == "maxi alone") {
                EXPECT_FALSE(f.settings().OscarPanel2->isVisibleTo(&f));
                continue;
            }
            ASSERT_EQ(f.core().expert().expertOn(), std::string(state) == "expert") << state;
            CheckOscarPanel(f, state);
        }
        l.ChangeFormatAffichage();  // back to "x1"
    }
}
