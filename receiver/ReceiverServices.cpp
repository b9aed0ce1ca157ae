/*
 * Builds the program's real services behind ReceiverServices. The FTDI back-end, dialog message
 * sink, process list and media-graph factory are owned by the returned ProgramServices, and the
 * services struct gets raw pointers to them. The three threading flags are all set true, so bus
 * jobs, hand-overs and player calls run threaded rather than inline, as the tests run them.
 */
#include "receiver/ReceiverServices.h"

#include "receiver/GraphRenderer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>

#include "common/settings/StateFolder.h"
#include "controls/EventLoopCalls.h"
#include "controls/MessageBoxes.h"
#include "sim/FtdiBackend.h"

namespace receiver {

namespace {

// Keeps every non-loopback IPv4 address in the order Qt lists them; IPv6 addresses are dropped.
std::vector<std::string> localIPv4Addresses() {
    std::vector<std::string> out;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) out.push_back(a.toString().toStdString());
    return out;
}

}  // namespace

std::unique_ptr<ProgramServices> MakeProgramServices(const std::string& executablePath) {
    auto p = std::make_unique<ProgramServices>();
    p->ftdi = sim::openFtdiBackend(platform::systemClock());
    p->messages = std::make_unique<controls::DialogMessageSink>("MiniVortle");
    p->processes = std::make_unique<platform::ProcProcessList>();
    vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
    // The pointers set below borrow from p's owners, so they stay valid only while the returned
    // ProgramServices lives.
    ReceiverServices& s = p->services;
    s.ftdi = p->ftdi.get();
    s.clock = &platform::systemClock();
    s.messages = p->messages.get();
    s.processes = p->processes.get();
    s.localAddresses = localIPv4Addresses;
    s.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
    p->mediaGraphs = std::make_unique<GstMediaGraphFactory>(*p->messages);
    s.mediaGraphs = p->mediaGraphs.get();
    s.mainThreadCalls = &calls;
    s.busThread = true;
    s.pacedHandOvers = true;
    s.playerThread = true;
    s.executablePath = executablePath;
    s.stateFolder = vortle::settings::ProgramStateFolder("minivortle").string();
    return p;
}

}  // namespace receiver
