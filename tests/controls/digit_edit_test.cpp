// The digit field types over its digits as a masked edit does; one table of typed keys from a
// starting text and cursor (or selection) to the text, the cursor and the edits the field reports.
#include "controls/DigitEdit.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>


using controls::TDigitEdit;

namespace {

void press(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// Typed characters, or a key by name: "<bs>", "<del>", "<left>".
void type(QWidget* w, const QString& keys) {
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.mid(i).startsWith("<bs>")) press(w, Qt::Key_Backspace), i += 3;
        else if (keys.mid(i).startsWith("<del>")) press(w, Qt::Key_Delete), i += 4;
        else if (keys.mid(i).startsWith("<left>")) press(w, Qt::Key_Left), i += 5;
        else {
            const QChar c = keys.at(i);
            press(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
        }
    }
}

}  // namespace

TEST(DigitEdit, TypesOverItsDigits) {
    ctltest::app();
    struct Case {
        const char* what;
        QString start;
        int maxLength, cursor, selectFrom, selectLength;
        QString keys;
        QString text;
        int cursorAfter;
        int edits;  // textEdited signals
    } cases[] = {
        {"a full field: digits replace from the cursor", "10491500", 8, 4, -1, 0, "75", "10497500", 6, 2},
        {"from the start, a whole new number", "01255000", 8, 0, -1, 0, "10491250", "10491250", 8, 8},
        {"at the end of a full field nothing more goes in", "10491500", 8, 8, -1, 0, "9", "10491500", 8, 0},
        {"a field not full yet takes digits at its end", "1500", 5, 4, -1, 0, "0", "15000", 5, 1},
        {"select all, then the new number", "01255000", 8, 0, 0, 8, "10491500", "10491500", 8, 8},
        {"a selection: the first selected digit replaced, no digit lost", "10491500", 8, 0, 5, 3, "2", "10491200", 6, 1},
        {"letters and signs are refused", "10491500", 8, 2, -1, 0, "a-", "10491500", 2, 0},
        {"backspace puts a 0 left of the cursor and moves left", "10491500", 8, 6, -1, 0, "<bs><bs>", "10490000", 4, 2},
        {"delete puts a 0 at the cursor", "10491500", 8, 4, -1, 0, "<del>", "10490500", 4, 1},
        {"delete of a selection", "10491500", 8, 0, 2, 3, "<del>", "10000500", 2, 1},
        {"the arrows move the cursor as in any edit", "10491500", 8, 8, -1, 0, "<left><left>9", "10491590", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDigitEdit e(c.start, c.maxLength);
        int edited = 0;
        QObject::connect(&e, &QLineEdit::textEdited, [&edited] { ++edited; });
        if (c.selectFrom >= 0) e.setSelection(c.selectFrom, c.selectLength);
        else e.setCursorPosition(c.cursor);
        type(&e, c.keys);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.cursorPosition(), c.cursorAfter);
        EXPECT_EQ(edited, c.edits);
        EXPECT_EQ(e.isModified(), c.edits > 0);
    }
}

TEST(DigitEdit, AReadOnlyFieldKeepsItsText) {
    ctltest::app();
    TDigitEdit e("10491500", 8);
    e.setReadOnly(true);
    e.setCursorPosition(0);
    type(&e, "99<bs><del>");
    EXPECT_EQ(e.text(), "10491500");
}
