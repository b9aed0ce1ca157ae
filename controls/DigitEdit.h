// A numeric entry field that types over its digits, as a masked edit does: a typed digit replaces
// the digit at the cursor (the first selected one when there is a selection) and the cursor moves
// on; at the end of a field that is not full yet the digit is added. Backspace and Delete put a
// '0' in place of the digits they remove, so the field keeps its length. Other characters are
// refused. What the field does with every other key (arrows, Enter, copy, select all) is the
// line edit's own.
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

private:
    // The characters from `from` to `to` (exclusive) replaced by `with`, as the operator's edit.
    void replaceRange(int from, int to, const QString& with, int cursorAfter);
};

}  // namespace controls
