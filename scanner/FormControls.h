// The scanner window's buttons and check boxes as its forms set them: gradient push buttons with a
// light face (white at the top to a grey, or another end colour, at the bottom, 75 bands) and a
// dark caption, and flat check boxes in the normal (sunken) frame on their panel's colour.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "controls/Gdi.h"
#include "controls/zGradBtn.h"
#include "controls/zcCheckBox.h"

namespace scanner {

// The colours of the window's panels and of the receive path's settings panel.
inline constexpr gdi::TColor kWindowColour = 0xD8E9EC;
inline constexpr gdi::TColor kSettingsColour = 0xDCDC5B;
// The least height of a push button (as the receiver's window has them).
inline constexpr int kButtonHeight = 22;

// A gradient button as the forms set it, `endColor` at the bottom of its face.
inline controls::TzGradBtn* FormButton(QWidget* parent, const QString& caption, const char* name = nullptr,
                                       gdi::TColor endColor = gdi::clMedGray) {
    auto* b = new controls::TzGradBtn(parent);
    if (name) b->setObjectName(name);
    b->setColor(gdi::clWhite);
    b->setEndColor(endColor);
    b->setFillType(controls::TzGradBtn::gVert);
    b->setBands(75);
    b->setShowFocus(false);
    b->setDefaultLook(controls::TzColorBtn::dlNone);
    b->setFontColor(gdi::clBlack);
    b->setCaption(caption);
    // Tall enough for the face's caption rectangle (5 pixels below the top, 4 above the bottom) to
    // hold a line of the window's caption font, with a few bands of the light top above it.
    b->setMinimumHeight(kButtonHeight);
    return b;
}

// A flat check box as the forms set it: the sunken box on `color`, its inside `glyphBack`.
inline controls::TzcCheckBox* FormCheckBox(QWidget* parent, const QString& caption, const char* name = nullptr,
                                           gdi::TColor color = kWindowColour, gdi::TColor glyphBack = gdi::clWhite) {
    auto* c = new controls::TzcCheckBox(parent);
    if (name) c->setObjectName(name);
    c->setFrameStyle(controls::TzcFlatCustomBtn::zcbtNormal);
    c->setColor(color);
    c->setGlyphBkColor(glyphBack);
    c->setFontColor(gdi::clBlack);
    c->setCaption(caption);
    // The box, its gap and the caption, on one line.
    const QFontMetrics m = c->fontMetrics();
    c->setMinimumSize(17 + m.horizontalAdvance(caption) + 6, std::max(17, m.height() + 4));
    c->resize(c->minimumSize());
    return c;
}

// Runs `handler` with the box's new state on each change of it (by the operator, or from code
// outside a signal blocker).
template <class Handler>
QMetaObject::Connection OnToggled(controls::TzcCheckBox* box, const QObject* context, Handler handler) {
    return QObject::connect(box, &controls::TzcCheckBox::OnClick, context,
                            [box, h = std::move(handler)] { h(box->Checked()); });
}

}  // namespace scanner
