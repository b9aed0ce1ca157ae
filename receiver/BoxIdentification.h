// Box identification and channel choice on the window: the library and driver checks, the device
// listing with the choice of channels A and B, the box model, the instance count and the NIM
// report with its captions and LNB controls.
#pragma once

#include <QLabel>

#include <optional>
#include <string>

#include "common/box/ChannelSelection.h"
#include "receiver/StartupLogic.h"

namespace receiver {

using vortle::box::ChannelSelection;

class TfrmMain;

class BoxIdentification {
public:
    BoxIdentification(TfrmMain& frm, QWidget* panel, QWidget* debugPanel);

    QLabel* NimNameTxt;
    QLabel* MiniVortlexNameTxt;
    QLabel* MasterAC_GPIOtxt;

    // False when the FTDI library is missing or does not answer.
    bool CheckLibrary();
    ChannelSelection::Listing ListDevices();
    bool OpenA();
    bool OpenB();
    bool InitI2C();
    void CheckMpsseQueue();
    BoxModelFlags ReadBoxModel();
    int CountInstances();
    // Logs the NIM line and sets the captions and LNB controls; returns the report (its notice,
    // and whether the hardware is incompatible).
    NimReport ReportNim();

private:
    std::optional<ChannelSelection> selection();

    TfrmMain& frm_;
};

}  // namespace receiver
