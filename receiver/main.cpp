// MiniVortle: the receiver program.
#include <QMessageBox>

#include <exception>
#include <string>
#include <vector>

#include "controls/Application.h"
#include "receiver/ReceiverServices.h"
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
    if (frmMain.FormCreate() == receiver::TfrmMain::StartResult::Quit) return 1;
    frmMain.show();
    return app.exec();
}
