// A window's bus work on its program's bus thread: each handler's body runs there as one job,
// one at a time; what it logs, shows and decides for the window is handed to the window's thread
// in order. Without a bus thread (a window built without one) the same body runs in place and
// shows the same, in the same order.
//
// Used by the tools' windows: a handler posts its body with run(), the body reaches the window
// through onWindow() and reports through windowMessages(); the window disables what would start
// bus work while running() (the running hook) and ends the thread with stop() when it closes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "common/BusWorker.h"
#include "common/Threads.h"
#include "platform/MessageSink.h"

namespace vortle {

class WindowJobs {
public:
    // The kind of the jobs run() posts (other kinds are free for the window's own jobs).
    static constexpr BusWorker::Kind kJob = 1;

    // calls: where the bus thread hands its calls to the window's thread; null: no bus thread.
    // Made on the window's thread.
    explicit WindowJobs(MainThreadCalls* calls);
    ~WindowJobs();
    WindowJobs(const WindowJobs&) = delete;
    WindowJobs& operator=(const WindowJobs&) = delete;

    // The bus thread: idle (jobs run in place) until start().
    BusWorker& bus() { return *bus_; }
    // Starts the bus thread when there is one (once).
    void start();

    // Called on the window's thread when a job is taken (true) and when its end reached the
    // window (false).
    void setRunningHook(std::function<void(bool)> hook) { runningHook_ = std::move(hook); }

    // Runs a handler's body: as one job on the bus thread when it runs; in place without one,
    // after stop(), and within a job (a handler that a job calls on its way is part of it).
    // False when refused: another job is under way.
    bool run(std::function<void()> body);
    // Whether a job is under way (or its end not yet shown on the window).
    bool running() const { return running_; }
    // Whether the caller is within a job's body.
    bool insideJob() const { return !onWindowThread() || inPlace_ > 0; }

    // fn on the window's thread: at once there, handed over (in order) from the bus thread.
    void onWindow(std::function<void()> fn);
    bool onWindowThread() const { return std::this_thread::get_id() == windowThread_; }
    // The same, and from the bus thread it waits until fn has run (a modal message holds the job
    // as it would hold the window's thread).
    void onWindowAndWait(std::function<void()> fn);

    // A sink that shows sink's messages on the window's thread, in order with onWindow; a job
    // goes on once the message was shown (closed, for a dialog).
    std::unique_ptr<platform::MessageSink> windowMessages(platform::MessageSink& sink);

    // Window's thread: ends the bus thread. A job under way sees stopping() and its bus work
    // finishes meanwhile, what it hands over is shown, and its end is shown here; later jobs run
    // in place. Safe to call more than once.
    void stop();
    // Set by stop(), seen by a job under way: a long job stops at its next step.
    bool stopping() const { return stopping_.load(); }
    // The window is going: calls handed over and not yet run do nothing. After stop().
    void forget() { alive_.reset(); }

private:
    void setRunning(bool on);
    // fn, to run on the window's thread: nothing once the window is gone (forget()).
    std::function<void()> whileAlive(std::function<void()> fn) const;

    MainThreadCalls* const calls_;
    const std::thread::id windowThread_ = std::this_thread::get_id();
    std::unique_ptr<BusWorker> bus_;
    std::function<void(bool)> runningHook_;
    bool running_ = false;
    bool stopped_ = false;
    int inPlace_ = 0;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vortle
