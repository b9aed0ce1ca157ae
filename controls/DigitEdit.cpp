#include "controls/DigitEdit.h"

#include <QKeyEvent>

namespace controls {

TDigitEdit::TDigitEdit(const QString& text, int maxLength, QWidget* parent) : QLineEdit(text, parent) {
    setMaxLength(maxLength);
}

void TDigitEdit::replaceRange(int from, int to, const QString& with, int cursorAfter) {
    if (isReadOnly()) return;
    // Through the selection, so that the change is the operator's (undo, textEdited).
    setSelection(from, to - from);
    insert(with);
    setCursorPosition(cursorAfter);
}

void TDigitEdit::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const QString typed = e->text();
    const int length = static_cast<int>(text().size());
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    if (mods == Qt::NoModifier && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) {
        e->accept();
        if (hasSelectedText()) {
            const int n = static_cast<int>(selectedText().size());
            replaceRange(at, at + n, QString(n, '0'), at);
        } else if (e->key() == Qt::Key_Backspace && at > 0) {
            replaceRange(at - 1, at, "0", at - 1);
        } else if (e->key() == Qt::Key_Delete && at < length) {
            replaceRange(at, at + 1, "0", at);
        }
        return;
    }
    if (mods != Qt::NoModifier || typed.size() != 1 || !typed.at(0).isPrint()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    const QChar c = typed.at(0);
    if (!c.isDigit() || c.unicode() > '9') return;
    if (at < length) replaceRange(at, at + 1, typed, at + 1);
    else if (length < maxLength()) replaceRange(at, at, typed, at + 1);
    else deselect();
}

}  // namespace controls
