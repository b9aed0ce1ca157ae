// Program entry, start-up and shut-down of the window: the ordered start-up steps with their
// quits, the first showing, the two shut-down paths (Quit button and destruction of the window,
// exactly one of them running), the re-configure button, the loading notice and the front-panel
// displays.
#pragma once

#include <QLabel>
#include <QPointer>

#include <string>

#include "common/receiver/CoreStartup.h"
#include "receiver/StartupWindow.h"
#include "receiver/WidgetFactory.h"

namespace vortle::rx {
class ReceiverCore;
}

namespace receiver {

class Layout;
class Measurement;
class Playback;
class Reports;
class ServiceTables;
class SettingsPresets;
class StreamIntake;

// The views the start-up fills and the shut-down releases.
struct StartupViews {
    SettingsPresets* settings = nullptr;
    StreamIntake* stream = nullptr;
    Playback* playback = nullptr;
    ServiceTables* serviceTables = nullptr;
    Reports* reports = nullptr;
    Layout* layout = nullptr;
    Measurement* measurement = nullptr;
};

class StartupShutdown : private vortle::rx::StartupSide, private vortle::rx::ShutdownSide {
public:
    StartupShutdown(vortle::rx::ReceiverCore& core, StartupWindow& window, QWidget* panel, QWidget* debugPanel);
    // The views, once the window has made them all.
    void setViews(const StartupViews& views) { v_ = views; }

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

    // Shut-downs that ran (a second one must not touch the box; tests look at this too).
    int shutdownsRun() const { return shutdowns_; }

private:
    // The start-up quits: window hidden with no size, handlers detached, message shown, the
    // application told to end.
    void quit(const std::string& message, bool alsoInMemo, bool disablePhoto);
    void shutdown(bool byQuit);

    // The window's steps of the core's start-up.
    void stepDone() override;
    void nimReported(const vortle::box::NimReport& report) override;
    int monitorCount() override;
    void chipsUp() override;
    bool fullInitialisation() override;
    void stationList() override;
    void stationButtons() override;
    void udpOutput() override;
    bool rendererReadsUdp() override;
    void udpSwitch(bool on) override;
    void multicastGroup() override;
    void programmes() override;
    void workers() override;
    // The window's steps of the core's shut-down.
    void stopTimersAndStream(bool byQuit) override;
    void releaseOutputs() override;
    bool recordingOpen() override;
    void recordingSwitchOff() override;
    void closeRecording() override;
    void switchesOff(bool byQuit) override;
    void endThreads() override;
    void freeViews() override;

    StartupWindow& window_;
    StartupViews v_;
    // The receiver core the window owns: operations go to it directly, not through the window.
    vortle::rx::ReceiverCore& core_;
    QPointer<QWidget> notice_;
    std::string noticeText_;
    int shutdowns_ = 0;
    bool windowRunning_ = false;
    bool quitPending_ = false;
};

}  // namespace receiver
