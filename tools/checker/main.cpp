// CheckMiniVortleDriverAndFilters: the installation checker.
#include <QMessageBox>

#include <cstdlib>
#include <exception>
#include <memory>

#include "common/settings/ProfileFile.h"
#include "controls/Application.h"
#include "platform/Clock.h"
#include "sim/FtdiBackend.h"
#include "tools/checker/TfrmMain.h"

namespace {

class DialogSink final : public platform::MessageSink {
public:
    void show(const std::string& text, platform::MessageKind) override {
        QMessageBox::information(nullptr, "CheckMiniVortleDriverAndFilters", QString::fromStdString(text));
    }
};

}  // namespace

int main(int argc, char** argv) {
    controls::Application app(argc, argv);
    std::unique_ptr<platform::FtdiLibrary> ftdi;
    try {
        ftdi = sim::openFtdiBackend(platform::systemClock());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "CheckMiniVortleDriverAndFilters", QString::fromStdString(e.what()));
        return 1;
    }
    DialogSink sink;
    checker::CheckerServices services;
    services.ftdi = ftdi.get();
    services.clock = &platform::systemClock();
    services.messages = &sink;
    if (!std::getenv("VORTLE_SIM")) services.usbSysfsRoot = "/sys/bus/usb/devices";
    // The monitoring service named in the receiver's settings file of this folder.
    const auto settings = vortle::settings::ProfileFile::Load("MinivortleConfig.ini");
    const vortle::report::ReportHost h =
        vortle::report::ParseReportHost(QString::fromStdString(settings.ReadString("WebMonitoring", "ReportHost", "")));
    services.report.Host = h.Host;
    services.report.Port = h.Port;
    checker::TfrmMain form(services);
    QObject::connect(&form, &checker::TfrmMain::applicationEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}
