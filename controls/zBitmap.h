// Shows a bitmap it owns, in its natural size, stretched or centred, optionally with one colour
// see-through (painted in Color, or really letting the parent show), and offers in-place pixel
// effects on that bitmap.
#pragma once

#include "controls/Gdi.h"

#include <QImage>
#include <QWidget>

namespace controls {

class TzcCustomBitmap : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QImage BitMap READ BitMap WRITE setBitMap)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(bool RealTransparent READ RealTransparent WRITE setRealTransparent)
    Q_PROPERTY(quint32 TransparentColor READ TransparentColor WRITE setTransparentColor)
    Q_PROPERTY(bool AutoBackColor READ AutoBackColor WRITE setAutoBackColor)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)

public:
    enum zcBitmapDraw { bdDrawNormal, bdDrawStretch, bdDrawCenter };
    Q_ENUM(zcBitmapDraw)
    enum TzRast { Rast25, Rast50, Rast75 };
    Q_ENUM(TzRast)
    using TPercentType = int;  // 0..100

    explicit TzcCustomBitmap(QWidget* parent = nullptr);

    const QImage& BitMap() const { return fBitMap; }
    // The control keeps a copy; in bdDrawNormal it takes the bitmap's size (30 for an empty
    // dimension).
    void setBitMap(const QImage& bmp);
    bool Transparent() const { return fTransparent; }
    void setTransparent(bool value);
    bool RealTransparent() const { return fRealTransparent; }
    void setRealTransparent(bool value);
    gdi::TColor TransparentColor() const { return fTransparentColor; }
    // Also switches AutoBackColor off.
    void setTransparentColor(gdi::TColor value);
    bool AutoBackColor() const { return fAutoColor; }
    // On: the transparent colour is taken from the bitmap's bottom-left pixel.
    void setAutoBackColor(bool value);
    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor value);

    // The pixel effects, in place on the owned bitmap, then a repaint. With saveBack, pixels
    // of the transparent colour stay as they are.
    void Darken(bool saveBack, TPercentType percent);
    void Lighten(bool saveBack, TPercentType percent);
    void GreyScale(bool saveBack);
    void Raster(TzRast rasterPct);
    void ColorNoise(int noiseValue);
    void BWNoise(int noiseValue);
    void Contrast(int value);
    void Saturation(int value);
    void Sharpen(int value);
    void Blur(int value);
    void GaussianBlur(int value);
    void BW();
    void Flip();
    void Mirror();
    void ReplaceColor(gdi::TColor oldColor, gdi::TColor newColor);
    void Rotate(int degrees);

signals:
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    // Shows an exception thrown by a handler of this control and goes on.
    bool event(QEvent* event) override;
    zcBitmapDraw drawType() const { return fDrawType; }
    void setDrawTypeValue(zcBitmapDraw value);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hasRows() const { return fBitMap.height() > 0; }
    void takeBackColor();
    void beginEffect();
    void shade(bool saveBack, int delta);
    QImage workBitmap() const;

    bool fRealTransparent = false;
    bool fAutoColor = false;
    QImage fBitMap;  // Format_RGB32
    gdi::TColor fTransparentColor = gdi::clWhite;
    int fFrame = 0;
    bool fTransparent = true;
    zcBitmapDraw fDrawType = bdDrawNormal;
    gdi::TColor fColor = gdi::clBtnFace;
};

class TzBitmap : public TzcCustomBitmap {
    Q_OBJECT
    Q_PROPERTY(TzcCustomBitmap::zcBitmapDraw DrawType READ DrawType WRITE setDrawType)

public:
    explicit TzBitmap(QWidget* parent = nullptr);

    zcBitmapDraw DrawType() const { return drawType(); }
    void setDrawType(zcBitmapDraw value) { setDrawTypeValue(value); }
};

}  // namespace controls
