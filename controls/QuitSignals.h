// The signals that ask a program to end (SIGTERM from a logout or `kill`, SIGINT from Ctrl+C in
// its terminal, SIGHUP when that terminal goes) reach the main thread as an ordinary event, so
// that they end the program through the same shut-down as its Quit button: the stream thread
// stops, the recording is closed on a block boundary, the box is released.
//
// The signal handler only writes the signal's number into a pipe (the one thing it may safely
// do); a socket notifier on the pipe's other end runs the callback on the main thread.
//
// A program catches the signals first thing in its main (CatchQuitSignals), before it makes its
// application object, loads a library or starts a thread: from then on a signal to end neither
// ends it by the default action (in the middle of a bus transaction, the box left as it was) nor
// is lost because the program inherited it ignored or blocked. A signal that comes before the
// program can act on it waits in the pipe until a QuitSignals reads it.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

class QSocketNotifier;

namespace controls {

// Catches SIGTERM, SIGINT and SIGHUP for the rest of the process's life, whatever disposition and
// signal mask it inherited: their handler writes into the pipe, and they are unblocked in the
// calling thread (every thread started after it inherits that mask). Called on the main thread
// before any other thread runs. Safe to call more than once; false when the pipe or a handler
// could not be set up.
bool CatchQuitSignals();

class QuitSignals : public QObject {
public:
    // Reads the signals from the pipe on this thread's event loop, those that came before it
    // first. It sets the handlers again (whatever a library did with them meanwhile); without
    // CatchQuitSignals before, they are its own. Only one instance may exist at a time.
    explicit QuitSignals(std::function<void(int signalNumber)> onSignal, QObject* parent = nullptr);
    // Stops reading the pipe. Handlers it installed itself are restored to the default and the
    // pipe closed; those of CatchQuitSignals stay (a later signal waits in the pipe, unread, and
    // never cuts the rest of the shut-down short).
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe or a handler could not be set up (the signals then act as by default).
    bool installed() const { return installed_; }

private:
    void drain();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
    bool ownsHandlers_ = false;
};

// A program whose Quit is one call ends through it on those signals: from the main event loop
// once the window runs, never from inside a dialog that waits for the operator (the dialog is
// closed as if dismissed, and the Quit follows when its handler has returned). A signal that
// comes during the start-up waits until the window runs. The Quit runs once, whatever number of
// signals arrive, and a dialog that opens during it is dismissed at once: nobody is there to
// answer it when the session ends.
class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(QObject* parent = nullptr);

    // The program's Quit (its shut-down, then the end of the event loop with exit code 0). Set
    // before the window runs.
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
    // The window is shown and the event loop about to run.
    void WindowRunning();
    // A quit asked otherwise than by a signal (the start-up's progress display closed by the
    // operator): taken as a signal's.
    void Request() { requested(); }
    bool installed() const { return signals_.installed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requested();

    QuitSignals signals_;
    std::function<void()> quit_;
    bool running_ = false;
    bool pending_ = false;
    bool done_ = false;
};

}  // namespace controls
