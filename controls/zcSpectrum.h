// Bar display of up to 100 bars, optionally segmented like a LED bar graph.
#pragma once

#include "controls/Gdi.h"
#include "controls/zcGraphicControl.h"

#include <array>
#include <cstdint>

namespace controls {

using SpectrumArray = std::array<std::int32_t, 100>;

class TzcSpectrum : public TzcGraphicControl {
    Q_OBJECT
    Q_PROPERTY(bool UseSep READ UseSep WRITE setUseSep)
    Q_PROPERTY(bool UseLed READ UseLed WRITE setUseLed)
    Q_PROPERTY(int NumberOfChannels READ NumberOfChannels WRITE setNumberOfChannels)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(quint32 BarColor READ BarColor WRITE setBarColor)
    Q_PROPERTY(quint32 BarOffColor READ BarOffColor WRITE setBarOffColor)
    Q_PROPERTY(quint32 TopColor READ TopColor WRITE setTopColor)
    Q_PROPERTY(quint32 FaceColor READ FaceColor WRITE setFaceColor)
    Q_PROPERTY(int TopSize READ TopSize WRITE setTopSize)

public:
    static constexpr int kMinWidth = 20;
    static constexpr int kMinHeight = 35;
    static constexpr int kMaxChannels = 100;
    // Byte size of the stored values.
    static constexpr int pSize = 400;

    explicit TzcSpectrum(QWidget* parent = nullptr);

    bool UseSep() const { return fSplit; }
    void setUseSep(bool value);
    bool UseLed() const { return fLed; }
    void setUseLed(bool value);
    int NumberOfChannels() const { return fNum; }
    // 1..100.
    void setNumberOfChannels(int value);
    int Min() const { return fMin; }
    void setMin(int value);
    int Max() const { return fMax; }
    void setMax(int value);
    gdi::TColor BarColor() const { return fBarColor; }
    void setBarColor(gdi::TColor value);
    gdi::TColor BarOffColor() const { return fBarOff; }
    void setBarOffColor(gdi::TColor value);
    gdi::TColor TopColor() const { return fTopColor; }
    void setTopColor(gdi::TColor value);
    gdi::TColor FaceColor() const { return fFaceColor; }
    void setFaceColor(gdi::TColor value);
    int TopSize() const { return fTop; }
    // The marker height is one byte (0..255).
    void setTopSize(int value);

    // Bar `channel` (1-based; bit 7 of the channel byte is ignored) := value held within
    // Min..Max, then repaint. A channel outside 1..100 is ignored.
    void SetChannel(int channel, int value);
    // Stored value of a bar (1-based, bit 7 ignored); 0 for a channel outside 1..100.
    int GetChannel(int channel) const;
    // All 100 values as they are (no clamping), then repaint.
    void SetAllChannel(const SpectrumArray& values);

    // Bar pitch in pixels and pixels per percent, from the current size (a hidden control
    // gets no resize events).
    double BarPitch() const { return double(width()) / fNum; }
    double PixelsPerPercent() const { return double(height()) / 100.0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void recompute();
    void reclamp();
    void draw(gdi::Canvas& c);
    static int channelIndex(int channel);

    bool fSplit = true;
    bool fLed = true;
    double W1 = 0;
    double H1 = 0;
    gdi::TColor fFaceColor = gdi::clBlack;
    gdi::TColor fBarColor = gdi::clLime;
    gdi::TColor fBarOff = gdi::clGreen;
    gdi::TColor fTopColor = gdi::clYellow;
    std::uint8_t fTop = 2;
    SpectrumArray fData{};
    std::int32_t fMin = 0;
    std::int32_t fMax = 100;
    std::uint8_t fNum = 20;
};

}  // namespace controls
