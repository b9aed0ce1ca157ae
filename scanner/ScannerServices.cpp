/*
 * Builds the services the real program runs on: the FTDI back-end, a dialog message sink, the
 * system clock, the event-loop call queue, the libvlc loader and the system address list. The
 * services struct holds raw pointers into objects that the same ScannerProgramServices owns, so
 * that object must outlive every user of services.
 */
#include "scanner/ScannerServices.h"

#include "common/stream/UdpOutput.h"
#include "controls/EventLoopCalls.h"
#include "controls/MessageBoxes.h"
#include "sim/FtdiBackend.h"

namespace scanner {

std::unique_ptr<ScannerProgramServices> MakeScannerServices(const std::string& executablePath) {
    auto p = std::make_unique<ScannerProgramServices>();
    p->ftdi = sim::openFtdiBackend(platform::systemClock());
    p->messages = std::make_unique<controls::DialogMessageSink>("Scan&Vortle");
    // These are borrowed pointers, valid only while p and the objects it owns are alive.
    p->services.ftdi = p->ftdi.get();
    p->services.clock = &platform::systemClock();
    p->services.messages = p->messages.get();
    p->services.executablePath = executablePath;
    // The stream thread's synchronised calls run from the event loop.
    vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
    p->services.mainThreadCalls = &calls;
    // The sweep's samples are read on their own bus thread, unlike the tests' deterministic runs.
    p->services.busThread = true;
    p->services.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
    p->services.localAddresses = vortle::stream::SystemLocalIPv4Addresses;
    return p;
}

}  // namespace scanner
