// The receiver's push buttons, switches with lamp and LEDs as the forms set them, read from the
// window as a user's desktop shows it (Xvfb, openbox, xcb): the pixels the X server holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "controls/zGradBtn.h"
#include "controls/zLed.h"
#include "controls/zcCheckBox.h"
#include "controls/zcMemo.h"
#include "controls/zcOnOff.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/OperatorControls.h"
#include "tests/support/PumpUntil.h"
#include "tests/windows_fit/ConstellationPicture.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;
using controls::TzGradBtn;
using controls::TzLed;

namespace {

// The largest difference of two colours in one channel.
int Distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The control (or a part of it) is what the screen shows at its corners and its middle (no panel lies
// over it, and it lies on the screen).
bool Uncovered(QWidget* w) {
    const QRect r = w->rect().adjusted(1, 1, -2, -2);
    for (const QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
        QWidget* at = QApplication::widgetAt(w->mapToGlobal(p));
        if (at != w && !w->isAncestorOf(at)) return false;
    }
    return true;
}

// The control as drawn once it has painted again (after a change of its look).
QImage RepaintedOnScreen(controls::TzcPushControl* b, const std::function<void()>& change) {
    int paints = 0;
    const auto c = QObject::connect(b, &controls::TzcPushControl::OnPaint, [&paints] { ++paints; });
    change();
    testsupport::pumpUntil([&] { return paints > 0; }, 5000);
    QObject::disconnect(c);
    QApplication::processEvents();
    return ShownOnScreen(b);
}

// The pixels of `img` of exactly that colour.
int Count(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
    return n;
}

// The receiver on the default box, its starter settings beside it, made and shown on the screen but
// with no measurement tick yet; the measurement and constellation timers stopped so that the test
// gives the ticks.
void StartShownWithoutTicks(rcvtest::Window& w, const std::string& prefix) {
    const auto folder = std::filesystem::path(boxtest::freshFolder(prefix));
    {
        std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
        std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << in.rdbuf();
    }
    w.frm->settings().setProgramFolder(folder);
    ASSERT_EQ(w.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
    w.frm->tmrUpdate->stop();
    w.frm->TmrConstell->stop();
    w.frm->show();
}

void Tick(rcvtest::Window& w) {
    w.clock.advance(200000);
    w.frm->measurement().AfficheMesures();
    w.frm->mainThreadCalls().serve();
}

}  // namespace

// Every gradient button the user sees, in the default and the expert layout of a locked receiver:
// its face runs from its Color at the top (white on all but the few the colour scheme paints) to its
// end colour at the bottom (medium grey, or the end colour the window gives a programme slot, a
// QO-100 mark or a preset), and its caption is dark on it and readable, also in bold with the focus,
// which never cuts it.
TEST(ReceiverOnRealScreen, buttons_have_the_forms_faces) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_NO_FATAL_FAILURE(StartLockedOnDefaultBox(w, "vortle-button-faces-"));
    receiver::TfrmMain& f = *w.frm;
    f.activateWindow();
    Settle(true);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return f.isActiveWindow(); }, 10000));
    std::set<QWidget*> schemePainted;
    for (const receiver::SchemeEntry& e : f.layout().ColourScheme()) schemePainted.insert(e.widget);
    const std::set<gdi::TColor> endColours{gdi::clMedGray, gdi::clMoneyGreen, gdi::clSkyBlue, gdi::clLime,
                                           gdi::clGreen};
    for (const bool expert : {false, true}) {
        SCOPED_TRACE(expert ? "expert layout" : "default layout");
        if (expert) {
            f.layout().ExpertOnOffClick();
            Settle(true);
        }
        int seen = 0;
        for (TzGradBtn* b : f.findChildren<TzGradBtn*>()) {
            if (!b->isVisible() || !Uncovered(b)) continue;
            ++seen;
            SCOPED_TRACE(b->objectName().toStdString() + " \"" + b->Caption().toStdString() + "\"");
            if (!schemePainted.count(b)) {
                EXPECT_EQ(b->Color(), gdi::clWhite);
            }
            EXPECT_TRUE(endColours.count(b->EndColor())) << std::hex << b->EndColor();
            EXPECT_EQ(b->FillType(), TzGradBtn::gVert);
            EXPECT_EQ(b->Bands(), 75);
            const QImage img = ShownOnScreen(b);
            const int W = img.width(), H = img.height();
            // The face beside the caption, inside the bevels and outside the focus rectangle (column
            // 2): its top row and its bottom row. A row is the band that covers it, a few of the 76
            // bands from the first or the last.
            const QRgb colour = gdi::ToQColor(b->Color()).rgb(), end = gdi::ToQColor(b->EndColor()).rgb();
            const int slack = Distance(colour, end) * 15 / 100 + 2;
            const QRgb top = img.pixel(2, 2), bottom = img.pixel(2, H - 3);
            EXPECT_LE(Distance(top, colour), slack) << QColor(top).name().toStdString();
            EXPECT_LE(Distance(bottom, end), slack) << QColor(bottom).name().toStdString();
            if (!b->isEnabled()) continue;
            // The caption: the darkest pixel of its rectangle, against the face on its row.
            const auto darkest = [](const QImage& im, int& atY) {
                QRgb d = qRgb(255, 255, 255);
                for (int y = 5; y < im.height() - 5; ++y)
                    for (int x = 5; x < im.width() - 5; ++x)
                        if (luminance(im.pixel(x, y)) < luminance(d)) d = im.pixel(x, y), atY = y;
                return d;
            };
            int y = 0;
            const QRgb ink = darkest(img, y);
            EXPECT_LT(luminance(ink), luminance(img.pixel(2, y))) << "a light caption on its face";
            EXPECT_GE(contrast(ink, img.pixel(2, y)), 4.5) << QColor(ink).name().toStdString();
            // With the focus, in bold: no ink on the edge columns of the caption's rectangle, where a
            // caption wider than it is cut.
            const QImage bold = RepaintedOnScreen(b, [b] { b->setFocus(Qt::TabFocusReason); });
            ASSERT_TRUE(b->hasFocus());
            for (const int x : {5, W - 6})
                for (int row = 5; row < H - 5; ++row)
                    EXPECT_LT(contrast(bold.pixel(x, row), bold.pixel(2, row)), 2.0)
                        << "the bold caption cut at column " << x << " of " << W;
        }
        EXPECT_GE(seen, 30) << "buttons seen";
    }
}

// The constellation's and the stream outputs' switches are switches with lamp: the rocker of size 1
// over its caption, the lamp lit while on; an operator's click on the half that is up toggles the
// switch and what it controls (the constellation's sampling; the demodulator's crossed stream
// outputs). The three status LEDs are 21 x 21, red and lit on the steel pattern, hidden until the
// measurement first shows a state on them, then shown in its colour.
TEST(ReceiverOnRealScreen, lamp_switches_and_leds_as_the_forms_set_them) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    receiver::TfrmMain& f = *w.frm;
    receiver::Measurement& m = f.measurement();

    // ---- the LEDs: as made, the window shown before the box is brought up ----
    const TzLed* leds[] = {m.zLedCarrier, m.zLedSync, m.zLedTSdataStatus};
    f.show();
    Settle(true);
    for (const TzLed* l : leds) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_EQ(l->size(), QSize(21, 21));
        EXPECT_EQ(l->LEDColor(), TzLed::lctRed);
        EXPECT_TRUE(l->SteelLook());
        EXPECT_TRUE(l->Lit());
        EXPECT_FALSE(l->isVisible()) << "shown before the measurement set it";
    }
    f.hide();
    // Brought up and locked: each shows the state the ticks set, in its colour, on the steel pattern.
    ASSERT_NO_FATAL_FAILURE(StartShownWithoutTicks(w, "vortle-lamps-"));
    for (int i = 0; i < 40; ++i) Tick(w);
    Settle(true);
    const vortle::rx::MeasurementSnapshot& s = f.core().measurement().snapshot();
    const vortle::rx::StatusLamp* lamps[] = {&s.carrierLamp, &s.syncLamp, &s.streamDataLamp};
    for (int i = 0; i < 3; ++i) {
        const TzLed* l = leds[i];
        SCOPED_TRACE(l->objectName().toStdString());
        ASSERT_TRUE(l->isVisible());
        EXPECT_TRUE(lamps[i]->green);
        EXPECT_EQ(l->LEDColor(), TzLed::lctGreen);
        const QImage img = ShownOnScreen(l);
        ASSERT_EQ(img.size(), QSize(21, 21));
        EXPECT_TRUE(img.pixel(0, 0) == qRgb(192, 192, 192) || img.pixel(0, 0) == qRgb(255, 255, 255))
            << "no steel in the corner: " << QColor(img.pixel(0, 0)).name().toStdString();
        EXPECT_EQ(img.pixel(10, 10), qRgb(0, 255, 0)) << QColor(img.pixel(10, 10)).name().toStdString();
    }

    // ---- the constellation's switch, in the expert layout that shows it ----
    f.layout().ExpertOnOffClick();
    Settle(true);
    controls::TzcLightOnOff* constell = m.ConstellOnOffButton;
    ASSERT_TRUE(constell->isVisible());
    EXPECT_EQ(constell->Caption(), "Constell");
    EXPECT_EQ(constell->Size(), 1);
    EXPECT_EQ(constell->GlyphAlign(), controls::TzcLightOnOff::zcgp_Top);
    EXPECT_TRUE(constell->width() >= 36 && constell->width() <= 60) << constell->width();
    EXPECT_TRUE(constell->height() >= 56 && constell->height() <= 57) << constell->height();
    const QRgb lit = qRgb(0, 255, 0), dark = qRgb(0, 128, 0);
    EXPECT_TRUE(constell->SwitchOn());
    EXPECT_GE(Count(ShownOnScreen(constell), lit), 10) << "the lamp is not lit";
    EXPECT_FALSE(f.core().constellation().stopped());
    const QImage img = RepaintedOnScreen(constell, [constell] { testsupport::toggleSwitch(constell); });
    EXPECT_FALSE(constell->SwitchOn());
    EXPECT_TRUE(f.core().constellation().stopped());
    EXPECT_FALSE(f.TmrConstell->isActive());
    EXPECT_EQ(Count(img, lit), 0);
    EXPECT_GE(Count(img, dark), 10) << "the dark lamp is not drawn";
    // A tick keeps the switch as the operator left it.
    Tick(w);
    EXPECT_FALSE(constell->SwitchOn());
    testsupport::toggleSwitch(constell);
    EXPECT_TRUE(constell->SwitchOn());
    EXPECT_FALSE(f.core().constellation().stopped());
    EXPECT_TRUE(f.TmrConstell->isActive());
    f.TmrConstell->stop();

    // ---- the stream outputs' switch, on its page of the extra panel ----
    receiver::Layout& l = f.layout();
    l.ShowExtraPanelChk->setChecked(true);
    auto* pages = l.ExtraPanel->findChild<QTabWidget*>("ExtraPages");
    ASSERT_TRUE(pages);
    controls::TzcLightOnOff* ts = f.expert().TScroiseBtn;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(ts)) pages->setCurrentIndex(i);
    Settle(true);
    ASSERT_TRUE(ts->isVisible() && Uncovered(ts));
    EXPECT_EQ(ts->Caption(), "TS1/TS2");
    EXPECT_FALSE(ts->SwitchOn());
    EXPECT_GE(Count(ShownOnScreen(ts), dark), 10);
    constexpr std::uint16_t kTsGeneral = 0xF630;
    EXPECT_GE(Count(RepaintedOnScreen(ts, [ts] { testsupport::toggleSwitch(ts); }), lit), 10);
    EXPECT_TRUE(ts->SwitchOn());
    EXPECT_TRUE(f.core().expert().controls().checked("TScroiseBtn"));
    EXPECT_EQ(w.demod()->reg(kTsGeneral), 0x0A) << "the outputs not crossed";
    testsupport::toggleSwitch(ts);
    EXPECT_FALSE(ts->SwitchOn());
    EXPECT_EQ(w.demod()->reg(kTsGeneral), 0x08) << "the outputs not straight again";
}

// Every check box the user sees shows its box sunken, as the forms set it, without the pointer over
// it: a grey and a black edge at its top left around the box's own colour. The log shows its frame
// of two black pixels around a ring of its colour.
TEST(ReceiverOnRealScreen, check_boxes_and_log_as_the_forms_set_them) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_NO_FATAL_FAILURE(StartLockedOnDefaultBox(w, "vortle-check-boxes-"));
    receiver::TfrmMain& f = *w.frm;
    f.layout().ExpertOnOffClick();
    Settle(true);
    QCursor::setPos(0, 767);  // the pointer over none of them
    int seen = 0;
    for (controls::TzcCheckBox* c : f.findChildren<controls::TzcCheckBox*>()) {
        if (!c->isVisible() || !Uncovered(c)) continue;
        ++seen;
        SCOPED_TRACE(c->objectName().toStdString() + " \"" + c->Caption().toStdString() + "\"");
        const QImage img = ShownOnScreen(c);
        const int top = (img.height() - 13) / 2;  // the box, 13 pixels high, in the middle of the left
        EXPECT_EQ(img.pixel(0, top + 5), qRgb(128, 128, 128)) << QColor(img.pixel(0, top + 5)).name().toStdString();
        EXPECT_EQ(img.pixel(1, top + 5), qRgb(0, 0, 0));
        EXPECT_EQ(img.pixel(5, top + 1), qRgb(0, 0, 0));
        const QRgb inside = gdi::ToQColor(c->isEnabled() ? c->GlyphBkColor() : c->Color()).rgb();
        EXPECT_EQ(img.pixel(2, top + 2), inside) << QColor(img.pixel(2, top + 2)).name().toStdString();
    }
    EXPECT_GE(seen, 20) << "check boxes seen";

    f.layout().CheckInfo->setChecked(true);
    Settle(true);
    controls::TzcMemo* log = f.Memo1;
    ASSERT_TRUE(log->isVisible() && Uncovered(log));
    const QImage img = ShownOnScreen(log);
    const int W = img.width(), H = img.height();
    const QRgb ring = gdi::ToQColor(log->Color()).rgb();
    for (const QPoint p : {QPoint(0, H / 2), QPoint(W / 2, 0), QPoint(W - 1, H / 2), QPoint(W / 2, H - 1)}) {
        const QPoint in((W / 2 - p.x() > 0) - (W / 2 - p.x() < 0), (H / 2 - p.y() > 0) - (H / 2 - p.y() < 0));
        EXPECT_EQ(img.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
        EXPECT_EQ(img.pixel(p + in), qRgb(0, 0, 0)) << (p + in).x() << "," << (p + in).y();
        EXPECT_EQ(img.pixel(p + 2 * in), ring) << (p + 2 * in).x() << "," << (p + 2 * in).y();
    }
}
