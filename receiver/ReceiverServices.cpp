#include "receiver/ReceiverServices.h"

#include "receiver/GraphRenderer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMessageBox>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QThread>

#include "common/settings/StateFolder.h"
#include "controls/EventLoopCalls.h"
#include "sim/FtdiBackend.h"

namespace receiver {

namespace {

// Message boxes on the GUI thread; a caller on another thread waits for the box to close.
class DialogMessageSink final : public platform::MessageSink {
public:
    void show(const std::string& text, platform::MessageKind kind) override {
        auto box = [text, kind] {
            const QString t = QString::fromStdString(text);
            switch (kind) {
            case platform::MessageKind::Error:
                QMessageBox::critical(nullptr, "MiniVortle", t);
                break;
            case platform::MessageKind::Warning:
                QMessageBox::warning(nullptr, "MiniVortle", t);
                break;
            default:
                QMessageBox::information(nullptr, "MiniVortle", t);
                break;
            }
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) box();
        else QMetaObject::invokeMethod(app, box, Qt::BlockingQueuedConnection);
    }
    // A box left open on the screen; nobody waits for it.
    void notify(const std::string& text, platform::MessageKind kind) override {
        auto box = [text, kind] {
            const auto icon = kind == platform::MessageKind::Error     ? QMessageBox::Critical
                              : kind == platform::MessageKind::Warning ? QMessageBox::Warning
                                                                       : QMessageBox::Information;
            auto* b = new QMessageBox(icon, "MiniVortle", QString::fromStdString(text), QMessageBox::Ok);
            b->setAttribute(Qt::WA_DeleteOnClose);
            b->setModal(false);
            b->show();
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        if (QThread::currentThread() == app->thread()) box();
        else QMetaObject::invokeMethod(app, box, Qt::QueuedConnection);
    }
};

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
    p->messages = std::make_unique<DialogMessageSink>();
    p->processes = std::make_unique<platform::ProcProcessList>();
    vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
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
    s.executablePath = executablePath;
    s.stateFolder = vortle::settings::ProgramStateFolder("minivortle").string();
    return p;
}

}  // namespace receiver
