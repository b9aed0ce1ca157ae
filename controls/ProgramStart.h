// The start-up every windowed program shares: the application object, then the services the
// program opens (a failure is shown under the program's name and ends it with exit code 1), then
// the program's own part. The tools also share the end of their event loop when their window
// reports the application's end; the message boxes of every program are in MessageBoxes.h.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "controls/Application.h"
#include "controls/MessageBoxes.h"
#include "controls/QuitSignals.h"

namespace controls {

// Shows why a program could not start: a critical message box titled with the program's name.
void ShowStartFailure(const QString& programName, const std::exception& e);

// Catches the signals that ask the program to end (CatchQuitSignals: before anything else, so
// that one that comes while the program starts waits for it), makes the application object and
// opens the program's services with `open` (called once the application exists). When `open`
// throws, its text is shown (ShowStartFailure; a signal closes the box) and the result is 1;
// otherwise the result is what `run(app, services)` returns.
template <class Open, class Run>
int RunProgram(int& argc, char** argv, const QString& programName, Open open, Run run) {
    CatchQuitSignals();
    Application app(argc, argv);
    std::invoke_result_t<Open&> services{};
    try {
        services = open();
    } catch (const std::exception& e) {
        QuitOnSignals closesTheBox;
        ShowStartFailure(programName, e);
        return 1;
    }
    return run(app, services);
}

// Shows a tool's window and runs the event loop until the window signals `applicationEnded`;
// the quit signals, when given, end it through the tool's Quit from then on.
template <class Window>
int ShowUntilEnded(QApplication& app, Window& window, QuitOnSignals* quitSignals = nullptr) {
    QObject::connect(&window, &Window::applicationEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    if (quitSignals) quitSignals->WindowRunning();
    return app.exec();
}

}  // namespace controls
