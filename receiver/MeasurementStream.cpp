// The stream side of the measurement tick: picture check and aspect, tick duration, input rate and
// its average, long-term stream rate, packet statistics with the pie chart, the bytes-arriving LED
// and what happens when the bytes stop, the stopped-thread texts, the debug counters and the
// operator's "reset%".
#include <cmath>

#include "common/display/StreamStatistics.h"
#include "common/stream/AnalysisRing.h"
#include "common/stream/IntakeState.h"
#include "common/stream/PidCounter.h"
#include "controls/zScope.h"
#include "receiver/ServiceTables.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/ReceiverThreads.h"
#include "receiver/Reports.h"

namespace receiver {

namespace vd = vortle::display;

namespace {

// Colours here use the 0x00BBGGRR layout that colour() takes, so 0x0000FF is red and 0xFFFF00 is
// aqua.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kAqua = 0xFFFF00;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kUnderLimitColour = 0xF0CAA6;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Text colour from a window-system colour value 0x00BBGGRR.
void colour(QLabel* l, std::uint32_t bgr) {
    if (!l) return;
    // The low byte is red, the next byte green and the third blue, so 0x0000FF becomes QColor(255,
    // 0, 0).
    const QColor c(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    // The raw 0x00BBGGRR value is kept on the label as a "FontColor" property next to the style
    // sheet.
    l->setProperty("FontColor", static_cast<quint32>(bgr));
}

}  // namespace

void Measurement::BindStreamCounters(vortle::stream::IntakeState* intake, vortle::stream::PidCounter* pids,
                                     vortle::stream::AnalysisRing* ring) {
    intake_ = intake;
    pids_ = pids;
    ring_ = ring;
    // The baseline is the counter's current total, so the first delta counts only bytes that
    // arrive after binding. With no intake the baseline is 0. The 64-bit total is cut to 32 bits
    // here.
    previousBytes_ = intake ? static_cast<std::uint32_t>(intake->TotalBytesReceived.load()) : 0;
}

// Each atomic is loaded on its own, so the snapshot is not consistent across fields. A source that
// is not bound leaves its fields at the Counters defaults.
Measurement::Counters Measurement::readCounters() const {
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
void Measurement::zeroTotalBytes() {
    if (intake_) intake_->TotalBytesReceived.store(0);
}

void Measurement::zeroPidCounters() {
    if (pids_) pids_->Reset();
}

// ------------------------------------------------------------ picture check

bool Measurement::ResizeDirectShowVideo(int& width, int& height) {
    // With no graph this returns false and leaves width and height untouched.
    MediaGraph* g = playback().graph();
    return g && g->ResizeDirectShowVideo(width, height);
}

// The graph's picture is stretched over pnlVideo: the pixel under the panel's point (100, 80).
std::optional<std::uint32_t> Measurement::GraphCanvasPixel() const {
    MediaGraph* g = playback().graph();
    const QWidget* panel = playback().pnlVideo;
    // The panel size is checked first because the coordinate scaling below divides by it.
    if (!g || panel->width() <= 0 || panel->height() <= 0) return std::nullopt;
    const QImage picture = g->GetDirectShowCurrentImage();
    if (picture.isNull()) return std::nullopt;
    // This maps the panel point to picture coordinates. For example, a 720-pixel-wide picture on a
    // 360-pixel-wide panel gives x = 100 * 720 / 360 = 200.
    const int x = 100 * picture.width() / panel->width();
    const int y = 80 * picture.height() / panel->height();
    if (!picture.valid(x, y)) return std::nullopt;
    const QRgb c = picture.pixel(x, y);
    // The RGB pixel is repacked into the same 0x00BBGGRR layout that colour() reads.
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

std::optional<std::uint32_t> Measurement::PlayerCanvasPixel() const { return playback().PlayerCanvasPixel(); }


void Measurement::pictureCheck() {
    // Nothing is checked while the video glass is hidden. Each lamp decides whether its canvas
    // pixel is sampled at all.
    const bool shown = layout().VideoGlassShown();
    if (!shown) return;
    Playback& p = playback();
    const bool graphLit = p.GraphLampOn();
    const bool playerLit = p.PlayerLampOn();
    const vd::PictureCheck pic =
        vd::CheckPicture(shown, graphLit ? GraphCanvasPixel() : std::nullopt, playerLit ? PlayerCanvasPixel() : std::nullopt);
    if (pic.pixel) couleurTxt->setText(QString::number(*pic.pixel));
    // Size and aspect work runs only while a picture is present and the format is still unknown.
    if (!pic.present || !p.FormatUnknown()) return;
    // Renderer item 0 takes its size from the graph and derives the aspect ratio here. Any other
    // item asks the player for its size instead.
    if (p.RendererItem() == 0) {
        int w = 0, h = 0;
        if (!ResizeDirectShowVideo(w, h)) return;
        p.ShowPictureSize(w, h);
        const auto r = vd::AspectRatioPercent(w, h);
        if (!r) return;
        const vd::AspectFormat f = vd::AspectFromRatio(*r);
        p.ShowPictureFormat(q(f.text), f.item);
        // The chosen format text and item are remembered beside what Playback shows.
        FormatChoiceText = f.text;
        FormatChoiceItem = f.item;
    } else {
        p.VLC_GetSizeBtnClick();
    }
}

// --------------------------------------------------------- stream statistics

void Measurement::clearStatisticsTexts() {
    // Only the percentage and packet-rate labels are reset. The bitrate and measured-rate labels
    // are left to the callers.
    for (QLabel* l : {NullPacketsPourcentMoyenTxt, VideoPacketsPourcentMoyenTxt, AudioPacketsPourcentMoyenTxt})
        l->setText(vd::kNoPercentText);
    for (QLabel* l : {VideoPacketsBitrateTxt, AudioPacketsBitrateTxt}) l->setText(vd::kNoPacketRateText);
}

void Measurement::ResetStreamRateMeasurement() {
    // Both the packet statistics and the rate average are emptied, so the next averages start from
    // fresh samples.
    stats_.Clear();
    average_.Clear();
    clearStatisticsTexts();
}

void Measurement::streamStatistics() {
    ReceiverState& st = st_;
    // Player statistics.
    if (playback().VlcInstanceCount > 0) {
        playback().VLC_GetStatsBtnClick();
        if (playback().SizeUnknown() || playback().FormatUnknown()) playback().VLC_GetSizeBtnClick();
    }
    // Tick duration.
    const auto nowMs = static_cast<std::uint32_t>(ctx_.clock.tickMs());
    const vd::TickDuration::Result tick = tickDuration_.Tick(nowMs);
    if (tick.meanText) DeltaAfficheTimeTxt->setText(q(*tick.meanText));
    if (tick.meanMs) meanTickMs_ = *tick.meanMs;

    // Input rate.
    const Counters c = readCounters();
    // The delta is taken from the freshly read total against previousBytes_ and feeds both the
    // input rate and the LED decision below.
    const std::int64_t delta = vd::ByteDelta(c.total, previousBytes_);
    inputRate_ = vd::InputRateKbps(delta, tick.t);

    if (c.countEnabled) {
        // 1. Averaged input rate ("Demod": the demodulator-based rate owns the text).
        const int source = rate_.source ? rate_.source->ItemIndex() : -1;
        // Add yields a value only when the average has one, and only then are the measured-rate
        // text and the scope updated.
        if (const auto avg = average_.Add(inputRate_, vd::RateAverage::Length(source))) {
            showMeasuredRate(q(vd::BitrateText(*avg)));
            if (controls::TzScope* scope = rate_.scope) {
                // The scope channel takes an integer, so the average is rounded to the nearest
                // whole number.
                scope->setChannel1(static_cast<int>(std::nearbyint(*avg)));
                scope->Push();
            }
        }
        // 2.-4.
        vd::PacketStatistics::Input in;
        in.nowMs = nowMs;
        in.totalBytes = c.total;
        in.delta = delta;
        in.inputRate = inputRate_;
        in.counts = c.packets;
        // Audio shares and rates are shown only when ChosenAudioPid differs from 0xFFFF. Otherwise
        // the audio labels keep their texts.
        in.audioCounted = st.ChosenAudioPid != 0xFFFF;
        const vd::PacketStatistics::Result r = stats_.Tick(in);
        // At the start of a counting window the ModCod display runs once, and with debug shown the
        // base null-packet count is logged.
        if (r.windowStarted) {
            AfficheAndOptimiseModCod();
            if (debugShown())
                log("comptage d\xC3\xA9marr\xC3\xA9, NullPacket First Count: " +
                         std::to_string(stats_.Base().nullPackets));
        }
        if (r.refreshed) {
            const double sb = stats_.StreamBitrate();
            if (debugShown())
                NullPacketsPourcentCumulTxt->setText(q(vd::NullCumulText(r.nullSinceBase, r.elapsedMs, r.rates.N)));
            // With a player instance this shows the player's input rate suffixed "_v". Otherwise
            // it copies the measured-rate label's current text.
            ByteReceivedTxt->setText(playback().VlcInstanceCount > 0 ? playback().InputRateText() + "_v"
                                                                      : measuredRateText());
            TS_bitrateTxt->setText(q(vd::BitrateText(sb)));
            // When no shares can be computed, the percentage, rate, happy and pie texts keep their
            // previous values.
            if (const auto shares = vd::ComputeShares(r.rates, sb)) {
                NullPacketsPourcentMoyenTxt->setText(q(vd::PercentText(shares->null)));
                VideoPacketsPourcentMoyenTxt->setText(q(vd::PercentText(shares->video)));
                VideoPacketsBitrateTxt->setText(q(vd::PacketRateText(r.rates.V)));
                if (in.audioCounted) {
                    AudioPacketsPourcentMoyenTxt->setText(q(vd::PercentText(shares->audio)));
                    AudioPacketsBitrateTxt->setText(q(vd::PacketRateText(r.rates.A)));
                }
                const bool happy = vd::NullShareHappy(shares->null);
                NullPacketHappy->setText(happy ? "K" : "L");
                colour(NullPacketHappy, happy ? GreenColour : kRed);
                // The pie chart is drawn only in expert mode and only while the settings panel is
                // shown.
                if (expertOn() && ctx_.settingsPanelShown())
                    ShowPieChart(vd::PayloadSlices(r.rates, *shares, sb));
            }
            // Unchanged leaves the label colours and under-limit visibility as the last decision
            // set them.
            switch (vd::OverRateWarning(sb, st.ExpectedTSBitrate)) {
            case vd::RateWarning::Warn:
                UnderLimitTxt->setVisible(true);
                colour(rate_.measured, OrangeColour);
                colour(TS_bitrateTxt, OrangeColour);
                break;
            case vd::RateWarning::Normal:
                UnderLimitTxt->setVisible(false);
                colour(rate_.measured, kWhite);
                colour(TS_bitrateTxt, kAqua);
                break;
            case vd::RateWarning::Unchanged:
                break;
            }
            // While the checkbox is ticked, the ModCod display is refreshed on every statistics
            // refresh, not just at window start.
            if (refreshModcodChk->Checked()) AfficheAndOptimiseModCod();
        }
    } else {
        // 5. Packet counting switched off.
        clearStatisticsTexts();
        stats_.Clear();
        TS_bitrateTxt->setText(vd::kNoBitrateText);
        colour(TS_bitrateTxt, kAqua);
        showMeasuredRate(vd::kNoAverageText);
        colour(rate_.measured, kWhite);
    }
    // The LED runs on every tick, whether counting is on or off.
    bytesLed(delta);
}

std::uint32_t Measurement::PacketsWithoutPayload() const { return serviceTables().analysis().NoPayloadCount(); }

void Measurement::ShowPieChart(const std::vector<vd::PieSlice>& slices) { Chart1->SetSlices(slices); }

void Measurement::bytesLed(std::int64_t delta) {
    ReceiverState& st = st_;
    // The decision weighs the delta against the current LED state, so the work below runs only
    // when the LED changes state.
    switch (vd::BytesLedDecision(delta, bytesLedOn_)) {
    case vd::BytesLed::SwitchOn: {
        bytesLedOn_ = true;
        cyan_.Switch(*LedBytesReceived, true);
        reports().EnablePhoto(true);
        // When bytes start, the under-limit label and the measured-rate colour depend only on the
        // expected bitrate.
        const bool under = vd::UnderLimitWhenBytesStart(st.ExpectedTSBitrate);
        UnderLimitTxt->setVisible(under);
        colour(rate_.measured, under ? kUnderLimitColour : kWhite);
        layout().DropVideoGlassFill();
        break;
    }
    case vd::BytesLed::SwitchOff: {
        // The bytes stopped.
        bytesLedOn_ = false;
        cyan_.Switch(*LedBytesReceived, false);
        reports().EnablePhoto(false);
        P2_LockTimeTxt->setText(vd::kNoLockTimeText);
        playback().ClearPictureTexts();
        playback().ShowInputRate(vd::kNoInputRateText);
        TS_bitrateTxt->setText(vd::kNoBitrateText);
        colour(TS_bitrateTxt, kAqua);
        ByteReceivedTxt->setText(vd::kNoBitrateText);
        // The statistics are told the bytes stopped before the byte total is zeroed.
        stats_.BytesStopped();
        zeroTotalBytes();
        clearStatisticsTexts();
        UnderLimitTxt->setVisible(false);
        colour(rate_.measured, kWhite);
        // The decoder is set up again for the next stream.
        if (lampOn(vortle::session::Lamp::StreamThread) && lampOn(vortle::session::Lamp::DataPresent)) {
            playback().control().ReapplyVideoCodec();
        }
        break;
    }
    case vd::BytesLed::Unchanged:
        break;
    }
}

void Measurement::showMeasuredRate(const QString& text) {
    // The rate labels may be absent, so every write to them checks for null.
    if (rate_.measured) rate_.measured->setText(text);
}

// The measured rate as shown (the stream-rate measurement writes it too).
QString Measurement::measuredRateText() const { return rate_.measured ? rate_.measured->text() : QString(); }

// Unlike the LED's switch-off path, this also clears the computed-rate label. It leaves the LED
// state and the player's picture texts alone.
void Measurement::StreamStoppedTexts() {
    ByteReceivedTxt->setText(vd::kNoBitrateText);
    playback().ShowInputRate(vd::kNoBitrateText);
    TS_bitrateTxt->setText(vd::kNoBitrateText);
    colour(TS_bitrateTxt, kAqua);
    showMeasuredRate(vd::kNoAverageText);
    if (rate_.computed) rate_.computed->setText(vd::kNoAverageText);
    colour(rate_.measured, kWhite);
    stats_.Clear();
    zeroTotalBytes();
    clearStatisticsTexts();
    UnderLimitTxt->setVisible(false);
}

void Measurement::debugCounters() {
    // The debug labels use a fresh counter snapshot of their own, separate from the statistics
    // tick.
    const Counters c = readCounters();
    Compteur_mal_alignTxt->setText(QString::number(c.syncErrors));
    Compteur_trop_courtTxt->setText(QString::number(c.incomplete));
    Compteur_trop_trop_courtTxt->setText(QString::number(c.shortReads));
    PacketInAnalyzeBufferTxt->setText(q(vd::AnalysisBufferText(c.ringBlocks)));
    NbpacketsWithoutPayloadTxt->setText(QString::number(PacketsWithoutPayload()));
    txtPacketCount->setText(q(vd::PacketCountText(c.total)));
}

void Measurement::ResetPurcentBtnClick() {
    // The operator reset calls Reset on the statistics rather than Clear, and zeroes the PID
    // counters but not the byte total.
    stats_.Reset();
    playback().ShowInputRate(vd::kNoBitrateText);
    TS_bitrateTxt->setText(vd::kNoBitrateText);
    colour(TS_bitrateTxt, kAqua);
    showMeasuredRate(vd::kNoAverageText);
    colour(rate_.measured, kWhite);
    clearStatisticsTexts();
    zeroPidCounters();
    // Table analysis is forced again. When the window and the decoding panel are both shown, focus
    // moves to the automatic PID choice.
    serviceTables().ForceAnalyseDVBTimer();
    if (st_.WindowShown && ctx_.decodingPanelShown()) playback().FocusAutoPid();
}

}  // namespace receiver
