// A derotator trace: a ring of the last carrier offsets (kHz), one per row of its image, drawn
// as a polyline with the newest value at the bottom. The receive path centres the trace on the
// offset found at the first lock; the scan path on zero, with a reference line at the tuner's
// pre-offset.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace scanner {

class DerotatorTrace {
public:
    enum class Path { Receive, Scan };
    DerotatorTrace(Path path, int width, int height);

    // Half-width of the image in kHz for the item of the width group.
    static double SpanKHz(Path path, int widthItem);

    // InitTraceDerotP2 / InitTraceDerotP1: black bitmap, green centre line, empty ring.
    void Init();
    // MemoriseTraceDerotP2 / MemoriseTraceDerotP1: push one offset; the ring holds one slot per row.
    void Memorise(std::int32_t offsetKHz);
    // dessineTraceDerotP2 / DessineTraceDerotP1: push (or, on the receive path, initialise
    // first) and redraw. reference: TargetDeviation (receive) or TunerPreOffset (scan), kHz.
    void Draw(std::int32_t offsetKHz, std::int32_t referenceKHz, double spanKHz);

    // The picture takes the width of the image that shows it: the ring stays, the trace is drawn
    // again over the new width (the cleared picture when nothing was drawn yet).
    void SetColumns(int width);
    // Column of an offset on the redrawn trace.
    int X(std::int32_t offsetKHz, std::int32_t referenceKHz, double spanKHz) const;
    // The i-th newest stored offset (0 newest); i below Count().
    std::int32_t Newest(int i) const;
    int Count() const { return count_; }
    int Rows() const { return height_; }
    int Columns() const { return width_; }
    bool Initialised() const { return initialised_; }
    void ClearInitialised() { initialised_ = false; }
    const QImage& Image() const { return image_; }

    // speed_asked_chk: nothing is stored or drawn while it is set.
    bool SpeedAsked = false;

private:
    void redraw(std::int32_t referenceKHz, double spanKHz);
    // Black, with the green centre line.
    void paintCleared();

    Path path_;
    int width_, height_;
    QImage image_;
    std::vector<std::int32_t> ring_;
    int count_ = 0;
    int index_ = 0;
    bool initialised_ = false;
    // What the last drawing used (drawn again when the width changes).
    bool drawn_ = false;
    std::int32_t lastReference_ = 0;
    double lastSpan_ = 1;
};

// Shows a trace's image (ImageTrace, ScanImageTrace): as high as the trace has rows, as wide as
// its place gives (at least `minimumWidth`); the trace's picture follows that width.
class DerotatorTraceView : public QWidget {
public:
    DerotatorTraceView(DerotatorTrace& trace, int minimumWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(class QPaintEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    DerotatorTrace& trace_;
};

}  // namespace scanner
