/*
 * Checks two things about the application. First, an exception thrown from a control's signal
 * handler or from a timer callback is caught, its text is passed to the application's message
 * function, and the program keeps running. Second, the steel and grey-dot patterns are single
 * shared images with a fixed pixel layout. The fixture collects messages into shown for each test,
 * and on teardown it turns any further message into a test failure.
 */
#include "controls/Application.h"
#include "controls/SteelPattern.h"
#include "controls/zCompCanvas.h"
#include "controls/zMovePanel.h"
#include "controls/zcCheckBox.h"

#include "TestApp.h"

#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using controls::Application;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        testapp::app();
        // Collects each message text in order, so a test can compare the whole list.
        Application::setMessageFunction([this](const QString& text) { shown << text; });
    }
    // Never fall back to a modal box in a test run.
    void TearDown() override {
        Application::setMessageFunction([](const QString& text) { ADD_FAILURE() << "unexpected message " << text.toStdString(); });
    }
    QStringList shown;
};

// Sends a left press, with the left button held, then a release with no button held, directly to
// the widget, so no event loop is needed.
void click(QWidget* w, QPoint at) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

}  // namespace

TEST_F(ApplicationTest, ExceptionInAControlHandlerIsShownAndTheProgramGoesOn) {
    QWidget window;
    auto* panel = new controls::TzMovePanel(&window);
    controls::TzCompCanvas canvas;
    int clicks = 0;
    QObject::connect(panel, &controls::TzMovePanel::OnClick, [&] {
        ++clicks;
        canvas.EndPaint();  // not drawing: throws
    });
    click(panel, {5, 5});
    // The exception's own text becomes the message.
    ASSERT_EQ(shown, QStringList{"We are not drawing"});
    // After the throw the panel is not left in its dragging state.
    EXPECT_FALSE(panel->Moving());
    click(panel, {5, 5});
    // The second click still reaches the handler and shows a second message, which proves the
    // control went on working.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(ApplicationTest, ExceptionInATimerHandlerIsShownAndTheLoopGoesOn) {
    QEventLoop loop;
    bool later = false;
    // The timers fire at 0, 10 and 20 ms in that order. A standard exception is shown by its text,
    // while a thrown int has no text and appears as "Unknown exception".
    QTimer::singleShot(0, [] { throw std::runtime_error("Bad frequency: 12"); });
    QTimer::singleShot(10, [&] { throw 42; });
    QTimer::singleShot(20, [&] {
        later = true;
        loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);  // bound on the wait
    loop.exec();
    // later being true shows that the loop kept dispatching after both throws.
    EXPECT_TRUE(later);
    EXPECT_EQ(shown, (QStringList{"Bad frequency: 12", "Unknown exception"}));
}

TEST(SharedPatterns, SteelAndGreyDots) {
    const QImage& steel = controls::SteelPattern();
    ASSERT_EQ(steel.size(), QSize(8, 8));
    EXPECT_EQ(&steel, &controls::SteelPattern());  // one shared bitmap
    // White only where both x and y are odd, silver elsewhere; on 8 x 8 that gives 16 white
    // pixels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(testapp::pixel(steel, x, y), (x % 2 && y % 2) ? gdi::clWhite : gdi::clSilver) << x << "," << y;

    const QImage& dots = controls::GreyDotPattern();
    ASSERT_EQ(dots.size(), QSize(12, 12));
    EXPECT_EQ(&dots, &controls::GreyDotPattern());
    EXPECT_EQ(&dots, &controls::TzcFlatCustomCheckBox::GreyDotPattern());  // the check boxes use the same one
    // Grey only on even rows at odd columns: (1, 0) is grey, while (0, 0) and (1, 1) are white.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(testapp::pixel(dots, x, y), (y % 2 == 0 && x % 2 == 1) ? gdi::clGray : gdi::clWhite) << x << "," << y;
}
