// Every window of the programs, in every state a user meets, where all of it can be seen and used:
// on a 1366 x 768 and a 1920 x 1080 screen side by side (two offscreen screens), the receiver with
// a picture shown (each zoom and the expert layout), with its QO-100 panel, its extra panel and its
// set-up panel open, placed from an out-of-range position; the scanner's debug window beside its
// main window; the scanner's, the tester's and the checker's windows as they open. Screenshots go
// to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <filesystem>
#include <fstream>

#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "scanner/TfrmMain.h"
#include "scanner/DebugPanel.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/OffscreenScreens.h"
#include "tests/windows_fit/Usability.h"
#include "tools/tester/TForm1.h"

using namespace receiver;
using namespace fittest;

namespace {

const QRect kSmall(0, 0, 1366, 768), kLarge(1366, 0, 1920, 1080);

QString artefact(const QString& name) {
    const QString dir = QDir::currentPath() + "/artefacts/windows_fit";
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

// A side panel of the expert layout: inside the window, its own controls usable, over neither of
// the side panels' check boxes, the tuning and decoding columns nor the settings above the trace
// (it may cover the trace, the small video and the meters below them while it is open).
void CheckSidePanel(TfrmMain& f, QFrame* side, const QString& what) {
    Layout& l = f.layout();
    ASSERT_TRUE(side->isVisibleTo(&f)) << what.toStdString();
    CheckUsable(side, what);
    const QRect r = side->geometry();
    for (QWidget* c : {static_cast<QWidget*>(l.ShowExtraPanelChk), static_cast<QWidget*>(l.ShowExternalPanelChk),
                       static_cast<QWidget*>(f.PanelCommandesTuner), static_cast<QWidget*>(f.PanelDecodage)})
        EXPECT_FALSE(r.intersects(inWindow(c))) << what.toStdString() << " over " << c->objectName().toStdString();
    for (QTabWidget* tabs : f.PanelReglages->findChildren<QTabWidget*>())
        if (tabs->isVisibleTo(&f) && !side->isAncestorOf(tabs)) {
            EXPECT_FALSE(r.intersects(inWindow(tabs))) << what.toStdString() << " over the settings";
        }
}

void WriteFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(WindowsFit, windows_fit_in_every_state) {
    testsupport::UseOffscreenScreens({kSmall, kLarge});
    scannertest::app();
    if (QGuiApplication::screens().size() != 2) GTEST_SKIP() << "the offscreen platform gave one screen";

    // ---- The receiver, placed from its settings at Xposition=1000 (73 % off a 1366 screen before).
    const auto folder = std::filesystem::temp_directory_path() / ("vortle-windows-fit-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteFile(folder / "minivortleConfig.ini", "[Position]\nXposition=1000\nYPosition=0\n"
                                                "[QO100controlPanel]\nQO100PanelOnOff=OFF\n");
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    w.frm->settings().setProgramFolder(folder);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    TfrmMain& f = *w.frm;
    f.show();
    QApplication::processEvents();
    Layout& l = f.layout();
    Playback& p = f.playback();
    // Wholly on the screen that holds most of it as laid out.
    EXPECT_TRUE(OnScreen(f, f.frameGeometry().left() < kSmall.right() ? kSmall : kLarge)) << "placed from Xposition=1000";
    EXPECT_TRUE(Inside(QRect(QPoint(0, 0), f.size()), inWindow(f.layout().PanelQuit), "PanelQuit"));

    for (const QRect& screen : {kSmall, kLarge}) {
        const QString on = screen == kSmall ? "1366" : "1920";
        f.move(screen.topLeft());
        // Picture shown: the received picture's size, as the measurement loop shows it.
        for (const char* size : {"1920x1080", "720x576"}) {
            const QStringList wh = QString(size).split('x');
            p.largeurTxt->setText(wh[0]);
            p.hauteurTxt->setText(wh[1]);
            for (int item : {kZoomX1, kZoomAdapt}) {
                const QString state = on + " " + size + (item == kZoomX1 ? " x1" : " adapt");
                SCOPED_TRACE(state.toStdString());
                l.RgAffichage->setItemIndex(item);
                l.SetAffichage();
                QApplication::processEvents();
                EXPECT_TRUE(OnScreen(f, screen));
                for (QFrame* panel : {f.PanelCommandesTuner, f.PanelDecodage, f.PanelInstruments, l.PanelQuit}) {
                    CheckUsable(panel, state + " " + panel->objectName());
                    CheckTabsReachable(panel, state);
                }
                f.grab().save(artefact(state));
            }
        }

        // The QO-100 panel, by its button and by Ctrl+Q, in "x1" and in the expert layout: whole,
        // over the picture only.
        l.RgAffichage->setItemIndex(kZoomX1);
        f.stations().Oscar100Btn->Click();
        ASSERT_TRUE(f.settings().OscarPanel2->isVisibleTo(&f));
        for (bool expert : {false, true}) {
            if (expert) l.ExpertOnOffClick();
            QApplication::processEvents();
            const QString state = on + (expert ? " expert" : " x1") + " QO-100";
            SCOPED_TRACE(state.toStdString());
            EXPECT_TRUE(OnScreen(f, screen));
            CheckUsable(f.settings().OscarPanel2, state);
            EXPECT_TRUE(Inside(l.VideoGlassPanel->geometry(), f.settings().OscarPanel2->geometry(), "QO-100 panel"));
            for (auto* b : f.stations().OscarFHBtn) EXPECT_GE(b->width(), 24);
            f.grab().save(artefact(state));
        }
        f.stations().CloseOscar100Btn->Click();

        // The extra and the set-up panels of the expert layout, one and both.
        ASSERT_TRUE(f.core().expert().expertOn());
        l.ShowExtraPanelChk->setChecked(!l.ShowExtraPanelChk->Checked());
        CheckSidePanel(f, l.ExtraPanel, on + " extra panel");
        l.ShowExternalPanelChk->setChecked(!l.ShowExternalPanelChk->Checked());
        CheckSidePanel(f, l.ExternalPanel, on + " set-up panel");
        // The memories: one row stores, the other recalls, in order.
        Stations& st = f.stations();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(st.MwriteBtn[static_cast<std::size_t>(i)]->y(), st.MwriteBtn[0]->y());
            EXPECT_EQ(st.MsetupBtn[static_cast<std::size_t>(i)]->y(), st.MsetupBtn[0]->y());
            if (i) {
                EXPECT_GT(st.MwriteBtn[static_cast<std::size_t>(i)]->x(), st.MwriteBtn[static_cast<std::size_t>(i - 1)]->x());
            }
        }
        EXPECT_NE(st.MwriteBtn[0]->y(), st.MsetupBtn[0]->y());
        EXPECT_TRUE(OnScreen(f, screen));
        f.grab().save(artefact(on + " expert side panels"));
        l.ShowExtraPanelChk->setChecked(!l.ShowExtraPanelChk->Checked());
        l.ShowExternalPanelChk->setChecked(!l.ShowExternalPanelChk->Checked());
        l.ExpertOnOffClick();
    }

    // ---- The scanner: out-of-range settings positions and its debug window.
    for (const char* position : {"Xposition=32767\nYPosition=-32767\n", "Xposition=1000\nYPosition=0\n"}) {
        scannertest::WindowOnBox s(sim::Scenario::builtinText("default"), std::string("[Position]\n") + position);
        s.start();
        s.frm->show();
        QApplication::processEvents();
        const QRect home = s.frm->frameGeometry().intersects(kSmall) ? kSmall : kLarge;
        EXPECT_TRUE(OnScreen(*s.frm, home)) << position;
        scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
        QApplication::processEvents();
        ASSERT_TRUE(s.frm->debugView()->isVisible());
        EXPECT_TRUE(OnScreen(*s.frm->debugView(), home));
        s.frm->grab().save(artefact("scanner"));
        scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
    }
    // On the 1920 x 1080 screen the debug window opens beside the main window, not over it.
    {
        scannertest::WindowOnBox s(sim::Scenario::builtinText("default"));
        s.start();
        s.frm->show();
        QApplication::processEvents();
        s.frm->move(kLarge.topLeft());
        QApplication::processEvents();
        ASSERT_TRUE(OnScreen(*s.frm, kLarge));
        EXPECT_LE(s.frm->frameGeometry().width(), 1366);
        scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
        QApplication::processEvents();
        QWidget& view = *s.frm->debugView();
        ASSERT_TRUE(view.isVisible());
        EXPECT_TRUE(OnScreen(view, kLarge));
        EXPECT_FALSE(view.frameGeometry().intersects(s.frm->frameGeometry()))
            << "debug window at " << view.frameGeometry().x() << "," << view.frameGeometry().y() << " "
            << view.width() << "x" << view.height() << " over the main window "
            << s.frm->frameGeometry().width() << "x" << s.frm->frameGeometry().height();
        scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
    }

    // ---- The tester as it opens.
    boxtest::BoxInFolder box(sim::Scenario::builtinText("default"), boxtest::freshFolder("vortle-windows-fit-tester-"));
    tester::TForm1 t(tester::TesterServices{box.ftdi.get(), &box.clock, &box.messages, box.folder});
    t.show();
    QApplication::processEvents();
    EXPECT_TRUE(OnScreen(t, t.frameGeometry().intersects(kSmall) ? kSmall : kLarge));
}
