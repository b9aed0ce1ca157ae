// LED indicator: a lamp lit or dark in one of eight colours or a colour the
// window supplies, round, square or plain round, on the steel pattern or the
// parent's colour. It can blink by itself or light up for a given time.
//
// The lit state is the property `Lit` (the class library calls it Enabled;
// QWidget's own enabled state is left alone).
#pragma once

#include "controls/Gdi.h"

#include <QWidget>

class QTimer;

namespace controls {

class TzLed : public QWidget {
    Q_OBJECT
public:
    enum LedStyleType { lstRound, lstSquare, lstSimpleRound };
    Q_ENUM(LedStyleType)
    enum LedColorType { lctRed, lctBlue, lctGreen, lctyellow, lctMangenta, lctGrey, lctCyan, lctWhite, lctUser };
    Q_ENUM(LedColorType)

    Q_PROPERTY(bool Lit READ Lit WRITE setLit)
    Q_PROPERTY(LedColorType LEDColor READ LEDColor WRITE setLEDColor)
    Q_PROPERTY(LedStyleType LedStyle READ LedStyle WRITE setLedStyle)
    Q_PROPERTY(bool SteelLook READ SteelLook WRITE setSteelLook)
    Q_PROPERTY(bool Blink READ Blink WRITE setBlink)
    Q_PROPERTY(int BlinkInterval READ BlinkInterval WRITE setBlinkInterval)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit TzLed(QWidget* parent = nullptr);
    ~TzLed() override;

    // Lit or dark; a change repaints at once and fires OnChange.
    bool Lit() const { return fLEDON; }
    void setLit(bool v);
    LedColorType LEDColor() const { return fLEDColor; }
    void setLEDColor(LedColorType v);
    LedStyleType LedStyle() const { return fStyle; }
    void setLedStyle(LedStyleType v);
    bool SteelLook() const { return fSteel; }
    void setSteelLook(bool v);
    bool Blink() const { return fIsBlink; }
    void setBlink(bool v);
    int BlinkInterval() const { return fInterval; }
    void setBlinkInterval(int v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }

    // Lights the LED for Duration x 100 ms (restarting a running pulse); nothing while blinking.
    void Pulse(int Duration);
    // Pulse(5): 500 ms.
    void Flash() { Pulse(5); }

    // The blink or pulse timer; null while neither runs.
    QTimer* Timer() const { return fTimer; }

    // Lit and dark colours of the table ($BBGGRR); lctUser gives red and dark red.
    static gdi::TColor LitColor(LedColorType c);
    static gdi::TColor DarkColor(LedColorType c);

signals:
    void OnChange();
    void OnPaint();
    // lctUser: handlers may replace the colour about to be drawn.
    void OnGetOnColor(gdi::TColor& TheColor);
    void OnGetOffColor(gdi::TColor& TheColor);
    void OnMouseEnter();
    void OnMouseLeave();
    void OnClick();

protected:
    virtual void BlinkTimer();
    virtual void PulseEnd();

    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void freeTimer();
    void startBlinkTimer();
    gdi::TColor backgroundColor() const;

    bool fSteel = false;
    LedColorType fLEDColor = lctRed;
    bool fLEDON = false;
    bool fIsBlink = false;
    QTimer* fTimer = nullptr;
    bool fPulsing = false;
    int fInterval = 500;
    LedStyleType fStyle = lstRound;
    int fTag = 0;
    bool fPressed = false;
};

// A status LED as the forms set them (carrier, sync, stream data): 21 x 21, red, lit, on the steel
// pattern, hidden until the window first shows a state on it, its place kept meanwhile so that
// nothing moves then.
void MakeStatusLed(TzLed* led);

}  // namespace controls
