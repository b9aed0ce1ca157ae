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
    // The channel is emptied as the thread starts, held or not: a thread created held and
    // released at the lock then reads the stream from the lock's first packet on, which the
    // channel has kept meanwhile. Its other work (running flag, counts) starts when released.
    intake_.PrepareChannel(*this);
    if (!gate()) {
        Starting();
        intake_.Start(*this);
        while (!gate()) {
            intake_.Turn(*this);
            passes_.fetch_add(1);
        }
    }
    intake_.End(*this);
    Ending();
}

}  // namespace vortle::stream
