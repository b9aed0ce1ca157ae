#include "receiver/StreamIntake.h"

#include "hwaccess/demod/DemodConfig.h"
#include "receiver/TfrmMain.h"

namespace receiver {

StreamIntake::StreamIntake(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    NbBufferTxt = makeLabel(panel, "NbBufferTxt");
    UDPOnOff = makeSwitch(panel, "UDPOnOff");
    UDPOnOff->showPicture("BoutonOrangeOut");
    RecordOnOffBtn = makeSwitch(panel, "RecordOnOffBtn");
    RecordOnOffBtn->showPicture("BoutonOrangeOut");
    SaveOnOffBtn = makeSwitch(panel, "SaveOnOffBtn");
    SaveOnOffBtn->showPicture("BoutonOrangeOut");
    LedRecord = makeLed(panel, "LedRecord");
    RestartGetTSbtn = makeButton(panel, "RestartGetTSbtn", "Restart TS");
}

void StreamIntake::StartGetTSThread() {
    if (frm_.GetTSThread) return;
    frm_.GetTSThread = std::make_unique<TGetTSThread>(frm_.mainThreadCalls());
    frm_.GetTSThread->start(true);
}

bool StreamIntake::StopGetTSThread(bool waitAfterResume) {
    if (!frm_.GetTSThread) return true;
    TGetTSThread& t = *frm_.GetTSThread;
    t.Terminate();
    bool highRes = frm_.clock().waitMicroseconds(500000);
    if (t.Suspended()) t.Resume();
    if (highRes && waitAfterResume) highRes = frm_.clock().waitMicroseconds(20000);
    t.WaitFor();
    frm_.GetTSThread.reset();  // the reference is cleared with the thread
    frm_.state().TSThreadRunning = false;
    return highRes;
}

void StreamIntake::SetTSLeds(bool ts1, bool ts2) {
    if (ReceiverHardware* box = frm_.hardware()) hw::SetTSLeds(box->i2c, ts1, ts2);
}

}  // namespace receiver
