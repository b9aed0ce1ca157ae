// The signals that ask a program to end (SIGTERM from a logout or `kill`, SIGINT from Ctrl+C in
// its terminal, SIGHUP when that terminal goes) reach the main thread as an ordinary event, so
// that they end the program through the same shut-down as its Quit button: the stream thread
// stops, the recording is closed on a block boundary, the box is released.
//
// The signal handler only writes the signal's number into a pipe (the one thing it may safely
// do); a socket notifier on the pipe's other end runs the callback on the main thread.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace receiver {

class QuitSignals : public QObject {
public:
    // Installs the handlers of SIGTERM, SIGINT and SIGHUP. Only one instance may exist at a time.
    explicit QuitSignals(std::function<void(int signalNumber)> onSignal, QObject* parent = nullptr);
    // Restores the default handlers and closes the pipe.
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
};

}  // namespace receiver
