/*
 * Runs hand-over jobs one at a time as queues of steps. A step may add further steps, each with an
 * optional pause, in front of the rest of its job. With pacing, a pause is the single-shot timer,
 * and the same timer starts the next job from the event loop. Without pacing, each pause sleeps on
 * the clock. A running job is dropped only at a pause that yields to a newer job of its kind.
 */
#include "receiver/PlaybackHandOver.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace receiver {

PlaybackHandOver::PlaybackHandOver(platform::Clock& clock, bool paced) : clock_(clock), paced_(paced) {
    timer_.setObjectName("HandOverTimer");
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    // The timer ends a pause or starts a deferred job, so run gets fromEventLoop true and may take
    // the next waiting job.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        pausing_ = false;
        run(true);
    });
}

PlaybackHandOver::~PlaybackHandOver() { stop(); }

void PlaybackHandOver::post(Kind kind, Step first) {
    if (stopped_) return;
    Job job{kind, {}};
    job.steps.push_back({0, false, std::move(first)});
    if (!busy()) {
        running_ = std::move(job);
        run(false);
        return;
    }
    // Only the newest waiting job of a kind is kept, and it goes to the back of the queue.
    std::erase_if(waiting_, [kind](const Job& j) { return j.kind == kind; });
    waiting_.push_back(std::move(job));
    // The job of this kind under way gives way where it may: at a pause that allows it.
    if (running_ && running_->kind == kind && pausing_ && !running_->steps.empty() && running_->steps.front().yields) {
        running_.reset();
        pausing_ = false;
        timer_.start(0);
    }
}

void PlaybackHandOver::stop() {
    stopped_ = true;
    waiting_.clear();
    timer_.stop();
    pausing_ = false;
    // When stop is called from inside a step, running_ stays set while that step runs; run resets
    // it after the step returns.
    if (!inStep_) running_.reset();
}

void PlaybackHandOver::run(bool fromEventLoop) {
    while (!stopped_) {
        if (!running_) {
            if (waiting_.empty()) return;
            // The next job starts from the event loop, not inside the handler that ended this one.
            if (paced_ && !fromEventLoop) {
                timer_.start(0);
                return;
            }
            running_ = std::move(waiting_.front());
            waiting_.pop_front();
        }
        if (running_->steps.empty()) {
            running_.reset();
            continue;
        }
        Pending& next = running_->steps.front();
        if (next.pauseMs > 0) {
            // The pause is zeroed so the timer's return runs this same step without pausing again.
            const int ms = std::exchange(next.pauseMs, 0);
            if (paced_) {
                pausing_ = true;
                timer_.start(ms);
                return;
            }
            clock_.sleepMicros(static_cast<std::int64_t>(ms) * 1000);
        }
        // The step is taken off the queue before it runs, so the steps it adds can go in front of
        // the rest.
        Step step = std::move(next.step);
        running_->steps.pop_front();
        Steps added;
        inStep_ = true;
        step(added);
        inStep_ = false;
        if (stopped_) {
            running_.reset();
            return;
        }
        // Added steps keep their call order ahead of the remainder: with [C] left, after(10,A)
        // then after(0,B) gives [A after 10 ms, B, C].
        running_->steps.insert(running_->steps.begin(), std::make_move_iterator(added.added_.begin()),
                               std::make_move_iterator(added.added_.end()));
    }
}

}  // namespace receiver
