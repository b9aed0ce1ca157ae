// Box identification and channel choice on the window: the library and driver checks, the device
// listing with the choice of channels A and B, the box model, the instance count and the NIM
// report with its captions and LNB controls.
#pragma once

#include <QLabel>

#include <functional>
#include <optional>
#include <string>

#include "common/box/ChannelSelection.h"
#include "platform/ProcessList.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/Core.h"
#include "receiver/StartupLogic.h"

namespace receiver {

using vortle::box::ChannelSelection;


// What the box identification works with.
struct BoxIdentificationContext {
    ReceiverState& state;
    ReceiverHardware* hardware = nullptr;            // null without the FTDI library
    const platform::ProcessList* processes = nullptr;  // null: this instance is counted alone
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
    // Whose LNB controls the NIM report enables (none: left alone).
    vortle::rx::TuningCore* tuning = nullptr;
};

class BoxIdentification {
public:
    BoxIdentification(BoxIdentificationContext context, QWidget* panel, QWidget* debugPanel);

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

    BoxIdentificationContext ctx_;
};

}  // namespace receiver
