#include "controls/Application.h"

#include <exception>
#include <utility>

#include "controls/MessageBoxes.h"

namespace controls {

namespace {

Application::MessageFunction& messageFunction() {
    static Application::MessageFunction function;
    return function;
}

void defaultMessage(const QString& text) {
    ShowMessageBox(QCoreApplication::applicationName(), text, QMessageBox::Critical);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

namespace {

void showCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        Application::showException(QString::fromUtf8(e.what()));
    } catch (...) {
        Application::showException(QStringLiteral("Unknown exception"));
    }
}

}  // namespace

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
    }
    return false;
}

void Application::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        showCurrentException();
    }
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
