/*
 * Sends player commands through the bus worker, each called with the thread's handles; Finish runs
 * what was queued, then waits.
 */
#include "receiver/PlayerThread.h"

#include <utility>

namespace receiver {

PlayerThread::PlayerThread(vortle::MainThreadCalls& calls, bool threaded) : BusWorker(calls, threaded) {
    if (threaded) start(false);
}

PlayerThread::~PlayerThread() { Finish(); }

bool PlayerThread::Queue(Kind kind, Task command) {
    return Post(kind, [this, command = std::move(command)] { return command(handles_); });
}

bool PlayerThread::OnWindow(const std::function<void()>& fn) {
    // On the window's thread, as when unthreaded, fn runs directly instead of through Synchronize.
    if (std::this_thread::get_id() == windowThread_) {
        fn();
        return true;
    }
    return Synchronize(fn);
}

void PlayerThread::Finish() {
    FinishQueued();
    WaitFor();
}

}  // namespace receiver
