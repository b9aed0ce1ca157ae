// Every control an operator works, found by walking a window's widgets, with the operator's way
// of working each (a click, an item chosen, a value typed and entered), and a hold of the bus
// thread for the sweeps that check a control's handler makes no USB transfer and no wait on the
// window's thread.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "common/Threads.h"
#include "controls/RadioGroup.h"
#include "controls/instruments/ImageControls.h"
#include "controls/zcButtonBase.h"
#include "controls/zcCheckBox.h"
#include "controls/zcOnOff.h"
#include "tests/support/MouseClick.h"
#include "tests/support/ServeUntil.h"
#include "tests/support/ThreadUsbTally.h"
#include "tests/support/ThreadWaitTally.h"

namespace testsupport {

// The bus thread held by a job of the test's own until let go; should the window's thread wait
// for the bus thread meanwhile, the job lets go by itself after a while, and says so.
class HeldBus {
public:
    HeldBus(vortle::BusWorker& bus, vortle::MainThreadCalls& calls) {
        held_ = bus.Post(vortle::BusWorker::kAlways,
                         [go = go_.get_future().share(), entered = entered_, waited = waited_]() -> std::function<void()> {
                             *entered = true;
                             if (go.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) *waited = true;
                             return {};
                         }) &&
                testsupport::ServeUntil(calls, [this] { return entered_->load(); });
    }
    ~HeldBus() { letGo(); }
    bool held() const { return held_; }
    void letGo() {
        if (!let_) go_.set_value();
        let_ = true;
    }
    // The window's thread waited for the held bus thread.
    bool waited() const { return *waited_; }

private:
    std::promise<void> go_;
    std::shared_ptr<std::atomic<bool>> entered_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> waited_ = std::make_shared<std::atomic<bool>>(false);
    bool held_ = false, let_ = false;
};

// A control and the operator's way of working it.
struct Control {
    std::string name;
    const char* kind;
    std::function<void()> work;
};

// What a control's work left on the window's thread, worked with the bus thread held: its USB
// transfers and whether it waited for the bus thread; then, once the bus thread is let go and
// `settle` saw what it was asked made and its results used, the microseconds the window's thread
// waited on the clock through both.
struct WorkedHeld {
    bool held = false;
    bool settled = false;
    std::uint64_t transfers = 0;
    bool waitedForBus = false;
    std::int64_t waitedMicros = 0;
};
inline WorkedHeld workHeld(const Control& c, vortle::BusWorker& bus, vortle::MainThreadCalls& calls,
                           ThreadUsbTally& windowUsb, ThreadWaitTally& windowWaits,
                           const std::function<bool()>& settle) {
    WorkedHeld r;
    HeldBus held(bus, calls);
    r.held = held.held();
    if (!r.held) return r;
    windowUsb.reset();
    windowWaits.reset();
    c.work();
    r.transfers = windowUsb.transfers();
    held.letGo();
    r.settled = settle();
    r.waitedForBus = held.waited();
    r.waitedMicros = windowWaits.micros();
    return r;
}

// A value typed over the field's last digit (or added), then Enter, then the focus leaving it.
inline void typeAndEnter(QLineEdit* e) {
    QString text = e->text();
    if (!text.isEmpty() && text.back().isDigit())
        text.back() = QChar('0' + (text.back().digitValue() + 1) % 10);
    else
        text += '1';
    e->setFocus(Qt::MouseFocusReason);
    e->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(e, &enter);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(e, &out);
}

// A switch toggled as an operator toggles it: a click on the half of the rocker that is up.
inline void toggleSwitch(controls::TzcCustomOnOff* s) {
    s->RebuildRegions();
    const QRegion& up = s->SwitchOn() ? s->OffRegion() : s->OnRegion();
    mouseClickAt(s, QPointF(up.boundingRect().center()));
}

// The operator's controls among the window's widgets (its side windows included); `picture`
// names a program's own picture buttons (worked by a click), beside the instruments' pictures.
inline std::vector<Control> operatorControls(QWidget& window, const std::function<bool(QWidget*)>& picture = {}) {
    std::vector<Control> found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const std::string name = w->objectName().toStdString();
        // The items of a radio group are worked through their group.
        if (qobject_cast<controls::TRadioGroup*>(w->parentWidget()) && qobject_cast<QAbstractButton*>(w)) continue;
        if (auto* g = qobject_cast<controls::TRadioGroup*>(w)) {
            if (g->Items().size() < 2) continue;
            found.push_back({name, "radio group", [g] {
                                 const int next = (g->ItemIndex() + 1) % int(g->Items().size());
                                 if (QRadioButton* b = g->Buttons(next)) b->click();
                             }});
        } else if (auto* c = qobject_cast<controls::TzcFlatCustomCheckBox*>(w)) {
            found.push_back({name, "check box", [c] {
                                 c->setFocus(Qt::MouseFocusReason);
                                 if (c->hasFocus()) c->Toggle();
                                 else c->setChecked(!c->Checked());
                             }});
        } else if (auto* s = qobject_cast<controls::TzcCustomOnOff*>(w)) {
            found.push_back({name, "switch", [s] { toggleSwitch(s); }});
        } else if (auto* b = qobject_cast<controls::TzcPushControl*>(w)) {
            found.push_back({name, "button", [b] { b->Click(); }});
        } else if (auto* b = qobject_cast<controls::TzcFlatCustomBtn*>(w)) {
            found.push_back({name, "button", [b] { mouseClick(b); }});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            found.push_back({name, "Qt button", [b] { b->click(); }});
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->isReadOnly()) continue;
            found.push_back({name, "entry field", [e] { typeAndEnter(e); }});
        } else if (auto* s = qobject_cast<QSlider*>(w)) {
            found.push_back({name, "track bar", [s] {
                                 s->triggerAction(s->value() < s->maximum() ? QAbstractSlider::SliderSingleStepAdd
                                                                            : QAbstractSlider::SliderSingleStepSub);
                             }});
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->count() < 2) continue;
            found.push_back({name, "combo box", [c] { c->setCurrentIndex((c->currentIndex() + 1) % c->count()); }});
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            found.push_back({name, "spin box", [s] { s->stepUp(); }});
        } else if ((picture && picture(w)) || qobject_cast<instruments::TImage*>(w)) {
            found.push_back({name, "picture button", [w] { mouseClick(w); }});
        }
    }
    return found;
}

}  // namespace testsupport
