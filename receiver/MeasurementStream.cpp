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
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "receiver/TfrmMain.h"

namespace receiver {

namespace vd = vortle::display;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kAqua = 0xFFFF00;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kUnderLimitColour = 0xF0CAA6;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Text colour from a window-system colour value 0x00BBGGRR.
void colour(QLabel* l, std::uint32_t bgr) {
    if (!l) return;
    const QColor c(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    l->setProperty("FontColor", static_cast<quint32>(bgr));
}

}  // namespace

void Measurement::BindStreamCounters(vortle::stream::IntakeState* intake, vortle::stream::PidCounter* pids,
                                     vortle::stream::AnalysisRing* ring) {
    intake_ = intake;
    pids_ = pids;
    ring_ = ring;
    previousBytes_ = intake ? static_cast<std::uint32_t>(intake->TotalBytesReceived.load()) : 0;
}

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
    MediaGraph* g = frm_.playback().graph();
    return g && g->ResizeDirectShowVideo(width, height);
}

// The graph's picture is stretched over pnlVideo: the pixel under the panel's point (100, 80).
std::optional<std::uint32_t> Measurement::GraphCanvasPixel() const {
    MediaGraph* g = frm_.playback().graph();
    const QWidget* panel = frm_.playback().pnlVideo;
    if (!g || panel->width() <= 0 || panel->height() <= 0) return std::nullopt;
    const QImage picture = g->GetDirectShowCurrentImage();
    if (picture.isNull()) return std::nullopt;
    const int x = 100 * picture.width() / panel->width();
    const int y = 80 * picture.height() / panel->height();
    if (!picture.valid(x, y)) return std::nullopt;
    const QRgb c = picture.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

std::optional<std::uint32_t> Measurement::PlayerCanvasPixel() const {
    const TPlayerVideoPanel* panel = frm_.playback().Panel_video;
    const QImage picture = panel->Picture();
    if (picture.isNull() || panel->width() <= 0 || panel->height() <= 0) return std::nullopt;
    // The panel shows the picture over its whole area.
    const int x = 100 * picture.width() / panel->width();
    const int y = 80 * picture.height() / panel->height();
    if (!picture.valid(x, y)) return std::nullopt;
    const QRgb c = picture.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

void Measurement::pictureCheck() {
    QFrame* panel = frm_.layout().VideoGlassPanel;
    const bool shown = panel->isVisibleTo(&frm_);
    if (!shown) return;
    const bool graphLit = frm_.playback().LedGraphe->Lit();
    const auto* vlcLamp = peer<controls::TzLed>("LedVLC");
    const bool playerLit = vlcLamp && vlcLamp->Lit();
    const vd::PictureCheck pic =
        vd::CheckPicture(shown, graphLit ? GraphCanvasPixel() : std::nullopt, playerLit ? PlayerCanvasPixel() : std::nullopt);
    if (pic.pixel) couleurTxt->setText(QString::number(*pic.pixel));
    if (!pic.present || peerText("FormatTxt") != "?") return;
    if (frm_.playback().RendererTypeRg->ItemIndex() == 0) {
        int w = 0, h = 0;
        if (!ResizeDirectShowVideo(w, h)) return;
        setPeerText("largeurTxt", QString::number(w));
        setPeerText("hauteurTxt", QString::number(h));
        const auto r = vd::AspectRatioPercent(w, h);
        if (!r) return;
        const vd::AspectFormat f = vd::AspectFromRatio(*r);
        setPeerText("FormatTxt", q(f.text));
        if (auto* g = peer<controls::TRadioGroup>("RgFormat")) g->setItemIndex(f.item);
        FormatChoiceText = f.text;
        FormatChoiceItem = f.item;
    } else {
        frm_.playback().VLC_GetSizeBtnClick();
    }
}

// --------------------------------------------------------- stream statistics

void Measurement::clearStatisticsTexts() {
    for (QLabel* l : {NullPacketsPourcentMoyenTxt, VideoPacketsPourcentMoyenTxt, AudioPacketsPourcentMoyenTxt})
        l->setText(vd::kNoPercentText);
    for (QLabel* l : {VideoPacketsBitrateTxt, AudioPacketsBitrateTxt}) l->setText(vd::kNoPacketRateText);
}

void Measurement::streamStatistics() {
    ReceiverState& st = frm_.state();
    // Player statistics.
    if (frm_.playback().VlcInstanceCount > 0) {
        frm_.playback().VLC_GetStatsBtnClick();
        if (peerText("largeurTxt") == vd::kNoSizeText || peerText("FormatTxt") == "?") frm_.playback().VLC_GetSizeBtnClick();
    }
    // Tick duration.
    const auto nowMs = static_cast<std::uint32_t>(frm_.clock().tickMs());
    const vd::TickDuration::Result tick = tickDuration_.Tick(nowMs);
    if (tick.meanText) DeltaAfficheTimeTxt->setText(q(*tick.meanText));

    // Input rate.
    const Counters c = readCounters();
    const std::int64_t delta = vd::ByteDelta(c.total, previousBytes_);
    inputRate_ = vd::InputRateKbps(delta, tick.t);

    if (c.countEnabled) {
        // 1. Averaged input rate ("Demod": the demodulator-based rate owns the text).
        if (const auto avg = average_.Add(inputRate_, vd::RateAverage::Length(peerItem("TSdisplayModeRg")))) {
            setPeerText("TSbitrateTxt", q(vd::BitrateText(*avg)));
            if (auto* scope = peer<controls::TzScope>("zScopeTSbitrate")) {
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
        in.audioCounted = st.ChosenAudioPid != 0xFFFF;
        const vd::PacketStatistics::Result r = stats_.Tick(in);
        if (r.windowStarted) {
            AfficheAndOptimiseModCod();
            if (debugShown())
                frm_.log("comptage d\xC3\xA9marr\xC3\xA9, NullPacket First Count: " +
                         std::to_string(stats_.Base().nullPackets));
        }
        if (r.refreshed) {
            const double sb = stats_.StreamBitrate();
            if (debugShown())
                NullPacketsPourcentCumulTxt->setText(q(vd::NullCumulText(r.nullSinceBase, r.elapsedMs, r.rates.N)));
            ByteReceivedTxt->setText(frm_.playback().VlcInstanceCount > 0 ? peerText("Input_bitrateTxt") + "_v" : peerText("TSbitrateTxt"));
            TS_bitrateTxt->setText(q(vd::BitrateText(sb)));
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
                if (expertOn() && frm_.PanelReglages->isVisibleTo(&frm_))
                    ShowPieChart(vd::PayloadSlices(r.rates, *shares, sb));
            }
            switch (vd::OverRateWarning(sb, st.ExpectedTSBitrate)) {
            case vd::RateWarning::Warn:
                UnderLimitTxt->setVisible(true);
                colour(peer<QLabel>("TSbitrateTxt"), OrangeColour);
                colour(TS_bitrateTxt, OrangeColour);
                break;
            case vd::RateWarning::Normal:
                UnderLimitTxt->setVisible(false);
                colour(peer<QLabel>("TSbitrateTxt"), kWhite);
                colour(TS_bitrateTxt, kAqua);
                break;
            case vd::RateWarning::Unchanged:
                break;
            }
            if (refreshModcodChk->Checked()) AfficheAndOptimiseModCod();
        }
    } else {
        // 5. Packet counting switched off.
        clearStatisticsTexts();
        stats_.Clear();
        TS_bitrateTxt->setText(vd::kNoBitrateText);
        colour(TS_bitrateTxt, kAqua);
        setPeerText("TSbitrateTxt", vd::kNoAverageText);
        colour(peer<QLabel>("TSbitrateTxt"), kWhite);
    }
    bytesLed(delta);
}

void Measurement::ShowPieChart(const std::vector<vd::PieSlice>& slices) { Chart1->SetSlices(slices); }

void Measurement::bytesLed(std::int64_t delta) {
    ReceiverState& st = frm_.state();
    switch (vd::BytesLedDecision(delta, bytesLedOn_)) {
    case vd::BytesLed::SwitchOn: {
        bytesLedOn_ = true;
        cyan_.Switch(*LedBytesReceived, true);
        frm_.reports().ClickPhoto->setEnabled(true);
        const bool under = vd::UnderLimitWhenBytesStart(st.ExpectedTSBitrate);
        UnderLimitTxt->setVisible(under);
        colour(peer<QLabel>("TSbitrateTxt"), under ? kUnderLimitColour : kWhite);
        QFrame* glass = frm_.layout().VideoGlassPanel;
        if (glass->isVisibleTo(&frm_)) glass->setAutoFillBackground(false);
        break;
    }
    case vd::BytesLed::SwitchOff: {
        // The bytes stopped.
        bytesLedOn_ = false;
        cyan_.Switch(*LedBytesReceived, false);
        frm_.reports().ClickPhoto->setEnabled(false);
        setPeerText("FormatTxt", "?");
        P2_LockTimeTxt->setText(vd::kNoLockTimeText);
        for (const char* n : {"VLC_PIDvideoTxt", "VLC_PIDaudioTxt", "largeurTxt", "hauteurTxt"})
            setPeerText(n, vd::kNoSizeText);
        frm_.playback().LastVideoTrack = -1;
        frm_.playback().LastAudioTrack = -1;
        setPeerText("Input_bitrateTxt", vd::kNoInputRateText);
        TS_bitrateTxt->setText(vd::kNoBitrateText);
        colour(TS_bitrateTxt, kAqua);
        ByteReceivedTxt->setText(vd::kNoBitrateText);
        stats_.BytesStopped();
        zeroTotalBytes();
        clearStatisticsTexts();
        UnderLimitTxt->setVisible(false);
        colour(peer<QLabel>("TSbitrateTxt"), kWhite);
        // The decoder is set up again for the next stream.
        if (lampOn(vortle::session::Lamp::StreamThread) && lampOn(vortle::session::Lamp::DataPresent)) {
            if (auto* codec = peer<controls::TRadioGroup>("ChoixCodecVideo")) {
                const std::vector<int> seq = vd::CodecReapplySequence(codec->ItemIndex());
                for (std::size_t i = 0; i < seq.size(); ++i) {
                    if (i > 0) frm_.clock().sleepMicros(100000);
                    codec->setItemIndex(seq[i]);
                }
            }
        }
        break;
    }
    case vd::BytesLed::Unchanged:
        break;
    }
}

void Measurement::StreamStoppedTexts() {
    ByteReceivedTxt->setText(vd::kNoBitrateText);
    setPeerText("Input_bitrateTxt", vd::kNoBitrateText);
    TS_bitrateTxt->setText(vd::kNoBitrateText);
    colour(TS_bitrateTxt, kAqua);
    setPeerText("TSbitrateTxt", vd::kNoAverageText);
    setPeerText("ComputedTSBitrateTxt", vd::kNoAverageText);
    colour(peer<QLabel>("TSbitrateTxt"), kWhite);
    stats_.Clear();
    zeroTotalBytes();
    clearStatisticsTexts();
    UnderLimitTxt->setVisible(false);
}

void Measurement::debugCounters() {
    const Counters c = readCounters();
    Compteur_mal_alignTxt->setText(QString::number(c.syncErrors));
    Compteur_trop_courtTxt->setText(QString::number(c.incomplete));
    Compteur_trop_trop_courtTxt->setText(QString::number(c.shortReads));
    PacketInAnalyzeBufferTxt->setText(q(vd::AnalysisBufferText(c.ringBlocks)));
    NbpacketsWithoutPayloadTxt->setText(QString::number(PacketsWithoutPayload()));
    txtPacketCount->setText(q(vd::PacketCountText(c.total)));
}

void Measurement::ResetPurcentBtnClick() {
    stats_.Reset();
    setPeerText("Input_bitrateTxt", vd::kNoBitrateText);
    TS_bitrateTxt->setText(vd::kNoBitrateText);
    colour(TS_bitrateTxt, kAqua);
    setPeerText("TSbitrateTxt", vd::kNoAverageText);
    colour(peer<QLabel>("TSbitrateTxt"), kWhite);
    clearStatisticsTexts();
    zeroPidCounters();
    ForceAnalyseDVBTimer();
    if (frm_.state().WindowShown && frm_.PanelDecodage->isVisibleTo(&frm_)) frm_.playback().AutoPIDbtn->setFocus();
}

}  // namespace receiver
