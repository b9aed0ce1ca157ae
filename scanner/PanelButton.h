// A push button of the scanner's panels: a gradient face from white to medium grey with a dark
// caption, at least as large as its caption in the font it has now.
#pragma once

#include <QFontMetrics>

#include <algorithm>

#include "controls/zGradBtn.h"

namespace scanner {

class PanelButton : public controls::TzGradBtn {
public:
    PanelButton(const QString& caption, QWidget* parent) : TzGradBtn(parent) {
        setColor(gdi::clWhite);
        setEndColor(gdi::clMedGray);
        setFontColor(gdi::clBlack);
        setCaption(caption);
    }
    // The caption inside the face's bevels (five pixels on the left, four on the right) with a
    // little room each side.
    QSize sizeHint() const override {
        const QFontMetrics fm = fontMetrics();
        return {fm.horizontalAdvance(QString(Caption()).remove('&')) + 15, std::max(22, fm.height() + 6)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace scanner
