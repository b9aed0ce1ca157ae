#include "common/stream/GetTSThreadBase.h"

namespace vortle::stream {

GetTSThreadBase::~GetTSThreadBase() { EndNow(); }

void GetTSThreadBase::EndNow() {
    if (Started() && !Finished()) {
        Terminate();
        Resume();
        WaitFor();
    }
}

bool GetTSThreadBase::gate() {
    const bool stop = PassGate();
    AtHoldPoint();
    return stop;
}

void GetTSThreadBase::Execute() {
    // A thread created held starts its work (channel restart, running flag) only when released.
    if (!gate()) {
        Starting();
        intake_.Begin(*this);
        while (!gate()) {
            intake_.Turn(*this);
            passes_.fetch_add(1);
        }
    }
    intake_.End(*this);
    Ending();
}

}  // namespace vortle::stream
