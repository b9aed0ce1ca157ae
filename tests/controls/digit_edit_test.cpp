// The digit field takes the digits typed as its new value, entering from the right; one table of
// typed keys from a starting text and cursor (or selection) to the text, the cursor and the edits
// the field reports.
#include "controls/DigitEdit.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>


using controls::TDigitEdit;

namespace {

// This press shadows ctltest's mouse press for the rest of the file. It sends only a KeyPress,
// never the release.
void press(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// Typed characters, or a key by name: "<bs>", "<del>", "<left>".
void type(QWidget* w, const QString& keys) {
    // After a named key, i jumps to the tag's last character and the loop's ++i moves past it:
    // "<bs>" is 4 characters, so i += 3.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.mid(i).startsWith("<bs>")) press(w, Qt::Key_Backspace), i += 3;
        else if (keys.mid(i).startsWith("<del>")) press(w, Qt::Key_Delete), i += 4;
        else if (keys.mid(i).startsWith("<left>")) press(w, Qt::Key_Left), i += 5;
        else {
            const QChar c = keys.at(i);
            // A digit gets its own key code, from Key_0 upward. Any other character is sent as
            // Key_A with that character as text, so the field sees non-digit input.
            press(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
        }
    }
}

}  // namespace

TEST(DigitEdit, TypedDigitsBecomeTheValue) {
    ctltest::app();
    struct Case {
        const char* what;
        QString start;
        int maxLength, cursor, selectFrom, selectLength;
        QString keys;
        QString text;
        int cursorAfter;
        // cursor is used only when selectFrom is -1.
        int edits;  // textEdited signals
    } cases[] = {
        {"the field ends with the digits typed, wherever the cursor was", "01500", 5, 0, -1, 0, "1500", "01500", 5, 4},
        {"the same from the middle of the field", "01500", 5, 3, -1, 0, "1500", "01500", 5, 4},
        {"fewer digits than the field: leading zeros", "01255000", 8, 2, -1, 0, "333", "00000333", 8, 3},
        {"a whole new number", "01255000", 8, 0, -1, 0, "10491250", "10491250", 8, 8},
        {"select all, then the new number", "01255000", 8, 0, 0, 8, "10491500", "10491500", 8, 8},
        {"select all, then fewer digits", "01500", 5, 0, 0, 5, "333", "00333", 5, 3},
        {"a selection starts a new number too", "10491500", 8, 0, 5, 3, "2", "00000002", 8, 1},
        {"more digits than the field: the last ones stay", "01500", 5, 0, -1, 0, "123456", "23456", 5, 6},
        {"a field not full yet: as many digits as it may hold", "1500", 5, 4, -1, 0, "7", "00007", 5, 1},
        {"letters and signs are refused", "10491500", 8, 2, -1, 0, "a-", "10491500", 2, 0},
        {"backspace takes the last digit typed back", "01500", 5, 0, -1, 0, "157<bs>", "00015", 5, 4},
        {"delete puts a 0 at the cursor", "10491500", 8, 4, -1, 0, "<del>", "10490500", 4, 1},
        {"delete of a selection", "10491500", 8, 0, 2, 3, "<del>", "10000500", 2, 1},
        {"a cursor move starts a new number", "01500", 5, 0, -1, 0, "15<left>2", "00002", 5, 3},
    };
    // For example, "01255000" with 333 typed gives 00000333: the run is right-aligned,
    // zero-filled, and reports three edits. Typing 123456 into a 5-digit field keeps only the last
    // five, 23456.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDigitEdit e(c.start, c.maxLength);
        int edited = 0;
        QObject::connect(&e, &QLineEdit::textEdited, [&edited] { ++edited; });
        // A selection replaces the cursor placement; setSelection also moves the cursor.
        if (c.selectFrom >= 0) e.setSelection(c.selectFrom, c.selectLength);
        else e.setCursorPosition(c.cursor);
        type(&e, c.keys);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.cursorPosition(), c.cursorAfter);
        EXPECT_EQ(edited, c.edits);
        // isModified must be true exactly when at least one textEdited fired.
        EXPECT_EQ(e.isModified(), c.edits > 0);
    }
}

// The operator's way: a click in the field, or Ctrl+A, then the digits.
TEST(DigitEdit, AClickOrSelectAllThenDigitsReplaceTheValue) {
    ctltest::app();
    TDigitEdit e("01500", 5);
    e.resize(80, 24);
    // The click starts a new run: typing 1500 gives 01500, and then 3 shifts in from the right to
    // give 15003.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 12), QPointF(2, 12), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&e, &click);
    type(&e, "1500");
    EXPECT_EQ(e.text(), "01500");
    type(&e, "3");  // the run goes on
    EXPECT_EQ(e.text(), "15003");
    // Ctrl+A selects the whole text, and the next digits start a new run, so 2000 becomes 02000.
    press(&e, Qt::Key_A, "\x01", Qt::ControlModifier);
    EXPECT_EQ(e.selectedText(), "15003");
    type(&e, "2000");
    EXPECT_EQ(e.text(), "02000");
}

TEST(DigitEdit, AReadOnlyFieldKeepsItsText) {
    ctltest::app();
    TDigitEdit e("10491500", 8);
    e.setReadOnly(true);
    e.setCursorPosition(0);
    // On a read-only field, digits, backspace and delete all leave the text unchanged.
    type(&e, "99<bs><del>");
    EXPECT_EQ(e.text(), "10491500");
}
