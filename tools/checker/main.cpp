// CheckMiniVortleDriverAndFilters: the installation checker.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/Threads.h"
#include "controls/EventLoopCalls.h"
#include "controls/ProgramStart.h"
#include "platform/Clock.h"
#include "sim/FtdiBackend.h"
#include "tools/checker/ReportSettings.h"
#include "tools/checker/TfrmMain.h"

int main(int argc, char** argv) {
    const QString name = QStringLiteral("CheckMiniVortleDriverAndFilters");
    return controls::RunProgram(
        argc, argv, name, [] { return sim::openFtdiBackend(platform::systemClock()); },
        [&name](controls::Application& app, std::unique_ptr<platform::FtdiLibrary>& ftdi) {
            // A logout, `kill` or Ctrl+C ends the program as its Quit button does.
            controls::QuitOnSignals quitSignals;
            controls::DialogMessageSink sink(name, controls::BoxIcons::Information);
            // The bus thread's hand-backs run from the event loop.
            vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
            checker::CheckerServices services;
            services.calls = &calls;
            services.ftdi = ftdi.get();
            services.clock = &platform::systemClock();
            services.messages = &sink;
            if (!std::getenv("VORTLE_SIM")) services.usbSysfsRoot = "/sys/bus/usb/devices";
            // The monitoring service named in the receiver's settings file of this folder.
            const vortle::report::ReportHost h = checker::ConfiguredReportHost(
                std::filesystem::current_path(),
                [&services](const std::string& line) { services.settingsLines.push_back(line); });
            services.report.Host = h.Host;
            services.report.Port = h.Port;
            checker::TfrmMain form(services);
            quitSignals.setQuit([&form] { form.btnExitClick(); });
            return controls::ShowUntilEnded(app, form, &quitSignals);
        });
}
