#include "controls/zCompCanvas.h"
#include "controls/zMovePanel.h"

#include "TestApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using controls::EzCompCanvasException;
using controls::TzCompCanvas;
using controls::TzMovePanel;
using testapp::look;
using testapp::pixel;

namespace {

class CompCanvasTest : public ::testing::Test {
protected:
    void SetUp() override { testapp::app(); }
};

using MovePanelTest = CompCanvasTest;

std::string thrownBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const EzCompCanvasException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// A 40 x 30 widget painted red.
std::unique_ptr<QWidget> redTarget() {
    auto w = std::make_unique<QWidget>();
    w->resize(40, 30);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(255, 0, 0));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

}  // namespace

TEST_F(CompCanvasTest, MisuseRaisesAndLeavesTheStateAlone) {
    TzCompCanvas cc;
    EXPECT_EQ(thrownBy([&] { cc.StartPaint(); }), "No component to draw on");
    EXPECT_EQ(thrownBy([&] { cc.EndPaint(); }), "We are not drawing");
    EXPECT_FALSE(cc.Drawing());

    auto target = redTarget();
    cc.setControlComponent(target.get());
    cc.StartPaint();
    gdi::Canvas* first = cc.Canvas();
    ASSERT_NE(first, nullptr);
    first->SetPixel(1, 1, gdi::clBlue);
    EXPECT_EQ(thrownBy([&] { cc.StartPaint(); }), "We are allready drawing");
    EXPECT_TRUE(cc.Drawing());
    EXPECT_EQ(cc.Canvas(), first);  // the first drawing goes on
    EXPECT_EQ(cc.Canvas()->GetPixel(1, 1), gdi::clBlue);
    first->Pen.Color = gdi::clLime;
    cc.EndPaint();
    EXPECT_EQ(cc.Canvas(), nullptr);
    EXPECT_EQ(thrownBy([&] { cc.EndPaint(); }), "We are not drawing");
    cc.StartPaint();
    EXPECT_EQ(cc.Canvas()->Pen.Color, gdi::clBlack);  // a fresh canvas
    cc.EndPaint();
}

TEST_F(CompCanvasTest, DrawsOnTheTargetAndReadsItsPixels) {
    auto target = redTarget();
    TzCompCanvas cc;
    cc.setControlComponent(target.get());
    cc.StartPaint();
    EXPECT_EQ(cc.Canvas()->GetPixel(5, 5), gdi::clRed);  // what the target shows
    cc.Canvas()->SetPixel(5, 5, gdi::clBlue);
    cc.Canvas()->Pen.Color = gdi::clYellow;
    cc.Canvas()->MoveTo(0, 20);
    cc.Canvas()->LineTo(10, 20);
    EXPECT_EQ(cc.Canvas()->GetPixel(5, 5), gdi::clBlue);
    cc.EndPaint();

    QImage img = look(*target);
    EXPECT_EQ(pixel(img, 5, 5), gdi::clBlue);
    EXPECT_EQ(pixel(img, 9, 20), gdi::clYellow);
    EXPECT_EQ(pixel(img, 10, 20), gdi::clRed);  // end point excluded
    EXPECT_EQ(pixel(img, 6, 6), gdi::clRed);

    // The drawing stays; a later drawing reads it and can paint over it.
    cc.StartPaint();
    EXPECT_EQ(cc.Canvas()->GetPixel(5, 5), gdi::clBlue);
    cc.Canvas()->SetPixel(5, 5, gdi::clRed);
    cc.EndPaint();
    // Where nothing was drawn, the target's own look shows through.
    QPalette pal = target->palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 0));
    target->setPalette(pal);
    img = look(*target);
    EXPECT_EQ(pixel(img, 5, 5), gdi::clRed);
    EXPECT_EQ(pixel(img, 9, 20), gdi::clYellow);
    EXPECT_EQ(pixel(img, 6, 6), gdi::clLime);
}

TEST_F(CompCanvasTest, FreeingTheTargetWhileDrawingEndsTheDrawing) {
    auto target = redTarget();
    TzCompCanvas cc;
    cc.setControlComponent(target.get());
    cc.StartPaint();
    target.reset();
    EXPECT_FALSE(cc.Drawing());
    EXPECT_EQ(cc.ControlComponent(), nullptr);
    EXPECT_EQ(cc.Canvas(), nullptr);
    EXPECT_EQ(thrownBy([&] { cc.StartPaint(); }), "No component to draw on");

    // Rebinding while drawing finishes the drawing on the old target first.
    auto a = redTarget();
    auto b = redTarget();
    cc.setControlComponent(a.get());
    cc.StartPaint();
    cc.Canvas()->SetPixel(2, 2, gdi::clBlue);
    cc.setControlComponent(b.get());
    EXPECT_FALSE(cc.Drawing());
    EXPECT_EQ(pixel(look(*a), 2, 2), gdi::clBlue);
    EXPECT_EQ(pixel(look(*b), 2, 2), gdi::clRed);
}

namespace {

// A 200 x 100 panel parent inside a window, with a 50 x 40 movable panel at (20, 10).
struct PanelFixture {
    QWidget window;
    QWidget* area = new QWidget(&window);
    TzMovePanel* panel = new TzMovePanel(area);
    PanelFixture() {
        window.resize(400, 300);
        area->setGeometry(0, 0, 200, 100);
        panel->setGeometry(20, 10, 50, 40);
    }
};

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(MovePanelTest, UpdateKeepsThePanelInsideAPanelParent) {
    struct Case { int x, y, w, h; QRect want; };
    const Case cases[] = {
        {-10, -5, 50, 40, QRect(0, 0, 50, 40)},      // past the left and top edges
        {180, 90, 50, 40, QRect(149, 59, 50, 40)},   // past the right and bottom: inside by one
        {30, 20, 250, 150, QRect(0, 0, 250, 150)},   // larger than the parent: at 0, not negative
        {30, 20, 60, 30, QRect(30, 20, 60, 30)},     // inside: as asked
    };
    for (const Case& c : cases) {
        PanelFixture f;
        int calls = 0;
        QObject::connect(f.panel, &TzMovePanel::OnBeforeUpdate, [&](int& x, int& y, int& w, int& h) {
            ++calls;
            EXPECT_EQ(QRect(x, y, w, h), QRect(20, 10, 50, 40));
            x = c.x, y = c.y, w = c.w, h = c.h;
        });
        f.panel->DoUpdate();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(f.panel->geometry(), c.want) << c.x << "," << c.y;
    }
    // A panel whose parent is the window may reach past its right and bottom edges.
    QWidget window;
    window.resize(200, 100);
    auto* panel = new TzMovePanel(&window);
    panel->setGeometry(180, 90, 50, 40);
    panel->DoUpdate();
    EXPECT_EQ(panel->geometry(), QRect(180, 90, 50, 40));
}

TEST_F(MovePanelTest, UpdateRestoresVisibility) {
    PanelFixture f;
    f.panel->hide();
    bool hiddenDuringUpdate = false;
    QObject::connect(f.panel, &TzMovePanel::OnBeforeUpdate,
                     [&](int&, int&, int&, int&) { hiddenDuringUpdate = f.panel->isHidden(); });
    f.panel->DoUpdate();
    EXPECT_TRUE(hiddenDuringUpdate);
    EXPECT_TRUE(f.panel->isHidden());
    f.panel->show();
    f.panel->DoUpdate();
    EXPECT_FALSE(f.panel->isHidden());
}

TEST_F(MovePanelTest, DraggingMovesThePanelAndSticksToItsEdge) {
    PanelFixture f;
    int updates = 0;
    QObject::connect(f.panel, &TzMovePanel::OnBeforeUpdate, [&](int&, int&, int&, int&) { ++updates; });
    mouse(f.panel, QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(f.panel->Moving());
    mouse(f.panel, QEvent::MouseMove, {40, 25});
    EXPECT_EQ(f.panel->geometry(), QRect(20, 10, 50, 40));  // only the outline moves
    mouse(f.panel, QEvent::MouseButtonRelease, {40, 25});
    EXPECT_FALSE(f.panel->Moving());
    EXPECT_EQ(f.panel->geometry(), QRect(50, 25, 50, 40));
    EXPECT_EQ(updates, 1);

    // A release where the press was leaves the panel in place, still through one update.
    mouse(f.panel, QEvent::MouseButtonPress, {5, 5});
    mouse(f.panel, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(f.panel->geometry(), QRect(50, 25, 50, 40));
    EXPECT_EQ(updates, 2);

    // A panel stuck to the right edge snaps back there after a drag.
    f.panel->setStickWhere(TzMovePanel::stRight);
    EXPECT_EQ(f.panel->x(), 150);
    mouse(f.panel, QEvent::MouseButtonPress, {10, 10});
    mouse(f.panel, QEvent::MouseButtonRelease, {-60, 30});
    EXPECT_EQ(f.panel->geometry(), QRect(150, 45, 50, 40));
}

// The panel is hidden for a moment as it moves: a control of it that holds the keyboard focus
// hands the focus to the window, not to the window's next control (here a button that quits,
// which the Enter key would then press).
TEST_F(MovePanelTest, DraggingLeavesTheFocusToTheWindow) {
    QWidget window;
    auto* panel = new TzMovePanel(&window);
    auto* field = new QLineEdit(panel);
    auto* quit = new QPushButton("Quit", &window);
    window.resize(400, 300);
    panel->setGeometry(20, 10, 100, 60);
    field->setGeometry(5, 5, 60, 20);
    quit->setGeometry(200, 10, 60, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    mouse(panel, QEvent::MouseButtonPress, {90, 50});
    mouse(panel, QEvent::MouseButtonRelease, {120, 70});
    EXPECT_EQ(panel->pos(), QPoint(50, 30));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &window);
}
