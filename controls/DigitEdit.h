// A numeric entry field of a fixed number of digits that takes what the operator types as the new
// value: the digits typed enter from the right, as on a calculator, the field keeping its length
// with leading zeros ("01500", then 2 typed: "00002", then 5: "00025"), so that a field typed over
// always ends with the digits typed. A run of typed digits starts afresh when the field gets the
// focus, is clicked, or the cursor is moved; Backspace takes the last digit back. Delete puts a
// '0' in place of the digits it removes (the selected ones, else the one at the cursor). Other
// characters are refused. Every other key (arrows, Enter, copy, select all) is the line edit's own.
#pragma once

#include <QLineEdit>

namespace controls {

class TDigitEdit : public QLineEdit {
    Q_OBJECT

public:
    TDigitEdit(const QString& text, int maxLength, QWidget* parent = nullptr);
    explicit TDigitEdit(QWidget* parent = nullptr) : TDigitEdit(QString(), 32767, parent) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The characters from `from` to `to` (exclusive) replaced by `with`, as the operator's edit.
    void replaceRange(int from, int to, const QString& with, int cursorAfter);
    // The number of digits the field holds: its maximum length, or its text's for a field without one.
    int digits() const;

    bool entering_ = false;  // a run of typed digits is going on
};

}  // namespace controls
