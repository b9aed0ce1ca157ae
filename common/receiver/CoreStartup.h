// The receiver's start-up and shut-down as operations of the core. The core takes the box's and
// the state's steps in their order, with their log lines; at the points where a window has work of
// its own (its notice, its views filled from the settings, its threads and timers) it calls the
// side it was given. A side that does nothing is a receiver with no window: the box is brought up
// and the settings read all the same. A window may have the start-up run on a thread of its own:
// its side then hands each step to the window's thread, as what the core says goes there too (see
// WindowRelay).
#pragma once

#include <string>
#include <utility>

#include "common/box/BoxLogic.h"

namespace vortle::rx {

// Why a start-up ended before the window is shown.
enum class StartupQuit {
    None,                  // the receiver runs
    NoLibrary,             // the FTDI library is missing or does not answer
    NoDevice,              // no USB device listed
    ChannelInUse,          // the box's channel A is held by another program
    I2CFailed,             // the I2C controller did not come up
    NimNotDetected,        // no demodulator answered
    HardwareIncompatible,  // the NIM is one the receiver does not drive
};

struct StartupResult {
    StartupResult() = default;
    StartupResult(StartupQuit q, std::string text, std::string why = {})
        : quit(q), message(std::move(text)), cause(std::move(why)) {}

    StartupQuit quit = StartupQuit::None;
    // The message box's text of a quit ("" while running).
    std::string message;
    // Its cause, shown in a box of its own before it when the message cannot name it ("" when
    // there is none to add).
    std::string cause;
    bool running() const { return quit == StartupQuit::None; }
};

// The window's steps within the start-up, in the order the core calls them.
class StartupSide {
public:
    virtual ~StartupSide() = default;
    // After each of the box's first steps: the window drawn again.
    virtual void stepDone() {}
    // The NIM is known (its notice is shown while the chips come up).
    virtual void nimReported(const box::NimReport&) {}
    // The screens attached.
    virtual int monitorCount() { return 1; }
    // The chips are up: the author's mark, the batch size shown.
    virtual void chipsUp() {}
    // The window has the core run the full initialisation with its widgets showing the values;
    // false: the core runs it with no window. Either way the core applies the values.
    virtual bool fullInitialisation() { return false; }
    // The station list read; the programme buttons made (after the DVB mode is shown).
    virtual void stationList() {}
    virtual void stationButtons() {}
    // The UDP output set up; whether a renderer chosen reads it (the switch then goes on).
    virtual void udpOutput() {}
    virtual bool rendererReadsUdp() { return false; }
    virtual void udpSwitch(bool) {}
    // The station messages' multicast group joined.
    virtual void multicastGroup() {}
    // The settings' programme list in the slots.
    virtual void programmes() {}
    // The constellation thread (when chosen) and the player's volume.
    virtual void workers() {}
};

// The window's steps within a shut-down, in the order the core calls them.
class ShutdownSide {
public:
    virtual ~ShutdownSide() = default;
    // What works beside the window asked to end, none waited for: the timers stopped, the stream
    // thread, the bus thread, the report thread and the player asked to end (they end side by
    // side meanwhile).
    virtual void askToEnd(bool) {}
    // The ends of the bus thread and the stream thread waited for.
    virtual void stopTimersAndStream(bool) {}
    // The graph, the player and the UDP output released.
    virtual void releaseOutputs() {}
    // A recording in progress: its switch and lamp off, then (a moment later) its file closed.
    virtual bool recordingOpen() { return false; }
    virtual void recordingSwitchOff() {}
    virtual void closeRecording() {}
    // The switches' pictures off, the picture timer stopped.
    virtual void switchesOff(bool) {}
    // The constellation and report threads ended.
    virtual void endThreads() {}
    // The measurement log closed, the tables and backgrounds freed, the player's library unloaded.
    virtual void freeViews() {}
};

}  // namespace vortle::rx
