// The receiver's window laid out on a 1366 x 768 and a 1920 x 1080 screen (two offscreen screens):
// "x1" and the expert layout inside the screen, every panel inside the window, its controls inside
// their groups on every page, none covering another, and the "x1" picture of a useful size.
// Screenshots go to the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFrame>
#include <QLabel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/PanelArrangement.h"
#include "receiver/PanelFlowLayout.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Tuning.h"
#include "receiver/BoxIdentification.h"
#include "receiver/Measurement.h"
#include "receiver/Reports.h"
#include "receiver/Stations.h"
#include "controls/Gdi.h"
#include "controls/zcButtonBase.h"

#include <map>
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"

using namespace receiver;

namespace {

QString artefactDir() {
    const QString dir = QDir::currentPath() + "/artefacts/rx_layout";
    QDir().mkpath(dir);
    return dir;
}

// Two offscreen screens side by side, set before the application object is made. Each test
// program gets its own file: ctest runs them side by side, and one truncating a shared file while
// another reads it gives the platform an empty configuration.
void twoScreens() {
    const QString file = artefactDir() + QString("/screens-%1.json").arg(QCoreApplication::applicationPid());
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"screens": [
            {"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96},
            {"name": "large", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})");
    f.commit();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.toUtf8());
}

std::vector<QWidget*> visibleChildren(QWidget* parent) {
    std::vector<QWidget*> out;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(parent) && !w->isWindow()) out.push_back(w);
    return out;
}

bool isContainer(QWidget* w) {
    // Groups, pages and frames hold controls; the controls' own parts (a radio group's buttons,
    // a memo's viewport) are theirs to place.
    const QByteArray cls = w->metaObject()->className();
    return cls == "QWidget" || cls == "QFrame" || cls == "QGroupBox" || cls == "QStackedWidget" ||
           qobject_cast<QTabWidget*>(w) != nullptr;
}

// Every visible control of the container lies inside it with a size, and covers none of its
// siblings; containers are looked into. Returns the number of controls seen.
int checkContainer(QWidget* container) {
    int controls = 0;
    const std::vector<QWidget*> children = visibleChildren(container);
    const QRect inside = container->rect();
    for (QWidget* c : children) {
        EXPECT_TRUE(inside.contains(c->geometry()))
            << c->objectName().toStdString() << " (" << c->metaObject()->className() << ") at " << c->x() << ","
            << c->y() << " " << c->width() << "x" << c->height() << " in "
            << container->objectName().toStdString() << " " << inside.width() << "x" << inside.height();
        EXPECT_GT(c->width(), 0);
        EXPECT_GT(c->height(), 0);
        if (isContainer(c)) {
            controls += checkContainer(c);
        } else {
            ++controls;
            // Not squeezed below what it needs (a radio group's items, a caption's line).
            const QSize need = c->minimumSizeHint();
            if (need.isValid()) {
                EXPECT_GE(c->height(), need.height())
                    << c->objectName().toStdString() << " (" << c->metaObject()->className() << ") "
                    << c->height() << " high, needs " << need.height();
            }
        }
    }
    for (std::size_t a = 0; a < children.size(); ++a)
        for (std::size_t b = a + 1; b < children.size(); ++b)
            EXPECT_FALSE(children[a]->geometry().intersects(children[b]->geometry()))
                << children[a]->objectName().toStdString() << " covers " << children[b]->objectName().toStdString()
                << " in " << container->objectName().toStdString();
    return controls;
}

// The panel lies inside the window; on every page of its tab widgets, its controls lie inside their
// groups and cover none of their neighbours.
void checkPanel(QWidget* window, QFrame* panel, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    ASSERT_TRUE(panel->isVisibleTo(window));
    // The layouts as the event loop leaves them once the window is laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect client(QPoint(0, 0), window->size());
    EXPECT_TRUE(client.contains(panel->geometry()))
        << panel->objectName().toStdString() << " at " << panel->x() << "," << panel->y() << " " << panel->width()
        << "x" << panel->height() << " in " << client.width() << "x" << client.height();
    EXPECT_GT(checkContainer(panel), 10);
    for (QTabWidget* tabs : panel->findChildren<QTabWidget*>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            tabs->setCurrentIndex(i);
            EXPECT_GT(checkContainer(tabs->widget(i)), 0);
            tabs->grab().save(artefactDir() + "/" + what + " " + tabs->tabText(i) + ".png");
        }
        tabs->setCurrentIndex(shown);
    }
}

// The picture of the video layouts: the media graph's window, or the player's.
QWidget* picture(TfrmMain& f) {
    Playback& p = f.playback();
    return p.Panel_video->isVisibleTo(&f) ? static_cast<QWidget*>(p.Panel_video) : p.pnlVideo;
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
        checkPanel(w.frm.get(), w.frm->PanelInstruments, "x1 meters");
        EXPECT_FALSE(w.frm->PanelReglages->isVisibleTo(w.frm.get()));
        // The picture keeps a useful size beside the panels, on the small screen too.
        EXPECT_GE(picture(*w.frm)->width(), 400);
        EXPECT_GE(picture(*w.frm)->height(), 200);
        EXPECT_TRUE(w.frm->grab().save(artefactDir() + "/x1-" + s->name() + ".png"));

        l.ExpertOnOffClick();
        ASSERT_TRUE(w.frm->core().expert().expertOn());
        checkInsideScreen(w.frm.get(), area);
        checkPanel(w.frm.get(), w.frm->PanelCommandesTuner, "expert tuning");
        checkPanel(w.frm.get(), w.frm->PanelDecodage, "expert decoding");
        checkPanel(w.frm.get(), w.frm->PanelReglages, "expert settings");
        checkPanel(w.frm.get(), w.frm->PanelInstruments, "expert meters");
        EXPECT_TRUE(QRect(QPoint(0, 0), w.frm->size()).contains(l.PanelQuit->geometry()));
        // The small video and its glass lie in the settings panel, beside the trace.
        const QRect settings = w.frm->PanelReglages->geometry();
        EXPECT_TRUE(settings.contains(l.VideoGlassPanel->geometry()));
        const QRect trace(l.TracePanel->mapTo(w.frm.get(), QPoint(0, 0)), l.TracePanel->size());
        EXPECT_FALSE(l.VideoGlassPanel->geometry().intersects(trace));
        // The trace at its full size, drawn at that size: the centre line half-way across, so that
        // a half range spans 118 pixels on each side.
        EXPECT_EQ(l.ImageTrace->size(), QSize(236, 128));
        EXPECT_TRUE(trace.contains(QRect(l.ImageTrace->mapTo(w.frm.get(), QPoint(0, 0)), l.ImageTrace->size())));
        const QImage drawn = l.ImageTrace->pixmap().toImage();
        ASSERT_EQ(drawn.size(), QSize(236, 128));
        EXPECT_EQ(drawn.pixelColor(118, 10), w.frm->palette().color(QPalette::Highlight));
        EXPECT_EQ(drawn.pixelColor(117, 10), QColor(Qt::black));
        // No control of the window lies over the trace.
        for (QWidget* c : w.frm->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(w.frm.get()) || c->isWindow() || c == l.TracePanel || l.TracePanel->isAncestorOf(c) ||
                c->isAncestorOf(l.TracePanel))
                continue;
            EXPECT_FALSE(QRect(c->mapTo(w.frm.get(), QPoint(0, 0)), c->size()).intersects(trace))
                << c->objectName().toStdString() << " (" << c->metaObject()->className() << ") over the trace";
        }
        EXPECT_TRUE(w.frm->grab().save(artefactDir() + "/expert-" + s->name() + ".png"));
        l.ExpertOnOffClick();
        EXPECT_FALSE(w.frm->core().expert().expertOn());
    }
    // The manual FEC choice takes the place of the code-rate boxes, in the same room: DVB-S2 with
    // its modulation, frame, pilots and the rates of each modulation, then DVB-S.
    Tuning& t = w.frm->tuning();
    t.DVBmodeRg->setItemIndex(1);
    t.SelectModRg->setItemIndex(1);
    ASSERT_TRUE(t.ManualFECPanel->isVisibleTo(w.frm.get()));
    ASSERT_FALSE(t.AllFECPanel->isVisibleTo(w.frm.get()));
    t.ModulationRg->setItemIndex(1);
    ASSERT_TRUE(t.FrameRg->isVisibleTo(w.frm.get()));
    ASSERT_TRUE(t.Fec8PSKrg->isVisibleTo(w.frm.get()));
    checkPanel(w.frm.get(), w.frm->PanelCommandesTuner, "manual FEC S2");
    t.DVBmodeRg->setItemIndex(0);
    ASSERT_TRUE(t.FecSQPSKrg->isVisibleTo(w.frm.get()));
    ASSERT_FALSE(t.Fec8PSKrg->isVisibleTo(w.frm.get()));
    checkPanel(w.frm.get(), w.frm->PanelCommandesTuner, "manual FEC S");
}

namespace {

void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent over(QEvent::ShortcutOverride, k, mods);
    QCoreApplication::sendEvent(target, &over);
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(target, &press);
}

}  // namespace

TEST(ReceiverLayout, VideoClicksCycleTheZoomAndTheWindowKeysReachTheLayout) {
    twoScreens();
    rcvtest::app();
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    Layout& l = w.frm->layout();
    TfrmMain& f = *w.frm;
    ASSERT_FALSE(f.core().expert().expertOn());
    ASSERT_EQ(l.RgAffichage->ItemIndex(), kZoomX1);
    const QSize area = QGuiApplication::screens().front()->availableGeometry().size();
    f.move(QGuiApplication::screens().front()->availableGeometry().topLeft());

    struct Step {
        int Z, item;
        bool expert, panels;
    } steps[] = {
        {1, kZoomMaxi, false, false},  // "maxi", the video alone
        {3, kZoomMaxi, false, true},   // "maxi" with the panels
        {4, kZoomAdapt, false, true},  // "adapt"
        {4, kZoomAdapt, true, true},   // the expert layout
        {0, kZoomX1, false, true},     // back to "x1"
    };
    for (const Step& s : steps) {
        l.ChangeFormatAffichage();
        SCOPED_TRACE(s.Z);
        EXPECT_EQ(l.Z, s.Z);
        EXPECT_EQ(l.RgAffichage->ItemIndex(), s.item);
        EXPECT_EQ(f.core().expert().expertOn(), s.expert);
        EXPECT_EQ(f.PanelCommandesTuner->isVisibleTo(&f), s.panels);
        EXPECT_EQ(f.PanelReglages->isVisibleTo(&f), s.expert);
        if (s.Z == 1) {
            EXPECT_EQ(f.size(), area);
        }
    }

    // Escape in an edit steps the cycle like a click on the video.
    QLineEdit* edit = f.tuning().mskFrequency;
    key(edit, Qt::Key_Escape);
    EXPECT_EQ(l.Z, 1);
    l.RgAffichage->setItemIndex(kZoomX1);
    EXPECT_EQ(l.Z, 0);

    // Ctrl+A outside the expert layout only moves the extra panel; inside it toggles the panel
    // and its box. In a digit field it is the field's own: all its digits selected, no panel.
    QWidget* other = f.PanelCommandesTuner;
    key(other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(l.ExtraShown());
    l.ExpertOnOffClick();
    key(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(l.ExtraShown());
    EXPECT_EQ(edit->selectedText(), edit->text());
    key(other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(l.ExtraShown());
    EXPECT_TRUE(l.ShowExtraPanelChk->Checked());
    EXPECT_FALSE(l.VideoGlassShown());
    key(other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(l.ExtraShown());
    EXPECT_FALSE(l.ShowExtraPanelChk->Checked());

    // Ctrl+Q twice shows and hides the QO-100 panel; its tag comes back and the symbol-rate
    // button last pressed keeps its mark. The "Oscar 100" button clears the marks.
    SettingsPresets& s = f.settings();
    s.QO100SRBtn[2]->setFocus();
    s.QO100SRBtn[2]->Click();
    ASSERT_EQ(s.QO100SRBtn[2]->Tag(), 1);
    const int tag = s.oscarPanelTag;
    const bool shown = s.OscarPanel2->isVisibleTo(&f);
    key(edit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_NE(s.OscarPanel2->isVisibleTo(&f), shown);
    EXPECT_EQ(s.QO100SRBtn[2]->Tag(), 1);
    key(edit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(s.OscarPanel2->isVisibleTo(&f), shown);
    EXPECT_EQ(s.oscarPanelTag, tag);
    EXPECT_EQ(s.QO100SRBtn[2]->Tag(), 1);
    f.stations().Oscar100Btn->Click();
    EXPECT_EQ(s.QO100SRBtn[2]->Tag(), 0);

    // The English title by the NIM type: the dual-path NIM with the STV6120 here.
    EXPECT_EQ(f.windowTitle(), "MINIVORTLE v1.0.1.0r - Receiver/Analyser DVB-S/S2 144 MHz to 2450 MHz - SRmini=25 kS/s - "
                               "for MiniVortlex/MiniVortlex-Pro");
}

TEST(ReceiverLayout, ConstellationIsDrawnOncePerTickAndKeepsTheLastBatch) {
    twoScreens();
    rcvtest::app();
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    Layout& l = w.frm->layout();
    ReceiverState& st = w.frm->state();
    // No draw while a tick runs (blocked); one after it ends, none more until the next tick.
    st.ConstellDrawBlocked = true;
    l.rempli_16val_TabloConstellations();
    EXPECT_EQ(l.ConstellDraws(), 0);
    EXPECT_EQ(l.Ring.WriteIndex(), 16);
    st.ConstellDrawBlocked = false;
    l.rempli_16val_TabloConstellations();
    l.rempli_16val_TabloConstellations();
    EXPECT_EQ(l.ConstellDraws(), 1);
    // Drawn on the square: its green cross through the middle column.
    const QImage drawn = l.zConstell->grab().toImage();
    ASSERT_EQ(drawn.size(), QSize(117, 117));
    EXPECT_EQ(QColor(drawn.pixel(58, 1)), QColor(0, 128, 0));
    // Switched off: no sample and no draw.
    l.ConstellOnOffButtonClick();
    st.ConstellDrawBlocked = false;
    const auto index = l.Ring.WriteIndex();
    l.rempli_16val_TabloConstellations();
    EXPECT_EQ(l.Ring.WriteIndex(), index);
    EXPECT_EQ(l.ConstellDraws(), 1);
    EXPECT_FALSE(w.frm->TmrConstell->isActive());
    // A tick keeps it off and shows it off; the next press switches it on.
    w.frm->measurement().AfficheMesures();
    EXPECT_FALSE(w.frm->measurement().ConstellOnOffButton->SwitchOn());
    l.rempli_16val_TabloConstellations();
    EXPECT_EQ(l.ConstellDraws(), 1);
    l.ConstellOnOffButtonClick();
    EXPECT_TRUE(w.frm->TmrConstell->isActive());
    EXPECT_TRUE(w.frm->measurement().ConstellOnOffButton->SwitchOn());
    // The simulated demodulator gives symbols: the last batch is not all zero.
    bool any = false;
    for (const IQPoint& p : l.Ring.LastIQBatch()) any = any || p.i != 0 || p.q != 0;
    EXPECT_TRUE(any);
    // Its switch shows where the constellation shows: in the expert layout only.
    QWidget* knob = w.frm->measurement().ConstellOnOffButton;
    EXPECT_FALSE(knob->isVisibleTo(w.frm.get()));
    l.ExpertOnOffClick();
    EXPECT_TRUE(knob->isVisibleTo(w.frm.get()));
    EXPECT_TRUE(l.zConstell->isVisibleTo(w.frm.get()));
    l.ExpertOnOffClick();
    EXPECT_FALSE(knob->isVisibleTo(w.frm.get()));
}

TEST(ReceiverLayout, TitleBarPressPausesTheTimersUntilTheNextMessage) {
    twoScreens();
    rcvtest::app();
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    TfrmMain& f = *w.frm;
    Layout& l = f.layout();
    f.tmrUpdate->start();
    f.TmrConstell->start();
    QMouseEvent press(QEvent::NonClientAreaMouseButtonPress, QPointF(5, -5), QPointF(5, -5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &press);
    EXPECT_FALSE(f.tmrUpdate->isActive());
    EXPECT_FALSE(f.TmrConstell->isActive());
    l.zMessage(false);
    EXPECT_TRUE(f.tmrUpdate->isActive());
    EXPECT_TRUE(f.TmrConstell->isActive());
    // With the constellation switched off only the measurement timer comes back.
    l.ConstellOnOffButtonClick();
    l.zMessage(true);
    l.zMessage(false);
    EXPECT_TRUE(f.tmrUpdate->isActive());
    EXPECT_FALSE(f.TmrConstell->isActive());
    f.tmrUpdate->stop();
}

// The parts of the panels' layout that stand alone: captioned grid groups and the last page that
// takes the controls a panel's groups do not place.
TEST(PanelPages, ControlsPlacedInNoGroupGoOnALastPageKeepingTheirHiddenState) {
    rcvtest::app();
    QWidget window;
    QFrame panel(&window);
    panel.setLayout(new PanelFlowLayout(200));
    auto* kept = new QLabel("kept", &panel);
    panel.layout()->addWidget(kept);
    std::vector<QLabel*> late;
    for (const char* name : {"lateA", "lateB", "lateC"}) {
        auto* l = new QLabel(name, &panel);
        l->setObjectName(name);
        panel.layout()->addWidget(l);
        late.push_back(l);
    }
    late[2]->hide();  // shown later by its concern: stays hidden until then
    QTabWidget tabs(&panel);

    MoveUnplacedToPage(&panel, {kept, &tabs}, &tabs, 120);

    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.tabText(0), "More");
    QWidget* more = tabs.widget(0);
    auto* flow = dynamic_cast<PanelFlowLayout*>(panel.layout());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->widgets(), QList<QWidget*>{kept});
    for (QLabel* l : late) EXPECT_EQ(l->parentWidget(), more) << l->objectName().toStdString();
    EXPECT_TRUE(late[0]->isVisibleTo(more));
    EXPECT_TRUE(late[1]->isVisibleTo(more));
    EXPECT_FALSE(late[2]->isVisibleTo(more));
    // Laid out on the page, side by side or stacked, never over each other.
    tabs.resize(300, 200);
    window.show();
    more->layout()->activate();
    EXPECT_FALSE(late[0]->geometry().intersects(late[1]->geometry()));

    // Nothing left: no page.
    QTabWidget none(&panel);
    MoveUnplacedToPage(&panel, {kept, &tabs, &none}, &none, 120);
    EXPECT_EQ(none.count(), 0);
}

// A value changing on a page repaints neither the tab widget's frame nor its tabs, and the page looks
// as on a plain tab widget; a page that grows still makes the tab widget grow.
TEST(PanelPages, AValueChangingOnAPageLeavesTheFrameAloneAndAGrowingPageIsLaidOutAgain) {
    rcvtest::app();
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    };
    auto pageWith = [](QLabel*& value) {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        grid->addWidget(new QLabel("Rate"), 0, 0);
        value = new QLabel("1.0");
        // As wide as its widest value, as the window's rates are.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance("9,999.999kb/s") + 4);
        grid->addWidget(value, 0, 1);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(2, 1);
        return page;
    };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* tabs = new OpaquePages;
    auto* plain = new QTabWidget;
    QLabel* value = nullptr;
    QLabel* plainValue = nullptr;
    tabs->addTab(pageWith(value), "Stream");
    tabs->addTab(new QWidget, "Payload");
    plain->addTab(pageWith(plainValue), "Stream");
    plain->addTab(new QWidget, "Payload");
    for (QTabWidget* t : {static_cast<QTabWidget*>(tabs), plain}) {
        t->setMinimumSize(240, 140);
        column->addWidget(t);
    }
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    Paints frame, bar;
    tabs->installEventFilter(&frame);
    tabs->tabBar()->installEventFilter(&bar);
    for (const char* text : {"12.5", "1,234.567kb/s", "7", "99.9 %"}) {
        value->setText(text);
        plainValue->setText(text);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(value->grab().size(), value->size());
    }
    EXPECT_EQ(frame.n, 0);
    EXPECT_EQ(bar.n, 0);
    // The same picture as the plain tab widget's, page area included.
    EXPECT_EQ(tabs->grab().toImage(), plain->grab().toImage());

    // A page that needs more room: the tab widget is laid out again and the window grows with it.
    const int before = tabs->height();
    value->setMinimumHeight(300);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_GT(tabs->height(), before + 150);
    EXPECT_GE(tabs->currentWidget()->height(), 300);
}

TEST(PanelPages, ACaptionIsMadeOnlyForAControlThatExistsAndSitsLeftOfIt) {
    rcvtest::app();
    QWidget parent;
    auto* edit = new QLabel("1255000");
    QLabel* caption = nullptr;
    QLabel* dropped = nullptr;
    PanelGrid g(&parent, "Frequency");
    g.caption("Frequency", "StaticText3", &caption).add(edit).next();
    g.caption("Missing", "Nothing", &dropped).add(nullptr).next();
    g.add(new QLabel("after")).text("sec", "Label9");
    QWidget* box = g.done();

    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->objectName(), "StaticText3");
    EXPECT_EQ(caption->text(), "Frequency");
    EXPECT_EQ(dropped, nullptr);
    EXPECT_EQ(box->findChild<QLabel*>("Nothing"), nullptr);
    int row, col, rs, cs;
    QGridLayout* grid = g.grid();
    grid->getItemPosition(grid->indexOf(caption), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    grid->getItemPosition(grid->indexOf(edit), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 1);
    // A text after a control takes the next cell of its row; the row of the missing control is
    // left empty.
    auto* sec = box->findChild<QLabel*>("Label9");
    ASSERT_NE(sec, nullptr);
    grid->getItemPosition(grid->indexOf(sec), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 1);
}

// The colour scheme as the controls show it: a captioned control's face colour, the colour that
// fills any other control's background (an edit's included), one colour per control, each of the
// scheme's colours on the controls named below.
TEST(ReceiverLayout, TheColourSchemeShowsOnEveryControlItLists) {
    twoScreens();
    rcvtest::app();
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    TfrmMain& f = *w.frm;
    Layout& l = f.layout();
    // Every panel laid out: the expert layout shown.
    f.show();
    l.ExpertOnOffClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    l.initInterfaceColor();
    // The colour most of the control's own pixels show (its children left out).
    const auto shown = [](const Layout::SchemeEntry& e) -> QColor {
        QWidget* c = e.widget;
        if (auto* s = qobject_cast<controls::TzcCustomOnOff*>(c); s && e.back) return gdi::ToQColor(s->BackColor());
        if (auto* cc = qobject_cast<controls::TzcCaptionControl*>(c)) return gdi::ToQColor(cc->Color());
        // A control on a page never shown has no size yet: it is drawn at the size it asks for.
        if (c->width() <= 0 || c->height() <= 0) c->resize(c->sizeHint().expandedTo({16, 16}));
        QImage img(c->size(), QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        c->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        std::map<QRgb, int> seen;
        for (int y = 0; y < c->height(); ++y)
            for (int x = 0; x < c->width(); ++x) ++seen[img.pixel(x, y)];
        return QColor::fromRgb(std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) {
                                   return a.second < b.second;
                               })->first);
    };
    // Equal but for the style's shading of a face.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    };
    std::map<QWidget*, std::uint32_t> colourOf;
    std::map<QWidget*, std::uint32_t> backOf;  // switches' backgrounds
    for (const Layout::SchemeEntry& e : l.ColourScheme()) {
        const auto [it, fresh] = (e.back ? backOf : colourOf).emplace(e.widget, e.colour);
        EXPECT_TRUE(fresh || it->second == e.colour) << e.widget->objectName().toStdString() << " in two colours";
        if (e.widget == &f) continue;
        const QColor got = shown(e);
        EXPECT_TRUE(near(got, gdi::ToQColor(e.colour)))
            << e.widget->objectName().toStdString() << " (" << e.widget->metaObject()->className() << ") shows "
            << got.name().toStdString() << " for " << gdi::ToQColor(e.colour).name().toStdString();
    }
    const std::pair<QWidget*, std::uint32_t> named[] = {
        {f.box().NimNameTxt, 0xD8E9EC},                 // cream
        {f.measurement().StGainAGC1, 0xFFFF00},         // aqua
        {f.tuning().DopplerCheckbox, 0xDCDC5B},         // light blue
        {f.stations().RXMulticastGroupTxt, 0xC0DCC0},   // money green
        {f.reports().TxtErrorNumber, 0xC0DCC0},
        {f.measurement().StFreqReal, 0x00FF00},         // lime
        {f.measurement().ConstellOnOffButton, 0xDCDC5B},  // light blue rocker (on aqua)
        {f.playback().pnlVideo, 0xA4A0A0},              // grey
    };
    for (const auto& [widget, colour] : named) {
        ASSERT_TRUE(colourOf.count(widget)) << widget->objectName().toStdString();
        EXPECT_EQ(colourOf[widget], colour) << widget->objectName().toStdString();
    }
    EXPECT_EQ(backOf[f.measurement().ConstellOnOffButton], 0xFFFF00u);  // aqua
    EXPECT_EQ(backOf[f.expert().TScroiseBtn], 0xC0DCC0u);                // money green
}
