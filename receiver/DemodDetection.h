// The NIM reset and stream-output reset buttons. The chips' detection and start values are the
// core's box part; the NIM reset stops and restarts the window's worker threads and applies the
// settings around the core's chip work.
#pragma once

#include <functional>

#include "receiver/Core.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

// What the NIM reset does around the chips, in its order.
struct DemodDetectionContext {
    ReceiverCore& core;
    // Stops the constellation and stream threads (their references cleared with them).
    std::function<void()> stopWorkers;
    // Enables the measurement tick (a running one is left alone).
    std::function<void()> enableTick;
    // The full initialisation and the start-up's presets (symbol rate 3, frequency 3, symbol rate
    // 1, frequency 1).
    std::function<void()> applySettings;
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
    // The whole NIM re-initialisation.
    void ResetNIMClick();

private:
    DemodDetectionContext ctx_;
};

}  // namespace receiver
