// The constellation (the demodulator's I/Q symbols as yellow dots on a black square with a green
// cross and circle) and the derotator trace (the carrier offset of each measurement tick as a
// scrolling polyline against the expected offset): their stores and their pictures, free of any
// window.
#pragma once

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>

namespace receiver {

struct IQPoint {
    std::int32_t i = 0;
    std::int32_t q = 0;
};

class ConstellationRing {
public:
    static constexpr int kPoints = 1024;
    static constexpr int kBatch = 16;
    // Reads one raw point (signed 8-bit I and Q); false when the read fails.
    using ReadPoint = std::function<bool(std::int32_t& i, std::int32_t& q)>;

    // One sample of 16 points for a square of width x height pixels: each point scaled, rounded
    // half to even, clamped to -128..128 and kept in the last batch, then turned into a pixel
    // offset. A failed read leaves its slot as it was.
    void TakeSample(const ReadPoint& read, double scale, int width, int height);
    // All points and the write index back to zero (the last batch is kept).
    void Clear();

    const std::array<IQPoint, kPoints>& Points() const { return points_; }
    const std::array<IQPoint, kBatch>& LastIQBatch() const { return lastBatch_; }
    std::uint16_t WriteIndex() const { return writeIndex_; }

private:
    std::array<IQPoint, kPoints> points_{};  // pixel offsets from the centre (x, y)
    std::array<IQPoint, kBatch> lastBatch_{};
    std::uint16_t writeIndex_ = 0;
};

// The constellation picture of a width x height square from the ring's pixel offsets.
QImage DrawConstellationImage(const std::array<IQPoint, ConstellationRing::kPoints>& points, int width, int height);

class DerotTrace {
public:
    static constexpr int kSamples = 1000;
    // Set up for a trace of that height: empty and ready.
    void Init();
    // Stores one offset (kHz) in a trace of height ht (the oldest is overwritten once full).
    void Memorise(std::int32_t deviation, int ht);
    void Reset() { ready_ = false; }
    void ClearCount() { count_ = 0; last_ = 0; }

    bool Ready() const { return ready_; }
    std::uint16_t Count() const { return count_; }
    std::uint16_t Last() const { return last_; }
    // Sample at position 1..1000.
    std::int32_t Sample(int position) const { return samples_[static_cast<std::size_t>(position - 1)]; }

private:
    std::array<std::int32_t, kSamples> samples_{};
    std::uint16_t count_ = 0;
    std::uint16_t last_ = 0;
    bool ready_ = false;
};

// The trace picture, wt x ht: the centre line in the highlight colour and the yellow polyline of
// the stored offsets (newest at the bottom) against the target; scanWidthItem chooses the
// half-range (8000 kHz for item 0, halved at each item).
QImage DrawDerotTraceImage(const DerotTrace& trace, int wt, int ht, std::int32_t deviationTarget, int scanWidthItem,
                           const QColor& highlight);

}  // namespace receiver
