// Window controls as register-field controls: showing sets them with their signals blocked, so no
// change or click handler runs; values outside a control's range are clamped (bars) or select no
// item (radio groups).
#pragma once

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <functional>

#include "controls/RadioGroup.h"
#include "controls/zcCheckBox.h"
#include "hwaccess/regfields/RegisterField.h"

namespace receiver {

class SliderField : public hw::regfields::FieldControl {
public:
    SliderField(QSlider* bar, QLabel* text = nullptr) : bar_(bar), text_(text) {}
    int Value() const override { return bar_->value(); }
    void Show(int value) override {
        {
            QSignalBlocker block(bar_);
            bar_->setValue(std::clamp(value, bar_->minimum(), bar_->maximum()));
        }
        if (text_) text_->setText(QString::number(bar_->value()));
    }

private:
    QSlider* bar_;
    QLabel* text_;
};

class RadioField : public hw::regfields::FieldControl {
public:
    explicit RadioField(controls::TRadioGroup* group) : group_(group) {}
    int Value() const override { return group_->ItemIndex(); }
    void Show(int value) override {
        QSignalBlocker block(group_);
        group_->setItemIndex(value >= 0 && value < group_->Items().size() ? value : -1);
    }

private:
    controls::TRadioGroup* group_;
};

// A check box for a one-bit field; inverted: checked while the bit is clear.
class CheckField : public hw::regfields::FieldControl {
public:
    CheckField(controls::TzcCheckBox* box, bool inverted = false) : box_(box), inverted_(inverted) {}
    int Value() const override { return box_->Checked() != inverted_ ? 1 : 0; }
    void Show(int value) override {
        QSignalBlocker block(box_);
        box_->setChecked((value != 0) != inverted_);
    }

private:
    controls::TzcCheckBox* box_;
    bool inverted_;
};

// A text that shows the field through a format (read-only).
class TextField : public hw::regfields::FieldControl {
public:
    TextField(QLabel* label, std::function<QString(int)> format) : label_(label), format_(std::move(format)) {}
    int Value() const override { return 0; }
    void Show(int value) override {
        const QString text = format_(value);
        if (label_->text() != text) label_->setText(text);
    }

private:
    QLabel* label_;
    std::function<QString(int)> format_;
};

inline QString HexText(int value) { return QStringLiteral("$%1").arg(value, 0, 16).toUpper(); }

}  // namespace receiver
