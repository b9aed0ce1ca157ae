/*
 * Implements the overlay window as a frameless, always-on-top tool window with a translucent
 * background. It paints its whole client area in one colour, or clears it to full transparency
 * when that colour equals the transparent colour and transparency is on. Both setters repaint only
 * when the value changes. ShowOver places the window, shows it and sets the overlay flag. A left
 * press followed by a release inside the window emits clicked.
 */
#include "scanner/TransparentForm.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace scanner {

QFont TransparentFormFont() {
    QFont f;
    if (QFontDatabase::families().contains("Tahoma", Qt::CaseInsensitive)) {
        f.setFamily("Tahoma");
    } else {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPointSize(8);
    return f;
}

TTransparentForm::TTransparentForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("TransparentForm");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(TransparentFormFont());
    resize(kClientWidth, kClientHeight);
}

void TTransparentForm::setColor(gdi::TColor c) {
    if (c == color_) return;
    color_ = c;
    update();
}

void TTransparentForm::setTransparentColor(bool on) {
    if (on == transparentColor_) return;
    transparentColor_ = on;
    update();
}

void TTransparentForm::ShowOver(const QRect& screenRect) {
    setGeometry(screenRect);
    show();
    setTransparentColor(true);
    overlayShown_ = true;
}

void TTransparentForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode writes the fill's alpha exactly, so a transparent fill erases the pixels instead
    // of blending over what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The form's colour fills it; where it is the transparent colour nothing is left.
    const bool clear = transparentColor_ && color_ == transparentColorValue_;
    p.fillRect(rect(), clear ? QColor(Qt::transparent) : gdi::ToQColor(color_));
}

void TTransparentForm::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TTransparentForm::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this window and a left release inside its rect; pressed_ is
    // cleared on every release, so a release with any button ends the press.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (click) emit clicked();
}

}  // namespace scanner
