// MiniVortle: the receiver program.
#include <QMessageBox>

#include <exception>
#include <string>
#include <vector>

#include "controls/Application.h"
#include "receiver/QuitSignals.h"
#include "receiver/ReceiverServices.h"
#include "receiver/StartupShutdown.h"
#include "receiver/TfrmMain.h"

int main(int argc, char** argv) {
    controls::Application app(argc, argv);
    std::unique_ptr<receiver::ProgramServices> services;
    try {
        services = receiver::MakeProgramServices(QCoreApplication::applicationFilePath().toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "MiniVortle", QString::fromStdString(e.what()));
        return 1;
    }
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);

    receiver::TfrmMain frmMain(services->services, params);
    // A logout, `kill` or Ctrl+C ends the program as its Quit button does.
    receiver::QuitSignals quitSignals([&frmMain](int signalNumber) { frmMain.startup().QuitRequested(signalNumber); });
    if (frmMain.FormCreate() == receiver::TfrmMain::StartResult::Quit) return 1;
    frmMain.show();
    frmMain.startup().WindowRunning();
    return app.exec();
}
