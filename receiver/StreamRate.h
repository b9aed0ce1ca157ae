// The transport-stream rate displays: the source of the measured rate (`TSdisplayModeRg`), the
// measured and the computed rate, the rate scope and the button that reads the demodulator's
// packet counter once. The measurement view draws them; their decisions are the core's.
#pragma once

#include <QLabel>

#include <string>

#include "controls/zScope.h"
#include "receiver/Core.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class StreamRate {
public:
    StreamRate(ReceiverCore& core, QWidget* panel);

    controls::TRadioGroup* TSdisplayModeRg;
    QLabel* TSbitrateTxt;
    QLabel* ComputedTSBitrateTxt;
    controls::TzScope* zScopeTSbitrate;
    controls::TzGradBtn* zGradBtn1;

    // OnClick of `zGradBtn1`: one packet-counter measurement.
    void TmrfaitMesureTSrateTimer();

private:
    ReceiverCore& core_;
};

}  // namespace receiver
