#include "controls/Application.h"

#include <QMessageBox>

#include <exception>
#include <utility>

namespace controls {

namespace {

Application::MessageFunction& messageFunction() {
    static Application::MessageFunction function;
    return function;
}

void defaultMessage(const QString& text) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), text);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown exception"));
    }
    return false;
}

void Application::setMessageFunction(MessageFunction function) {
    messageFunction() = std::move(function);
}

void Application::showException(const QString& text) {
    // A message function that throws itself must not take the program down.
    try {
        if (messageFunction())
            messageFunction()(text);
        else
            defaultMessage(text);
    } catch (...) {
    }
}

}  // namespace controls
