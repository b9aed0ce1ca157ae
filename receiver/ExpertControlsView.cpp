/*
 * Ties widgets to the core's expert controls by name in both directions. Each bind records a
 * Binding and draws it at once from the control's present state. For widgets the operator can
 * change, it also routes that change to operatorChange under the same name. The controls' changed
 * signal redraws every binding of the changed name, so several widgets may share one control.
 * Text, progress and look bindings only draw.
 */
#include "receiver/ExpertControlsView.h"

#include <QFont>

#include "receiver/ViewSync.h"

namespace receiver {

using vortle::rx::ExpertControl;

// Kind picks the static cast in drawBinding, so it must match the type the widget was bound as;
// the widget is not owned here.
struct ExpertControlsView::Binding {
    enum class Kind { Bar, Check, Switch, Radio, Text, Progress, Look } kind;
    QWidget* widget;
    std::string name;
};

// context_ is handed to every onOperator connection as its context object.
ExpertControlsView::ExpertControlsView(vortle::rx::ExpertControls& controls)
    : controls_(controls), context_(std::make_unique<QObject>()) {
    // The listener is removed in the destructor, so no draw reaches a view that is gone.
    listener_ = controls_.changed.connect([this](const std::string& name) { draw(name); });
}

ExpertControlsView::~ExpertControlsView() { controls_.changed.disconnect(listener_); }

// Drawn before it is stored, so the widget shows the control's state from the moment it is bound,
// ahead of any change signal.
void ExpertControlsView::add(std::unique_ptr<Binding> b) {
    drawBinding(*b);
    bindings_.emplace(b->name, std::move(b));
}

void ExpertControlsView::bind(QSlider* bar, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Bar, bar, name}));
    onOperator(bar, &QSlider::valueChanged, context_.get(),
               [this, bar, name] { controls_.operatorChange(name, bar->value()); });
}

void ExpertControlsView::bind(controls::TzcCheckBox* box, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Check, box, name}));
    onOperator(box, &controls::TzcCheckBox::OnClick, context_.get(),
               [this, box, name] { controls_.operatorChange(name, box->Checked() ? 1 : 0); });
}

void ExpertControlsView::bind(controls::TzcLightOnOff* sw, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Switch, sw, name}));
    onOperator(sw, &controls::TzcLightOnOff::OnClick, context_.get(),
               [this, sw, name] { controls_.operatorChange(name, sw->SwitchOn() ? 1 : 0); });
}

void ExpertControlsView::bind(controls::TRadioGroup* group, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Radio, group, name}));
    onOperator(group, &controls::TRadioGroup::OnClick, context_.get(),
               [this, group, name] { controls_.operatorChange(name, group->ItemIndex()); });
}

void ExpertControlsView::bind(QLabel* text, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Text, text, name}));
}

void ExpertControlsView::bind(QProgressBar* progress, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Progress, progress, name}));
}

void ExpertControlsView::bindLook(QWidget* w, const std::string& name) {
    add(std::make_unique<Binding>(Binding{Binding::Kind::Look, w, name}));
}

void ExpertControlsView::draw(const std::string& name) {
    // A multimap, so one name can draw several widgets; a name with no binding draws nothing.
    auto [from, to] = bindings_.equal_range(name);
    for (auto it = from; it != to; ++it) drawBinding(*it->second);
}

void ExpertControlsView::showAll() {
    for (const auto& [name, b] : bindings_) drawBinding(*b);
}

void ExpertControlsView::drawBinding(const Binding& b) {
    const ExpertControl* c = controls_.find(b.name);
    // A binding whose name has no control keeps the state the widget was built with.
    if (!c) return;
    const Showing quiet;
    QWidget* w = b.widget;
    switch (b.kind) {
    case Binding::Kind::Bar: {
        auto* bar = static_cast<QSlider*>(w);
        // The range is set before the value so the value is not clamped to the old range. A bar
        // built as 0..7, with a control of range 0..255 at 200, would otherwise be held at 7.
        if (bar->minimum() != c->min() || bar->maximum() != c->max()) bar->setRange(c->min(), c->max());
        bar->setValue(c->position());
        break;
    }
    case Binding::Kind::Check: {
        auto* box = static_cast<controls::TzcCheckBox*>(w);
        box->setChecked(c->checked());
        if (!c->caption().empty()) box->setCaption(QString::fromStdString(c->caption()));
        break;
    }
    case Binding::Kind::Switch:
        static_cast<controls::TzcLightOnOff*>(w)->setSwitchOn(c->checked());
        break;
    case Binding::Kind::Radio: {
        auto* group = static_cast<controls::TRadioGroup*>(w);
        // An empty item list keeps the group's own items. Items are replaced only when they
        // differ, and before the index, so the index refers to the new list.
        if (!c->items().empty()) {
            QStringList items;
            for (const std::string& i : c->items()) items << QString::fromStdString(i);
            if (group->Items() != items) group->setItems(items);
        }
        group->setItemIndex(c->position());
        break;
    }
    case Binding::Kind::Text: {
        auto* label = static_cast<QLabel*>(w);
        const QString text = QString::fromStdString(c->text());
        // setText runs only on a real change, so an unchanged read-out is left alone.
        if (label->text() != text) label->setText(text);
        break;
    }
    case Binding::Kind::Progress: {
        auto* p = static_cast<QProgressBar*>(w);
        p->setRange(c->min(), c->max());
        p->setValue(c->position());
        break;
    }
    // A look binding draws nothing of its own; only the enabled and shown state below applies to
    // it.
    case Binding::Kind::Look:
        break;
    }
    // Enabled and shown are applied only when the control has set them. isHidden() equal to
    // visible() means the widget differs from the control, so setVisible runs only then.
    if (c->enabledSet()) w->setEnabled(c->enabled());
    if (c->visibleSet() && w->isHidden() == c->visible()) w->setVisible(c->visible());
}

}  // namespace receiver
