// The NIM reset and stream-output reset buttons. The chips' detection and start values are the
// core's box part; the NIM reset stops the stream thread, then applies the settings around the
// core's chip work and starts the window's workers again. With the bus thread running, the reset
// is one job there: the window's thread shows its progress (modal) meanwhile, its timers that
// touch the core held, and takes the reset's window steps as the job hands them over.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "common/BusWorker.h"
#include "common/receiver/WindowRelay.h"
#include "receiver/Core.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class StartupProgress;

// What the NIM reset does around the chips, in its order.
struct DemodDetectionContext {
    // A window step, made at once or handed to the window's thread (the caller waiting for it).
    using Hand = vortle::rx::WindowRelay::Hand;

    explicit DemodDetectionContext(ReceiverCore& c) : core(c) {}

    ReceiverCore& core;
    // The bus thread, when one runs (the reset is then made there as one job; none: here).
    std::function<vortle::BusWorker*()> busThread;
    // The bus thread stopped (a reset made here, with no bus thread running, stops it: its sample
    // under way ends first, those queued are dropped).
    std::function<void()> stopBusThread;
    // The stream thread's end in three parts, so that its waits can be made by the reset wherever
    // it runs: asked to end (null when none runs), let go of its hold after the half second, and
    // once it has ended forgotten (its reference cleared, the state told).
    std::function<vortle::WorkerThread*()> endStreamThread;
    std::function<void()> releaseStreamThread;
    std::function<void()> forgetStreamThread;
    // Enables the measurement tick (a running one is left alone).
    std::function<void()> enableTick;
    // The full initialisation (each of its window steps through `hand`) and the start-up's
    // presets (symbol rate 3, frequency 3, symbol rate 1, frequency 1).
    std::function<void(const Hand& hand)> applySettings;
    // The constellation thread (when chosen) and the player's volume.
    std::function<void()> restartWorkers;
    // The window's layout shown again.
    std::function<void()> showLayout;
    // The window's timers whose work touches the core: held while the reset holds it.
    std::vector<QTimer*> coreTimers;
    // The reset holds the core off the window's thread (true) or has ended (false); the operator
    // closed its progress display (a quit, taken once the reset has ended).
    std::function<void(bool held)> coreHeld;
    std::function<void()> quitAsked;
};

class DemodDetection {
public:
    DemodDetection(DemodDetectionContext context, QWidget* panel);
    // A reset under way is waited for.
    ~DemodDetection();

    controls::TzGradBtn* ResetNIM;
    controls::TzGradBtn* zGradBtn3;  // "reset TS"

    void ResetSTV0903Hardware();
    // The whole NIM re-initialisation. With the bus thread running it is posted there (after every
    // job queued before it) and the handler returns at once; else it is made here.
    void ResetNIMClick();
    // Whether a reset is under way on the bus thread (its end not yet taken).
    bool resetting() const { return resetting_ != nullptr; }
    // Until the reset under way has ended, this thread serving its calls (none: at once).
    void WaitForReset();
    // The reset's progress display while it runs on the bus thread (null otherwise).
    StartupProgress* progress() const;

private:
    using Hand = DemodDetectionContext::Hand;
    struct Resetting;
    // The reset from the stream thread's end on, its window steps through `window`; `untilEnded`
    // waits for the end of the stream thread once let go.
    void reset(const Hand& window, const std::function<void(vortle::WorkerThread&)>& untilEnded);
    // The reset posted as one job on the bus thread (false: it could not be posted).
    bool postReset(vortle::BusWorker& bus);
    // The job has ended: its end taken here.
    void resetEnded();

    DemodDetectionContext ctx_;
    std::shared_ptr<Resetting> resetting_;
};

}  // namespace receiver
