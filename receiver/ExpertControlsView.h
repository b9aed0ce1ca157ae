// The expert panels' widgets drawn from the core's expert controls: each widget is bound to the
// control of its name; a change of the control (value, range, caption, enabled, shown) is drawn
// at once, and the operator's change of the widget goes back to the control, which runs its
// operation.
#pragma once

#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QSlider>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/receiver/ExpertControls.h"
#include "controls/RadioGroup.h"
#include "controls/zcCheckBox.h"
#include "controls/zcOnOff.h"

namespace receiver {

class ExpertControlsView {
public:
    explicit ExpertControlsView(vortle::rx::ExpertControls& controls);
    ~ExpertControlsView();

    // Each widget shows the control of its object name's kind; `name` when it differs.
    void bind(QSlider* bar, const std::string& name);
    void bind(controls::TzcCheckBox* box, const std::string& name);
    // A switch shows a control that is on or off, as a check box does.
    void bind(controls::TzcLightOnOff* sw, const std::string& name);
    void bind(controls::TRadioGroup* group, const std::string& name);
    void bind(QLabel* text, const std::string& name);
    void bind(QProgressBar* progress, const std::string& name);
    // A widget whose enabled and shown state (only) follow the control.
    void bindLook(QWidget* w, const std::string& name);

    // Draws every bound control as the core has it.
    void showAll();

private:
    struct Binding;
    void draw(const std::string& name);
    void drawBinding(const Binding& b);
    void add(std::unique_ptr<Binding> b);

    vortle::rx::ExpertControls& controls_;
    std::size_t listener_ = 0;
    std::unique_ptr<QObject> context_;
    std::multimap<std::string, std::unique_ptr<Binding>, std::less<>> bindings_;
};

}  // namespace receiver
