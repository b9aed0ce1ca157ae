// The constellation's data (the demodulator's I/Q symbols sampled sixteen at a time into a ring of
// pixel offsets for the constellation square) and the derotator trace's (the carrier offset of
// each measurement tick, kept for a scrolling trace against the expected offset). Which points are
// read and kept, and which offsets are stored, is decided here; a window draws the ring and the
// trace, a test reads them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "hwaccess/demod/DemodStatus.h"

namespace vortle::box {
struct BoxHardware;
}

namespace vortle::rx {

class ExpertCore;
class MeasurementCore;
struct ReceiverState;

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

class DerotTrace {
public:
    static constexpr int kSamples = 1000;
    // Set up for a new trace: empty and ready.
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

class ConstellationCore {
public:
    using Batch = std::array<hw::SymbolIQ, ConstellationRing::kBatch>;
    // The window's design sizes: the constellation square and the trace's height (one row per
    // stored offset).
    static constexpr int kSquareSide = 117;
    static constexpr int kTraceHeight = 128;

    // The constellation's choices are the measurement's; its scale and the trace's follow the
    // expert side.
    ConstellationCore(ReceiverState& state, box::BoxHardware* hardware, MeasurementCore& measurement,
                      const ExpertCore& expert)
        : state_(state), hw_(hardware), measurement_(measurement), expert_(expert) {}

    // ---- constellation ----
    // Switched off (ConstellOnOffButton, held with the measurement's choices): no sample is kept
    // and none is drawn.
    bool stopped() const;
    void setStopped(bool stopped);
    // The square the points are placed in, in pixels, as the window shows it.
    void setSquare(int width, int height) {
        width_ = width;
        height_ = height;
    }
    // What reads one sample of sixteen points in one bus exchange, to run on the bus thread; null
    // without a box.
    std::function<Batch()> sampleReader();
    // A sample read: kept in the ring at the expert panel's scale, unless switched off meanwhile.
    void keep(const Batch& batch);
    // One sample read and kept on this thread.
    void sample();
    // Whether a drawing is due: a measurement tick asked for one and the constellation is on. A
    // due drawing is taken (the next waits for the next tick).
    bool takeDrawing();
    const ConstellationRing& ring() const { return ring_; }
    void clearRing() { ring_.Clear(); }

    // ---- derotator trace ----
    void setTraceHeight(int height) { traceHeight_ = height; }
    // A new, empty trace.
    void initTrace() { trace_.Init(); }
    // One step of the trace: set up when it is not, else the carrier offset of the last tick
    // stored while the expert panel is on.
    void traceStep();
    // Emptied, still set up.
    void clearTraceCount() { trace_.ClearCount(); }
    const DerotTrace& trace() const { return trace_; }

private:
    ReceiverState& state_;
    box::BoxHardware* const hw_;  // null without a box
    MeasurementCore& measurement_;
    const ExpertCore& expert_;
    ConstellationRing ring_;
    DerotTrace trace_;
    int width_ = kSquareSide;
    int height_ = kSquareSide;
    int traceHeight_ = kTraceHeight;
};

}  // namespace vortle::rx
