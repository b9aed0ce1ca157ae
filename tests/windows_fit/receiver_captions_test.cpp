// Captions and a count of the receiver's window as the forms give them, on a user's desktop
// (Xvfb, openbox, xcb) at 1366 x 768: each control of the table shown where the operator finds it
// (its layout, panel and page), inside the window, with its caption whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>

#include "controls/RadioGroup.h"
#include "controls/instruments/Gauges.h"
#include "controls/zGradBtn.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/windows_fit/ConstellationPicture.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

// The pages that hold `w` made the current ones of their tab widgets.
void showPagesOf(QWidget* w) {
    for (QWidget* p = w; p && p->parentWidget(); p = p->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(p);
}

// The group box around `w` (its caption).
QGroupBox* groupOf(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* g = qobject_cast<QGroupBox*>(p)) return g;
    return nullptr;
}

// A group's title whole: as wide as its text needs (the title's frame included).
::testing::AssertionResult titleWhole(const QGroupBox* g) {
    const int needs = g->fontMetrics().horizontalAdvance(g->title()) + 8;
    if (g->width() >= needs) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << g->title().toStdString() << "\" cut: " << g->width() << " < " << needs;
}

// The gauge draws its caption inside its face: the pixels its caption changes, as the X server
// shows them, lie off its edges.
::testing::AssertionResult gaugeCaptionDrawn(instruments::TAngularGauge* g) {
    auto shown = [g] {
        g->repaint();
        QCoreApplication::processEvents();
        return ShownOnScreen(g);
    };
    const QImage with = shown();
    const QString caption = g->Caption();
    g->setCaption({});
    const QImage without = shown();
    g->setCaption(caption);
    shown();
    QRect changed;
    int n = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
                ++n;
            }
    if (n < 20) return ::testing::AssertionFailure() << "the caption is not drawn (" << n << " pixels)";
    if (changed.left() < 2 || changed.top() < 2 || changed.right() > with.width() - 3 ||
        changed.bottom() > with.height() - 3)
        return ::testing::AssertionFailure() << "the caption reaches the edge: " << changed.x() << "," << changed.y()
                                             << " " << changed.width() << "x" << changed.height() << " in "
                                             << with.width() << "x" << with.height();
    return ::testing::AssertionSuccess();
}

struct Row {
    const char* control;
    // What the control shows, read from it, and what the forms give.
    std::function<std::string(QWidget*)> shown;
    std::string expected;
    // Shows the control where the operator finds it.
    std::function<void(receiver::TfrmMain&)> reveal = {};
    bool groupTitle = false;  // the caption is the title of its group
};

std::string titleOfGroup(QWidget* w) {
    QGroupBox* g = qobject_cast<QGroupBox*>(w);
    if (!g) g = groupOf(w);
    return g ? g->title().toStdString() : std::string("(no group)");
}

}  // namespace

TEST(ReceiverCaptions, receiver_captions_as_the_parts_give) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-captions-");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    receiver::TfrmMain& f = *w.frm;
    f.layout().ExpertOnOffClick();
    Settle(true);

    const auto externalPanel = [](receiver::TfrmMain& f) {
        if (!f.layout().ShowExternalPanelChk->Checked()) f.layout().ShowExternalPanelChk->setChecked(true);
    };
    const Row rows[] = {
        {"MeterNoise",
         [](QWidget* c) { return static_cast<instruments::TAngularGauge*>(c)->Caption().toStdString(); }, "C/N MER"},
        {"MemoStation", titleOfGroup, "Extern. Request", externalPanel, true},
        {"AllFECPanel", titleOfGroup, "All FEC mode", {}, true},
        {"Read_LNA_btn", [](QWidget* c) { return static_cast<controls::TzGradBtn*>(c)->Caption().toStdString(); },
         "read lna"},
        {"FreqScanWidthRg",
         [](QWidget* c) { return static_cast<controls::TRadioGroup*>(c)->Items().join('|').toStdString(); },
         "+/- 8000 kHz|+/- 4000 kHz|+/- 2000 kHz|+/- 1000 kHz|+/- 500 kHz|+/- 250 kHz|+/-125 kHz"},
        // The lines of the example message counted as it is listed; its "applied" line is not.
        {"NblignesStation", [](QWidget* c) { return static_cast<QLabel*>(c)->text().toStdString(); }, "11",
         [&externalPanel](receiver::TfrmMain& f) {
             externalPanel(f);
             receiver::Stations& s = f.stations();
             s.IdIPMCastClient1IPMCastRead(
                 "[GlobalMsg],Freq=10491500,offset=9750000,Doppler=no,SR=1500,widescan=no,lowSR=no,DVBmode=DVB-S2,"
                 "Fplug=A,Volt=0,F22kHz=Off");
             s.ConfigStationBtnClick();
         }},
    };
    const QRect client(QPoint(0, 0), f.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        QWidget* c = f.findChild<QWidget*>(r.control);
        ASSERT_NE(c, nullptr);
        if (r.reveal) r.reveal(f);
        showPagesOf(c);
        Settle(true);
        EXPECT_EQ(r.shown(c), r.expected);
        // Seen: shown, inside the window on the screen, its caption whole.
        ASSERT_TRUE(c->isVisible());
        EXPECT_TRUE(Inside(client, inWindow(c), r.control));
        EXPECT_TRUE(OnScreen(f, QGuiApplication::primaryScreen()->availableGeometry()));
        if (r.groupTitle) {
            QGroupBox* g = qobject_cast<QGroupBox*>(c);
            if (!g) g = groupOf(c);
            ASSERT_NE(g, nullptr);
            EXPECT_TRUE(titleWhole(g));
        }
        if (auto* g = qobject_cast<controls::TRadioGroup*>(c)) {
            EXPECT_TRUE(titleWhole(g));
            for (int i = 0; i < g->Items().size(); ++i) {
                QRadioButton* b = g->Buttons(i);
                EXPECT_TRUE(Inside(g->rect(), b->geometry(), b->text()));
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " cut";
            }
        }
        if (auto* g = qobject_cast<instruments::TAngularGauge*>(c)) {
            EXPECT_TRUE(gaugeCaptionDrawn(g));
        }
        const QSize needs = textNeeds(c);
        if (needs.isValid()) {
            EXPECT_GE(c->width(), needs.width()) << "\"" << textOf(c).toStdString() << "\" cut";
            EXPECT_GE(c->height(), needs.height()) << "\"" << textOf(c).toStdString() << "\" cut";
        }
    }
    // The screen as shown, kept for the reader of a failure.
    const QString dir = QDir::currentPath() + "/artefacts/receiver_captions";
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/receiver.png");
}
