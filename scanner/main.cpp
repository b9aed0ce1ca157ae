// Scan&Vortle: the band scanner.
#include <memory>

#include "controls/ProgramStart.h"
#include "controls/QuitSignals.h"
#include "scanner/ScannerServices.h"
#include "scanner/TfrmMain.h"
#include "scanner/TransparentForm.h"

int main(int argc, char** argv) {
    return controls::RunProgram(
        argc, argv, QStringLiteral("Scan&Vortle"),
        [] { return scanner::MakeScannerServices(QCoreApplication::applicationFilePath().toStdString()); },
        [](controls::Application& app, std::unique_ptr<scanner::ScannerProgramServices>& services) {
            // A logout, `kill` or Ctrl+C ends the program as its Quit button does.
            controls::QuitOnSignals quitSignals;
            scanner::TfrmMain frmMain(services->services);
            quitSignals.setQuit([&frmMain] { frmMain.btnExitClick(); });
            if (frmMain.FormCreate() == scanner::TfrmMain::StartResult::Quit) return 1;
            // The overlay window, made hidden after the main window; only the main window shows it.
            scanner::TTransparentForm transparentForm;
            frmMain.setTransparentForm(&transparentForm);
            frmMain.show();
            quitSignals.WindowRunning();
            const int rc = app.exec();
            frmMain.FormDestroy();
            return rc;
        });
}
