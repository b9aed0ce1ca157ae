// Transport-stream bit rates: the rate a signal should carry (from its symbol rate, modulation
// and coding), the rate measured by the demodulator's packet counter, and the input rate from the
// stream thread's byte counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/settings/MemoLog.h"
#include "hwaccess/StvDemod.h"

namespace vortle::stream {

// The expected rate. Keeps the code rate of the last DVB-S2 and of the last DVB-S computation:
// a code not in the tables reuses them (with the BCH parity of that last DVB-S2 code).
class TsBitrateCalculator {
public:
    // SR in kS/s; DVBmode_Type 1 DVB-S, 2 DVB-S2; ModulNbBits bits per symbol (limited to 2..5 in
    // DVB-S2). Result in kb/s; 0 for another mode or when no code rate is known yet. debugLog,
    // when given, gets "PLFRAME_length= " and "DFL= " lines (the debug panel is shown).
    double ComputedTSBitrate(std::uint16_t SR, std::uint8_t DVBmode_Type, bool Shortframe, std::string_view FECcode,
                             std::uint8_t ModulNbBits, bool pilots, const MemoLog& debugLog = {});

private:
    double s2Rate_ = 0;
    int s2Bch_ = 0;
    double sRate_ = 0;
};

// The demodulator's packet counter (ERRCNT12, ERRCNT11, ERRCNT10): 0 when bit 7 of ERRCNT12 is
// set, else the 23-bit count.
std::uint32_t DemodPacketCount(std::uint8_t errcnt12, std::uint8_t errcnt11, std::uint8_t errcnt10);
// Packets per second from the count of one measurement window.
double PacketRateFromCount(std::uint32_t count, bool lowSymbolRate);
// The measured bit rate in kb/s (packet rate × 1.504) when the packet rate lies strictly between
// 25 % and 125 % of the expected bit rate; none outside (the display keeps its last value).
std::optional<double> MeasuredTSBitrate(double packetRate, double expectedKbps);

// One measurement of the demodulator's packet counter: reset ERRCNT10 with 0xFF, wait 300 ms
// (low symbol rate) or 250 ms, read the three counter registers. None when a register access
// fails or the count is 0.
std::optional<std::uint32_t> ReadDemodPacketCount(hw::StvDemod& demod, bool lowSymbolRate);

// The input rate of the measurement tick from the stream thread's byte counter. The main thread
// zeroes that counter while the thread adds to it, so the difference is taken signed and a
// negative one (a reset in between) counts as 0.
class InputRateMeter {
public:
    struct Sample {
        std::int64_t delta = 0;  // bytes since the previous sample, at least 0
        double inputRateKbps = 0;
    };
    // totalBytes: the counter now; elapsedMs: the tick duration (0 gives rate 0).
    Sample Take(std::uint64_t totalBytes, std::uint32_t elapsedMs);
    void Restart(std::uint64_t totalBytes) { previous_ = static_cast<std::uint32_t>(totalBytes); }

private:
    std::uint32_t previous_ = 0;
};

}  // namespace vortle::stream
