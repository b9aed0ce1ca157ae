// Keyboard paths that the push button, the lamp switch and the check box share
// (accelerator, Enter, focus loss, second press of a double click), and where
// they differ on purpose.
#include "controls/zColorBtn.h"
#include "controls/zcCheckBox.h"
#include "controls/zcOnOff.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Exported by Qt Gui (the test library's key simulation uses it): runs a key
// through the application's shortcut map as the window system would.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {

// The fixture runs app() before each test, so every widget below is built after it.
struct PushInputFixture : ::testing::Test {
    void SetUp() override { app(); }
};

using Events = std::vector<std::string>;

// Alt plus the key goes through the application's shortcut map with timestamp 0, no autorepeat and
// a count of 1; the tests take true to mean a control accepted it as its accelerator.
bool altKey(QWidget* target, int key, const QString& text) {
    return qt_sendShortcutOverrideEvent(target, 0, key, Qt::AltModifier, text, false, 1);
}

// A window with the control and a plain widget that holds the focus at first.
struct Form {
    QWidget window;
    // The window owns this widget. It sits at x 200, clear of the controls at the origin and at x
    // 100, and it takes strong focus so it can hold the focus away from them.
    QWidget* other = new QWidget(&window);
    Form() {
        window.resize(300, 120);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(200, 0, 50, 50);
    }
    // Shows and activates the window, lets the activation arrive, then puts the focus on the plain
    // widget. It returns whether the window became active, so a test that depends on key routing
    // stops at its ASSERT when it did not.
    bool activate() {
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        other->setFocus();
        return window.isActiveWindow();
    }
};

}  // namespace

// Every control gets the caption "&Go", so Alt+G is its accelerator.
TEST_F(PushInputFixture, AcceleratorOfTheCaption) {
    struct Kind {
        const char* name;
        std::function<QWidget*(QWidget* parent, Events& ev)> make;
        Events expected;
        // Only the check box takes the focus when its accelerator fires; the button and the switch
        // act while the focus stays where it was.
        bool takesFocus;
    };
    const Kind kinds[] = {
        {"button",
         [](QWidget* p, Events& ev) {
             auto* b = new TzColorBtn(p);
             b->setCaption("&Go");
             QObject::connect(b, &TzColorBtn::OnClick, [&ev] { ev.push_back("Click"); });
             return b;
         },
         {"Click"},
         false},
        {"lamp switch",
         [](QWidget* p, Events& ev) {
             auto* s = new TzcLightOnOff(p);
             s->setCaption("&Go");
             QObject::connect(s, &TzcCustomOnOff::OnOn, [&ev] { ev.push_back("On"); });
             QObject::connect(s, &TzcCustomOnOff::OnClick, [&ev] { ev.push_back("Click"); });
             return s;
         },
         {"On", "Click"},
         false},
        {"check box",
         [](QWidget* p, Events& ev) {
             auto* c = new TzcCheckBox(p);
             c->setCaption("&Go");
             QObject::connect(c, &TzcCheckBox::OnClick, [&ev] { ev.push_back("Click"); });
             return c;
         },
         {"Click"},
         true},
    };
    for (const Kind& k : kinds) {
        Form form;
        Events ev;
        QWidget* w = k.make(&form.window, ev);
        ASSERT_TRUE(form.activate()) << k.name;

        // The key goes to the widget holding the focus, so only the shortcut map can carry it to
        // the control.
        EXPECT_TRUE(altKey(form.other, Qt::Key_G, "g")) << k.name;
        EXPECT_EQ(ev, k.expected) << k.name;
        EXPECT_EQ(QApplication::focusWidget() == w, k.takesFocus) << k.name;

        // Another letter is not the accelerator; a disabled control ignores its own.
        ev.clear();
        altKey(form.other, Qt::Key_O, "o");
        // After Alt+O does nothing, the control is disabled and then ignores its own Alt+G.
        w->setEnabled(false);
        altKey(form.other, Qt::Key_G, "g");
        EXPECT_TRUE(ev.empty()) << k.name;

        // A new caption moves the accelerator.
        w->setEnabled(true);
        // Setting the caption through the Qt property system moves the accelerator from G to O, as
        // the next two keys check.
        w->setProperty("Caption", "G&o");
        altKey(form.other, Qt::Key_G, "g");
        EXPECT_TRUE(ev.empty()) << k.name;
        EXPECT_TRUE(altKey(form.other, Qt::Key_O, "o")) << k.name;
        EXPECT_FALSE(ev.empty()) << k.name;
    }
}

TEST_F(PushInputFixture, EnterWithAModifierClicksTheSwitchButNotTheButton) {
    Form form;
    auto* btn = new TzColorBtn(&form.window);
    auto* sw = new TzcLightOnOff(&form.window);
    sw->move(100, 0);
    ASSERT_TRUE(form.activate());
    int clicks = 0;
    QObject::connect(btn, &TzColorBtn::OnClick, [&] { ++clicks; });

    btn->setFocus();
    // Shift+Return does not click the button, but plain keypad Enter does.
    key(btn, QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 0);
    key(btn, QEvent::KeyPress, Qt::Key_Enter);
    EXPECT_EQ(clicks, 1);

    sw->setFocus();
    // On the switch, Shift+Return still toggles it on, and Enter then toggles it back off.
    key(sw, QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(sw->SwitchOn());
    key(sw, QEvent::KeyPress, Qt::Key_Enter);
    EXPECT_FALSE(sw->SwitchOn());

    // Enter on a control without the focus does nothing.
    form.other->setFocus();
    // The key goes straight to the switch while another widget has the focus, and the switch
    // ignores it.
    key(sw, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(sw->SwitchOn());
}

TEST_F(PushInputFixture, LosingTheFocusDropsAPressOfSpaceOrMouse) {
    Form form;
    auto* btn = new TzColorBtn(&form.window);
    auto* sw = new TzcLightOnOff(&form.window);
    sw->move(100, 0);
    ASSERT_TRUE(form.activate());
    int btnClicks = 0, swClicks = 0;
    QObject::connect(btn, &TzColorBtn::OnClick, [&] { ++btnClicks; });
    QObject::connect(sw, &TzcCustomOnOff::OnClick, [&] { ++swClicks; });

    // Pressing space puts the button down and gives it the focus.
    key(btn, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(btn->IsDown());
    EXPECT_EQ(QApplication::focusWidget(), btn);  // space takes the focus
    // Moving the focus away clears the down state, so the later release of space gives no click.
    form.other->setFocus();
    EXPECT_FALSE(btn->IsDown());
    key(btn, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(btnClicks, 0);

    // A mouse press on the switch sets both down and dragging, and the focus loss below clears
    // both without toggling it.
    press(sw, QPoint(22, 27));  // lower half: the on region
    EXPECT_TRUE(sw->IsDown());
    EXPECT_TRUE(sw->IsDragging());
    form.other->setFocus();
    EXPECT_FALSE(sw->IsDown());
    EXPECT_FALSE(sw->IsDragging());
    key(sw, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(swClicks, 0);
    EXPECT_FALSE(sw->SwitchOn());
}

TEST_F(PushInputFixture, SecondPressOfADoubleClickTogglesTheSwitchButDoesNotClickTheButton) {
    // Rows 16..24 of the lamp switch lie in both regions, so every press there counts.
    const QPoint both(22, 20);
    TzcLightOnOff sw;
    sw.show();
    Events ev;
    QObject::connect(&sw, &TzcCustomOnOff::OnOn, [&] { ev.push_back("On"); });
    QObject::connect(&sw, &TzcCustomOnOff::OnOff, [&] { ev.push_back("Off"); });
    QObject::connect(&sw, &TzcCustomOnOff::OnClick, [&] { ev.push_back("Click"); });
    click(&sw, both);
    // The double-click press followed by its release toggles the switch a second time: on, then
    // off.
    mouse(&sw, QEvent::MouseButtonDblClick, both);
    release(&sw, both);
    EXPECT_EQ(ev, (Events{"On", "Click", "Off", "Click"}));

    TzColorBtn btn;
    btn.show();
    Events bev;
    QObject::connect(&btn, &TzColorBtn::OnClick, [&] { bev.push_back("Click"); });
    QObject::connect(&btn, &TzColorBtn::OnDblClick, [&] { bev.push_back("DblClick"); });
    click(&btn, QPoint(20, 15));
    mouse(&btn, QEvent::MouseButtonDblClick, QPoint(20, 15));
    // On the button the second press puts it down, but its release emits DblClick instead of a
    // second Click.
    EXPECT_TRUE(btn.IsDown());
    release(&btn, QPoint(20, 15));
    EXPECT_EQ(bev, (Events{"Click", "DblClick"}));
}
