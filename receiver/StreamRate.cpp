/*
 * Creates the transport-stream rate controls on the panel and leaves the measuring itself to the
 * core's measurement object, which the timer handler calls.
 */
#include "receiver/StreamRate.h"

#include "common/receiver/MeasurementCore.h"

namespace receiver {

StreamRate::StreamRate(ReceiverCore& core, QWidget* panel) : core_(core) {
    TSdisplayModeRg = makeRadio(panel, "TSdisplayModeRg", {"16USB", "8USB", "2USB", "Demod"});
    TSdisplayModeRg->setCaption("TS from");
    TSbitrateTxt = makeLabel(panel, "TSbitrateTxt", "- - - - - - - - kb/s");
    ComputedTSBitrateTxt = makeLabel(panel, "ComputedTSBitrateTxt", "- - - - - - - - kb/s");
    zScopeTSbitrate = named(new controls::TzScope(panel), "zScopeTSbitrate");
    zGradBtn1 = makeButton(panel, "zGradBtn1", "read P. bitrate");
    // A click runs the same measurement as the timer's tick, at once, outside the timer's
    // schedule.
    QObject::connect(zGradBtn1, &controls::TzGradBtn::OnClick, [this] { TmrfaitMesureTSrateTimer(); });
}

void StreamRate::TmrfaitMesureTSrateTimer() { core_.measurement().TmrfaitMesureTSrateTimer(); }

}  // namespace receiver
