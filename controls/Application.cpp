#include "controls/Application.h"

#include <exception>
#include <utility>

#include "controls/Gdi.h"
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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setPalette(WithReadableDisabledText(palette()));
}

QPalette Application::WithReadableDisabledText(QPalette palette) {
    // The style's own disabled grey (190, 190, 190) is the colour of a silver panel: the caption
    // vanishes. A darker grey still reads as disabled beside the black of enabled captions.
    const QColor grey = gdi::ToQColor(gdi::clDisabledText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, grey);
    return palette;
}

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
