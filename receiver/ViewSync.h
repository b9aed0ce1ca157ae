// How the window's controls follow the core: while a view draws what the core published, the
// change and click signals its controls raise are not the operator's and run nothing. Every
// handler of an operator's input is connected through `onOperator`; every drawing of published
// state runs inside a `Showing` scope. A control set from code therefore never runs a handler
// that writes the chip; the core itself does what one change leads to.
#pragma once

#include <QObject>

#include <utility>

namespace receiver {

class Showing {
public:
    Showing() { ++depth_; }
    ~Showing() { --depth_; }
    Showing(const Showing&) = delete;
    Showing& operator=(const Showing&) = delete;
    // A view is drawing (the signals raised now are not the operator's).
    static bool active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

// Connects an operator's input: `handler` runs when the control's signal is raised outside any
// drawing of the views.
template <class Sender, class SignalFn, class Handler>
QMetaObject::Connection onOperator(Sender* sender, SignalFn signal, const QObject* context, Handler handler) {
    return QObject::connect(sender, signal, context, [h = std::move(handler)] {
        if (!Showing::active()) h();
    });
}

}  // namespace receiver
