/*
 * A fixed 16 by 16 label showing its state as a flat 14 by 14 pixmap.
 */
#include "controls/StatusLamp.h"

#include <QColor>
#include <QPixmap>

namespace controls {

StatusLamp::StatusLamp(QWidget* parent) : QLabel(parent) { setFixedSize(16, 16); }

void StatusLamp::setState(State s) {
    state_ = s;
    QPixmap pm(14, 14);
    // None is drawn grey.
    pm.fill(s == State::Green ? QColor(0, 200, 0) : s == State::Red ? QColor(220, 0, 0) : QColor(128, 128, 128));
    setPixmap(pm);
}

}  // namespace controls
