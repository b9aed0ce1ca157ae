/*
 * Each key press becomes a whole new text for the field, applied through replaceRange, so every
 * change goes through the line edit's own editing. entering_ ties digit keys into one run: a digit
 * sets it, while focus, a click, a wiped selection, Delete and any key passed on to QLineEdit
 * clear it.
 */
#include "controls/DigitEdit.h"

#include <QKeyEvent>

#include <algorithm>

namespace controls {

TDigitEdit::TDigitEdit(const QString& text, int maxLength, QWidget* parent) : QLineEdit(text, parent) {
    setMaxLength(maxLength);
}

int TDigitEdit::digits() const {
    // 32767 is QLineEdit's default maximum length, read here as no limit set: then the text's
    // length counts, and empty text gives 1.
    return maxLength() < 32767 ? maxLength() : std::max(1, static_cast<int>(text().size()));
}

void TDigitEdit::replaceRange(int from, int to, const QString& with, int cursorAfter) {
    if (isReadOnly()) return;
    // Through the selection, so that the change is the operator's (undo, textEdited).
    setSelection(from, to - from);
    insert(with);
    setCursorPosition(cursorAfter);
}

void TDigitEdit::focusInEvent(QFocusEvent* e) {
    entering_ = false;
    QLineEdit::focusInEvent(e);
}

void TDigitEdit::mousePressEvent(QMouseEvent* e) {
    entering_ = false;
    QLineEdit::mousePressEvent(e);
}

void TDigitEdit::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const QString typed = e->text();
    const int length = static_cast<int>(text().size());
    // Neither key ever reaches QLineEdit. Backspace keeps entering_, so digits typed after it
    // continue the run: "00025" becomes "00002", with the cursor at the end.
    if (mods == Qt::NoModifier && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) {
        e->accept();
        const int at = hasSelectedText() ? selectionStart() : cursorPosition();
        if (hasSelectedText()) {
            const int n = static_cast<int>(selectedText().size());
            // The selection becomes as many zeros: "12345" with "23" selected gives "10045".
            replaceRange(at, at + n, QString(n, '0'), at);
            entering_ = false;
        } else if (e->key() == Qt::Key_Backspace && length > 0) {
            // The last digit taken back: the others move right.
            replaceRange(0, length, ("0" + text().left(length - 1)).right(length), length);
        } else if (e->key() == Qt::Key_Delete && at < length) {
            replaceRange(at, at + 1, "0", at);
            entering_ = false;
        }
        return;
    }
    if (mods != Qt::NoModifier || typed.size() != 1 || !typed.at(0).isPrint()) {
        // A key of the line edit's own (a cursor move ends a run of typed digits).
        entering_ = false;
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    const QChar c = typed.at(0);
    // isDigit also accepts the digits of other scripts, whose codes lie above '9', so those are
    // refused as well.
    if (!c.isDigit() || c.unicode() > '9' || isReadOnly()) return;
    const int n = digits();
    const QString before = entering_ && !hasSelectedText() ? text() : QString(n, '0');
    // With n = 5 and a new run, "00000" + "2" = "000002", and right(5) gives "00002"; a 5 typed
    // next in the run gives "00025". rightJustified pads a text shorter than n.
    replaceRange(0, length, (before + c).right(n).rightJustified(n, '0'), n);
    entering_ = true;
}

}  // namespace controls
