#include "receiver/CoreHold.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <exception>

#include "controls/StartupProgress.h"

namespace receiver {

using vortle::rx::WindowRelay;

namespace {

// What the operator does on a window, as the window system gives it: a button pressed, released
// or double-clicked, a drag, the wheel, a key, the window closed.
bool OperatorInput(const QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(e)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

// The control a press in `window` gives the focus to, as a click does.
void FocusAsClicked(QWindow* window, const QMouseEvent& press) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window) continue;
        QWidget* w = top->childAt(press.position().toPoint());
        while (w && !(w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus))) w = w->parentWidget();
        if (w) w->setFocus(Qt::MouseFocusReason);
        return;
    }
}

// A mouse event made from the values of one the window system gave, the press of which it made a
// double click marked as such (a window gives that press to no control: the double click follows).
class MouseEventMade final : public QMouseEvent {
public:
    struct Values {
        QEvent::Type type;
        QPointF position, scenePosition, globalPosition;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseEventSource source;
        const QPointingDevice* device;
        bool doubleClick;
        quint64 timestamp;
    };
    explicit MouseEventMade(const Values& v)
        : QMouseEvent(v.type, v.position, v.scenePosition, v.globalPosition, v.button, v.buttons, v.modifiers, v.source,
                      v.device) {
        m_doubleClick = v.doubleClick;
        setTimestamp(v.timestamp);
    }
};

// An event of the operator, kept to be given later: made anew then. A copy of a pointer event
// shares its point (its positions) with the events the window system gives after it, which change
// it: a release kept as a copy could come back at the place of another, outside the control that
// was pressed. A pointer event is so kept as its values.
std::function<std::unique_ptr<QEvent>()> Keep(const QEvent& e) {
    if (const auto* m = dynamic_cast<const QMouseEvent*>(&e)) {
        const MouseEventMade::Values v{m->type(),      m->position(),  m->scenePosition(),
                                       m->globalPosition(), m->button(), m->buttons(),
                                       m->modifiers(), m->source(),    m->pointingDevice(),
                                       m->flags().testFlag(Qt::MouseEventCreatedDoubleClick), m->timestamp()};
        return [v] { return std::unique_ptr<QEvent>(new MouseEventMade(v)); };
    }
    if (const auto* w = dynamic_cast<const QWheelEvent*>(&e)) {
        return [position = w->position(), global = w->globalPosition(), pixels = w->pixelDelta(), angle = w->angleDelta(),
                buttons = w->buttons(), modifiers = w->modifiers(), phase = w->phase(), inverted = w->inverted(),
                device = w->pointingDevice(), timestamp = w->timestamp()] {
            auto made = std::make_unique<QWheelEvent>(position, global, pixels, angle, buttons, modifiers, phase, inverted,
                                                      Qt::MouseEventNotSynthesized, device);
            made->setTimestamp(timestamp);
            return std::unique_ptr<QEvent>(std::move(made));
        };
    }
    return [kept = std::shared_ptr<const QEvent>(e.clone())] { return std::unique_ptr<QEvent>(kept->clone()); };
}

}  // namespace

// The operator's input to the program's windows (those shown when the work began) while work holds
// the core: kept from them, so that no handler of theirs runs meanwhile, and given to them once the
// work has ended, in the order it came. A window that shows meanwhile (the progress, a message)
// takes its own at once.
class CoreHold::HeldInput final : public QObject {
public:
    HeldInput() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowType() != Qt::Popup && top->windowHandle())
                windows_.emplace_back(top->windowHandle());
        qApp->installEventFilter(this);
        ++holding_;
    }
    ~HeldInput() override { stopHolding(); }

    // The work has ended: what was kept goes to its windows from the event loop, each as it came
    // (a press gives the focus as a click does, unless other work holds the core by then and keeps
    // the press again), after the handler that took the end has returned.
    void giveBack() {
        stopHolding();
        for (Kept& k : kept_) {
            QMetaObject::invokeMethod(
                qApp,
                [to = k.to, make = std::move(k.make)] {
                    if (!to) return;
                    const std::unique_ptr<QEvent> e = make();
                    auto* window = qobject_cast<QWindow*>(to.data());
                    if (window && e->type() == QEvent::MouseButtonPress && holding_ == 0)
                        FocusAsClicked(window, static_cast<const QMouseEvent&>(*e));
                    QCoreApplication::sendEvent(to, e.get());
                },
                Qt::QueuedConnection);
        }
        kept_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A control's own shortcut (its caption's accelerator) comes to the control itself.
        if (e->type() == QEvent::Shortcut) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || !held(w->window()->windowHandle())) return false;
        } else if (!OperatorInput(e) || !held(watched)) {
            return false;
        }
        kept_.push_back({watched, Keep(*e)});
        return true;
    }

private:
    void stopHolding() {
        if (stopped_) return;
        stopped_ = true;
        qApp->removeEventFilter(this);
        --holding_;
    }
    bool held(const QObject* window) const {
        if (!window) return false;
        for (const QPointer<QWindow>& w : windows_)
            if (w == window) return true;
        return false;
    }

    struct Kept {
        QPointer<QObject> to;
        std::function<std::unique_ptr<QEvent>()> make;
    };
    std::vector<QPointer<QWindow>> windows_;
    std::vector<Kept> kept_;
    bool stopped_ = false;
    // Work holding the core keeps the input (the window's thread only).
    static inline int holding_ = 0;
};

// Work under way on the bus thread.
struct CoreHold::Held {
    vortle::MainThreadCalls* calls = nullptr;
    std::unique_ptr<HeldInput> input;
    std::unique_ptr<StartupProgress> progress;
    std::size_t logListener = 0;
    // The timers held for the work (their ticks dropped until it has ended).
    std::vector<QTimer*> heldTimers;
    std::function<void()> ended;
    // Set by the job once its work has ended (read after `done`).
    std::exception_ptr failure;
    std::atomic<bool> done{false};
};

CoreHold::CoreHold(Context context) : ctx_(std::move(context)) {}

CoreHold::~CoreHold() = default;

void CoreHold::UntilEnded(vortle::WorkerThread& t) {
    if (WindowRelay::active()) t.AwaitFinished();
    else t.WaitFor();
}

void CoreHold::MadeHere(const Work& work) {
    work([](const std::function<void()>& step) { step(); });
}

StartupProgress* CoreHold::progress() const { return held_ ? held_->progress.get() : nullptr; }

bool CoreHold::Post(vortle::BusWorker& bus, int steps, Work work, std::function<void()> ended) {
    if (held_ || !bus.Threaded()) return false;
    auto h = std::make_shared<Held>();
    h->calls = &ctx_.core.mainThreadCalls();
    h->ended = std::move(ended);
    for (QTimer* t : ctx_.coreTimers) {
        if (!t || t->signalsBlocked()) continue;
        t->blockSignals(true);
        h->heldTimers.push_back(t);
    }
    h->progress = std::make_unique<StartupProgress>(QStringLiteral("MiniVortle"), steps, [this] {
        if (ctx_.quitAsked) ctx_.quitAsked();
    }, StartupProgress::OnClose::StaysUntilFinished);
    // Not modal: the operator's input to the window waits for the work's end instead of being lost.
    h->progress->setWindowModality(Qt::NonModal);
    h->input = std::make_unique<HeldInput>();
    h->logListener = ctx_.core.logged.connect([p = h->progress.get()](const std::string& line) { p->showLogLine(line); });
    held_ = h;
    if (ctx_.coreHeld) ctx_.coreHeld(true);
    h->progress->show();
    const bool posted = bus.Post(vortle::BusWorker::kAlways, [this, h, work = std::move(work)]() -> std::function<void()> {
        {
            // What the core says on the way goes to the window's thread. The first hand-over comes
            // after the results of the jobs before this one were used there (and after the
            // handler that posted it has returned): the work starts from what they left.
            vortle::MainThreadCalls* calls = h->calls;
            WindowRelay::Scope handOver([calls](const std::function<void()>& fn) { calls->call(fn); });
            WindowRelay::run([] {});
            const Hand window = [p = h->progress.get()](const std::function<void()>& step) {
                WindowRelay::run([&] {
                    step();
                    p->stepPassed();
                });
            };
            try {
                work(window);
            } catch (...) {
                h->failure = std::current_exception();
            }
        }
        h->done = true;
        return [this, h] {
            if (held_ == h) takeEnd();
        };
    });
    if (posted) return true;
    // The bus thread has stopped since: nothing was done.
    h->ended = nullptr;
    h->done = true;
    takeEnd();
    return false;
}

void CoreHold::Wait() {
    while (held_) {
        vortle::MainThreadCalls& calls = *held_->calls;
        if (held_->done) {
            // Its result may have been dropped (the bus thread stopped): the end is taken here.
            calls.serve();
            if (held_) takeEnd();
            return;
        }
        calls.serve();
        if (held_ && !held_->done) calls.waitForWork(1000);
    }
}

void CoreHold::takeEnd() {
    if (!held_ || !held_->done) return;
    const std::shared_ptr<Held> h = std::move(held_);
    // The timers given back as the work left them.
    for (QTimer* t : h->heldTimers) t->blockSignals(false);
    ctx_.core.logged.disconnect(h->logListener);
    h->progress->finished();
    h->progress.reset();
    h->input->giveBack();
    if (ctx_.coreHeld) ctx_.coreHeld(false);
    if (h->failure) std::rethrow_exception(h->failure);
    if (h->ended) h->ended();
}

}  // namespace receiver
