// The expert panel's controls as the core keeps them: each control (bar, check box, radio group,
// text) by the name the panel gives it, with its value, range, caption and whether it is enabled
// and shown. Register fields read into them and written from them (they are the field set's
// controls); the panel draws them whenever they change and hands the operator's changes back.
//
// Two ways to change a control's value, as on the panel: `show` sets it quietly (a read-back);
// `change` sets it and, when the value is new, runs the operation the control stands for, as the
// operator's change does.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/receiver/Change.h"
#include "common/receiver/Signal.h"
#include "hwaccess/regfields/RegisterField.h"

namespace vortle::rx {

enum class ControlKind { Bar, Check, Radio, Text };

// How a text control writes the field's value.
enum class TextFormat { Hex, Decimal, TwoDigits, OnOff };

class ExpertControl final : public hw::regfields::FieldControl {
public:
    ExpertControl(ControlKind kind, int min, int max, int initial) : kind_(kind), min_(min), max_(max) {
        store(initial);
    }

    ControlKind kind() const { return kind_; }
    // The field's value the control gives (a bar's position, an item, 1 for a box that is checked,
    // or not checked when inverted).
    int Value() const override;
    // The control shows a field's value (clamped on a bar, no item for a value the group does not
    // list); runs nothing.
    void Show(int value) override;

    // What the panel draws: a bar's position, the item (-1 none), the check state, the text.
    int position() const { return value_; }
    bool checked() const { return value_ != 0; }
    const std::string& text() const { return text_; }
    int min() const { return min_; }
    int max() const { return max_; }
    bool enabled() const { return enabled_; }
    bool visible() const { return visible_; }
    const std::string& caption() const { return caption_; }

    // ---- set up by the core ----
    void setInverted(bool v) { inverted_ = v; }
    void setFormat(TextFormat f) { format_ = f; }
    void setRange(int min, int max);
    void setEnabled(bool v) {
        enabled_ = v;
        enabledSet_ = true;
    }
    void setVisible(bool v) {
        visible_ = v;
        visibleSet_ = true;
    }
    // Whether the core decides the enabled or shown state (otherwise the panel keeps its own).
    bool enabledSet() const { return enabledSet_; }
    bool visibleSet() const { return visibleSet_; }
    void setCaption(std::string c) { caption_ = std::move(c); }
    void setText(std::string t) { text_ = std::move(t); }
    // A group's item captions, when the core names them (empty: the panel's own).
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    // The position, item or check state itself (no field semantics), normalised as the control does.
    void store(int v);
    // The text beside a bar that a field's read-back writes the bar's position into.
    void linkNumberText(ExpertControl* text) { numberText_ = text; }

    // Told after every change of what the panel draws.
    std::function<void()> changed;

private:
    void notify() {
        if (changed) changed();
    }
    ControlKind kind_;
    int min_ = 0, max_ = 0;  // bar range; a group's items are 0..max
    int value_ = 0;
    bool inverted_ = false;
    TextFormat format_ = TextFormat::Hex;
    std::string text_;
    bool enabled_ = true;
    bool visible_ = true;
    bool enabledSet_ = false;
    bool visibleSet_ = false;
    std::string caption_;
    ExpertControl* numberText_ = nullptr;
    std::vector<std::string> items_;
};

class ExpertControls {
public:
    // Adds a control (a radio group's max is its last item).
    ExpertControl& add(std::string name, ControlKind kind, int min, int max, int initial);
    ExpertControl& addText(std::string name, TextFormat format = TextFormat::Hex);
    // A bar and the text beside it that its read-backs write its position into.
    ExpertControl& addBar(std::string name, int min, int max, int initial, std::string numberText);
    ExpertControl* find(std::string_view name);
    const ExpertControl* find(std::string_view name) const;
    ExpertControl& operator[](std::string_view name);
    const ExpertControl& operator[](std::string_view name) const;
    int value(std::string_view name) const { return (*this)[name].position(); }
    bool checked(std::string_view name) const { return (*this)[name].checked(); }

    // Quiet: the value shown, nothing run.
    void show(std::string_view name, int value);
    void showText(std::string_view name, std::string text);
    // The value set; a new value (or any value the operator gives) runs the control's operation.
    void change(std::string_view name, int value, Change how = Change::IfNew);
    // The value set as change() sets it, its operation not run: whether change() would run it.
    bool move(std::string_view name, int value, Change how = Change::IfNew);
    // Range, enabled and shown state, caption (drawn at once). A range that moves a bar's position
    // runs the bar's operation.
    void setRange(std::string_view name, int min, int max);
    void setEnabled(std::string_view name, bool on);
    void setVisible(std::string_view name, bool on);
    void setCaption(std::string_view name, std::string caption);
    void setItems(std::string_view name, std::vector<std::string> items);
    // The operation a change of the control runs.
    void onChange(std::string_view name, std::function<void()> operation);
    // The operator's change of the control (from the panels): as change() with Change::Always,
    // made by `operatorChanges` when set (the core runs its operation's bus work in its turn).
    void operatorChange(std::string_view name, int value) {
        if (operatorChanges) operatorChanges(name, value);
        else change(name, value, Change::Always);
    }
    std::function<void(std::string_view, int)> operatorChanges;
    // The control's operation run (after move()).
    void runOperation(std::string_view name) {
        if (auto op = operations_.find(name); op != operations_.end() && op->second) op->second();
    }

    template <class F>
    void forEach(F&& f) const {
        for (const auto& [name, c] : controls_) f(name, c);
    }

    // A control changed what the panel draws (its name).
    Signal<const std::string&> changed;

private:
    std::map<std::string, ExpertControl, std::less<>> controls_;
    std::map<std::string, std::function<void()>, std::less<>> operations_;
};

}  // namespace vortle::rx
