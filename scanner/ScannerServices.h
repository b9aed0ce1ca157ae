// The services the scanner's window is built on, injected so that tests run the window on the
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
#include "platform/ftdi/FtdiLibrary.h"

namespace scanner {

struct ScannerServices {
    platform::FtdiLibrary* ftdi = nullptr;  // null: the library could not be created
    platform::Clock* clock = nullptr;
    platform::MessageSink* messages = nullptr;
    std::string executablePath;  // its folder holds the settings file
    // Binds the player library (the program: the system's libvlc.so.5; null: the window has no
    // player, as in tests of other concerns).
    std::function<bool(vortle::VlcLibrary&)> loadPlayerLibrary;
    // The machine's sound outputs, asked once the player library is bound (null: the machine's
    // sound cards).
    std::shared_ptr<controls::SoundOutputs> soundOutputs;
    // The machine's local addresses for the UDP output (the program: the system's list; null: none,
    // so that a window in a test sends no datagram unless the test gives its addresses).
    std::function<std::vector<std::string>()> localAddresses;
    // Where the stream thread's synchronised calls run (null: the process's queue).
    vortle::MainThreadCalls* mainThreadCalls = nullptr;
    // The sweep's samples are read on a bus thread of their own; false: at once on the main
    // thread (the tests' deterministic runs).
    bool busThread = false;
};

struct ScannerProgramServices {
    std::unique_ptr<platform::FtdiLibrary> ftdi;
    std::unique_ptr<platform::MessageSink> messages;
    ScannerServices services;
};

// The FTDI back-end chosen by VORTLE_SIM, the system clock and message boxes. Needs the
// application object; throws what the back-end choice throws (a bad scenario).
std::unique_ptr<ScannerProgramServices> MakeScannerServices(const std::string& executablePath);

}  // namespace scanner
