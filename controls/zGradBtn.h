// Push button whose face is a colour gradient in bands (TzColorBtn otherwise).
#pragma once

#include "controls/zColorBtn.h"

#include <array>
#include <cstdint>

namespace controls {

class TzGradBtn : public TzColorBtn {
    Q_OBJECT
public:
    enum gradType { gHorz, gVert, gCenter, gTopLeftBottomRight, gTopRightBottomLeft, gDiagLeft, gDiagRight };
    Q_ENUM(gradType)

    Q_PROPERTY(gradType FillType READ FillType WRITE setFillType)
    Q_PROPERTY(quint32 EndColor READ EndColor WRITE setEndColor)
    Q_PROPERTY(int Bands READ Bands WRITE setBands)

public:
    explicit TzGradBtn(QWidget* parent = nullptr);

    gradType FillType() const { return fGType; }
    void setFillType(gradType v);
    gdi::TColor EndColor() const { return fEndColor; }
    void setEndColor(gdi::TColor v);
    int Bands() const { return fBands; }
    void setBands(int v);
    void setColor(gdi::TColor v) override;

    // TopRGB := red, green, blue of Color; DRGB := those of EndColor minus those of Color.
    // The raw low bytes are taken (a system colour is not resolved first).
    virtual void ComputeGradientDeltas();

    // Keeps the button at least as wide as its caption needs in bold (as focus draws it),
    // `narrowest` to `widest` pixels, now and whenever the caption's font changes.
    void FitCaption(int narrowest, int widest);

    const std::array<std::uint16_t, 3>& TopRGB() const { return fTopRGB; }
    const std::array<std::int16_t, 3>& DRGB() const { return fDRGB; }

protected:
    void PaintFace(gdi::Canvas& c, int d) override;
    void changeEvent(QEvent* e) override;

private:
    // Colour of band i of n: Color + i/n of the way to EndColor.
    gdi::TColor bandColor(int i, int n) const;

    gradType fGType = gVert;
    gdi::TColor fEndColor = gdi::clBtnFace;
    int fBands = 75;
    std::array<std::uint16_t, 3> fTopRGB{};
    std::array<std::int16_t, 3> fDRGB{};
    // FitCaption's range; no fitting while narrowest is negative.
    int fFitNarrowest = -1;
    int fFitWidest = 0;
};

}  // namespace controls
