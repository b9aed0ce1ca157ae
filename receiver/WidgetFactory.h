// Small helpers of the window's concerns: controls created with their object names.
#pragma once

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "controls/RadioGroup.h"
#include "controls/zGradBtn.h"
#include "controls/zLed.h"
#include "controls/zcCheckBox.h"
#include "controls/zcOnOff.h"
#include "receiver/ImageSwitch.h"

namespace receiver {

template <class W>
W* named(W* w, const QString& name) {
    w->setObjectName(name);
    if (QWidget* p = w->parentWidget())
        if (p->layout()) p->layout()->addWidget(w);
    return w;
}

inline QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text = {}) {
    return named(new QLabel(text, parent), name);
}
// A button's caption, the button at least as wide as the caption needs in bold, as focus draws it
// (a caption from the settings or the stream may be longer than the one it was made with),
// `narrowest` to `widest` pixels.
inline void setButtonCaption(controls::TzGradBtn* b, const QString& caption, int widest = 200, int narrowest = 60) {
    b->setCaption(caption);
    b->FitCaption(narrowest, widest);
}
// The forms' face of a gradient button: white at the top to medium grey at the bottom in 75
// vertical bands, the caption in the dark window-text colour.
inline void formsFace(controls::TzGradBtn* b) {
    b->setColor(gdi::clWhite);
    b->setEndColor(gdi::clMedGray);
    b->setFillType(controls::TzGradBtn::gVert);
    b->setBands(75);
    b->setFontColor(gdi::clWindowText);
}
inline controls::TzGradBtn* makeButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = named(new controls::TzGradBtn(parent), name);
    formsFace(b);
    setButtonCaption(b, caption);
    return b;
}
inline controls::TRadioGroup* makeRadio(QWidget* parent, const QString& name, const QStringList& items) {
    auto* r = named(new controls::TRadioGroup(parent), name);
    r->setItems(items);
    // Long lists in two columns keep the panels low.
    if (items.size() > 12) r->setColumns(2);
    return r;
}
inline QSlider* makeTrackBar(QWidget* parent, const QString& name, int min, int max) {
    auto* s = named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    return s;
}
inline controls::TzcCheckBox* makeCheck(QWidget* parent, const QString& name, const QString& caption) {
    auto* c = named(new controls::TzcCheckBox(parent), name);
    // The forms' look: the box always drawn sunken, not only under the pointer.
    c->setFrameStyle(controls::TzcCheckBox::zcbtNormal);
    c->setCaption(caption);
    c->setMinimumSize(std::max(60, c->fontMetrics().horizontalAdvance(caption) + 24), 18);
    return c;
}
inline controls::TzLed* makeLed(QWidget* parent, const QString& name) {
    auto* l = named(new controls::TzLed(parent), name);
    l->setFixedSize(16, 16);
    return l;
}
inline controls::TzLed* makeStatusLed(QWidget* parent, const QString& name) {
    auto* l = named(new controls::TzLed(parent), name);
    controls::MakeStatusLed(l);
    return l;
}
// An on/off switch with lamp as the forms set it: the rocker of size 1 above its caption, the
// lamp's green colours, the switch as wide as its caption needs in bold (as focus draws it).
inline controls::TzcLightOnOff* makeLampSwitch(QWidget* parent, const QString& name, const QString& caption,
                                               bool on) {
    auto* s = named(new controls::TzcLightOnOff(parent), name);
    s->setCaption(caption);
    QFont bold = s->font();
    bold.setBold(true);
    s->setFixedSize(std::clamp(QFontMetrics(bold).horizontalAdvance(caption) + 4, 45, 60), 57);
    s->setSwitchOn(on);
    return s;
}
inline TImageSwitch* makeSwitch(QWidget* parent, const QString& name) {
    auto* s = new TImageSwitch(name, parent);
    if (parent && parent->layout()) parent->layout()->addWidget(s);
    return s;
}
inline QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& text = {}) {
    return named(new QLineEdit(text, parent), name);
}
template <class Panel = QFrame>
Panel* makePanel(QWidget* parent, const QString& name, QLayout* layout) {
    auto* f = new Panel(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setLayout(layout);
    return f;
}

}  // namespace receiver
