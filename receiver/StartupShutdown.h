// Program entry, start-up and shut-down of the window: the ordered start-up steps with their
// quits (the box brought up off the window's thread when the receiver runs a bus thread, its
// progress shown meanwhile), the first showing, the two shut-down paths (Quit button and
// destruction of the window, exactly one of them running), the re-configure button, the loading
// notice and the front-panel displays.
#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "common/receiver/CoreStartup.h"
#include "controls/StartupThread.h"
#include "receiver/StartupWindow.h"
#include "receiver/WidgetFactory.h"

namespace vortle::rx {
class ReceiverCore;
}

namespace receiver {

using controls::StartupProgress;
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
    // A start-up under way is waited for.
    ~StartupShutdown() override;
    // The views, once the window has made them all.
    void setViews(const StartupViews& views) { v_ = views; }

    controls::TzGradBtn* BtnQuitter;
    controls::TzGradBtn* ReconfigBtn;

    // The start-up (OnCreate) begun: the window's first steps here, then the box brought up and the settings
    // read by the core, then its end (its quits) here and `done` (true: the window goes on to be
    // shown). When the window hands over (StartupWindow::handOverCalls), the core's part runs on a
    // thread of its own: its window steps and what the core says run on this thread (the core's
    // thread waiting), this thread serves its events meanwhile and shows the progress, and `done`
    // comes later from this thread's calls. Otherwise all of it runs here before the return.
    void StartUp(std::function<void(bool running)> done);
    // Whether a start-up is under way (its end not yet taken).
    bool startingUp() const { return thread_.underWay(); }
    // Until the start-up under way has ended, this thread serving its calls (none: at once).
    void WaitForStartUp();
    // The same, its `done` not called (the window is going).
    void AbandonStartUp();
    // The start-up's progress display while the core's part runs on its thread (null otherwise).
    StartupProgress* progress() const;
    // OnShow (first showing).
    void FormShow();
    // The Quit button.
    void btnExitClick();
    // The destruction of the window.
    void FormDestroy();
    void btnReconfigureClick();

    // A signal that asks the program to end (SIGTERM, SIGINT, SIGHUP), delivered on the main
    // thread: the Quit button's shut-down, once. Before the window runs (start-up not over) the
    // request waits for WindowRunning, while work holds the core for CoreHeld(false); a modal
    // dialog still open is closed first. A start-up that quits meanwhile ends the program at once,
    // its messages shown in no box.
    void QuitRequested(int signalNumber);
    // The window has been shown and the event loop is about to run.
    void WindowRunning();
    // Work that holds the core off the window's thread while the window runs (the NIM reset) has
    // begun (true) or ended (false): a quit asked meanwhile (a signal, or QuitAsked) is taken once
    // it has ended; a modal dialog still open is closed at the signal.
    void CoreHeld(bool held);
    // The operator asked to quit while the core is held (its progress display closed).
    void QuitAsked() { takeQuitRequest(); }

    // The loading notice.
    QWidget* ShowMessageHint(const std::string& text);
    void CloseMessageHint(QWidget* notice);
    QWidget* notice() const { return notice_; }
    // The last notice text shown (for the window's status line and tests).
    const std::string& noticeText() const { return noticeText_; }

    // Shut-downs that ran (a second one must not touch the box; tests look at this too).
    int shutdownsRun() const { return shutdowns_; }

private:
    class HandedOverSide;
    // The window's first steps of the start-up.
    void beginStartUp();
    // The end of the start-up on this thread: its quits, the notice closed; true: running.
    bool endStartUp(const vortle::rx::StartupResult& r);

    // A quit asked (a signal, a progress display closed): taken once the start-up (the work holding
    // the core) is over; the program's message boxes wait for nobody from now on.
    void takeQuitRequest();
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
    void askToEnd(bool byQuit) override;
    void stopTimersAndStream(bool byQuit) override;
    void releaseOutputs() override;
    bool recordingOpen() override;
    void recordingSwitchOff() override;
    void closeRecording() override;
    void switchesOff(bool byQuit) override;
    void endThreads() override;
    void freeViews() override;

    // A start-up failure in the program's message box.
    void showError(const std::string& text);

    StartupWindow& window_;
    StartupViews v_;
    // The receiver core the window owns: operations go to it directly, not through the window.
    vortle::rx::ReceiverCore& core_;
    QPointer<QWidget> notice_;
    std::string noticeText_;
    int shutdowns_ = 0;
    bool shuttingDown_ = false;
    bool windowRunning_ = false;
    bool quitPending_ = false;
    bool coreHeld_ = false;
    // The core's part of a start-up under way on its thread, what is called at its end, and the
    // log's listener that shows its steps.
    controls::StartupThread thread_;
    std::function<void(bool running)> done_;
    std::size_t logListener_ = 0;
};

}  // namespace receiver
