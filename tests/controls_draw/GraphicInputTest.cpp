// Mouse reports of the display controls (scope trace, bar spectrum): click,
// double click, enter and leave, and a throwing handler shown at the control.
#include "controls/Application.h"
#include "controls/zScope.h"
#include "controls/zcSpectrum.h"

#include "TestApp.h"

#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using controls::Application;
using controls::TzcGraphicControl;

namespace {

// The fixture collects every message shown in order; after each test any message fails the test
// instead.
class GraphicInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        testapp::app();
        Application::setMessageFunction([this](const QString& text) { shown << text; });
    }
    void TearDown() override {
        Application::setMessageFunction([](const QString& text) { ADD_FAILURE() << "unexpected message " << text.toStdString(); });
    }
    QStringList shown;
};

// The given button is held on press, move and double click, and none is held on release. Events go
// straight to the widget.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton) : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Each entry builds one control kind through the common base class, so both tests run once per
// kind; the name labels any failure.
const std::vector<std::pair<const char*, std::function<std::unique_ptr<TzcGraphicControl>()>>> kKinds = {
    {"scope", [] { return std::make_unique<controls::TzScope>(); }},
    {"spectrum", [] { return std::make_unique<controls::TzcSpectrum>(); }},
};

}  // namespace

TEST_F(GraphicInputTest, ClickDoubleClickEnterAndLeave) {
    for (const auto& [name, make] : kKinds) {
        auto w = make();
        std::vector<std::string> ev;
        QObject::connect(w.get(), &TzcGraphicControl::OnClick, [&] { ev.push_back("Click"); });
        QObject::connect(w.get(), &TzcGraphicControl::OnDblClick, [&] { ev.push_back("DblClick"); });
        QObject::connect(w.get(), &TzcGraphicControl::OnMouseEnter, [&] { ev.push_back("Enter"); });
        QObject::connect(w.get(), &TzcGraphicControl::OnMouseLeave, [&] { ev.push_back("Leave"); });

        // Local, scene and global positions are the same point, because the control is not placed
        // in a window.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w.get(), &enter);
        mouse(w.get(), QEvent::MouseButtonPress, {5, 5});
        mouse(w.get(), QEvent::MouseButtonRelease, {5, 5});  // click
        mouse(w.get(), QEvent::MouseButtonPress, {5, 5});
        // The test expects no click when the release lands at (500, 5) after a press at (5, 5).
        mouse(w.get(), QEvent::MouseButtonRelease, {500, 5});  // released outside: none
        mouse(w.get(), QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
        mouse(w.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);  // right button: none
        // A left release with no left press before it must not count as a click.
        mouse(w.get(), QEvent::MouseButtonRelease, {5, 5});  // release without a press: none
        // A double-click event alone yields only DblClick, with no extra Click, as the expected
        // list shows.
        mouse(w.get(), QEvent::MouseButtonDblClick, {5, 5});
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.get(), &leave);
        // The events must arrive in exactly this order and with no others.
        EXPECT_EQ(ev, (std::vector<std::string>{"Enter", "Click", "DblClick", "Leave"})) << name;
    }
}

TEST_F(GraphicInputTest, ExceptionInAHandlerIsShownAndTheControlGoesOn) {
    for (const auto& [name, make] : kKinds) {
        // Cleared for each kind, so each pass compares only its own messages.
        shown.clear();
        auto w = make();
        int clicks = 0;
        QObject::connect(w.get(), &TzcGraphicControl::OnClick, [&] {
            ++clicks;
            throw std::runtime_error("Bad level");
        });
        // The second press and release still reach the handler after the first throw, and each
        // exception's text is shown once.
        for (int i = 0; i < 2; ++i) {
            mouse(w.get(), QEvent::MouseButtonPress, {5, 5});
            mouse(w.get(), QEvent::MouseButtonRelease, {5, 5});
        }
        EXPECT_EQ(clicks, 2) << name;
        EXPECT_EQ(shown, (QStringList{"Bad level", "Bad level"})) << name;
    }
}
