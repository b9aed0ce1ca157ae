// Helpers of the tuning tests: the window started on a simulated box, typing into an entry field
// as the operator does (keys, then leaving the field or pressing Enter), the simulated tuner's
// local oscillator and the GPIO levels the box last saw.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QKeyEvent>

#include <cmath>
#include <optional>
#include <string>

#include "../receiver/ReceiverTestSupport.h"
#include "receiver/Tuning.h"
#include "sim/MpsseEngine.h"
#include "sim/chips/tuners/SimTuners.h"
#include "sim/Scenario.h"

namespace rxtuning {

// The built-in "default" scenario (a Pro box with an STV0910 and its dual STV6120).
inline std::string defaultScenario() { return sim::Scenario::builtinText("default"); }

// A started window; GPIO levels of the NIM bridge are recorded from before the start-up.
struct StartedWindow : rcvtest::Window {
    int lowLevels = -1, highLevels = -1;

    explicit StartedWindow(const std::string& scenario = defaultScenario()) : rcvtest::Window(scenario) {
        box->addGpioObserver([this](int bridge, sim::GpioPort port, std::uint8_t, std::uint8_t now) {
            if (bridge != 0) return;
            (port == sim::GpioPort::Low ? lowLevels : highLevels) = now;
        });
        started = frm->FormCreate() == receiver::TfrmMain::StartResult::Running;
    }
    bool started = false;

    receiver::Tuning& tuning() { return frm->tuning(); }
    // Shown and active, as the operator has it: the focus moves between its fields.
    void showActive() {
        frm->show();
        QApplication::setActiveWindow(frm.get());
    }
    // The LNB offset and its sign as the operator sets them (the field typed and left).
    void setLnb(const QString& offset, const QString& sign);
    // Local oscillator of the tuner in front of the receive path (kHz).
    double loKHz() {
        auto* t = dynamic_cast<sim::SimTunerChip*>(box->chip("tuner"));
        return t ? t->loFrequencyKHz(1) : std::nan("");
    }
};

// One key as the keyboard gives it (press and release).
inline void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
// Replaces the field's text by typing it, as the operator does.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    // A field takes no typed letter: text with one comes in as pasted.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isDigit(); })) {
        field->insert(text);
        return;
    }
    key(field, Qt::Key_Delete);
    for (QChar c : text) key(field, Qt::Key_0 + c.digitValue(), QString(c));
}
// The focus leaves the field (its OnExit).
inline void leave(QLineEdit* field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}
inline void StartedWindow::setLnb(const QString& offset, const QString& sign) {
    receiver::Tuning& t = tuning();
    t.OffsetSignBtn->setCaption(sign);
    typeInto(t.MskLNBOffset, offset);
    leave(t.MskLNBOffset);
}
inline void pressEnter(QLineEdit* field) { key(field, Qt::Key_Return, "\r"); }

// The last value written to a demodulator register since the write log's entry `from`.
inline std::optional<std::uint8_t> lastWrite(sim::SimDemodulator& demod, std::uint16_t reg, std::size_t from = 0) {
    std::optional<std::uint8_t> v;
    const auto& log = demod.writeLog();
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].reg == reg) v = log[i].value;
    return v;
}

}  // namespace rxtuning
