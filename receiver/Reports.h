// Web report, measurement log, photos and picture report. The start-up and shut-down touch these;
// they are filled by the reports work.
#pragma once

#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class Reports {
public:
    Reports(TfrmMain& frm, QWidget* panel) : frm_(frm) {
        ClickPhoto = makeButton(panel, "ClickPhoto", "Photo");
    }

    controls::TzGradBtn* ClickPhoto;

    // The photo button usable while bytes arrive.
    void EnablePhoto(bool on) { ClickPhoto->setEnabled(on); }

    // Filled by the reports work (each does nothing yet).
    void MarkMeasurementLogClosed() {}
    void CloseMeasurementLog() {}

private:
    [[maybe_unused]] TfrmMain& frm_;
};

}  // namespace receiver
