// The character code that the entry fields' key handlers take: 13 for Return and for the keypad's
// Enter, else the first character the key typed (0 for none).
#pragma once

#include <QKeyEvent>

namespace scanner {

inline constexpr int kEnterKey = 13;

inline int KeyChar(const QKeyEvent& e) {
    if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) return kEnterKey;
    return e.text().isEmpty() ? 0 : e.text().at(0).unicode();
}

}  // namespace scanner
