// A three-zone spin button (up, centre, down) with auto-repeat while a zone is held.
//
// Every zone is bevelled when Frame is set, except that a Flat button shows its bevels only while
// the mouse is over it or a zone is pressed. The button paints through an off-screen image, then
// fires OnPaint.
#pragma once

#include <QTimer>
#include <QWidget>

#include "controls/Gdi.h"

namespace controls {

class TzcCenterSpinBtn : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Flat READ Flat WRITE setFlat)
    Q_PROPERTY(bool Frame READ Frame WRITE setFrame)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)
    Q_PROPERTY(quint32 GlyphColor READ GlyphColor WRITE setGlyphColor)
    Q_PROPERTY(quint32 GlyphDisableColor READ GlyphDisableColor WRITE setGlyphDisableColor)
    Q_PROPERTY(quint32 HighLightColor READ HighLightColor WRITE setHighLightColor)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(bool UseRepeat READ UseRepeat WRITE setUseRepeat)
    Q_PROPERTY(int SpinSpeed READ SpinSpeed WRITE setSpinSpeed)
    Q_PROPERTY(int WaitRepeat READ WaitRepeat WRITE setWaitRepeat)

public:
    enum Zone { None = 0, Up = 1, Centre = 2, Down = 4 };
    struct Zones {
        int z = 0;       // zone height
        int glyph = 0;   // glyph size
        int margin = 0;  // glyph margin
    };

    explicit TzcCenterSpinBtn(QWidget* parent = nullptr);

    // Zone height, glyph size and margin of a button of the given size.
    static Zones ZonesFor(int width, int height);
    // The zone under a point (mouse tests).
    Zone ZoneAt(int y) const;

    bool Flat() const { return fFlat; }
    void setFlat(bool v);
    bool Frame() const { return fFrame; }
    void setFrame(bool v);
    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor v);
    gdi::TColor GlyphColor() const { return fGlyphColor; }
    void setGlyphColor(gdi::TColor v);
    gdi::TColor GlyphDisableColor() const { return fGlyphDisableColor; }
    void setGlyphDisableColor(gdi::TColor v);
    gdi::TColor HighLightColor() const { return fHighLightColor; }
    void setHighLightColor(gdi::TColor v);
    gdi::TColor ShadowColor() const { return fShadowColor; }
    void setShadowColor(gdi::TColor v);

    bool UseRepeat() const { return fUseRepeat; }
    void setUseRepeat(bool v) { fUseRepeat = v; }
    int SpinSpeed() const { return timer_.interval(); }
    void setSpinSpeed(int ms) { timer_.setInterval(std::clamp(ms, 50, 2500)); }
    int WaitRepeat() const { return fWaitRepeat; }
    void setWaitRepeat(int v) {
        fWaitRepeat = std::clamp(v, 0, 10);
        wait_ = 0;
    }
    bool MouseIn() const { return mouseIn_; }
    // Width at least 7, height at least 12; the zones follow the size.
    void SetBounds(int left, int top, int width, int height);
    QSize sizeHint() const override { return {16, 21}; }

    // One repeat-timer period (the timer calls it).
    void TimerTick();

    // The button's picture as the next paint draws it.
    QImage Render() const;

signals:
    void OnUpClick();
    void OnDownClick();
    void OnCenterClick();
    void OnPaint();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void click();
    bool inside(Zone zone, const QPoint& p) const;
    template <class T>
    void store(T& field, const T& v) {
        if (field == v) return;
        field = v;
        update();
    }

    QTimer timer_;
    bool fFlat = false;
    bool fFrame = true;
    gdi::TColor fColor = gdi::clBtnFace;
    gdi::TColor fGlyphColor = gdi::clBtnText;
    gdi::TColor fGlyphDisableColor = gdi::clGrayText;
    gdi::TColor fHighLightColor = gdi::clBtnHighlight;
    gdi::TColor fShadowColor = gdi::clBtnShadow;
    bool fUseRepeat = true;
    int fWaitRepeat = 2;
    int wait_ = 0;
    int pressed_ = None;
    Zone drag_ = None;
    bool dragging_ = false;
    bool mouseIn_ = false;
};

}  // namespace controls
