#include "receiver/ReceiverThreads.h"

#include <chrono>
#include <thread>

namespace receiver {

void ShellThread::Execute() {
    while (!PassGate()) {
        if (Body) Body();
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        passes_.fetch_add(1);
    }
}

// Each derived thread ends itself before its members go (the base destructor would join a thread
// still running the derived Execute).
TGetTSThread::~TGetTSThread() {
    Terminate();
    Resume();
    WaitFor();
}
TConstellThread::~TConstellThread() {
    Terminate();
    Resume();
    WaitFor();
}
TWebThread::~TWebThread() {
    Terminate();
    Resume();
    WaitFor();
}

}  // namespace receiver
