#include "scanner/ScannerServices.h"

#include <QMessageBox>

#include "common/stream/UdpOutput.h"
#include "controls/EventLoopCalls.h"
#include "sim/FtdiBackend.h"

namespace scanner {

namespace {
// Message boxes; the scanner shows them from its main thread only.
class DialogMessageSink final : public platform::MessageSink {
public:
    void show(const std::string& text, platform::MessageKind kind) override {
        const QString t = QString::fromStdString(text);
        switch (kind) {
        case platform::MessageKind::Error:
            QMessageBox::critical(nullptr, "Scan&Vortle", t);
            break;
        case platform::MessageKind::Warning:
            QMessageBox::warning(nullptr, "Scan&Vortle", t);
            break;
        default:
            QMessageBox::information(nullptr, "Scan&Vortle", t);
            break;
        }
    }
};
}  // namespace

std::unique_ptr<ScannerProgramServices> MakeScannerServices(const std::string& executablePath) {
    auto p = std::make_unique<ScannerProgramServices>();
    p->ftdi = sim::openFtdiBackend(platform::systemClock());
    p->messages = std::make_unique<DialogMessageSink>();
    p->services.ftdi = p->ftdi.get();
    p->services.clock = &platform::systemClock();
    p->services.messages = p->messages.get();
    p->services.executablePath = executablePath;
    // The stream thread's synchronised calls run from the event loop.
    vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
    p->services.mainThreadCalls = &calls;
    p->services.busThread = true;
    p->services.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
    p->services.localAddresses = vortle::stream::SystemLocalIPv4Addresses;
    return p;
}

}  // namespace scanner
