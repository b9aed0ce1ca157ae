/*
 * Keeps the expert panel's controls by name and normalises each value by kind: a bar clamps to its
 * range, a radio group maps unlisted values to -1, and a check box stores 0 or 1. `Show` turns a
 * field value into what the control draws. `ExpertControls` wires each control's own `changed`
 * callback to its `changed` signal, tagged with the control's name. `show`, `move`, `change` and
 * `setRange` store through `store`, send the signal, and may run the operation registered with
 * `onChange`.
 */
#include "common/receiver/ExpertControls.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vortle::rx {

namespace {
std::string formatted(TextFormat f, int v) {
    char b[24];
    switch (f) {
    // The value is printed as unsigned uppercase hex after a dollar sign, so 255 gives "$FF".
    case TextFormat::Hex: std::snprintf(b, sizeof b, "$%X", static_cast<unsigned>(v)); break;
    case TextFormat::Decimal: std::snprintf(b, sizeof b, "%d", v); break;
    // A precision of 2 pads to at least two digits: 7 gives "07", while 123 stays "123".
    case TextFormat::TwoDigits: std::snprintf(b, sizeof b, "%.2d", v); break;
    case TextFormat::OnOff: return v ? "ON" : "OFF";
    }
    return b;
}
}  // namespace

int ExpertControl::Value() const {
    switch (kind_) {
    // The stored flag is flipped when inverted: an inverted box stored as 0 reports 1.
    case ControlKind::Check: return (value_ != 0) != inverted_ ? 1 : 0;
    case ControlKind::Text: return 0;
    default: return value_;
    }
}

void ExpertControl::store(int v) {
    switch (kind_) {
    // Using max(min_, max_) as the upper bound keeps std::clamp valid when max is below min: min 5
    // and max 2 clamp everything to 5.
    case ControlKind::Bar: v = std::clamp(v, min_, std::max(min_, max_)); break;
    // With max 3, values 0..3 select an item and 4 or -2 become -1, meaning no item.
    case ControlKind::Radio: v = v >= 0 && v <= max_ ? v : -1; break;
    case ControlKind::Check: v = v != 0 ? 1 : 0; break;
    case ControlKind::Text: break;
    }
    value_ = v;
}

void ExpertControl::Show(int value) {
    switch (kind_) {
    case ControlKind::Bar:
        store(value);
        if (numberText_) {
            // The linked text gets the clamped position, not the raw value: on a 0..10 bar, 15
            // writes "10".
            numberText_->text_ = std::to_string(value_);
            numberText_->notify();
        }
        break;
    // Inversion is applied before storing, so Value() undoes it and gives back the field value it
    // was shown.
    case ControlKind::Check: store((value != 0) != inverted_ ? 1 : 0); break;
    case ControlKind::Radio: store(value); break;
    case ControlKind::Text:
        value_ = value;
        text_ = formatted(format_, value);
        break;
    }
    notify();
}

void ExpertControl::setRange(int min, int max) {
    min_ = min;
    max_ = max;
    // The current value is stored again so it fits the new range; a radio group can drop to -1.
    store(value_);
}

ExpertControl& ExpertControls::add(std::string name, ControlKind kind, int min, int max, int initial) {
    // try_emplace builds a control only for a new name, so a repeated name throws instead of
    // replacing one.
    auto [it, fresh] = controls_.try_emplace(name, kind, min, max, initial);
    if (!fresh) throw std::logic_error("expert control added twice: " + name);
    // The callback sends the map's own key; map nodes keep their address, so the returned
    // reference stays valid.
    it->second.changed = [this, n = it->first] { changed.send(n); };
    return it->second;
}

ExpertControl& ExpertControls::addText(std::string name, TextFormat format) {
    ExpertControl& c = add(std::move(name), ControlKind::Text, 0, 0, 0);
    c.setFormat(format);
    return c;
}

ExpertControl& ExpertControls::addBar(std::string name, int min, int max, int initial, std::string numberText) {
    // The number text is registered first under its own name, so it also gets `changed`
    // forwarding.
    ExpertControl& text = addText(std::move(numberText), TextFormat::Decimal);
    ExpertControl& bar = add(std::move(name), ControlKind::Bar, min, max, initial);
    bar.linkNumberText(&text);
    return bar;
}

ExpertControl* ExpertControls::find(std::string_view name) {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : &it->second;
}
const ExpertControl* ExpertControls::find(std::string_view name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : &it->second;
}
ExpertControl& ExpertControls::operator[](std::string_view name) {
    if (ExpertControl* c = find(name)) return *c;
    throw std::logic_error("no expert control " + std::string(name));
}
const ExpertControl& ExpertControls::operator[](std::string_view name) const {
    if (const ExpertControl* c = find(name)) return *c;
    throw std::logic_error("no expert control " + std::string(name));
}

void ExpertControls::show(std::string_view name, int value) {
    // operator[] throws logic_error for an unknown name.
    ExpertControl& c = (*this)[name];
    c.store(value);
    changed.send(std::string(name));
}

void ExpertControls::showText(std::string_view name, std::string text) {
    ExpertControl& c = (*this)[name];
    c.setText(std::move(text));
    changed.send(std::string(name));
}

bool ExpertControls::move(std::string_view name, int value, Change how) {
    ExpertControl& c = (*this)[name];
    const int before = c.position();
    c.store(value);
    // Only Change::IfNew with an unchanged position returns early without a signal.
    if (c.position() == before && how == Change::IfNew) return false;
    changed.send(std::string(name));
    // A group left without an item runs nothing (as a group unchecked from code).
    return c.kind() != ControlKind::Radio || c.position() >= 0;
}

void ExpertControls::change(std::string_view name, int value, Change how) {
    if (move(name, value, how)) runOperation(name);
}

void ExpertControls::setRange(std::string_view name, int min, int max) {
    ExpertControl& c = (*this)[name];
    const int before = c.position();
    c.setRange(min, max);
    changed.send(std::string(name));
    // A bar whose position the new range moved runs its operation, as when it is moved.
    if (c.position() == before) return;
    auto op = operations_.find(name);
    if (op != operations_.end() && op->second) op->second();
}
void ExpertControls::setEnabled(std::string_view name, bool on) {
    (*this)[name].setEnabled(on);
    changed.send(std::string(name));
}
void ExpertControls::setVisible(std::string_view name, bool on) {
    (*this)[name].setVisible(on);
    changed.send(std::string(name));
}
void ExpertControls::setCaption(std::string_view name, std::string caption) {
    (*this)[name].setCaption(std::move(caption));
    changed.send(std::string(name));
}

void ExpertControls::setItems(std::string_view name, std::vector<std::string> items) {
    (*this)[name].setItems(std::move(items));
    changed.send(std::string(name));
}

void ExpertControls::onChange(std::string_view name, std::function<void()> operation) {
    // A later call replaces the earlier operation, and the name need not be added yet.
    operations_[std::string(name)] = std::move(operation);
}

}  // namespace vortle::rx
