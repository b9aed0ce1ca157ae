// The stream side of the measurement tick: tick duration, input rate from the stream thread's byte
// counter and its averaged display, the long-term stream bit rate, packet statistics by PID with
// their shares and the pie-chart slices, the over-rate warning, the bytes-arriving decision and the
// picture check of the video panel. No widgets: the tick feeds these and shows their results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vortle::display {

// Texts shown while there is nothing to show.
inline constexpr const char* kNoPercentText = "--.-%";
inline constexpr const char* kNoPacketRateText = "---- kb/s";
inline constexpr const char* kNoBitrateText = "-----kb/s";
inline constexpr const char* kNoAverageText = "- - - - - - - - kb/s";
inline constexpr const char* kNoInputRateText = "- - - - -";
inline constexpr const char* kNoSizeText = "- - - -";
inline constexpr const char* kNoLockTimeText = "- - - ms";

// ------------------------------------------------------------- tick duration
// Duration of each tick from the 32-bit millisecond tick count (wrapping), and every tenth tick
// the mean: nearest(sum / 10) + "ms" while the sum is below 10000, else "???ms".
class TickDuration {
public:
    explicit TickDuration(std::uint32_t startMs = 0) : previous_(startMs) {}
    struct Result {
        std::uint32_t t = 0;
        std::optional<std::string> meanText;  // set on every tenth tick
        std::optional<double> meanMs;          // the mean of those ten ticks
    };
    Result Tick(std::uint32_t nowMs);

private:
    std::uint32_t previous_;
    std::uint32_t sum_ = 0;
    std::uint8_t count_ = 0;
};

// ---------------------------------------------------------------- input rate
// Bytes since the previous tick from the low 32 bits of the byte counter. The main thread resets
// the counter while the stream thread adds to it, so the difference is taken signed and a negative
// one counts as 0; a wrap of the low 32 bits still gives the right small positive difference.
// `previousLow32` is updated.
std::int64_t ByteDelta(std::uint64_t totalBytes, std::uint32_t& previousLow32);
// kb/s: delta x 8 / t (bits per millisecond); 0 when t is 0.
double InputRateKbps(std::int64_t delta, std::uint32_t tMs);

// Ring of 16 input rates for the averaged display (fed, like the packet statistics, only while
// packet counting is enabled).
class RateAverage {
public:
    // Average length of the items of the "TS from" choice: "16USB" 16, "8USB" 8, "2USB" 2,
    // "Demod" (and no item) 0.
    static int Length(int modeItem);
    // Advances the index (back to 0 past n - 1), stores the rate there and gives the mean of the
    // first n entries; nothing for n = 0 (the demodulator-based rate owns the display then).
    std::optional<double> Add(double inputRate, int n);
    void Clear();

private:
    std::array<double, 16> samples_{};
    std::uint8_t index_ = 0;
};

// "%.3nkb/s"
std::string BitrateText(double kbps);
// The bytes-received text: the player's input rate text + "_v" while a player instance exists,
// else the averaged rate text.
std::string ByteReceivedText(const std::string& inputBitrateText, const std::string& averagedText,
                             int playerInstances);

// --------------------------------------------------------- packet statistics
struct PacketCounts {
    std::uint64_t nullPackets = 0;
    std::uint64_t pid8190 = 0;
    std::uint64_t video = 0;
    std::uint64_t audio = 0;
};
// kb/s of each kind since the window's base: (count - base) x 1504 / e (188-byte packets x 8 bits,
// per millisecond; unsigned 64-bit division).
struct PacketRates {
    std::uint64_t N = 0;  // null packets
    std::uint64_t F = 0;  // PID 8190
    std::uint64_t V = 0;  // video
    std::uint64_t A = 0;  // audio (0 unless an audio PID is set and audio chosen)
};
PacketRates ComputePacketRates(const PacketCounts& now, const PacketCounts& base, std::uint64_t elapsedMs,
                               bool audioCounted);

// The long-term stream rate, the positive-rate tick count and the packet window.
class PacketStatistics {
public:
    struct Input {
        std::uint32_t nowMs = 0;
        std::uint64_t totalBytes = 0;
        std::int64_t delta = 0;  // this tick's byte delta (ByteDelta)
        double inputRate = 0;    // this tick's input rate
        PacketCounts counts;
        bool audioCounted = false;
    };
    struct Result {
        bool windowStarted = false;  // the window started this tick
        bool refreshed = false;      // rates below are new: show them
        std::uint64_t elapsedMs = 0;
        std::uint64_t nullSinceBase = 0;
        PacketRates rates;
    };
    // One tick while packet counting is enabled: the stream rate since the measurement start, one
    // more positive tick when the input rate is above 0; above two positive ticks the window starts
    // (and the measurement with it when bytes came in); once started, every fourth positive tick
    // later than its start refreshes the rates.
    Result Tick(const Input& in);

    // Counting disabled or the stream thread stopped: window, positive ticks and measurement start cleared.
    void Clear();
    // The bytes stopped: as Clear, and the stream rate becomes 1.
    void BytesStopped();
    // The operator's reset: measurement start, window bases and positive ticks cleared.
    void Reset() { Clear(); }
    void ClearMeasurementStart() { measuring_ = false; }

    double StreamBitrate() const { return streamBitrate_; }
    std::uint64_t PositiveRateTicks() const { return positiveTicks_; }
    // Not started while the null, PID 8190 and video bases are all zero.
    bool WindowStarted() const { return base_.nullPackets != 0 || base_.pid8190 != 0 || base_.video != 0; }
    bool Measuring() const { return measuring_; }
    const PacketCounts& Base() const { return base_; }

private:
    double streamBitrate_ = 0;
    std::uint64_t positiveTicks_ = 0;
    bool measuring_ = false;
    std::uint32_t measureStartMs_ = 0;
    std::uint64_t measureStartBytes_ = 0;
    PacketCounts base_;
    std::uint32_t windowStartMs_ = 0;
};

// Shares of the stream rate in percent, each limited to 100; nothing while the stream rate is not
// above 0.
struct PacketShares {
    double null = 0;
    double video = 0;
    double audio = 0;
    double pid8190 = 0;
};
std::optional<PacketShares> ComputeShares(const PacketRates& r, double streamBitrate);
// The null-packet face: happy ("K", green) from 0.5 % to 15 %, sad ("L", red) outside.
bool NullShareHappy(double nullPercent);
// "%2.1n%"
std::string PercentText(double percent);
// "%5dkb/s"
std::string PacketRateText(std::uint64_t kbps);
// "%.6d p / %.6d ms = %.6d kbps"
std::string NullCumulText(std::uint64_t nullPackets, std::uint64_t elapsedMs, std::uint64_t nullKbps);

// Slices of the payload pie chart, in this order: "Video", "Audio", "Null Packet", "F_Null Packet",
// "Overhead". The overhead is 0 when 100 minus the four shares is below 0.9, else
// nearest(stream rate) - V - A - N - F, at least 0.
struct PieSlice {
    std::string label;
    double value = 0;
};
std::vector<PieSlice> PayloadSlices(const PacketRates& r, const PacketShares& s, double streamBitrate);

// ----------------------------------------------------------- warnings, LEDs
// Stream rate against the expected rate: only while the expected rate is below 110 kb/s, a warning
// when the stream rate exceeds it by more than 2 %, else the normal look; nothing at 110 and above.
enum class RateWarning { Unchanged, Warn, Normal };
RateWarning OverRateWarning(double streamBitrate, double expectedBitrate);

// The bytes-arriving LED: on when more than 100 bytes came in one tick; off (the bytes stopped)
// when 3 bytes or fewer came in each tick of a quiet span that a flowing stream cannot leave
// empty. A slow stream comes in blocks of 1316 bytes, and the bridge hands it over in transfers of
// its own: one quiet tick of such a stream is a pause, not a stop. The span is at least a second
// and at least four blocks' time at the stream's own rate (when it is known).
enum class BytesLed { Unchanged, SwitchOn, SwitchOff };
class BytesLedWatch {
public:
    static constexpr std::int64_t kMinQuietMs = 1000;
    static constexpr int kQuietBlocks = 4;
    // The quiet span at a stream rate in kb/s (at or below 1: not known).
    static std::int64_t QuietSpanMs(double streamKbps);
    // One tick of tickMs in which delta bytes came (a negative delta counts as none), with the
    // LED as it is and the stream's rate so far.
    BytesLed Tick(std::int64_t delta, std::int64_t tickMs, bool ledOn, double streamKbps);
    // Quiet time counted so far.
    std::int64_t QuietMs() const { return quietMs_; }

private:
    std::int64_t quietMs_ = 0;
};
// When the bytes start: the warning "!" is shown below an expected 109.2 kb/s.
bool UnderLimitWhenBytesStart(double expectedBitrate);
// The video codec items set in turn to apply the current choice again (each runs the choice's
// handler): 1 -> {0, 1}, 0 -> {1, 0}, 2 -> {0, 2}; nothing for other items.
std::vector<int> CodecReapplySequence(int currentItem);

// Debug texts: packets received (bytes div 188) and "<blocks x 7> packets".
std::string PacketCountText(std::uint64_t totalBytes);
std::string AnalysisBufferText(std::uint32_t blocks);

// ------------------------------------------------------------- picture check
inline constexpr std::uint32_t kGraphBackgroundPixel = 0xA4A0A0;
inline constexpr std::uint32_t kPlayerBackgroundPixel = 275;
struct PictureCheck {
    bool present = false;
    std::optional<std::uint32_t> pixel;  // the pixel read last (shown in the debug text)
};
// Pixels at (100, 80) of the graph's and the player's video canvas, each given only while its
// renderer is lit; the player's test is made last and decides when both are lit. A hidden panel
// has no picture.
PictureCheck CheckPicture(bool panelVisible, std::optional<std::uint32_t> graphPixel,
                          std::optional<std::uint32_t> playerPixel);
// nearest(width x 100 / height); nothing unless the height is above 0.
std::optional<int> AspectRatioPercent(int width, int height);
struct AspectFormat {
    std::string text;
    int item = 0;  // of the "Format" choice
};
// 120..150 "4/3" (item 0), 170 and above "16/9" (item 1), anything else "1/1" (item 2).
AspectFormat AspectFromRatio(int ratioPercent);

}  // namespace vortle::display
