// The NIM reset and stream-output reset buttons. The chips' detection and start values are the
// core's box part; the NIM reset stops the stream thread, then applies the settings around the
// core's chip work and starts the window's workers again. With the bus thread running, the reset
// is one job there: the window's thread shows its progress (modal) meanwhile, its timers that
// touch the core held, and takes the reset's window steps as the job hands them over.
#pragma once

#include <functional>

#include "common/BusWorker.h"
#include "common/stream/StreamThreadControl.h"
#include "receiver/Core.h"
#include "receiver/CoreHold.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

// What the NIM reset does around the chips, in its order.
struct DemodDetectionContext {
    using Hand = CoreHold::Hand;

    explicit DemodDetectionContext(ReceiverCore& c) : core(c) {}

    ReceiverCore& core;
    // The bus thread, when one runs (the reset is then made there as one job; none: here).
    std::function<vortle::BusWorker*()> busThread;
    // The window's hold of the core for work on the bus thread (the reset's job).
    CoreHold* hold = nullptr;
    // The bus thread stopped (a reset made here, with no bus thread running, stops it: its sample
    // under way ends first, those queued are dropped).
    std::function<void()> stopBusThread;
    // The stream thread ended (none started), its thread steps through `place`'s window steps
    // and its waits made where the reset runs.
    std::function<void(const vortle::stream::StreamThreadControl::Place& place)> endStreamThread;
    // Enables the measurement tick (a running one is left alone).
    std::function<void()> enableTick;
    // The full initialisation (each of its window steps through `hand`) and the start-up's
    // presets (symbol rate 3, frequency 3, symbol rate 1, frequency 1).
    std::function<void(const Hand& hand)> applySettings;
    // The constellation thread (when chosen) and the player's volume.
    std::function<void()> restartWorkers;
    // The window's layout shown again.
    std::function<void()> showLayout;
};

class DemodDetection {
public:
    DemodDetection(DemodDetectionContext context, QWidget* panel);

    controls::TzGradBtn* ResetNIM;
    controls::TzGradBtn* zGradBtn3;  // "reset TS"

    void ResetSTV0903Hardware();
    // The whole NIM re-initialisation. With the bus thread running it is posted there (after every
    // job queued before it) and the handler returns at once; else it is made here.
    void ResetNIMClick();
    // Whether a reset is under way on the bus thread (its end not yet taken).
    bool resetting() const { return resetting_ && ctx_.hold && ctx_.hold->holding(); }
    // The reset's progress display while it runs on the bus thread (null otherwise).
    StartupProgress* progress() const { return resetting() ? ctx_.hold->progress() : nullptr; }

private:
    using Hand = DemodDetectionContext::Hand;
    // The reset from the stream thread's end on, its window steps through `window`.
    void reset(const Hand& window);

    DemodDetectionContext ctx_;
    bool resetting_ = false;
};

}  // namespace receiver
