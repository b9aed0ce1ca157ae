// Scan&Vortle: the band scanner.
#include <QMessageBox>

#include <exception>

#include "controls/Application.h"
#include "scanner/ScannerServices.h"
#include "scanner/TfrmMain.h"
#include "scanner/TransparentForm.h"

int main(int argc, char** argv) {
    controls::Application app(argc, argv);
    std::unique_ptr<scanner::ScannerProgramServices> services;
    try {
        services = scanner::MakeScannerServices(QCoreApplication::applicationFilePath().toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "Scan&Vortle", QString::fromStdString(e.what()));
        return 1;
    }
    scanner::TfrmMain frmMain(services->services);
    if (frmMain.FormCreate() == scanner::TfrmMain::StartResult::Quit) return 1;
    // The overlay window, made hidden after the main window; only the main window shows it.
    scanner::TTransparentForm transparentForm;
    frmMain.setTransparentForm(&transparentForm);
    frmMain.show();
    const int rc = app.exec();
    frmMain.FormDestroy();
    return rc;
}
