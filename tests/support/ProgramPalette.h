// A test program's application with the palette the programs' own application gives (the
// captions of disabled controls as the programs draw them).
#pragma once

#include <QApplication>

#include "controls/Application.h"

namespace testsupport {

inline QApplication* withProgramPalette(QApplication* app) {
    QApplication::setPalette(controls::Application::WithReadableDisabledText(QApplication::palette()));
    return app;
}

}  // namespace testsupport
