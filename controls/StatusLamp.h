#pragma once

#include <QLabel>

namespace controls {

// A status lamp: green or red picture (or none yet).
class StatusLamp : public QLabel {
    Q_OBJECT
public:
    enum class State { None, Green, Red };
    explicit StatusLamp(QWidget* parent = nullptr);
    void setState(State s);
    State state() const { return state_; }

private:
    State state_ = State::None;
};

}  // namespace controls
