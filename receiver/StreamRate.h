// Transport-stream rate displays: the rate the received signal should carry (from its symbol
// rate, modulation and coding) and, with the source "Demod" chosen in `TSdisplayModeRg`, the rate
// measured by the demodulator's packet counter every 333 ms.
#pragma once

#include <QLabel>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

#include "common/stream/TsBitrate.h"
#include "controls/zScope.h"
#include "receiver/Core.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/WidgetFactory.h"

namespace receiver {


// What the rate displays work with.
struct StreamRateContext {
    ReceiverState& state;
    ReceiverHardware* hardware = nullptr;
    QTimer* measureTimer = nullptr;  // TmrfaitMesureTSrate
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
};

// The controls of other concerns that the rate source choice sets (null: not on the window).
struct StreamRateCounterControls {
    controls::TRadioGroup* ErrTypeGroupDVBS = nullptr;
    controls::TRadioGroup* ErrTypeGroupDVBS2 = nullptr;
    controls::TRadioGroup* NbrOfEventGrp = nullptr;
    QWidget* Error1Text = nullptr;
    QLabel* NbErr1Txt = nullptr;
    QLabel* DemodStateTxt = nullptr;
    controls::TRadioGroup* DVBmodeRg = nullptr;
    controls::TzcCheckBox* LowSRcheck = nullptr;
};

// "%.<decimals>n": fixed decimals, "," between thousands, "." as the decimal point.
std::string FormatRateNumber(double value, int decimals);

class StreamRate {
public:
    StreamRate(StreamRateContext context, QWidget* panel);
    // Given when the window is put together.
    void SetCounterControls(const StreamRateCounterControls& c) { counters_ = c; }

    controls::TRadioGroup* TSdisplayModeRg;
    QLabel* TSbitrateTxt;
    QLabel* ComputedTSBitrateTxt;
    controls::TzScope* zScopeTSbitrate;
    controls::TzGradBtn* zGradBtn1;

    // The rate in kb/s the signal should carry. SR in kS/s; DVBmode_Type 1 DVB-S, 2 DVB-S2;
    // ModulNbBits bits per symbol. A code rate missing from the tables reuses the last one of that
    // standard (0 before any). With the debug panel shown Memo1 gets the frame and data-field
    // lengths. The result is shown in `ComputedTSBitrateTxt` ("%.3nkb/s").
    double ComputedTSBitrate(std::uint16_t SR, std::uint8_t DVBmode_Type, bool Shortframe, std::string_view FECcode,
                             std::uint8_t ModulNbBits, bool pilots);

    // OnClick of `TSdisplayModeRg`.
    void TSdisplayModeRgClick();
    // OnTimer of `TmrfaitMesureTSrate`, OnClick of `zGradBtn1`: one packet-counter measurement.
    void TmrfaitMesureTSrateTimer();
    // The measured rate last shown (kb/s; 0 before the first).
    double TsBitrateFromDemod = 0;

private:
    StreamRateContext ctx_;
    StreamRateCounterControls counters_;
    vortle::stream::TsBitrateCalculator calc_;
};

}  // namespace receiver
