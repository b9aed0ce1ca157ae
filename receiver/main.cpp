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
            // A logout, `kill` or Ctrl+C ends the program as its Quit button does.
            controls::QuitSignals quitSignals(
                [&frmMain](int signalNumber) { frmMain.startup().QuitRequested(signalNumber); });
            if (frmMain.FormCreate() == receiver::TfrmMain::StartResult::Quit) return 1;
            frmMain.show();
            frmMain.startup().WindowRunning();
            return app.exec();
        });
}
