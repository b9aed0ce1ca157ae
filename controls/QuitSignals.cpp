#include "controls/QuitSignals.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace controls {

namespace {

int g_pipe[2] = {-1, -1};
// CatchQuitSignals set the handlers: they stay for the process's life.
bool g_processWide = false;
// A QuitSignals reads the pipe.
bool g_reading = false;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void HandleQuitSignal(int signalNumber) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end: nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// The pipe (made once) and the handlers of the three signals; false when either failed.
bool InstallHandlers() {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = HandleQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int s : kSignals)
        if (::sigaction(s, &sa, nullptr) != 0) ok = false;
    // A launcher may have left them blocked: a blocked signal would wait unseen for ever.
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    if (::pthread_sigmask(SIG_UNBLOCK, &set, nullptr) != 0) ok = false;
    return ok;
}

void CloseOwnHandlers() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace

bool CatchQuitSignals() {
    if (!InstallHandlers()) return false;
    g_processWide = true;
    return true;
}

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (g_reading) return;  // another instance reads the signals
    const bool had = g_pipe[0] >= 0;
    installed_ = InstallHandlers();
    if (g_pipe[0] < 0) return;
    ownsHandlers_ = !had && !g_processWide;
    g_reading = true;
    // Level-triggered: what is already in the pipe is read at the event loop's next turn.
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    delete notifier_;
    g_reading = false;
    if (ownsHandlers_ && !g_processWide) CloseOwnHandlers();
}

void QuitSignals::drain() {
    unsigned char buf[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_) onSignal_(buf[i]);
    }
}

QuitOnSignals::QuitOnSignals(QObject* parent)
    : QObject(parent), signals_([this](int) { requested(); }, this) {}

void QuitOnSignals::WindowRunning() {
    running_ = true;
    if (pending_) QTimer::singleShot(0, this, [this] { requested(); });
}

void QuitOnSignals::requested() {
    if (done_) return;
    pending_ = true;
    // A dialog waiting for the operator runs its own event loop inside some handler: close it and
    // let that handler return first.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal) modal->close();
    if (!running_) return;  // WindowRunning takes it up
    if (modal) {
        QTimer::singleShot(0, this, [this] { requested(); });
        return;
    }
    done_ = true;
    qApp->installEventFilter(this);
    if (quit_) quit_();
}

bool QuitOnSignals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow() && w->isModal()) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace controls
