// The tools' start-up: the event loop that shows the window ends when the window ends the
// application (the tester's Quit button), and not before.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "controls/ProgramStart.h"
#include "tests/tester/TesterTestSupport.h"

TEST(ToolStart, EventLoopRunsUntilTheWindowEndsTheApplication) {
    testertest::Tester t;
    QPushButton* quit = t.find<QPushButton>("BtnQuit");
    ASSERT_NE(quit, nullptr);
    // A guard ends a loop that would not end by itself, with a code the loop never returns.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    // The window shows while the loop runs; the loop goes on until Quit is clicked.
    bool shownBeforeQuit = false;
    QTimer::singleShot(50, [&] {
        shownBeforeQuit = t.frm->isVisible();
        quit->click();
    });

    EXPECT_EQ(controls::ShowUntilEnded(testertest::app(), *t.frm), 0);
    EXPECT_TRUE(shownBeforeQuit);
    EXPECT_EQ(t.ended, 1);
}
