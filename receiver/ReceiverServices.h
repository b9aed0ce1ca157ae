// The services the receiver's window is built on, injected so that tests run the window on the
// simulated box with a virtual clock and a recording message sink, and the program on the real
// (or VORTLE_SIM) box.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Threads.h"
#include "common/VlcLibrary.h"
#include "controls/mixer/SoundOutputs.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "receiver/MediaGraph.h"

namespace receiver {

struct ReceiverServices {
    // The FTDI device layer; null when it could not be created (the "driver not found" quit).
    platform::FtdiLibrary* ftdi = nullptr;
    platform::Clock* clock = nullptr;
    platform::MessageSink* messages = nullptr;
    const platform::ProcessList* processes = nullptr;
    // The machine's IPv4 addresses, as text.
    std::function<std::vector<std::string>()> localAddresses;
    // Loads the player library into the binding; false when it cannot be loaded.
    std::function<bool(vortle::VlcLibrary&)> loadPlayerLibrary;
    // The machine's sound outputs (null: the ALSA cards).
    std::shared_ptr<controls::SoundOutputs> soundOutputs;
    // Builds the media graph; may be null (no graph renderer on this build).
    MediaGraphFactory* mediaGraphs = nullptr;
    // Calls the threads want run on the main thread.
    vortle::MainThreadCalls* mainThreadCalls = nullptr;
    // The bus jobs (constellation samples) run on a bus thread of their own; false: inline on the
    // main thread, in order (the tests' deterministic runs).
    bool busThread = false;
    // The playback's hand-overs (PIDs to the demultiplexer, a graph rebuilt, the player made anew)
    // pause on timers of the window's thread; false: their pauses are waited on the clock in
    // place and each runs to its end in the handler that asked for it (the tests' deterministic
    // runs).
    bool pacedHandOvers = false;
    // The player library's calls run on the player's own thread, its answers shown on the main
    // thread as they come; false: each call runs in place (the tests' deterministic runs).
    bool playerThread = false;
    // Executable path (program directory, instance count).
    std::string executablePath;
    // The program's own state folder, for what it keeps between runs (the last station message
    // applied); empty: nothing is kept.
    std::string stateFolder{};
};

// What the program owns behind its services.
struct ProgramServices {
    std::unique_ptr<platform::FtdiLibrary> ftdi;
    std::unique_ptr<platform::MessageSink> messages;
    std::unique_ptr<platform::ProcessList> processes;
    std::unique_ptr<MediaGraphFactory> mediaGraphs;
    ReceiverServices services;
};

// The program's services: the FTDI back-end chosen by VORTLE_SIM (sim::openFtdiBackend), the
// system clock, message boxes on the GUI thread, the /proc process list, the network interfaces'
// addresses, libvlc by name, and the main-thread calls woken through a queued call on the GUI
// thread. Needs the application object. Throws what the back-end choice throws (a bad scenario).
std::unique_ptr<ProgramServices> MakeProgramServices(const std::string& executablePath);

}  // namespace receiver
