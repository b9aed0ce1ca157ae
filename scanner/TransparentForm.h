// The scanner's second window: a borderless overlay that stays on top of the main window, laid
// over the video panel when it is shown. Its colour is the transparent colour, so it draws
// nothing of its own where that colour lies: the pixels of the colour are left fully transparent
// (the window has a translucent background where the window system composes windows).
#pragma once

#include <QRect>
#include <QWidget>

#include "controls/Gdi.h"

namespace scanner {

class TTransparentForm : public QWidget {
    Q_OBJECT
public:
    // Client area at the design size.
    static constexpr int kClientWidth = 475;
    static constexpr int kClientHeight = 341;
    static constexpr gdi::TColor kColor = 0x00FF00;  // clLime

    // Made hidden, as the program makes it after the main window.
    explicit TTransparentForm(QWidget* parent = nullptr);

    gdi::TColor Color() const { return color_; }
    void setColor(gdi::TColor c);
    // The colour whose pixels are left transparent, and whether it is.
    gdi::TColor TransparentColorValue() const { return transparentColorValue_; }
    bool TransparentColor() const { return transparentColor_; }
    void setTransparentColor(bool on);

    // `ShowTransparentForm` of the main window: over `screenRect` (the video panel's place on the
    // screen, in global coordinates), shown, its colour transparent, the overlay flag set.
    void ShowOver(const QRect& screenRect);
    // Set once the main window has shown the overlay.
    bool OverlayShown() const { return overlayShown_; }

signals:
    // A click on the overlay (the main window routes it to its video view).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    gdi::TColor color_ = kColor;
    gdi::TColor transparentColorValue_ = kColor;
    bool transparentColor_ = true;
    bool overlayShown_ = false;
    bool pressed_ = false;
};

// The overlay's font: Tahoma 8, or the system's sans font of that size when Tahoma is missing.
QFont TransparentFormFont();

}  // namespace scanner
