/*
 * Tracks the transport stream arriving from the receiver, tick by tick. TickDuration averages tick
 * lengths, ByteDelta and InputRateKbps turn the running byte total into a rate, and RateAverage
 * smooths that rate. PacketStatistics keeps a base of packet counts and converts later counts into
 * per-type rates through ComputePacketRates. ComputeShares and PayloadSlices then split the stream
 * bit rate into those rates. BytesLedWatch, CheckPicture and the aspect functions decide the byte
 * LED, picture-present and format displays.
 */
#include "common/display/StreamStatistics.h"

#include "common/display/NumberText.h"
#include "common/settings/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vortle::display {

namespace {

std::int64_t Nearest(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

}  // namespace

TickDuration::Result TickDuration::Tick(std::uint32_t nowMs) {
    Result r;
    // Unsigned subtraction keeps the duration correct across a wrap of the millisecond counter.
    r.t = nowMs - previous_;
    previous_ = nowMs;
    sum_ += r.t;
    if (++count_ >= 10) {
        r.meanMs = sum_ / 10.0;
        r.meanText = sum_ < 10000 ? std::to_string(Nearest(sum_ / 10.0)) + "ms" : std::string("???ms");
        sum_ = 0;
        count_ = 0;
    }
    return r;
}

std::int64_t ByteDelta(std::uint64_t totalBytes, std::uint32_t& previousLow32) {
    const auto current = static_cast<std::uint32_t>(totalBytes);
    // The difference of the low 32 bits is read as signed. For example, 0xFFFFFFF0 followed by
    // 0x10 gives 32. A counter that moved back gives a negative delta, which is reported as 0.
    const auto delta = static_cast<std::int32_t>(current - previousLow32);
    previousLow32 = current;
    return std::max<std::int64_t>(delta, 0);
}

double InputRateKbps(std::int64_t delta, std::uint32_t tMs) {
    // Bytes * 8 / ms is kb/s. For example, 125000 bytes in 100 ms gives 10000 kb/s.
    return tMs == 0 ? 0.0 : static_cast<double>(delta) * 8.0 / static_cast<double>(tMs);
}

int RateAverage::Length(int modeItem) {
    switch (modeItem) {
    case 0: return 16;
    case 1: return 8;
    case 2: return 2;
    // An unknown mode gives length 0, which makes Add return nothing.
    default: return 0;
    }
}

std::optional<double> RateAverage::Add(double inputRate, int n) {
    if (n <= 0) return std::nullopt;
    n = std::min<int>(n, static_cast<int>(samples_.size()));
    ++index_;
    // index_ is advanced before the write, so after Clear the first sample lands in slot 1. The
    // average always covers n slots, including zeros not yet overwritten. For example, with n = 16
    // the first rate x averages to x / 16.
    if (index_ > n - 1) index_ = 0;
    samples_[index_] = inputRate;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += samples_[static_cast<std::size_t>(i)];
    return sum / n;
}

void RateAverage::Clear() {
    samples_.fill(0);
    index_ = 0;
}

std::string BitrateText(double kbps) { return FormatThousands(kbps, 3) + "kb/s"; }

std::string ByteReceivedText(const std::string& inputBitrateText, const std::string& averagedText,
                             int playerInstances) {
    return playerInstances > 0 ? inputBitrateText + "_v" : averagedText;
}

PacketRates ComputePacketRates(const PacketCounts& now, const PacketCounts& base, std::uint64_t elapsedMs,
                               bool audioCounted) {
    PacketRates r;
    if (elapsedMs == 0) return r;
    // A counter reset between the base and now would make the difference wrap: count it as 0.
    auto rate = [&](std::uint64_t n, std::uint64_t b) { return n >= b ? (n - b) * 1504 / elapsedMs : 0; };
    r.N = rate(now.nullPackets, base.nullPackets);
    r.F = rate(now.pid8190, base.pid8190);
    r.V = rate(now.video, base.video);
    r.A = audioCounted ? rate(now.audio, base.audio) : 0;
    return r;
}

PacketStatistics::Result PacketStatistics::Tick(const Input& in) {
    Result r;
    if (measuring_) {
        const std::uint32_t e = in.nowMs - measureStartMs_;
        if (e > 0) {
            const std::int64_t bytes = in.totalBytes >= measureStartBytes_
                                           ? static_cast<std::int64_t>(in.totalBytes - measureStartBytes_)
                                           : 0;
            streamBitrate_ = static_cast<double>(bytes) * 8.0 / static_cast<double>(e);
        }
    }
    if (in.inputRate > 0) ++positiveTicks_;

    if (!WindowStarted()) {
        // The base and window start are taken only on the third tick with a positive input rate,
        // so the first ticks of a stream are skipped.
        if (positiveTicks_ <= 2) return r;
        base_ = in.counts;
        windowStartMs_ = in.nowMs;
        // The byte measurement starts once, at the window start, and only if bytes arrived on that
        // tick. It is not restarted by later windows.
        if (in.delta > 0 && !measuring_) {
            measuring_ = true;
            measureStartMs_ = in.nowMs;
            measureStartBytes_ = in.totalBytes;
        }
        r.windowStarted = true;
        return r;
    }
    const std::uint32_t e = in.nowMs - windowStartMs_;
    const bool later = static_cast<std::int32_t>(e) > 0;
    // Reading the elapsed time as signed means a clock that moved back never refreshes. Otherwise
    // rates refresh every fourth positive tick.
    if (!later || positiveTicks_ % 4 != 0) return r;
    r.refreshed = true;
    r.elapsedMs = e;
    r.nullSinceBase = in.counts.nullPackets >= base_.nullPackets ? in.counts.nullPackets - base_.nullPackets : 0;
    r.rates = ComputePacketRates(in.counts, base_, e, in.audioCounted);
    return r;
}

void PacketStatistics::Clear() {
    base_ = PacketCounts{};
    windowStartMs_ = 0;
    positiveTicks_ = 0;
    measuring_ = false;
}

void PacketStatistics::BytesStopped() {
    Clear();
    // A stream bitrate of 1 keeps ComputeShares returning values, since it only rejects rates that
    // are not above 0.
    streamBitrate_ = 1;
}

std::optional<PacketShares> ComputeShares(const PacketRates& r, double streamBitrate) {
    // The negated test also rejects NaN.
    if (!(streamBitrate > 0)) return std::nullopt;
    auto pct = [&](std::uint64_t rate) { return std::min(static_cast<double>(rate) * 100.0 / streamBitrate, 100.0); };
    return PacketShares{pct(r.N), pct(r.V), pct(r.A), pct(r.F)};
}

// Shares from 0.5 to 15 percent inclusive count as normal.
bool NullShareHappy(double nullPercent) { return !(nullPercent < 0.5 || nullPercent > 15); }

std::string PercentText(double percent) {
    std::string s = FormatThousands(percent, 1);
    if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
    return s + "%";
}

std::string PacketRateText(std::uint64_t kbps) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5llu", static_cast<unsigned long long>(kbps));
    return std::string(buf) + "kb/s";
}

std::string NullCumulText(std::uint64_t nullPackets, std::uint64_t elapsedMs, std::uint64_t nullKbps) {
    using vortle::settings::FormatZeroPadded;
    auto six = [](std::uint64_t v) { return FormatZeroPadded(static_cast<std::int64_t>(v), 6); };
    return six(nullPackets) + " p / " + six(elapsedMs) + " ms = " + six(nullKbps) + " kbps";
}

std::vector<PieSlice> PayloadSlices(const PacketRates& r, const PacketShares& s, double streamBitrate) {
    double overhead = 0;
    // Overhead is shown only when the four shares leave at least 0.9 percent of the stream
    // unaccounted for. For example, a stream of 5000 with V 3000, A 200, N 500 and F 0 gives 1300.
    if (100.0 - s.null - s.video - s.audio - s.pid8190 >= 0.9) {
        // Signed: the four rates may add up to more than the stream rate.
        const std::int64_t rest = Nearest(streamBitrate) - static_cast<std::int64_t>(r.V) -
                                  static_cast<std::int64_t>(r.A) - static_cast<std::int64_t>(r.N) -
                                  static_cast<std::int64_t>(r.F);
        overhead = static_cast<double>(std::max<std::int64_t>(rest, 0));
    }
    return {{"Video", static_cast<double>(r.V)},
            {"Audio", static_cast<double>(r.A)},
            {"Null Packet", static_cast<double>(r.N)},
            {"F_Null Packet", static_cast<double>(r.F)},
            {"Overhead", overhead}};
}

RateWarning OverRateWarning(double streamBitrate, double expectedBitrate) {
    // The check applies only below 110 kb/s expected, and NaN also leaves the warning unchanged.
    // For example, 102.5 against 100 expected is above the 2 percent allowance, so it warns.
    if (!(expectedBitrate < 110)) return RateWarning::Unchanged;
    return streamBitrate > 1.02 * expectedBitrate ? RateWarning::Warn : RateWarning::Normal;
}

std::int64_t BytesLedWatch::QuietSpanMs(double streamKbps) {
    if (!(streamKbps > 1)) return kMinQuietMs;
    // kb/s are bits per millisecond.
    const double blocksMs = kQuietBlocks * 1316.0 * 8 / streamKbps;
    return std::max<std::int64_t>(kMinQuietMs, static_cast<std::int64_t>(std::ceil(blocksMs)));
}

BytesLed BytesLedWatch::Tick(std::int64_t delta, std::int64_t tickMs, bool ledOn, double streamKbps) {
    // More than 3 bytes resets the quiet time, but the LED is only switched on above 100 bytes. A
    // negative tick adds nothing to the quiet time.
    if (delta > 3) {
        quietMs_ = 0;
        return delta > 100 && !ledOn ? BytesLed::SwitchOn : BytesLed::Unchanged;
    }
    quietMs_ += std::max<std::int64_t>(tickMs, 0);
    if (!ledOn || quietMs_ < QuietSpanMs(streamKbps)) return BytesLed::Unchanged;
    quietMs_ = 0;
    return BytesLed::SwitchOff;
}

bool UnderLimitWhenBytesStart(double expectedBitrate) { return expectedBitrate < 109.2; }

std::vector<int> CodecReapplySequence(int currentItem) {
    switch (currentItem) {
    // The sequence passes through another item and then returns to the current one.
    case 0: return {1, 0};
    case 1: return {0, 1};
    case 2: return {0, 2};
    default: return {};
    }
}

std::string PacketCountText(std::uint64_t totalBytes) { return std::to_string(totalBytes / 188); }

std::string AnalysisBufferText(std::uint32_t blocks) {
    // Each block holds 7 packets of 188 bytes (7 * 188 = 1316).
    return std::to_string(static_cast<std::uint64_t>(blocks) * 7) + " packets";
}

PictureCheck CheckPicture(bool panelVisible, std::optional<std::uint32_t> graphPixel,
                          std::optional<std::uint32_t> playerPixel) {
    PictureCheck c;
    if (!panelVisible) return c;
    if (graphPixel) {
        c.pixel = graphPixel;
        c.present = *graphPixel != kGraphBackgroundPixel;
    }
    // When both pixels are read, the player's pixel decides the result.
    if (playerPixel) {
        c.pixel = playerPixel;
        c.present = *playerPixel != kPlayerBackgroundPixel;
    }
    return c;
}

std::optional<int> AspectRatioPercent(int width, int height) {
    if (height <= 0) return std::nullopt;
    // For example, 1920x1080 gives 178 (16/9) and 720x576 gives 125 (4/3). Ratios from 151 to 169
    // and below 120 give "1/1".
    return static_cast<int>(Nearest(static_cast<double>(width) * 100.0 / height));
}

AspectFormat AspectFromRatio(int r) {
    if (r >= 120 && r <= 150) return {"4/3", 0};
    if (r >= 170) return {"16/9", 1};
    return {"1/1", 2};
}

}  // namespace vortle::display
