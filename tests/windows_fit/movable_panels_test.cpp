// The receiver's movable panels on a user's desktop (Xvfb, openbox, xcb): the constellation square,
// the photo panel, the extra panel, the log panel and the licence panel. The operator drags each one
// with the left button to another place in the window; dragged past the window's edges, it stays
// whole inside the window. A click on a control inside one acts on that control and leaves the panel
// where it is. The constellation lies on its place among the settings' controls, wherever the layout
// puts them, until it is dragged; then it goes on drawing where it was put, and stays there through
// the layouts (wholly inside the window, shown with the expert layout only). The extra panel, wherever
// the layout shows it, leaves in sight the read-outs that the measurement tick fills only while it is
// shown (the DC offsets, the I/Q balance and the equaliser's bars), and they show what the chip holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "controls/zcSpectrum.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/PumpUntil.h"
#include "tests/windows_fit/ConstellationPicture.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;
using receiver::kZoomAdapt;
using receiver::kZoomMaxi;
using receiver::kZoomX1;

void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }

namespace {

// A point of the panel's own background, where the operator takes it: beside the tabs of its pages
// where it has pages (its caption row), else in its margin above its contents.
QPoint BackgroundPoint(QWidget* panel) {
    if (auto* pages = panel->findChild<QTabWidget*>()) {
        const QRect bar = pages->tabBar()->geometry();
        return pages->mapTo(panel, QPoint(bar.right() + 12, bar.center().y()));
    }
    return {panel->width() / 2, 2};
}

// A caption of the instrument panel, by its text (one of it).
QLabel* Caption(QWidget* instruments, const QString& text) {
    QLabel* found = nullptr;
    for (QLabel* l : instruments->findChildren<QLabel*>())
        if (l->text() == text) {
            EXPECT_EQ(found, nullptr) << "two captions " << text.toStdString();
            found = l;
        }
    EXPECT_NE(found, nullptr) << "no caption " << text.toStdString();
    return found;
}

// The panel, taken at `grip`, dragged by `by` (inside the window), then past the window's bottom
// right and top left corners: it goes where it is dragged, and stays whole inside the window.
void DragAround(QWidget* panel, QPoint grip, QPoint by) {
    QWidget& f = *panel->window();
    const QPoint from = panel->pos();
    ASSERT_TRUE(QRect(QPoint(0, 0), f.size()).contains(QRect(from + by, panel->size())));
    Drag(panel, grip, by);
    Settle(true);
    EXPECT_EQ(panel->pos(), from + by);
    EXPECT_TRUE(panel->isVisible());
    const QPoint placed = panel->pos();
    Drag(panel, grip, QPoint(f.width() - 2, f.height() - 2) - panel->mapTo(&f, grip));
    EXPECT_EQ(panel->geometry().bottomRight(), QPoint(f.width() - 1, f.height() - 1));
    Drag(panel, grip, QPoint(1, 1) - panel->mapTo(&f, grip));
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    EXPECT_TRUE(panel->isVisible());
    // Back where the first drag put it.
    Drag(panel, grip, placed - panel->pos());
    Settle(true);
    EXPECT_EQ(panel->pos(), placed);
}

// The measurement ticks and the constellation's samples of a running receiver (its timers are the
// test's): each tick opens one drawing of the square.
void TicksAndSamples(rcvtest::Window& w, int ticks) {
    receiver::TfrmMain& f = *w.frm;
    for (int i = 0; i < ticks; ++i) {
        w.clock.advance(200000);
        f.measurement().AfficheMesures();
        f.mainThreadCalls().serve();
        for (int k = 0; k < 4; ++k) f.layout().rempli_16val_TabloConstellations();
    }
}

}  // namespace

TEST(windows_fit_on_real_screen, movable_panels_move_by_a_drag) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen("1366x768", display);
    if (::testing::Test::HasFatalFailure()) return;
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-movable-panels-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Layout& l = f.layout();
    l.ExpertOnOffClick();
    Settle(true);

    {
        SCOPED_TRACE("constellation");
        QWidget* square = l.zConstell;
        ASSERT_TRUE(square->isVisible());
        const auto place = [&] { return l.ConstellPlace->mapTo(&f, QPoint(0, 0)); };
        // On its place among the settings' controls until dragged, wherever the settings panel is
        // put; taken by its middle.
        EXPECT_EQ(square->pos(), place());
        const QPoint settings = f.PanelReglages->pos();
        f.PanelReglages->move(settings + QPoint(-40, 30));
        EXPECT_EQ(square->pos(), place());
        l.SetAffichage();
        Settle(true);
        EXPECT_EQ(f.PanelReglages->pos(), settings);
        EXPECT_EQ(square->pos(), place());
        const QPoint grip(square->width() / 2, square->height() / 2);
        // Over the tuning commands: far from its place, over another panel's controls.
        const QPoint to(f.PanelCommandesTuner->x() + 40, f.PanelCommandesTuner->y() + 200);
        DragAround(square, grip, to - square->pos());
        // It draws its cross, circle and samples there, and nothing of it stays on its old place.
        TicksAndSamples(w, 6);
        QImage there;
        const bool shown = testsupport::pumpUntil(
            [&] {
                there = ShownOnScreen(square);
                return Read(there).shown(there);
            },
            10000);
        EXPECT_TRUE(shown) << Describe(Read(there));
        const QImage before = ScreenArea(QRect(l.ConstellPlace->mapToGlobal(QPoint(0, 0)), l.ConstellPlace->size()));
        EXPECT_EQ(Read(before).cross, 0) << Describe(Read(before));
        EXPECT_EQ(Read(before).samples, 0) << Describe(Read(before));
        // A layout keeps it where the operator put it (the expert layout's zooms and picture formats,
        // the settings panel put elsewhere), shown with the expert layout only.
        const QPoint placed = square->pos();
        const char* const zooms[] = {"adapt", "x1", "maxi"};
        for (int zoom : {kZoomAdapt, kZoomMaxi, kZoomX1})
            for (int format = 0; format < 4; ++format) {
                f.playback().RgFormat->setItemIndex(format);
                l.RgAffichage->setItemIndex(zoom);
                Settle(true);
                EXPECT_EQ(square->pos(), placed) << "zoom " << zooms[zoom] << ", format " << format;
            }
        f.PanelReglages->move(settings + QPoint(-40, 30));
        EXPECT_EQ(square->pos(), placed);
        l.SetAffichage();
        l.ExpertOnOffClick();
        Settle(true);
        EXPECT_FALSE(square->isVisible());
        l.ExpertOnOffClick();
        Settle(true);
        EXPECT_TRUE(square->isVisible());
        EXPECT_EQ(square->pos(), placed);
        // Put in the bottom right corner of the taller window that shows the debug panel, it stays
        // wholly inside the window when the layout takes the debug panel away.
        f.PanelDebug->setVisible(true);
        l.SetAffichage();
        Settle(true);
        Drag(square, grip, QPoint(f.width() - 2, f.height() - 2) - square->mapTo(&f, grip));
        Settle(true);
        const QRect cornered = square->geometry();
        f.PanelDebug->setVisible(false);
        l.SetAffichage();
        Settle(true);
        ASSERT_FALSE(QRect(QPoint(0, 0), f.size()).contains(cornered)) << "the debug panel's window is no larger";
        EXPECT_TRUE(Inside(QRect(QPoint(0, 0), f.size()), square->geometry(), "the constellation"));
        EXPECT_TRUE(square->isVisible());
    }

    {
        SCOPED_TRACE("photo panel");
        // Shown where the photo box puts it: right of the tuning commands, down to the decoding
        // panel's bottom. (The box itself is hidden in this window.)
        receiver::Reports& r = f.reports();
        r.VoirPhoto->setChecked(true);
        Settle(true);
        QWidget* photo = r.PanelPhoto;
        ASSERT_TRUE(photo->isVisible());
        EXPECT_EQ(photo->pos(), QPoint(f.PanelCommandesTuner->geometry().right() + 2,
                                       f.PanelDecodage->geometry().bottom() + 1 - photo->height()));
        // Taken by its picture (the picture is no control of its own).
        DragAround(photo, QPoint(photo->width() / 2, photo->height() / 2), QPoint(-200, -150));
        r.VoirPhoto->setChecked(false);
        EXPECT_FALSE(photo->isVisible());
    }

    {
        SCOPED_TRACE("extra panel");
        l.ShowExtraPanelChk->setChecked(true);
        Settle(true);
        QWidget* extra = l.ExtraPanel;
        ASSERT_TRUE(extra->isVisible());
        const QPoint placed = extra->pos();
        // A click on a control inside the panel acts on it: a page's tab, an item of a radio group.
        auto* pages = extra->findChild<QTabWidget*>();
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->currentIndex(), 0);
        Click(pages->tabBar(), pages->tabBar()->tabRect(1).center());
        EXPECT_EQ(pages->currentIndex(), 1);
        Click(pages->tabBar(), pages->tabBar()->tabRect(0).center());
        EXPECT_EQ(pages->currentIndex(), 0);
        controls::TRadioGroup* dcOffset = f.expert().RgDCoffsetComp;
        const int item = dcOffset->ItemIndex() == 0 ? 1 : 0;
        QRadioButton* radio = dcOffset->Buttons(item);
        Click(radio, QPoint(radio->height() / 2, radio->height() / 2));
        EXPECT_EQ(dcOffset->ItemIndex(), item);
        ASSERT_EQ(QApplication::focusWidget(), radio);
        EXPECT_EQ(extra->pos(), placed) << "a click on a control moved the panel";
        // Dragged by its caption row (the pages' own background beside the tabs).
        ASSERT_EQ(extra->childAt(BackgroundPoint(extra)), pages) << "the caption row is no longer the pages' own";
        DragAround(extra, BackgroundPoint(extra), QPoint(-300, -150));
        // The focus the radio item had went to the window, not to another control (the quit button
        // comes next after the panel: Enter would have quit).
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, &f) << (focus ? nameOf(focus).toStdString() : "nothing") << " has the focus";
        // Shown again, the panel is where the layout puts it.
        l.ShowExtraPanelChk->setChecked(false);
        l.ShowExtraPanelChk->setChecked(true);
        EXPECT_EQ(extra->pos(), placed);
        l.ShowExtraPanelChk->setChecked(false);
    }

    // The log panel and, from it, the licence panel: each dragged by its margin.
    l.CheckInfo->setChecked(true);
    Settle(true);
    for (QWidget* panel : {static_cast<QWidget*>(l.PanelMemo1), static_cast<QWidget*>(l.LicensePanel)}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        if (panel == l.LicensePanel) Click(l.SeeLicenseBtn, l.SeeLicenseBtn->rect().center());
        Settle(true);
        ASSERT_TRUE(panel->isVisible());
        ASSERT_EQ(panel->childAt(BackgroundPoint(panel)), nullptr);
        DragAround(panel, BackgroundPoint(panel), QPoint(panel->x() >= 120 ? -120 : 120, 40));
    }

    {
        // The licence panel's margins (inside its frame, around its text and its button) in the
        // window's colour, which it takes as its own, whatever lies behind it: over the settings'
        // pages here.
        SCOPED_TRACE("licence panel's margins");
        QWidget* licence = l.LicensePanel;
        licence->move(f.PanelReglages->x() + 10, f.PanelReglages->y() + 30);
        Settle(true);
        QRegion margins(licence->rect().adjusted(2, 2, -2, -2));
        for (QObject* o : licence->children())
            if (auto* c = qobject_cast<QWidget*>(o); c && c->isVisible()) margins -= c->geometry();
        ASSERT_GT(margins.rectCount(), 0);
        const QRect global(licence->mapToGlobal(QPoint(0, 0)), licence->size());
        const auto pixelsOtherThan = [&](QRgb colour) {
            const QImage area = ScreenArea(global);
            int n = 0;
            for (const QRect& m : margins)
                for (int y = m.top(); y <= m.bottom(); ++y)
                    for (int x = m.left(); x <= m.right(); ++x) n += (area.pixel(x, y) | 0xFF000000u) != colour;
            return n;
        };
        const QRgb panelColour = f.palette().color(QPalette::Window).rgb();
        EXPECT_EQ(pixelsOtherThan(panelColour), 0);
        // Controls lie behind those margins (else the check above could not tell).
        licence->hide();
        Settle(true);
        EXPECT_GT(pixelsOtherThan(panelColour), 100);
        licence->show();
    }
    // Its close button still closes the licence panel, and the log panel shows again.
    Click(l.Button2, l.Button2->rect().center());
    EXPECT_FALSE(l.LicensePanel->isVisible());
    EXPECT_TRUE(l.PanelMemo1->isVisible());
    l.CheckInfo->setChecked(false);
}

namespace {

// In every layout of the window where the extra panel shows (the expert layout, with each zoom and
// picture format chosen, and the debug panel's), whether the operator shows it with its box or with
// Ctrl+A, it lies whole in the window, where the layout puts it (left of the decoding panel, at the
// trace's top), over none of the read-outs that the ticks fill only while it is shown. Outside the
// expert layout Ctrl+A only moves it. Then the read-outs show what the chip holds, drawn on the
// screen as the read-outs draw themselves: nothing lies over them.
void ExtraPanelCoversNoneOfItsReadouts(const char* screenSize) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen(screenSize, display);
    if (::testing::Test::HasFatalFailure()) return;
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-extra-panel-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Layout& l = f.layout();
    receiver::Measurement& m = f.measurement();
    QWidget* extra = l.ExtraPanel;
    const std::vector<QWidget*> readouts{m.StIDCoffsetStatus,
                                         m.StQDCOffsetStatus,
                                         m.StIQComp,
                                         m.StIQQuadra,
                                         Caption(f.PanelInstruments, "DC I"),
                                         Caption(f.PanelInstruments, "DC Q"),
                                         Caption(f.PanelInstruments, "Imbal="),
                                         Caption(f.PanelInstruments, "Quadrature"),
                                         m.zcSpectrum1,
                                         m.zcSpectrum2};
    if (::testing::Test::HasFailure()) return;
    const auto check = [&](const QString& how) {
        SCOPED_TRACE(how.toStdString());
        Settle(true);
        ASSERT_TRUE(extra->isVisible());
        EXPECT_TRUE(Inside(QRect(QPoint(0, 0), f.size()), extra->geometry(), "the extra panel"));
        const QRect dec = f.PanelDecodage->geometry();
        if (f.PanelDebug->isVisible()) {
            EXPECT_EQ(extra->pos(), QPoint(dec.right() + 1, dec.top()));
        } else {
            EXPECT_EQ(extra->pos(), QPoint(dec.left() - extra->width(), inWindow(l.TracePanel).top() + 3));
        }
        for (QWidget* r : readouts) {
            EXPECT_FALSE(inWindow(r).intersects(extra->geometry()))
                << "the extra panel at " << extra->x() << "," << extra->y() << " " << extra->width() << "x"
                << extra->height() << " over " << nameOf(r).toStdString() << " \"" << textOf(r).toStdString() << "\"";
        }
    };
    const auto layouts = [&](const std::function<void(const QString&)>& each) {
        const char* const zooms[] = {"adapt", "x1", "maxi"};
        for (int zoom : {kZoomAdapt, kZoomX1, kZoomMaxi})
            for (int format = 0; format < 4; ++format) {
                f.playback().RgFormat->setItemIndex(format);
                l.RgAffichage->setItemIndex(zoom);
                each(QString("zoom %1, format %2").arg(zooms[zoom]).arg(format));
            }
    };

    // Outside the expert layout ("x1", "maxi" with the video alone, "maxi" with the panels, "adapt",
    // as the video's clicks step through them), Ctrl+A moves it and leaves it hidden. The fifth click
    // enters the expert layout.
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(QString("zoom step %1").arg(step).toStdString());
        Settle(true);
        ASSERT_FALSE(f.PanelReglages->isVisible());
        for (int press = 0; press < 2; ++press) {
            l.FormKeyDown(Qt::Key_A, true);
            EXPECT_FALSE(extra->isVisible());
        }
        l.ChangeFormatAffichage();
    }
    ASSERT_TRUE(f.PanelReglages->isVisible());
    layouts([&](const QString& state) {
        l.ShowExtraPanelChk->setChecked(true);
        check("expert, " + state + ", its box");
        l.ShowExtraPanelChk->setChecked(false);
        l.FormKeyDown(Qt::Key_A, true);
        check("expert, " + state + ", Ctrl+A");
        l.FormKeyDown(Qt::Key_A, true);
        EXPECT_FALSE(extra->isVisible());
    });

    // Where the ticks fill them, they show the chip's DC offsets and I/Q balance (path 2 of the default
    // box) and the equaliser's taps, as drawn: nothing over them.
    l.ShowExtraPanelChk->setChecked(true);
    Settle(true);
    // (The chip's compensation loops frozen, so that the registers keep the values set here.)
    auto& chip = *dynamic_cast<sim::SimDemodulator*>(w.box->chip("demod"));
    chip.setReg(0xF404 - 0x200, 0xA8);  // AGC1CFG
    chip.setReg(0xF408 - 0x200, 20);
    chip.setReg(0xF409 - 0x200, 0x70);
    chip.setReg(0xF40C - 0x200, 64);
    chip.setReg(0xF40D - 0x200, 32);
    m.AfficheMesures();
    Settle(true);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QDir::currentPath() + "/artefacts");
    screen.save(QDir::currentPath() + "/artefacts/extra panel beside its read-outs " + screenSize + ".png");
    const char* const shown[] = {"-10 ", "16 ", "0.50 ", "0.25 "};
    for (int i = 0; i < 4; ++i) {
        auto* value = static_cast<QLabel*>(readouts[static_cast<std::size_t>(i)]);
        SCOPED_TRACE(value->objectName().toStdString());
        EXPECT_EQ(value->text().toStdString(), shown[i]);
    }
    for (QWidget* r : readouts) {
        SCOPED_TRACE(nameOf(r).toStdString());
        const QRect onScreen(r->mapToGlobal(QPoint(0, 0)), r->size());
        EXPECT_EQ(Differing(screen.copy(onScreen), r->grab().toImage()), 0);
    }
    l.ShowExtraPanelChk->setChecked(false);

    // The debug panel's layout: Ctrl+A shows it at the decoding panel's right edge and top.
    f.PanelDebug->setVisible(true);
    l.SetAffichage();
    l.FormKeyDown(Qt::Key_A, true);
    check("debug panel, Ctrl+A");
}

}  // namespace

TEST(windows_fit_on_real_screen, extra_panel_covers_none_of_its_readouts) {
    ExtraPanelCoversNoneOfItsReadouts("1366x768");
}
TEST(windows_fit_on_large_real_screen, extra_panel_covers_none_of_its_readouts) {
    ExtraPanelCoversNoneOfItsReadouts("1920x1080");
}
