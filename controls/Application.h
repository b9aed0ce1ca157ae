// The program's application object. An exception that escapes an event handler, a slot or a
// timer is caught here: its text goes to the message function and the program goes on.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QString>

#include <functional>

namespace controls {

class Application : public QApplication {
    Q_OBJECT
public:
    using MessageFunction = std::function<void(const QString& text)>;

    Application(int& argc, char** argv);

    // The captions of disabled controls: greyed, and dark enough to be read on the programs'
    // light panels (silver, cream, aqua) as on white. The application's palette is set so in the
    // constructor; `palette` as given, with that grey for disabled texts.
    static QPalette WithReadableDisabledText(QPalette palette);

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces where the text of an uncaught exception goes; an empty function restores the
    // default (a critical message box). Tests install a recorder.
    static void setMessageFunction(MessageFunction function);
    // Shows the text through the current message function.
    static void showException(const QString& text);

    // Runs the body of an event handler and shows an exception it throws, so that the
    // exception never unwinds through the toolkit's own event delivery (which does not clean
    // up behind it). Controls wrap the handlers that run their OnClick and similar events.
    static void guarded(const std::function<void()>& body);
};

}  // namespace controls
