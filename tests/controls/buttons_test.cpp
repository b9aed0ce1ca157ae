/*
 * Drives both button kinds with synthetic mouse and key events and checks the down state, OnClick
 * counts, sunken and gradient pixels, and form-level Enter and Escape. Press scenarios are tables
 * of steps, each paired with the expected IsDown() and the running click total. TzGradBtn is built
 * behind a TzColorBtn pointer and connected through TzColorBtn::OnClick. Each fixture first makes
 * sure the shared QApplication exists.
 */
#include "controls/zColorBtn.h"
#include "controls/zGradBtn.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {

struct ButtonsFixture : ::testing::Test {
    // The application object must exist before any widget is constructed.
    void SetUp() override { app(); }
};

enum class Step { PressIn, PressRight, MoveOut, MoveIn, ReleaseIn, ReleaseOut, SpaceDown, SpaceUp, DoubleClick };

// down is the expected IsDown() after the step; clicks is the total OnClick count since the button
// was made.
struct Expect {
    Step step;
    bool down;
    int clicks;
};

struct Scenario {
    const char* name;
    std::vector<Expect> steps;
};

// kIn lies inside the default 89 x 33 button; kOut at x 200 lies to its right.
const QPoint kIn(20, 15);
const QPoint kOut(200, 15);

void apply(QWidget* w, Step s) {
    switch (s) {
        case Step::PressIn: press(w, kIn); break;
        case Step::PressRight: press(w, kIn, Qt::RightButton); break;
        case Step::MoveOut: moveTo(w, kOut); break;
        case Step::MoveIn: moveTo(w, kIn); break;
        case Step::ReleaseIn: release(w, kIn); break;
        case Step::ReleaseOut: release(w, kOut); break;
        case Step::SpaceDown: key(w, QEvent::KeyPress, Qt::Key_Space); break;
        case Step::SpaceUp: key(w, QEvent::KeyRelease, Qt::Key_Space); break;
        // A double click is one MouseButtonDblClick event at kIn with the left button held; no
        // release follows it.
        case Step::DoubleClick: mouse(w, QEvent::MouseButtonDblClick, kIn); break;
    }
}

}  // namespace

TEST_F(ButtonsFixture, PressStateMachineOfBothButtonKinds) {
    // The button rises while the pointer is outside and sinks again when it returns, but only a
    // release inside clicks. Repeated SpaceDown keeps the button down without a click. A Space
    // release does not lift a mouse-held press. A right press or a bare move never sinks the
    // button.
    const std::vector<Scenario> scenarios = {
        {"click", {{Step::PressIn, true, 0}, {Step::ReleaseIn, false, 1}}},
        {"drag off and back, release outside",
         {{Step::PressIn, true, 0},
          {Step::MoveOut, false, 0},
          {Step::MoveIn, true, 0},
          {Step::MoveOut, false, 0},
          {Step::ReleaseOut, false, 0}}},
        {"drag off and back, release inside",
         {{Step::PressIn, true, 0}, {Step::MoveOut, false, 0}, {Step::MoveIn, true, 0}, {Step::ReleaseIn, false, 1}}},
        {"space", {{Step::SpaceDown, true, 0}, {Step::SpaceDown, true, 0}, {Step::SpaceUp, false, 1}}},
        {"space released while the mouse holds the button",
         {{Step::PressIn, true, 0}, {Step::SpaceUp, true, 0}, {Step::ReleaseIn, false, 1}}},
        {"right button", {{Step::PressRight, false, 0}, {Step::MoveIn, false, 0}}},
        {"moves without a press", {{Step::MoveIn, false, 0}, {Step::ReleaseIn, false, 0}}},
        {"double click: one click, then a press that gives none",
         {{Step::PressIn, true, 0}, {Step::ReleaseIn, false, 1}, {Step::DoubleClick, true, 1}, {Step::ReleaseIn, false, 1}}},
    };
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<TzColorBtn>()>>> kinds = {
        {"TzColorBtn", [] { return std::make_unique<TzColorBtn>(); }},
        {"TzGradBtn", [] { return std::make_unique<TzGradBtn>(); }},
    };
    // Each scenario gets a fresh, shown button, so the down state and click count never carry over
    // from one scenario to the next.
    for (const auto& [kind, make] : kinds)
        for (const Scenario& sc : scenarios) {
            auto btn = make();
            btn->show();
            int clicks = 0;
            // The lambda captures clicks by reference. The connection ends when btn is destroyed
            // at the end of the iteration, before clicks goes out of scope.
            QObject::connect(btn.get(), &TzColorBtn::OnClick, [&] { ++clicks; });
            for (std::size_t i = 0; i < sc.steps.size(); ++i) {
                apply(btn.get(), sc.steps[i].step);
                EXPECT_EQ(btn->IsDown(), sc.steps[i].down) << kind << ", " << sc.name << ", step " << i;
                EXPECT_EQ(clicks, sc.steps[i].clicks) << kind << ", " << sc.name << ", step " << i;
            }
        }
}

TEST_F(ButtonsFixture, PressedButtonIsDrawnSunken) {
    TzColorBtn btn;  // 89 x 33
    btn.setColor(clWhite);
    btn.setShowFocus(false);
    QImage up = render(&btn);
    // Raised, the face has its highlight at x 1 and black at x 88. Pressing swaps the two, while
    // the grey column at x 0 stays.
    EXPECT_EQ(px(up, 1, 10), 0xFFFFFFu);  // highlight at the left, inside the shadow line
    EXPECT_EQ(px(up, 88, 10), clBlack);   // black at the right
    press(&btn, kIn);
    QImage down = render(&btn);
    EXPECT_EQ(px(down, 1, 10), clBlack);
    EXPECT_EQ(px(down, 88, 10), 0xFFFFFFu);
    EXPECT_EQ(px(down, 0, 10), 0x808080u);  // shadow line in both states
}

TEST_F(ButtonsFixture, GradientFaces) {
    struct Case {
        const char* name;
        TzGradBtn::gradType type;
        int bands;
        TColor color, end;
        QSize size;
        QPoint at;
        TColor expected;
    };
    const Case cases[] = {
        // System colours contribute their raw bytes: clBtnFace is red 15, green 0, blue 0.
        // 76 bands over 32 rows; row 0 is band 1 (252), row 31 band 74 (18, 3, 3).
        {"vertical, first row", TzGradBtn::gVert, 75, clWhite, clBtnFace, {89, 33}, {10, 0}, RGB(252, 252, 252)},
        {"vertical, last row", TzGradBtn::gVert, 75, clWhite, clBtnFace, {89, 33}, {10, 31}, RGB(18, 3, 3)},
        // 76 bands over 88 columns: column 0 is band 0 (Color), column 1 band 1.
        {"horizontal, first column", TzGradBtn::gHorz, 75, clWhite, clBlack, {89, 33}, {0, 10}, clWhite},
        {"horizontal, second column", TzGradBtn::gHorz, 75, clWhite, clBlack, {89, 33}, {1, 10}, RGB(252, 252, 252)},
        {"equal colours: plain", TzGradBtn::gVert, 75, clLime, clLime, {89, 33}, {10, 31}, clLime},
        {"no steps: one band of Color", TzGradBtn::gVert, 0, clWhite, clMedGray, {89, 33}, {10, 20}, clWhite},
        {"centre: edge ring is Color", TzGradBtn::gCenter, 75, clWhite, clBlack, {89, 33}, {1, 16}, clWhite},
        // 16 rings of 2 x 1 pixels; the middle row is ring 15: 255 - 239 = 16.
        {"centre: middle row is the last ring", TzGradBtn::gCenter, 75, clWhite, clBlack, {89, 33}, {44, 16},
         RGB(16, 16, 16)},
        {"centre, no steps", TzGradBtn::gCenter, 0, clWhite, clBlack, {89, 33}, {44, 16}, clWhite},
        {"centre, too small for rings", TzGradBtn::gCenter, 75, clWhite, clBlack, {3, 3}, {1, 1}, clWhite},
        {"diagonal: no face, the image fill", TzGradBtn::gDiagLeft, 75, clAqua, clBlack, {89, 33}, {40, 16}, clAqua},
    };
    // Each case gets a fresh button, flat and without a focus mark, so the sampled pixel shows
    // only the face fill.
    for (const Case& k : cases) {
        TzGradBtn btn;
        btn.resize(k.size);
        btn.setFlat(true);  // no frame over the face
        btn.setShowFocus(false);
        btn.setFillType(k.type);
        btn.setBands(k.bands);
        btn.setColor(k.color);
        btn.setEndColor(k.end);
        const QImage img = render(&btn);
        EXPECT_EQ(px(img, k.at.x(), k.at.y()), k.expected) << k.name;
    }
}

// Keys are sent to a plain QWidget child, so Enter and Escape reach the Default and Cancel buttons
// from a control that does not handle them. Shift+Enter and Ctrl+Escape click nothing. A disabled
// button, or one no longer Default, is skipped.
TEST_F(ButtonsFixture, EnterAndEscapeReachTheDefaultAndCancelButtons) {
    QWidget form;
    form.resize(300, 100);
    auto* ok = new TzColorBtn(&form);
    auto* cancel = new TzColorBtn(&form);
    auto* other = new QWidget(&form);  // a control of another kind
    ok->setDefault(true);
    cancel->setCancel(true);
    form.show();
    int okClicks = 0, cancelClicks = 0;
    QObject::connect(ok, &TzColorBtn::OnClick, [&] { ++okClicks; });
    QObject::connect(cancel, &TzColorBtn::OnClick, [&] { ++cancelClicks; });

    key(other, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    key(other, QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    key(other, QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(cancelClicks, 0);
    key(other, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1);
    EXPECT_EQ(okClicks, 1);

    ok->setEnabled(false);
    key(other, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    ok->setEnabled(true);
    ok->setDefault(false);
    key(other, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(ButtonsFixture, PressFocusesTheButtonBeforeItsClickAndEnterGoesToTheFocusedButton) {
    QWidget form;
    form.resize(300, 100);
    auto* first = new TzGradBtn(&form);
    auto* second = new TzGradBtn(&form);
    second->move(100, 0);
    auto* byDefault = new TzColorBtn(&form);
    byDefault->move(200, 0);
    byDefault->setDefault(true);
    form.show();
    // The window is activated and pending events are processed before focus is set; the assertion
    // stops the test if activation fails.
    form.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(form.isActiveWindow());
    first->setFocus();

    // A handler shared by several buttons tells the pressed one by the focus.
    std::vector<QWidget*> focusedAtClick;
    // Both TzGradBtn pointers are cast to TzColorBtn so all three buttons fit one initializer
    // list.
    for (TzColorBtn* b : {static_cast<TzColorBtn*>(first), static_cast<TzColorBtn*>(second), byDefault})
        QObject::connect(b, &TzColorBtn::OnClick, [&] { focusedAtClick.push_back(QApplication::focusWidget()); });
    // click sends a press then a release at kIn. The handler must already see second as the focus
    // widget, so the press moves focus before OnClick fires.
    click(second, kIn);
    ASSERT_EQ(focusedAtClick.size(), 1u);
    EXPECT_EQ(focusedAtClick[0], second);

    // Enter on a focused button clicks that button, not the Default one.
    EXPECT_TRUE(second->IsActive());
    EXPECT_FALSE(byDefault->IsActive());
    // Enter goes straight to the focused button; byDefault reports not active while another button
    // has focus.
    key(second, QEvent::KeyPress, Qt::Key_Return);
    ASSERT_EQ(focusedAtClick.size(), 2u);
    EXPECT_EQ(focusedAtClick[1], second);

    // A disabled button ignores the press and keeps the focus where it was.
    first->setEnabled(false);
    // first is disabled, so the click adds no entry and focus stays on second.
    click(first, kIn);
    EXPECT_EQ(focusedAtClick.size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), second);
}
