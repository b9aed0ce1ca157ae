// Glass panel drawn around the video: a container with a bevelled glass frame. Opaque, its inside
// is filled with Color; transparent, it shows its Background picture (what lies behind the glass)
// or, without one, lets its parent show through. The bevel widths are fractions of the panel's
// width (0.02 is 2 % of it), limited to 0..0.5.
#pragma once

#include "controls/Gdi.h"

#include <QImage>
#include <QWidget>

namespace instruments {

class TGlassPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(double OuterBevelWidth READ OuterBevelWidth WRITE setOuterBevelWidth)
    Q_PROPERTY(double InnerBevelWidth READ InnerBevelWidth WRITE setInnerBevelWidth)
    Q_PROPERTY(QImage Background READ Background WRITE setBackground)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit TGlassPanel(QWidget* parent = nullptr);

    bool Transparent() const { return fTransparent; }
    void setTransparent(bool v);
    double OuterBevelWidth() const { return fOuter; }
    void setOuterBevelWidth(double v);
    double InnerBevelWidth() const { return fInner; }
    void setInnerBevelWidth(double v);
    const QImage& Background() const { return fBackground; }
    void setBackground(const QImage& v);
    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }

    // The bevels in pixels (nearest of fraction x width) and the inside left by them.
    int OuterBevelPixels() const;
    int InnerBevelPixels() const;
    QRect InsideRect() const;

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool fTransparent = true;
    double fOuter = 0.02;
    double fInner = 0.02;
    QImage fBackground;
    gdi::TColor fColor = gdi::clMedGray;
    int fTag = 0;
    bool fPressed = false;
};

}  // namespace instruments
