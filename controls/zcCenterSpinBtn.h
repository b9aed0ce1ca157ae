// A three-zone spin button (up, centre, down) with auto-repeat while a zone is held.
#pragma once

#include <QTimer>
#include <QWidget>

namespace controls {

class TzcCenterSpinBtn : public QWidget {
    Q_OBJECT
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

    bool UseRepeat() const { return fUseRepeat; }
    void setUseRepeat(bool v) { fUseRepeat = v; }
    int SpinSpeed() const { return timer_.interval(); }
    void setSpinSpeed(int ms) { timer_.setInterval(std::clamp(ms, 50, 2500)); }
    int WaitRepeat() const { return fWaitRepeat; }
    void setWaitRepeat(int v) {
        fWaitRepeat = std::clamp(v, 0, 10);
        wait_ = 0;
    }
    // Width at least 7, height at least 12; the zones follow.
    void SetBounds(int left, int top, int width, int height);
    QSize sizeHint() const override { return {16, 21}; }

    // One repeat-timer period (the timer calls it).
    void TimerTick();

signals:
    void OnUpClick();
    void OnDownClick();
    void OnCenterClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void click();
    bool inside(Zone zone, const QPoint& p) const;

    QTimer timer_;
    bool fUseRepeat = true;
    int fWaitRepeat = 2;
    int wait_ = 0;
    int pressed_ = None;
    Zone drag_ = None;
    bool dragging_ = false;
    Zones zones_;
};

}  // namespace controls
