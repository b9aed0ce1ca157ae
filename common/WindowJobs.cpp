/*
 * Runs each window handler's body either as one job posted to the bus worker or in place, and
 * hands what the body produces back to the window's thread through MainThreadCalls. run() sets
 * running_ before posting. The function that the posted job returns clears running_ again, so
 * running_ stays set until the job's end is handed back. stop() stops the bus, then serves the
 * calls already handed over, so they run before running_ drops. Every handed-over call is wrapped
 * by whileAlive(), so it does nothing once forget() has dropped the alive token.
 */
#include "common/WindowJobs.h"

namespace vortle {

namespace {

// Messages shown by the window's thread, in order with what the jobs hand over.
class HandedMessages final : public platform::MessageSink {
public:
    HandedMessages(WindowJobs& jobs, platform::MessageSink& sink) : jobs_(jobs), sink_(sink) {}
    void show(const std::string& text, platform::MessageKind kind) override {
        // The text and kind are captured by value because the call may run on the other thread
        // after this frame returns; only the sink is captured by pointer.
        jobs_.onWindowAndWait([sink = &sink_, text, kind] { sink->show(text, kind); });
    }
    void notify(const std::string& text, platform::MessageKind kind) override {
        jobs_.onWindow([sink = &sink_, text, kind] { sink->notify(text, kind); });
    }

private:
    WindowJobs& jobs_;
    platform::MessageSink& sink_;
};

}  // namespace

WindowJobs::WindowJobs(MainThreadCalls* calls)
    : calls_(calls),
      bus_(std::make_unique<BusWorker>(calls ? *calls : MainThreadCalls::instance(), calls != nullptr)) {}

WindowJobs::~WindowJobs() {
    bus_->Stop();
    forget();
}

void WindowJobs::start() {
    if (calls_ && !stopped_ && !bus_->Started()) bus_->start(false);
}

void WindowJobs::setRunning(bool on) {
    running_ = on;
    if (runningHook_) runningHook_(on);
}

bool WindowJobs::run(std::function<void()> body) {
    // A handler called from inside a job, or any call after stop(), runs at once without looking
    // at running_, so a job is never refused by its own nested handler.
    if (insideJob() || stopped_) {
        body();
        return true;
    }
    if (running_) return false;
    setRunning(true);
    if (!bus_->Threaded()) {
        // The counter makes insideJob() true while the in-place body runs, including nested calls.
        ++inPlace_;
        body();
        --inPlace_;
        setRunning(false);
        return true;
    }
    const bool posted = bus_->Post(kJob, [this, body = std::move(body)]() -> std::function<void()> {
        body();
        return [this] { setRunning(false); };
    });
    // A refused post leaves no job to clear the flag, so it is cleared here and the hook is told
    // false.
    if (!posted) setRunning(false);
    return posted;
}

std::function<void()> WindowJobs::whileAlive(std::function<void()> fn) const {
    // The token is held weakly: once forget() resets alive_, lock() yields null and fn is skipped.
    return [alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
        if (alive.lock()) fn();
    };
}

void WindowJobs::onWindow(std::function<void()> fn) {
    if (onWindowThread()) fn();
    else calls_->post(whileAlive(std::move(fn)));
}

void WindowJobs::onWindowAndWait(std::function<void()> fn) {
    if (onWindowThread()) fn();
    else calls_->call(whileAlive(std::move(fn)));
}

std::unique_ptr<platform::MessageSink> WindowJobs::windowMessages(platform::MessageSink& sink) {
    return std::make_unique<HandedMessages>(*this, sink);
}

void WindowJobs::stop() {
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
    // The job under way finishes its bus work while what it hands over is shown.
    bus_->Stop();
    // Serving first lets what the job handed over run on this thread before the job's end is shown
    // here.
    if (calls_) calls_->serve();
    // Its own end was dropped with the thread.
    if (running_) setRunning(false);
}

}  // namespace vortle
