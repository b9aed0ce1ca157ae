// Work that holds the receiver's core on the bus thread for a while (the NIM reset, the recovery of
// a lost box, the stream's restart button): one job there, after every job queued before it.
// Meanwhile the window's thread shows the work's progress, its timers whose work touches the core
// are held, and what the work says or asks of the window (its window steps) is handed over to the
// window's thread. No operator's handler runs meanwhile: what the operator does on the program's
// windows (clicks, keys, a window closed) waits, and is taken once the work has ended, in its
// order. A quit asked meanwhile is taken once the work has ended.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "common/BusWorker.h"
#include "common/receiver/WindowRelay.h"
#include "receiver/Core.h"

namespace controls {
class StartupProgress;
}

namespace receiver {

using controls::StartupProgress;

class CoreHold {
public:
    // A window step, made at once or handed to the window's thread (the caller waiting for it).
    using Hand = vortle::rx::WindowRelay::Hand;
    // The work: its window steps through `window` (each one a step of the progress display).
    using Work = std::function<void(const Hand& window)>;

    struct Context {
        explicit Context(ReceiverCore& c) : core(c) {}
        ReceiverCore& core;
        // The window's timers whose work touches the core: held while work holds it.
        std::vector<QTimer*> coreTimers;
        // Work holds the core off the window's thread (true) or has ended (false); the operator
        // closed its progress display (a quit, taken once the work has ended).
        std::function<void(bool held)> coreHeld;
        std::function<void()> quitAsked;
    };

    // Its owner waits for work under way (Wait) before the core and the window go.
    explicit CoreHold(Context context);
    ~CoreHold();

    // Until a thread the work ends has ended, where the work runs: on the bus thread a plain sleep
    // (the window's thread serves the thread's last calls meanwhile), made here a join that serves
    // them itself.
    static void UntilEnded(vortle::WorkerThread& t);
    // The work made here, on the calling thread, with no bus thread: its window steps at once.
    static void MadeHere(const Work& work);

    // Posts `work` on the bus thread (its progress display counting `steps` steps) and returns at
    // once; `ended` is called on the window's thread once it has ended. False (nothing done) when
    // work already holds the core or the bus thread has stopped.
    bool Post(vortle::BusWorker& bus, int steps, Work work, std::function<void()> ended = {});
    // Whether work holds the core (its end not yet taken).
    bool holding() const { return held_ != nullptr; }
    // Until the work under way has ended, this thread serving its calls (none: at once).
    void Wait();
    // The progress display while work holds the core (null otherwise).
    StartupProgress* progress() const;

private:
    struct Held;
    class HeldInput;
    // The work has ended: its end taken here.
    void takeEnd();

    Context ctx_;
    std::shared_ptr<Held> held_;
};

}  // namespace receiver
