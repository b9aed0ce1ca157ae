// A program's start-up whose box part runs on a thread of its own while the window's thread runs
// its events and shows the start-up's progress. What the box part says to the window on the way
// (its window steps, its log lines, its message boxes: see WindowRelay) is handed to the window's
// thread, the start-up's thread waiting until it has been made there: the window hears everything
// in the start-up's order and is only ever touched on its own thread. The end is taken on the
// window's thread, from its event loop once the thread has ended or from Wait.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace vortle {
class MainThreadCalls;
}

namespace controls {

class StartupProgress;

class StartupThread {
public:
    StartupThread() = default;
    // A start-up under way is waited for, its end dropped (the owner takes it before it goes).
    ~StartupThread();
    StartupThread(const StartupThread&) = delete;
    StartupThread& operator=(const StartupThread&) = delete;

    // Shows `progress` and runs `work` on a thread of its own, its hand-overs made by `calls` on
    // this thread. Once `work` has ended the progress display goes and `ended` runs here, with
    // what `work` threw (null: nothing).
    void Start(vortle::MainThreadCalls& calls, std::unique_ptr<StartupProgress> progress, std::function<void()> work,
               std::function<void(std::exception_ptr failure)> ended);
    // Whether a start-up is under way (its end not yet taken).
    bool underWay() const { return run_ != nullptr; }
    // Its progress display (null when none is under way).
    StartupProgress* progress() const;
    // A step has passed (on this thread): the progress moves on.
    void stepPassed();
    // Until the start-up under way has ended and its end was taken, this thread serving its calls
    // (none under way: at once).
    void Wait();

private:
    struct Run;
    void takeEnd();
    std::shared_ptr<Run> run_;
};

}  // namespace controls
