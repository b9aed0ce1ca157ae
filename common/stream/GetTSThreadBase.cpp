#include "common/stream/GetTSThreadBase.h"

namespace vortle::stream {

GetTSThreadBase::~GetTSThreadBase() {
    // End the thread here, while this object's overrides still exist.
    if (Started() && !Finished()) {
        Terminate();
        Resume();
        WaitFor();
    }
}

void GetTSThreadBase::Execute() {
    // A thread created held starts its work (channel restart, running flag) only when released.
    if (!PassGate()) {
        intake_.Begin(*this);
        while (!PassGate()) intake_.Turn(*this);
    }
    intake_.End(*this);
}

}  // namespace vortle::stream
