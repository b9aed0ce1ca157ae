// Scan&Vortle: the band scanner.
#include <QApplication>

#include <memory>
#include <optional>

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
            // A logout, `kill` or Ctrl+C ends the program as its Quit button does; so does the
            // start-up's progress display closed by the operator. During the start-up the quit
            // waits until the window runs.
            controls::QuitOnSignals quitSignals;
            scanner::TfrmMain frmMain(services->services);
            quitSignals.setQuit([&frmMain] { frmMain.btnExitClick(); });
            QObject::connect(&frmMain, &scanner::TfrmMain::quitAsked, &quitSignals, &controls::QuitOnSignals::Request);
            // The overlay window, made hidden after the main window; only the main window shows it.
            std::optional<scanner::TTransparentForm> transparentForm;
            // The box is brought up off the window's thread, which runs its events meanwhile; the
            // window is shown once it is up. The progress display is the only window until then:
            // its close is a quit asked, not the end of the event loop.
            QApplication::setQuitOnLastWindowClosed(false);
            bool quit = false;
            frmMain.StartUp([&](scanner::TfrmMain::StartResult r) {
                if (r == scanner::TfrmMain::StartResult::Quit) {
                    quit = true;
                    QCoreApplication::exit(1);
                    return;
                }
                QApplication::setQuitOnLastWindowClosed(true);
                transparentForm.emplace();
                frmMain.setTransparentForm(&*transparentForm);
                frmMain.show();
                quitSignals.WindowRunning();
            });
            if (quit) return 1;
            const int rc = app.exec();
            if (quit) return 1;
            frmMain.FormDestroy();
            return rc;
        });
}
