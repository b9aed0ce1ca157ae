// The scan graph: an off-screen picture of the bars of each sweep (black, two dark green grid
// lines at 0.375 and 0.75 of the width, a yellow trace). The window shows the picture as it was
// copied at the end of the last trace (or when the graph was cleared): a finished sweep stays in
// view while the next one is drawn.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

namespace scanner {

class ScanGraph : public QWidget {
    Q_OBJECT
public:
    enum class Style { Pixels = 0, JoinedPixels = 1, Lines = 2 };
    enum class Presentation { KeepLines = 0, TenLines = 1, OneLine = 2 };

    explicit ScanGraph(QWidget* parent = nullptr, int width = 267, int height = 128, double pixelScale = 1.0);

    // Black with the grid, shown on the window as it is; then a line at the height of the bar
    // across it, the pen back at its left; the trace count starts again.
    void Clear(std::uint32_t barValue);
    // The point of one sample, on the off-screen picture: the bar (0..255) halved to the graph's
    // height, Round(bar / 2 x scale), drawn at x = position x scale; returns that height, the bar
    // value the sweep goes on with. A full-scale bar (its half rounds up to the whole height) is
    // drawn on the top row, not above it.
    std::uint32_t Point(std::uint32_t sweepPosition, std::uint32_t barValue, Style style);
    // End of a trace: the picture is shown on the window, then made ready for the next trace as
    // the presentation says; true when the presentation cleared the graph (the caller then runs
    // its own clearing steps).
    bool EndTrace(std::uint32_t barValue, Presentation mode);

    int TraceCount() const { return traceCount_; }
    // The off-screen picture, and the one the window shows.
    const QImage& picture() const { return image_; }
    const QImage& windowPicture() const { return shown_; }
    QSize sizeHint() const override { return image_.size(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void background();
    void copyToWindow();
    // The row of a bar height: height - bar - 1, kept on the picture.
    int rowOf(std::uint32_t barValue) const;
    QImage image_;
    QImage shown_;
    QPoint pen_;
    double scale_;
    int traceCount_ = 0;
};

}  // namespace scanner
