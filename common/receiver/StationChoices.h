// Choices of the station side that decisions elsewhere read: whether a station message is applied
// as it comes. Set through its operation, whoever makes it (the check box, the full
// initialisation); the control shows what the signal announces, and the decisions read the value
// here, never a control.
#pragma once

#include "common/receiver/Signal.h"

namespace vortle::rx {

class StationChoices {
public:
    // A station message applies itself without the operator's "apply" (AutoMsgConfigChk; the
    // setting External_Auto).
    bool autoApplyMessages() const { return autoApplyMessages_; }
    void setAutoApplyMessages(bool on) {
        autoApplyMessages_ = on;
        autoApplyMessagesChanged.send();
    }

    // Announces the value set, a new one or the same again.
    Signal<> autoApplyMessagesChanged;

private:
    bool autoApplyMessages_ = false;  // the box unchecked, as the window shows it at design
};

}  // namespace vortle::rx
