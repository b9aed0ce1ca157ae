// The receiver's window laid out on a 1366 x 768 and a 1920 x 1080 screen (two offscreen screens):
// "x1" and the expert layout inside the screen, the controls of the tuning and decoding panels
// inside their panels and the window, none covering another. Screenshots go to the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"

using namespace receiver;

namespace {

QString artefactDir() {
    const QString dir = QDir::currentPath() + "/artefacts/rx_layout";
    QDir().mkpath(dir);
    return dir;
}

// Two offscreen screens side by side, set before the application object is made.
void twoScreens() {
    const QString file = artefactDir() + "/screens.json";
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(R"({"screens": [
            {"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96},
            {"name": "large", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.toUtf8());
}

std::vector<QWidget*> visibleControls(QWidget* panel) {
    std::vector<QWidget*> out;
    for (QObject* o : panel->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(panel)) out.push_back(w);
    return out;
}

void checkPanel(QWidget* window, QFrame* panel, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    ASSERT_TRUE(panel->isVisibleTo(window));
    const QRect client(QPoint(0, 0), window->size());
    EXPECT_TRUE(client.contains(panel->geometry()))
        << panel->objectName().toStdString() << " at " << panel->x() << "," << panel->y() << " " << panel->width()
        << "x" << panel->height() << " in " << client.width() << "x" << client.height();
    const std::vector<QWidget*> controls = visibleControls(panel);
    EXPECT_GT(controls.size(), 5u);
    const QRect inside = panel->rect();
    for (QWidget* c : controls) {
        EXPECT_TRUE(inside.contains(c->geometry())) << c->objectName().toStdString() << " at " << c->x() << ","
                                                    << c->y() << " " << c->width() << "x" << c->height();
        EXPECT_GT(c->width(), 0);
        EXPECT_GT(c->height(), 0);
    }
    for (std::size_t a = 0; a < controls.size(); ++a)
        for (std::size_t b = a + 1; b < controls.size(); ++b)
            EXPECT_FALSE(controls[a]->geometry().intersects(controls[b]->geometry()))
                << controls[a]->objectName().toStdString() << " covers " << controls[b]->objectName().toStdString();
}

void checkInsideScreen(QWidget* window, const QRect& screen) {
    const QRect outer = window->frameGeometry();
    EXPECT_TRUE(screen.contains(outer)) << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                        << outer.height() << " screen " << screen.width() << "x" << screen.height();
}

}  // namespace

TEST(ReceiverLayout, receiver_window_fits_screen) {
    twoScreens();
    rcvtest::app();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "the offscreen platform gave one screen: run this test on its own";
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    Layout& l = w.frm->layout();
    for (QScreen* s : screens) {
        const QRect area = s->availableGeometry();
        SCOPED_TRACE(s->name().toStdString());
        w.frm->move(area.topLeft());
        if (l.RgAffichage->ItemIndex() != kZoomX1) l.RgAffichage->setItemIndex(kZoomX1);
        l.SetAffichage();
        checkInsideScreen(w.frm.get(), area);
        checkPanel(w.frm.get(), w.frm->PanelCommandesTuner, "x1 tuning");
        checkPanel(w.frm.get(), w.frm->PanelDecodage, "x1 decoding");
        EXPECT_FALSE(w.frm->PanelReglages->isVisibleTo(w.frm.get()));
        EXPECT_TRUE(w.frm->grab().save(artefactDir() + "/x1-" + s->name() + ".png"));

        l.ExpertOnOffClick();
        ASSERT_TRUE(w.frm->expert().ExpertOn());
        checkInsideScreen(w.frm.get(), area);
        checkPanel(w.frm.get(), w.frm->PanelCommandesTuner, "expert tuning");
        const int wanted = w.frm->PanelCommandesTuner->width() + w.frm->PanelReglages->width() +
                           w.frm->PanelDecodage->width() + 1;
        const int margins = w.frm->frameGeometry().width() - w.frm->width();
        if (wanted + margins <= area.width()) {
            checkPanel(w.frm.get(), w.frm->PanelDecodage, "expert decoding");
            checkPanel(w.frm.get(), w.frm->PanelReglages, "expert settings");
        } else {
            // Too wide for the screen: the client width is limited so that the window fits.
            EXPECT_EQ(w.frm->frameGeometry().width(), area.width());
            EXPECT_TRUE(w.frm->PanelReglages->isVisibleTo(w.frm.get()));
        }
        EXPECT_TRUE(w.frm->grab().save(artefactDir() + "/expert-" + s->name() + ".png"));
        l.ExpertOnOffClick();
        EXPECT_FALSE(w.frm->expert().ExpertOn());
    }
}
