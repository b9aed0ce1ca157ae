// What the start-up and the shut-down ask of the main window itself: its place and size, its
// handlers, its log view, its timers and the threads it holds.
#pragma once

#include <QSize>

#include <string>
#include <vector>

class QWidget;

namespace vortle {
class MainThreadCalls;
}

namespace receiver {

class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    // The window as a widget: moved, resized, hidden, closed, drawn, its font.
    virtual QWidget& widget() = 0;
    // The command-line parameters without the program name.
    virtual const std::vector<std::string>& params() const = 0;
    // The size the window starts with: its panels side by side.
    virtual QSize startSize() const = 0;
    // The tuner panel's width (the external panel is placed from it).
    virtual int tunerPanelWidth() const = 0;
    // Every handler detached (a start-up quit), or OnDestroy alone (the Quit button).
    virtual void detachHandlers(bool all) = 0;
    virtual void clearLog() = 0;
    // No thread is held yet.
    virtual void forgetThreads() = 0;
    // The shut-down's first step: the timers stopped, the bus thread asked to end after its job
    // under way and the report thread to end (its posts abandoned), none waited for.
    virtual void askThreadsToEnd() = 0;
    // The constellation and report threads ended and forgotten.
    virtual void endThreads() = 0;
    // The constellation thread stopped, and started again when the constellation is chosen.
    virtual void restartConstellationThread() = 0;
    // The measurement and constellation timers started; the timers stopped (and the bus thread
    // ended with them); the picture timer.
    virtual void startTimers() = 0;
    virtual void stopTimers() = 0;
    virtual void stopPhotoTimer() = 0;
    // The calls to the window's thread that the start-up hands its window steps over by, when the
    // box is brought up on a thread of its own (the receiver runs its bus work off the window's
    // thread); null: the start-up runs on the window's thread.
    virtual vortle::MainThreadCalls* handOverCalls() = 0;
    // A shut-down is over: the program ends (the window says so to whoever runs its event loop).
    virtual void programEnded() = 0;
    // The program was asked to end: from now on its message boxes wait for nobody (a box would
    // hold the start-up's quit, or the shut-down, until an operator who has asked to quit answers).
    virtual void quitAsked() = 0;
};

}  // namespace receiver
