/*
 * Shows a start failure's text in a critical message box titled with the program's name.
 */
#include "controls/ProgramStart.h"

namespace controls {

void ShowStartFailure(const QString& programName, const std::exception& e) {
    ShowMessageBox(programName, QString::fromStdString(e.what()), QMessageBox::Critical);
}

}  // namespace controls
