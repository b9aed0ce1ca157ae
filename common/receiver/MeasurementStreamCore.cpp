// The stream side of the measurement tick: tick duration, input rate and its average, long-term
// stream rate, packet statistics with the pie chart, the bytes-arriving lamp and what happens when
// the bytes stop, the stopped-thread texts, the debug counters and the operator's "reset%"; and the
// demodulator-based stream rate.
#include <cmath>

#include "common/box/BoxHardware.h"
#include "common/display/NumberText.h"
#include "common/display/StreamStatistics.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"
#include "platform/Clock.h"
#include "common/stream/AnalysisRing.h"
#include "common/stream/IntakeState.h"
#include "common/stream/PidCounter.h"
#include "common/settings/MemoLog.h"
#include "common/stream/TsBitrate.h"

namespace vortle::rx {

namespace vd = vortle::display;

namespace {
// Colours in the window system's 0x00BBGGRR form. kUnderLimitColour tints the measured rate when
// bytes start arriving with the under-limit text shown.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kAqua = 0xFFFF00;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kUnderLimitColour = 0xF0CAA6;
// The error-counter choice under which the counter counts packets. chooseRateSource selects it for
// both counters when the demodulator measures the rate, and showPacketRate shows a rate only while
// the DVB-S2 choice holds it.
constexpr int kPacketRateItem = 15;

}  // namespace

// Any of the three counter sources may be null, and every reader then skips it. The byte delta
// starts from the total at binding time, so bytes received earlier are not counted in the first
// tick. The chosen PIDs are handed again to the newly bound PID counter.
void MeasurementCore::BindStreamCounters(stream::IntakeState* intake, stream::PidCounter* pids,
                                         stream::AnalysisRing* ring) {
    intake_ = intake;
    pids_ = pids;
    ring_ = ring;
    previousBytes_ = intake ? static_cast<std::uint32_t>(intake->TotalBytesReceived.load()) : 0;
    const ReceiverState& st = state_;
    chooseProgramPids(st.ChosenVideoPid, st.ChosenAudioPid);
}

// The PIDs are recorded in the receiver state even with no counter bound, so a later
// BindStreamCounters can pass them on.
void MeasurementCore::chooseProgramPids(std::uint16_t video, std::uint16_t audio) {
    ReceiverState& st = state_;
    st.ChosenVideoPid = video;
    st.ChosenAudioPid = audio;
    if (!pids_) return;
    pids_->VideoPid.store(video);
    pids_->AudioPid.store(audio);
}

// A counter whose source is not bound keeps the Counters default. Each atomic is loaded
// separately, so the values can come from slightly different moments of the stream thread.
MeasurementCore::Counters MeasurementCore::readCounters() const {
    Counters c;
    if (intake_) {
        c.total = intake_->TotalBytesReceived.load();
        c.countEnabled = intake_->CountPacketsEnabled.load();
        c.syncErrors = intake_->SyncErrorCount.load();
        c.incomplete = intake_->IncompleteBlockCount.load();
        c.shortReads = intake_->ShortReadCount.load();
    }
    if (pids_) {
        c.packets.nullPackets = pids_->NullPacketCount.load();
        c.packets.pid8190 = pids_->Pid8190Count.load();
        c.packets.video = pids_->VideoPacketCount.load();
        c.packets.audio = pids_->AudioPacketCount.load();
    }
    if (ring_) c.ringBlocks = ring_->Count();
    return c;
}

// The stream thread adds to the counter while this zeroes it: the next delta is negative and
// counts as 0.
void MeasurementCore::zeroTotalBytes() {
    if (intake_) intake_->TotalBytesReceived.store(0);
}

void MeasurementCore::zeroPidCounters() {
    if (pids_) pids_->Reset();
}

// Without a colour, the text changes and its previous colour stays.
void MeasurementCore::measuredRate(const std::string& text, std::optional<std::uint32_t> colour) {
    snap_.measuredRate.text = text;
    if (colour) snap_.measuredRate.colour(*colour);
}

void MeasurementCore::colourMeasuredRate(std::uint32_t colour) { snap_.measuredRate.colour(colour); }

void MeasurementCore::ShowPicturePixel(std::uint32_t pixel) { snap_.pixel = std::to_string(pixel); }

// --------------------------------------------------------- stream statistics

void MeasurementCore::clearStatisticsTexts() {
    // Shares return to the no-percent text and packet rates to the no-packet-rate text, which is
    // how nothing measured looks.
    for (std::string* t : {&snap_.nullShare, &snap_.videoShare, &snap_.audioShare}) *t = vd::kNoPercentText;
    snap_.videoRate = snap_.audioRate = vd::kNoPacketRateText;
}

// Drops both the packet-statistics window and the rate average so the next ticks start afresh, and
// publishes the emptied texts at once instead of waiting for the tick.
void MeasurementCore::ResetStreamRateMeasurement() {
    stats_.Clear();
    average_.Clear();
    clearStatisticsTexts();
    publish();
}

// One tick of the stream side: the tick duration, then the input rate from the byte delta over the
// tick length. While the stream thread counts packets it also updates the averaged rate and the
// packet statistics; otherwise it clears them. The bytes lamp is always updated last, from the
// same delta.
void MeasurementCore::streamStatistics() {
    const ReceiverState& st = state_;
    // Player statistics (the player is asked for them first).
    const std::optional<std::string> playerRate = hooks.playerInputRate ? hooks.playerInputRate() : std::nullopt;
    // Tick duration.
    const auto nowMs = static_cast<std::uint32_t>(clock_.tickMs());
    // meanText and meanMs are optional: the shown text and the stored mean keep their last values
    // until TickDuration gives new ones.
    const vd::TickDuration::Result tick = tickDuration_.Tick(nowMs);
    if (tick.meanText) snap_.tickDuration = *tick.meanText;
    if (tick.meanMs) meanTickMs_ = *tick.meanMs;

    // Input rate.
    const Counters c = readCounters();
    // This one delta feeds both the input rate here and bytesLed at the end.
    const std::int64_t delta = vd::ByteDelta(c.total, previousBytes_);
    snap_.inputRate = vd::InputRateKbps(delta, tick.t);

    if (c.countEnabled) {
        // The averaged input rate ("Demod": the demodulator-based rate owns the text).
        if (const auto avg = average_.Add(snap_.inputRate, vd::RateAverage::Length(choices_.rateSource))) {
            snap_.measuredRate.text = vd::BitrateText(*avg);
            // The rounded average becomes a scope point and is pushed onto the trace;
            // showPacketRate sets the input without pushing.
            snap_.rateScopeInput = static_cast<int>(std::nearbyint(*avg));
            snap_.rateScopePush = true;
        }
        // The packet statistics of this tick: shares, rates and the null-packet face.
        vd::PacketStatistics::Input in;
        in.nowMs = nowMs;
        in.totalBytes = c.total;
        in.delta = delta;
        in.inputRate = snap_.inputRate;
        in.counts = c.packets;
        // With the chosen audio PID at 0xFFFF audio is not counted, and the audio share and rate
        // texts keep whatever they showed.
        in.audioCounted = st.ChosenAudioPid != 0xFFFF;
        const vd::PacketStatistics::Result r = stats_.Tick(in);
        // When a counting window starts, the MODCOD display is refreshed and the window's base
        // null-packet count goes to the debug log.
        if (r.windowStarted) {
            AfficheAndOptimiseModCod();
            logDebug("comptage d\xC3\xA9marr\xC3\xA9, NullPacket First Count: " + std::to_string(stats_.Base().nullPackets));
        }
        // Texts change only on ticks where the statistics refresh; between refreshes they keep the
        // last values.
        if (r.refreshed) {
            const double sb = stats_.StreamBitrate();
            if (debugShown()) snap_.nullCumul = vd::NullCumulText(r.nullSinceBase, r.elapsedMs, r.rates.N);
            snap_.bytesReceived = playerRate ? *playerRate + "_v" : snap_.measuredRate.text;
            snap_.tsBitrate.text = vd::BitrateText(sb);
            // When ComputeShares gives nothing, the shares, rates, face colour and pie slices all
            // keep their previous state.
            if (const auto shares = vd::ComputeShares(r.rates, sb)) {
                snap_.nullShare = vd::PercentText(shares->null);
                snap_.videoShare = vd::PercentText(shares->video);
                snap_.videoRate = vd::PacketRateText(r.rates.V);
                if (in.audioCounted) {
                    snap_.audioShare = vd::PercentText(shares->audio);
                    snap_.audioRate = vd::PacketRateText(r.rates.A);
                }
                snap_.nullHappy = vd::NullShareHappy(shares->null);
                snap_.nullFaceColour = snap_.nullHappy ? greenColour_ : kRed;
                // Pie slices are produced only with expert mode on and the settings panel shown.
                if (expert_.expertOn() && log_.panels().settings)
                    snap_.pieSlices = vd::PayloadSlices(r.rates, *shares, sb);
            }
            // Unchanged leaves the under-limit text and both colours as they were, so a warning
            // stays up until a Normal result comes.
            switch (vd::OverRateWarning(sb, st.ExpectedTSBitrate)) {
            case vd::RateWarning::Warn:
                snap_.underLimitShown = true;
                colourMeasuredRate(orangeColour_);
                snap_.tsBitrate.colour(orangeColour_);
                break;
            case vd::RateWarning::Normal:
                snap_.underLimitShown = false;
                colourMeasuredRate(kWhite);
                snap_.tsBitrate.colour(kAqua);
                break;
            case vd::RateWarning::Unchanged:
                break;
            }
            // With this choice on, the MODCOD display follows every refresh, not only the start of
            // a window.
            if (choices_.refreshModcod) AfficheAndOptimiseModCod();
        }
    } else {
        // Packet counting switched off.
        clearStatisticsTexts();
        // With counting off, everything accumulated is dropped, so nothing from before carries
        // over when counting resumes.
        stats_.Clear();
        snap_.tsBitrate.text = vd::kNoBitrateText;
        snap_.tsBitrate.colour(kAqua);
        measuredRate(vd::kNoAverageText, kWhite);
    }
    // This runs whether or not packets are counted, because the lamp depends only on bytes
    // arriving.
    bytesLed(delta, tick.t);
}

void MeasurementCore::bytesLed(std::int64_t delta, std::int64_t tickMs) {
    const ReceiverState& st = state_;
    // The watcher decides from the delta, the tick length, the lamp's current state and the stream
    // rate. Only a change of state gives SwitchOn or SwitchOff, so the side effects below run once
    // per change.
    switch (bytesWatch_.Tick(delta, tickMs, bytesLedOn_, stats_.StreamBitrate())) {
    case vd::BytesLed::SwitchOn: {
        bytesLedOn_ = true;
        snap_.bytesLamp = true;
        // Whether the under-limit text shows when bytes start depends only on the expected
        // bitrate, and the measured rate is coloured to match.
        const bool under = vd::UnderLimitWhenBytesStart(st.ExpectedTSBitrate);
        snap_.underLimitShown = under;
        colourMeasuredRate(under ? kUnderLimitColour : kWhite);
        bytesArriving.send(true);
        break;
    }
    case vd::BytesLed::SwitchOff: {
        // The bytes stopped.
        bytesLedOn_ = false;
        snap_.bytesLamp = false;
        // Every stream-derived read-out goes back to its nothing-measured text, so no stale rate
        // stays on screen once the bytes stop.
        snap_.lockTime = vd::kNoLockTimeText;
        snap_.tsBitrate.text = vd::kNoBitrateText;
        snap_.tsBitrate.colour(kAqua);
        snap_.bytesReceived = vd::kNoBitrateText;
        stats_.BytesStopped();
        // Zeroing the shared total makes the counting start again from the next stream.
        zeroTotalBytes();
        clearStatisticsTexts();
        snap_.underLimitShown = false;
        colourMeasuredRate(kWhite);
        bytesArriving.send(false);
        // The decoder is set up again for the next stream.
        if (lampOn(session::Lamp::StreamThread) && lampOn(session::Lamp::DataPresent)) decoderResetWanted.send();
        break;
    }
    case vd::BytesLed::Unchanged:
        break;
    }
}

// Unlike the bytes-lamp switch-off, this also resets the computed rate but leaves the lamp and the
// lock time alone. It publishes at once because it runs outside the tick.
void MeasurementCore::StreamStoppedTexts() {
    snap_.bytesReceived = vd::kNoBitrateText;
    snap_.tsBitrate.text = vd::kNoBitrateText;
    snap_.tsBitrate.colour(kAqua);
    measuredRate(vd::kNoAverageText, kWhite);
    snap_.computedRate = vd::kNoAverageText;
    stats_.Clear();
    zeroTotalBytes();
    clearStatisticsTexts();
    snap_.underLimitShown = false;
    publish();
}

// Debug texts taken from one counter snapshot; a missing payload hook shows 0.
void MeasurementCore::debugCounters() {
    const Counters c = readCounters();
    snap_.syncErrors = std::to_string(c.syncErrors);
    snap_.incompleteBlocks = std::to_string(c.incomplete);
    snap_.shortReads = std::to_string(c.shortReads);
    snap_.ringPackets = vd::AnalysisBufferText(c.ringBlocks);
    snap_.noPayload = std::to_string(hooks.packetsWithoutPayload ? hooks.packetsWithoutPayload() : 0u);
    snap_.packetCount = vd::PacketCountText(c.total);
}

// The operator's reset calls stats_.Reset, not Clear, and puts the rate texts back to nothing
// measured. It zeroes the shared PID counters, tells listeners through statisticsReset and
// publishes at once. The byte total and the rate average are left as they are.
void MeasurementCore::ResetPurcentBtnClick() {
    stats_.Reset();
    snap_.tsBitrate.text = vd::kNoBitrateText;
    snap_.tsBitrate.colour(kAqua);
    measuredRate(vd::kNoAverageText, kWhite);
    clearStatisticsTexts();
    zeroPidCounters();
    statisticsReset.send();
    publish();
}

// ------------------------------------------------ the demodulator-based rate

void MeasurementCore::chooseRateSource(int item, Change how) {
    // With IfNew a repeat of the current source is ignored; any other call applies the choice
    // again. A negative item is stored and changes nothing else.
    if (item == choices_.rateSource && how == Change::IfNew) return;
    choices_.rateSource = item;
    if (item < 0) return;
    // Demodulator source: both counters are set to count packets with event count 7, the first
    // error label is hidden and the error-type choices are disabled, so the counter feeds
    // showPacketRate.
    if (item == kDemodRateSource) {
        chooseErrorType(false, kPacketRateItem);
        chooseErrorType(true, kPacketRateItem);
        chooseEventCount(7);
        demodRateMeasuring.send(true);
        snap_.error1LabelShown = false;
        snap_.errorCounts[0].text = "--------";
        snap_.errorTypesEnabled = false;
        publish();
        return;
    }
    snap_.errorTypesEnabled = true;
    demodRateMeasuring.send(false);
    // Back to error counting: counter type 2 with event count 1 for DVB-S2 on the DVB-S2 counter,
    // when it is shown or chosen. Otherwise the DVB-S counter gets type 1 with event count 0.
    if (snap_.demodState == "DVB-S2" || tuningChoices().lock.dvbModeItem == 1) {
        chooseErrorType(true, 2);
        chooseEventCount(1);
    } else {
        chooseErrorType(false, 1);
        chooseEventCount(0);
    }
    snap_.error1LabelShown = true;
    publish();
}

double MeasurementCore::ComputedTSBitrate(std::uint16_t SR, std::uint8_t DVBmode_Type, bool Shortframe,
                                          std::string_view FECcode, std::uint8_t ModulNbBits, bool pilots) {
    // The MemoLog stays empty unless the debug panel is shown, so the calculation logs its steps
    // only then.
    vortle::MemoLog debug;
    if (debugShown()) debug = [this](const std::string& line) { log(line); };
    const double rate = shownBitrate_.ComputedTSBitrate(SR, DVBmode_Type, Shortframe, FECcode, ModulNbBits, pilots, debug);
    // Shown with three decimals in kb/s; the unformatted rate is returned to the caller.
    snap_.computedRate = vd::FormatThousands(rate, 3) + "kb/s";
    publish();
    return rate;
}

// Does nothing without hardware. The low-symbol-rate choice is captured now, so the read and the
// conversion both use the same setting.
void MeasurementCore::TmrfaitMesureTSrateTimer() {
    if (!hw_) return;
    const bool low = tuningChoices().lowSymbolRate;
    // The packet counter read in its turn on the bus thread when one runs (at once without one),
    // the rate shown after.
    steps_.stepInTurn([this, low](box::BoxHardware* bus) -> BusStepDone {
        // No bus or a failed read gives an empty result; nothing is shown and the read-out keeps
        // its last rate.
        if (!bus) return {};
        const std::optional<std::uint32_t> count = stream::ReadDemodPacketCount(bus->demod, low);
        if (!count) return {};
        // The display update runs as the step's completion, with the count captured by value.
        return {true, [this, low, count = *count](bool) { showPacketRate(count, low); }};
    });
}

void MeasurementCore::showPacketRate(std::uint32_t count, bool low) {
    // The packet counter counts packets only while the DVB-S2 counter choice is "packet bitrate".
    if (choices_.dvbs2ErrorType != kPacketRateItem) return;
    const double packetRate = stream::PacketRateFromCount(count, low);
    // The rate source is checked when the result arrives, because the read ran later in its turn
    // and the choice may have changed meanwhile.
    if (choices_.rateSource != kDemodRateSource) return;
    const std::optional<double> bitrate = stream::MeasuredTSBitrate(packetRate, state_.ExpectedTSBitrate);
    // With no bitrate from the conversion, the stored rate and the text stay as they were.
    if (!bitrate) return;
    tsBitrateFromDemod_ = *bitrate;
    snap_.rateScopeInput = static_cast<int>(std::nearbyint(*bitrate));
    // Unlike the averaged rate, this sets the scope input without pushing a trace point.
    snap_.rateScopePush = false;
    snap_.measuredRate.text = vd::FormatThousands(*bitrate, 3) + "kb/s";
    publish();
}

}  // namespace vortle::rx
