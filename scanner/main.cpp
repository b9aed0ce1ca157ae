// Scan&Vortle: the band scanner.
#include <memory>

#include "controls/ProgramStart.h"
#include "scanner/ScannerServices.h"
#include "scanner/TfrmMain.h"
#include "scanner/TransparentForm.h"

int main(int argc, char** argv) {
    return controls::RunProgram(
        argc, argv, QStringLiteral("Scan&Vortle"),
        [] { return scanner::MakeScannerServices(QCoreApplication::applicationFilePath().toStdString()); },
        [](controls::Application& app, std::unique_ptr<scanner::ScannerProgramServices>& services) {
            scanner::TfrmMain frmMain(services->services);
            if (frmMain.FormCreate() == scanner::TfrmMain::StartResult::Quit) return 1;
            // The overlay window, made hidden after the main window; only the main window shows it.
            scanner::TTransparentForm transparentForm;
            frmMain.setTransparentForm(&transparentForm);
            frmMain.show();
            const int rc = app.exec();
            frmMain.FormDestroy();
            return rc;
        });
}
