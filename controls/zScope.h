// Two-beam scrolling trace, like a strip-chart recorder: each new sample enters at the right
// edge and the history scrolls left by one pixel column per sample.
#pragma once

#include "controls/Gdi.h"
#include "controls/zcGraphicControl.h"

#include <array>
#include <cstdint>

namespace controls {

using BeamArray = std::array<std::int32_t, 1001>;

class TzScope : public TzcGraphicControl {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int GridXstep READ GridXstep WRITE setGridXstep)
    Q_PROPERTY(int GridYstep READ GridYstep WRITE setGridYstep)
    Q_PROPERTY(bool ShowGrid READ ShowGrid WRITE setShowGrid)
    Q_PROPERTY(quint32 GridColor READ GridColor WRITE setGridColor)
    Q_PROPERTY(quint32 Beam1Color READ Beam1Color WRITE setBeam1Color)
    Q_PROPERTY(quint32 Beam2Color READ Beam2Color WRITE setBeam2Color)
    Q_PROPERTY(bool ShowBeam1 READ ShowBeam1 WRITE setShowBeam1)
    Q_PROPERTY(bool ShowBeam2 READ ShowBeam2 WRITE setShowBeam2)
    Q_PROPERTY(quint32 FaceColor READ FaceColor WRITE setFaceColor)
    Q_PROPERTY(bool AutoPush READ AutoPush WRITE setAutoPush)
    Q_PROPERTY(int Channel1 READ Channel1 WRITE setChannel1)
    Q_PROPERTY(int Channel2 READ Channel2 WRITE setChannel2)
    Q_PROPERTY(int Ajust1 READ Ajust1 WRITE setAjust1)
    Q_PROPERTY(int Ajust2 READ Ajust2 WRITE setAjust2)

public:
    static constexpr int kMinWidth = 20;
    static constexpr int kMaxWidth = 1000;
    static constexpr int kMinHeight = 35;
    // Bytes moved by one push: 1000 samples of 4 bytes.
    static constexpr int pSize = 4000;

    explicit TzScope(QWidget* parent = nullptr);

    int Min() const { return fMin; }
    void setMin(int value);
    int Max() const { return fMax; }
    void setMax(int value);
    int GridXstep() const { return fGridX; }
    void setGridXstep(int value);
    int GridYstep() const { return fGridY; }
    void setGridYstep(int value);
    bool ShowGrid() const { return fGrid; }
    void setShowGrid(bool value);
    gdi::TColor GridColor() const { return fGridColor; }
    void setGridColor(gdi::TColor value);
    gdi::TColor Beam1Color() const { return fBeamColor1; }
    void setBeam1Color(gdi::TColor value);
    gdi::TColor Beam2Color() const { return fBeamColor2; }
    void setBeam2Color(gdi::TColor value);
    bool ShowBeam1() const { return fUseBeam1; }
    void setShowBeam1(bool value);
    bool ShowBeam2() const { return fUseBeam2; }
    void setShowBeam2(bool value);
    gdi::TColor FaceColor() const { return fFaceColor; }
    void setFaceColor(gdi::TColor value);
    bool AutoPush() const { return fAutoPush; }
    void setAutoPush(bool value) { fAutoPush = value; }
    int Channel1() const { return fIn1; }
    void setChannel1(int value);
    int Channel2() const { return fIn2; }
    void setChannel2(int value);
    int Ajust1() const { return fAjust1; }
    void setAjust1(int value);
    int Ajust2() const { return fAjust2; }
    void setAjust2(int value);

    // Shifts both beams by one sample (the oldest is dropped) and enters Channel1 and Channel2
    // as the newest samples, unless an OnBeforePush handler vetoes it; repaints at once.
    void Push();
    // Copy samples 0..999 over a beam (sample 1000 keeps its value) and repaint.
    void SetAllChannel1(const BeamArray& values);
    void SetAllChannel2(const BeamArray& values);

    const BeamArray& Beam1() const { return fBeam1; }
    const BeamArray& Beam2() const { return fBeam2; }

signals:
    // Handlers may clear doPush to keep the trace as it is.
    void OnBeforePush(bool& doPush);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void draw(gdi::Canvas& c);
    void drawBeam(gdi::Canvas& c, const BeamArray& beam, int ajust, gdi::TColor color);

    gdi::TColor fFaceColor = gdi::clBlack;
    bool fGrid = true;
    gdi::TColor fGridColor = gdi::clGreen;
    gdi::TColor fBeamColor1 = gdi::clLime;
    gdi::TColor fBeamColor2 = gdi::clYellow;
    std::int32_t fGridX = 10;
    std::int32_t fGridY = 10;
    std::int32_t fMin = 0;
    std::int32_t fMax = 100;
    BeamArray fBeam1{};
    BeamArray fBeam2{};
    bool fUseBeam1 = true;
    bool fUseBeam2 = false;
    std::int32_t fIn1 = 0;
    std::int32_t fIn2 = 0;
    bool fAutoPush = false;
    std::int32_t fAjust1 = 0;
    std::int32_t fAjust2 = 0;
};

}  // namespace controls
