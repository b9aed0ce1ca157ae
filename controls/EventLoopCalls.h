// Where a windowed program's worker threads (stream, bus) hand their calls to the main thread:
// every call queued posts one serve() to the application's event loop.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include "common/Threads.h"

namespace controls {

inline vortle::MainThreadCalls& ServeCallsFromEventLoop(
    vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance()) {
    calls.setWakeUp([&calls] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [&calls] { calls.serve(); }, Qt::QueuedConnection);
    });
    return calls;
}

}  // namespace controls
