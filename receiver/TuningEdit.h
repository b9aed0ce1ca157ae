// The entry field of the tuning controls: a digit field that types over its digits, whose
// background colour tells what became of what was typed (edited, accepted, tuner write failed,
// refused). The colour is a window-system colour value 0x00BBGGRR, readable as the property "Color".
#pragma once

#include <QPalette>

#include "controls/DigitEdit.h"
#include "controls/Gdi.h"

namespace receiver {

class TTuningEdit : public controls::TDigitEdit {
    Q_OBJECT
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)

public:
    TTuningEdit(const QString& text, int maxLength, QWidget* parent = nullptr) : controls::TDigitEdit(text, maxLength, parent) {
        setColor(gdi::clWindow);
    }

    quint32 Color() const { return fColor; }
    void setColor(quint32 c) {
        fColor = c;
        QPalette p = palette();
        p.setColor(QPalette::Base, gdi::ToQColor(c));
        setPalette(p);
    }

private:
    quint32 fColor = 0;
};

}  // namespace receiver
