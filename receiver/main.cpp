// MiniVortle: the receiver program.
#include <memory>
#include <string>
#include <vector>

#include "controls/ProgramStart.h"
#include "controls/QuitSignals.h"
#include "receiver/ReceiverServices.h"
#include "receiver/StartupShutdown.h"
#include "receiver/TfrmMain.h"

int main(int argc, char** argv) {
    return controls::RunProgram(
        argc, argv, QStringLiteral("MiniVortle"),
        [] { return receiver::MakeProgramServices(QCoreApplication::applicationFilePath().toStdString()); },
        [&argc, argv](controls::Application& app, std::unique_ptr<receiver::ProgramServices>& services) {
            // The arguments the application object left (it takes its own out).
            std::vector<std::string> params;
            for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);

            receiver::TfrmMain frmMain(services->services, params);
            // The end of a shut-down ends the event loop, also when it comes before the loop runs.
            QObject::connect(&frmMain, &receiver::TfrmMain::applicationEnded, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            // A logout, `kill` or Ctrl+C ends the program as its Quit button does.
            controls::QuitSignals quitSignals(
                [&frmMain](int signalNumber) { frmMain.startup().QuitRequested(signalNumber); });
            // The box is brought up off the window's thread, which runs its events meanwhile; the
            // window is shown once it is up.
            bool quit = false;
            frmMain.StartUp([&](receiver::TfrmMain::StartResult r) {
                if (r == receiver::TfrmMain::StartResult::Quit) {
                    quit = true;
                    QCoreApplication::exit(1);
                    return;
                }
                frmMain.show();
                frmMain.startup().WindowRunning();
            });
            if (quit) return 1;
            const int code = app.exec();
            return quit ? 1 : code;
        });
}
