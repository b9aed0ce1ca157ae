#include "controls/ProgramStart.h"

#include <QMessageBox>

namespace controls {

void ShowStartFailure(const QString& programName, const std::exception& e) {
    QMessageBox::critical(nullptr, programName, QString::fromStdString(e.what()));
}

void InformationBoxSink::show(const std::string& text, platform::MessageKind) {
    QMessageBox::information(nullptr, programName_, QString::fromStdString(text));
}

}  // namespace controls
