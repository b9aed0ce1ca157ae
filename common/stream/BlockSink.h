// A consumer of the received stream: the stream intake hands each complete block to the sinks of
// its list, in the list's order (the program assembles the list: PID statistics, analysis ring,
// recording, UDP output, player feed, ...). Every call runs on the stream thread.
#pragma once

#include "common/stream/TsBlock.h"

namespace vortle::stream {

class BlockSink {
public:
    virtual ~BlockSink() = default;

    // One complete block. A sink that keeps bytes copies them: the block is the thread's buffer.
    virtual void consume(const TsBlock& block) = 0;

    // The thread's first steps, when it is first released (its channel restart came before).
    virtual void threadStarted() {}
    // The top of every loop turn of the thread, before its first read.
    virtual void turnStarted() {}
    // The blocks at hand are handed over and the thread may now wait (for the channel, at its
    // hold point, or for its next turn): a sink that gathers blocks passes them on now.
    virtual void batchEnded() {}
    // The stream was lost (a failed queue status or purge), before the window is told.
    virtual void streamLost() {}
    // The thread's last steps, before its running flag drops and the analysis timer is switched.
    virtual void threadEnding() {}

    // The analysis-timer request (set by the analysis ring when its first block arrives). The
    // intake looks after each block and then, on the main thread, switches the analysis timer as
    // TakeAnalysisTimerRequest says (which clears the request).
    virtual bool AnalysisTimerRequested() const { return false; }
    virtual bool TakeAnalysisTimerRequest() { return false; }
};

}  // namespace vortle::stream
