// The stream's clock watched for jumps. A station whose encoder restarts (or whose multiplexer
// takes another clock) sends its programme clock references (PCR) and time stamps from elsewhere:
// back, or on by more time than passed, over the 33-bit wrap or not. A player that takes the
// stream's clock for its own waits, after a jump, for a time that never comes (or comes late); a
// player told of the jump starts again from the new clock.
//
// Each PID that carries references is followed on its own: a jump is a reference that lies back
// from the one before, or on from it by more than a second beyond the time that passed between
// their arrivals. A stream that stalls and then comes in a burst moves its references on by less
// than the time that passed, which is no jump.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/stream/BlockSink.h"
#include "platform/Clock.h"

namespace vortle::stream {

class ClockJumpWatch {
public:
    // The packet, arrived at `nowMicros` (a steady clock): true when its reference jumped.
    bool packet(const std::uint8_t* packet, std::int64_t nowMicros);
    // Forgets the references seen (a new start of the stream).
    void reset() { pids_.clear(); }

private:
    struct Followed {
        std::uint16_t pid;
        std::uint64_t pcr;  // 27 MHz
        std::int64_t arrivedMicros;
    };
    std::vector<Followed> pids_;
};

// The watch on the intake's blocks; `jumped` runs on the stream thread, once per block whose
// packets hold a jump.
class ClockJumpSink final : public BlockSink {
public:
    ClockJumpSink(const platform::Clock& clock, std::function<void()> jumped)
        : clock_(clock), jumped_(std::move(jumped)) {}
    void consume(const TsBlock& block) override;
    // A new thread, or the stream back after a loss: nothing to compare with yet.
    void threadStarted() override { watch_.reset(); }
    void streamLost() override { watch_.reset(); }

private:
    const platform::Clock& clock_;
    std::function<void()> jumped_;
    ClockJumpWatch watch_;
};

}  // namespace vortle::stream
