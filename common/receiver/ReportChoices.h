// The report switches: whether the web report is posted, the measurement log written, and copies
// of the status and picture reports saved. Every switch is set through its operation here, whoever
// sets it (a click, the full initialisation, the report thread's switch-off after failed posts);
// the switches show what the signals announce, and every decision reads the value here, never a
// switch. Main thread only (the report thread reads them through its synchronised gather).
#pragma once

#include "common/receiver/Signal.h"

namespace vortle::rx {

class ReportChoices {
public:
    // The web report is posted (WebOnOffBtn; the setting web_switch).
    bool webOn() const { return webOn_; }
    void setWebOn(bool on) { set(webOn_, on, webOnChanged); }

    // The measurement log is written (SaveOnOffBtn; the setting dsave_switch).
    bool measurementLogOn() const { return measurementLogOn_; }
    void setMeasurementLogOn(bool on) { set(measurementLogOn_, on, measurementLogOnChanged); }

    // Each status report is also saved as "test.xml" (SaveXMLdata, on the debug panel).
    bool saveStatusReport() const { return saveStatusReport_; }
    void setSaveStatusReport(bool on) { set(saveStatusReport_, on, saveStatusReportChanged); }

    // Each picture report is also saved as "image.xml", and is built even with the web report off
    // (SavePictureXML, on the debug panel).
    bool savePictureReport() const { return savePictureReport_; }
    void setSavePictureReport(bool on) { set(savePictureReport_, on, savePictureReportChanged); }

    // The report thread runs while either the web report or the measurement log is on.
    bool reportThreadWanted() const { return webOn_ || measurementLogOn_; }

    // Each announces the value set, a new one or the same again.
    Signal<> webOnChanged;
    Signal<> measurementLogOnChanged;
    Signal<> saveStatusReportChanged;
    Signal<> savePictureReportChanged;

private:
    static void set(bool& held, bool value, const Signal<>& changed) {
        held = value;
        changed.send();
    }

    // All off, as the window shows them at design.
    bool webOn_ = false;
    bool measurementLogOn_ = false;
    bool saveStatusReport_ = false;
    bool savePictureReport_ = false;
};

}  // namespace vortle::rx
