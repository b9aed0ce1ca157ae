// A label that shows the two face symbols of the symbol font in its text: "K" a smiling face, "L"
// a sad one, drawn in the label's text colour; any other text shows as text. The text stays the
// symbol font's letter.
#pragma once

#include <QLabel>

namespace controls {

class TFaceLabel : public QLabel {
public:
    explicit TFaceLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {18, 18}; }
    QSize minimumSizeHint() const override { return {14, 14}; }

    // The face the text stands for: 1 smiling, -1 sad, 0 none.
    static int Face(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace controls
