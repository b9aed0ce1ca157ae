// Program entry, start-up and shut-down of the window: the ordered start-up steps with their
// quits, the first showing, the two shut-down paths (Quit button and destruction of the window,
// exactly one of them running), the re-configure button, the loading notice and the front-panel
// displays.
#pragma once

#include <QLabel>
#include <QPointer>

#include <string>

#include "receiver/WidgetFactory.h"

namespace vortle::rx {
class ReceiverCore;
}

namespace receiver {

class TfrmMain;

class StartupShutdown {
public:
    StartupShutdown(TfrmMain& frm, QWidget* panel, QWidget* debugPanel);

    controls::TzGradBtn* BtnQuitter;
    controls::TzGradBtn* ReconfigBtn;

    // OnCreate: true when the window goes on to be shown; false after a quit.
    bool FormCreate();
    // OnShow (first showing).
    void FormShow();
    // The Quit button.
    void btnExitClick();
    // The destruction of the window.
    void FormDestroy();
    void btnReconfigureClick();

    // A signal that asks the program to end (SIGTERM, SIGINT, SIGHUP), delivered on the main
    // thread: the Quit button's shut-down, once. Before the window runs (start-up not over) the
    // request waits for WindowRunning; a modal dialog still open is closed first.
    void QuitRequested(int signalNumber);
    // The window has been shown and the event loop is about to run.
    void WindowRunning();

    // The loading notice.
    QWidget* ShowMessageHint(const std::string& text);
    void CloseMessageHint(QWidget* notice);
    QWidget* notice() const { return notice_; }
    // The last notice text shown (for the window's status line and tests).
    const std::string& noticeText() const { return noticeText_; }

    // Front-panel displays.
    void InitFrontPanelDisplays();
    // Shut-downs that ran (a second one must not touch the box; tests look at this too).
    int shutdownsRun() const { return shutdowns_; }

private:
    // The start-up quits: window hidden with no size, handlers detached, message shown, the
    // application told to end.
    void quit(const std::string& message, bool alsoInMemo, bool disablePhoto);
    void shutdown(bool byQuit);

    TfrmMain& frm_;
    // The receiver core the window owns: operations go to it directly, not through the window.
    vortle::rx::ReceiverCore& core_;
    QPointer<QWidget> notice_;
    std::string noticeText_;
    int shutdowns_ = 0;
    bool windowRunning_ = false;
    bool quitPending_ = false;
};

}  // namespace receiver
