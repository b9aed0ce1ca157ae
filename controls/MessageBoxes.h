// The programs' message boxes: modal boxes titled with the program's name, each wide enough for
// the title bar that a window manager draws around it to show that name whole, and the message
// sink that shows them.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

#include <string>

#include "platform/MessageSink.h"

namespace controls {

// A message box whose width leaves its title whole in a window manager's title bar. The box
// sizes itself to its text and buttons; a title bar also holds the window's icon and its buttons
// (iconify, maximise, close) and often centres the title between them in a bold font, so a box
// as narrow as a short message shows its title cut ("Min…tle"). The box reserves, in its layout,
// the least width that shows the title whole there, so that it takes its final size before it is
// mapped and never changes it under the window manager's hands.
class TitledMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // Least width for a title bar to show `title` whole, centred between the icon and buttons on
    // both of its sides, with `font` as the base of the title bar's font (no wider than `limit`).
    static int WidthForTitle(const QString& title, const QFont& font, int limit);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reserveTitleWidth();
    QSpacerItem* titleRoom_ = nullptr;
};

// Shows a modal box titled `title` with one OK button; returns when it is closed. GUI thread only.
void ShowMessageBox(const QString& title, const QString& text, QMessageBox::Icon icon);

// How a program's boxes show a message's kind: by their icon (critical, warning, information), or
// every one as information (the tools).
enum class BoxIcons { ByKind, Information };

// The message sink of the programs: boxes titled with the program's name. show() returns once the
// box is closed; called from another thread, the box is shown on the GUI thread while the caller
// waits. notify() leaves a box open and waits for nobody.
class DialogMessageSink final : public platform::MessageSink {
public:
    explicit DialogMessageSink(QString title, BoxIcons icons = BoxIcons::ByKind)
        : title_(std::move(title)), icons_(icons) {}
    void show(const std::string& text, platform::MessageKind kind) override;
    void notify(const std::string& text, platform::MessageKind kind) override;

private:
    QMessageBox::Icon iconOf(platform::MessageKind kind) const;

    QString title_;
    BoxIcons icons_;
};

}  // namespace controls
