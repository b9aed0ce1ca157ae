// Transport-stream intake, recording and UDP output. The start-up creates the stream thread held
// and sets the output switch; the intake itself is filled by the stream work.
#pragma once

#include <QLabel>

#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class StreamIntake {
public:
    StreamIntake(TfrmMain& frm, QWidget* panel);

    QLabel* NbBufferTxt;
    TImageSwitch* UDPOnOff;
    TImageSwitch* RecordOnOffBtn;
    TImageSwitch* SaveOnOffBtn;
    controls::TzLed* LedRecord;
    controls::TzGradBtn* RestartGetTSbtn;

    // Creates the stream thread held (an existing one is left alone).
    void StartGetTSThread();
    // Terminates and frees the stream thread: terminate, wait, resume if held, (wait,) join.
    // Returns false when a wait reported the millisecond fallback.
    bool StopGetTSThread(bool waitAfterResume);
    // Stream LEDs of the box (active low on the high GPIO byte).
    void SetTSLeds(bool ts1, bool ts2);

    // Filled by the stream work (each does nothing yet).
    void InitTS_UDP() {}
    void ReleaseUdpSendBuffer() {}
    void DisconnectUdpOutput() {}
    // Closes an open recording file; false when none was open.
    bool CloseRecordingFile() { return false; }
    bool RecordingOpen() const { return false; }

private:
    TfrmMain& frm_;
};

}  // namespace receiver
