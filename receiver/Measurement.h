// Measurement tick, lock status, reception displays and stream statistics of the receiver's
// window, with the signal-quality display and constellation operations the tick calls.
//
// AfficheMesures runs on every tick of tmrUpdate on the main thread: it holds the constellation
// thread, drives the lock monitor (common/session: lock flags, CAR2CFG, the re-search on a lost
// lock, the stream thread's release and hold, the watchdog) and shows what it publishes on the
// lock LEDs and texts, reads the measurement registers, keeps the stream statistics, and lets the
// constellation redraw once at its end.
#pragma once

#include <QLabel>

#include <cmath>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/display/SignalQuality.h"
#include "common/display/StreamStatistics.h"
#include "common/stream/TsBitrate.h"
#include "hwaccess/regfields/StatusReadout.h"
#include "common/session/LockMonitor.h"
#include "platform/Clock.h"
#include "receiver/Core.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/MeasurementControls.h"
#include "receiver/WidgetFactory.h"

class QFrame;

namespace vortle::report {
struct ErrorTexts;
}

namespace vortle::stream {
struct IntakeState;
class PidCounter;
class AnalysisRing;
}  // namespace vortle::stream

namespace receiver {

class Playback;
class ServiceTables;
class ExpertPanel;
class Layout;
class Reports;
class SettingsPresets;
class StartupShutdown;
class TConstellThread;

// What the measurement tick needs of the window: the window itself (picture holders, position),
// the debug panel its debug texts go on, the shared state, the hardware access (null without a
// box), the clock, the log, the panel states, the two timers it serves, the constellation
// thread it holds during a tick and the panel of the constellation's choices.
struct MeasurementContext {
    ReceiverCore& core;
    QWidget& window;
    QWidget* debugPanel;
    ReceiverState& state;
    ReceiverHardware* hardware;
    platform::Clock& clock;
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;
    std::function<bool()> settingsPanelShown;
    std::function<bool()> decodingPanelShown;
    QTimer* tmrUpdate;
    QTimer* TimerLedTS_OK;
    std::unique_ptr<TConstellThread>& constellThread;
    // The settings panel, beside the constellation: the constellation's choices go there (on the
    // measurement panel when none is given).
    QWidget* settingsPanel = nullptr;
};

// The other concerns whose operations the tick calls (set when the window is put together).
struct MeasurementPeers {
    Playback* playback = nullptr;
    ExpertPanel* expert = nullptr;
    Layout* layout = nullptr;
    Reports* reports = nullptr;
    SettingsPresets* settings = nullptr;
    StartupShutdown* startup = nullptr;
    ServiceTables* serviceTables = nullptr;
};

// The stream-rate controls (source choice, measured and computed rate, rate scope) that the
// tuning and measurement displays set; null ones are left alone.
struct StreamRateControls {
    controls::TRadioGroup* source = nullptr;
    QLabel* measured = nullptr;
    QLabel* computed = nullptr;
    controls::TzScope* scope = nullptr;
};

class Measurement {
public:
    Measurement(MeasurementContext context, QWidget* panel);
    void SetPeers(const MeasurementPeers& peers) {
        peers_ = peers;
        bindDelineatorStatus();
    }

    // ---- constellation switch and choices, scope scale (start-up reads them) ----
    TImageSwitch* ConstellOnOffButton;
    controls::TzcCheckBox* CBoxOscilloScale;
    // What the constellation shows: mode, point of the demodulator's chain, averaging speed.
    controls::TRadioGroup* RgConstellMode;
    controls::TRadioGroup* RgPointMeasure;
    controls::TRadioGroup* RgNOSspeed;

    // ---- lock status ----
    controls::TRadioGroup* RefreshTimingRg;
    ImageLed* LedCar_lock;
    ImageLed* LedTimingLock;
    ImageLed* LedLockDefinitif;
    ImageLed* LedTS_OK;
    ImageLed* LedTSDataPresent;
    ImageLed* LedGetTSthreadON;
    ImageLed* LedBytesReceived;
    ImageLed* ledFEC;
    ImageLed* LedViterbiOuLDPC;
    controls::TzLed* zLedCarrier;
    controls::TzLed* zLedSync;
    controls::TzLed* zLedTSdataStatus;
    QLabel* DemodStateTxt;
    QLabel* StVber;
    QLabel* SearchAlgo;
    QLabel* P2_LockTimeTxt;
    controls::TRadioGroup* ErrTypeGroupDVBS;
    controls::TRadioGroup* ErrTypeGroupDVBS2;
    // Signal-quality texts the lock logic sets or hides.
    QLabel* FecTxt;
    QLabel* CNneededTxt;
    QLabel* CNmustbeTxt;
    QLabel* ReportTxt;
    QLabel* CNbadIcon;
    QLabel* GvberTxt;
    Gauge* GgVber;
    Gauge* MeterNoise;
    // Tick switches and the I/Q power scope.
    controls::TzcCheckBox* StopNoiseChk;
    controls::TzcCheckBox* StopIQchk;
    controls::TzcCheckBox* StopDerotTraceChk;
    QLabel* IValTxt;
    QLabel* QvalTxt;
    controls::TzScope* zScope1;
    // Debug panel.
    QLabel* DSTATUS3txt;
    QLabel* TimingstatusTxt;
    QLabel* TSstatusTxt;
    QLabel* TSSTATELtxt;
    QLabel* TSstatus2Txt;
    QLabel* TSDEBUGLtxt;

    // ---- RF level, carrier, symbol rate, timing, equaliser ----
    QLabel* StAGC1Unit;
    QLabel* StGainAGC1;
    QLabel* StAGC2Unit;
    QLabel* StmaxAGC2unit;
    QLabel* StminiAGC2unit;
    QLabel* StGainAGC2;
    QLabel* StNiveaudBm;
    Gauge* MeterLevel1;
    controls::TzcCheckBox* CboxBBgain;
    Gauge* PanelCarrierLock;
    QLabel* StFreqReal;
    QLabel* DeviationTrouveeTxt;  // object name "DeviationTrouvéeTxt"
    QLabel* stSRlu;
    QLabel* SRtrouveTxt;
    QLabel* CarrierWidthTxt;
    QLabel* stDeviationSymbolrate;
    QLabel* SRHexatxt;
    QLabel* SRhexaP2Txt;
    Gauge* TimingLock;
    QLabel* TimingLockTxt;
    controls::TzcSpectrum* zcSpectrum1;
    controls::TzcSpectrum* zcSpectrum2;
    QLabel* CFRinitTxt;
    QLabel* CFRIBASEtxt;
    QLabel* DecalCFRTxt;
    QLabel* decal2CFRtxt;
    QLabel* DemodTxt;
    controls::TRadioGroup* IQmode;
    QLabel* StIDCoffsetStatus;
    QLabel* StQDCOffsetStatus;
    QLabel* StIQComp;
    QLabel* StIQQuadra;
    QLabel* ViterbiStatusTxt;
    QLabel* TSspeedTxt;
    QLabel* FIFOtsBitRateTxt;
    // Delineator and timing read-backs of the debug panel (with BCHerrTxt below); the loop and
    // LDPC read-backs go to the expert panel's bars and texts.
    QLabel* PdelStatus1Txt;
    QLabel* PdelStatus2Txt;
    QLabel* DMDPlhStatTxt;
    QLabel* PLHMODCODtxt;
    QLabel* DMDmodcodTxt;
    QLabel* TMGOBStxt;
    QLabel* HYSTTHRESHtxt;
    QLabel* RTCS2txt;
    QLabel* CorrelMantTxt;
    QLabel* DSTATUS4txt;
    QLabel* GENCFGtxt;

    // ---- stream rate and packet statistics ----
    QLabel* TS_bitrateTxt;
    QLabel* ByteReceivedTxt;
    QLabel* NullPacketsPourcentMoyenTxt;
    QLabel* NullPacketHappy;
    QLabel* VideoPacketsPourcentMoyenTxt;
    QLabel* VideoPacketsBitrateTxt;
    QLabel* AudioPacketsPourcentMoyenTxt;
    QLabel* AudioPacketsBitrateTxt;
    QLabel* NullPacketsPourcentTxt;
    QLabel* NullPacketsPourcentCumulTxt;
    QLabel* UnderLimitTxt;
    PieChart* Chart1;
    controls::TzcCheckBox* refreshModcodChk;
    controls::TzGradBtn* RestPurcentBtn;
    QLabel* DeltaAfficheTimeTxt;
    QLabel* couleurTxt;
    QLabel* Compteur_mal_alignTxt;
    QLabel* Compteur_trop_courtTxt;
    QLabel* Compteur_trop_trop_courtTxt;
    QLabel* PacketInAnalyzeBufferTxt;
    QLabel* NbpacketsWithoutPayloadTxt;
    QLabel* txtPacketCount;

    // Colours of the measurement display (0x00BBGGRR).
    std::uint32_t OrangeColour = 0;
    std::uint32_t GreenColour = 0;
    void SetMeasureColours(std::uint32_t orange, std::uint32_t green) {
        OrangeColour = orange;
        GreenColour = green;
    }

    // ---- the tick and the lock logic ----
    void AfficheMesures();
    void RefreshTimingRgClick();
    void AfficheDemodStatus();
    void AfficheTSStatus();
    void TimerLedTS_OKTimer();
    void InitLed();
    void ChangeCouleurLedCyan(ImageLed* led);
    void ChangeCouleurLedSky(ImageLed* led);
    void AfficheDemodMode();
    // The texts of the stream side when the stream thread stops.
    void StreamStoppedTexts();
    // The stream ended with an I/O error: the stream lamps show it.
    void StreamDataLost();
    // What a display shows when its registers could not be read.
    static constexpr const char* kNothingMeasured = "????";
    // The demodulator's status could not be read: the lock LEDs go dark and the lock texts show
    // that nothing was measured.
    void StatusUnread();

    // ---- texts the tuning handlers set ----
    // A new search: no lock time, no C/N needed, no signal report.
    void ClearForNewSearch();
    // The C/N the code rate needs (the text is kept as shown).
    void ShowCnNeeded(const QString& text);
    const QString& CnNeededText() const { return cnNeededText_; }
    void ShowCnNeededVisible(bool shown);
    void HideSignalReport();
    // The error counters of the standard; demodSource: the stream source is the demodulator.
    void ShowErrorCounters(bool s2, bool demodSource);
    void ShowNoByteRate();
    // The rate texts of this panel cleared.
    void ShowNoRates();
    void ShowDemodRegister(const QString& text);
    void ShowNewStationChart();
    void ShowTickDurationText();

    // The lock logic the tick drives (null without a box); its displays are connected here.
    void attachLockMonitor(vortle::session::LockMonitor* monitor);
    // The tuning choices the lock logic and its displays read, asked on every tick.
    struct TuningChoices {
        vortle::session::LockChoices lock;
        int dvbsCodeRateItem = -1;  // DVB-S code-rate item (0 all, 1..6 1/2..7/8)
        bool lowSymbolRate = false; // LowSRcheck
        // The manual FEC choice the single-MODCOD filter reads.
        bool fecManual = false;      // SelectModRg on "Manual"
        int modulationItem = 0;      // ModulationRg
        int s2RateItem = -1;         // item of the code-rate group of that modulation
        bool shortFrame = false;     // FrameRg on "Short"
        int pilotsItem = 0;          // PilotsRg: 0 on, 1 off
    };
    void SetTuningChoices(std::function<TuningChoices()> choices) { choices_ = std::move(choices); }
    void SetStreamRateControls(const StreamRateControls& c) { rate_ = c; }
    // Whether the code-rate text shows a rate (not the unknown placeholder).
    bool CodeRateKnown() const { return codeRateKnown_; }
    // The code-rate text of a chosen DVB-S rate.
    void ShowCodeRate(const QString& rate) {
        FecTxt->setText(rate);
        codeRateText_ = rate;
        codeRateKnown_ = rate != kUnknownCodeRate;
    }
    static constexpr const char* kUnknownCodeRate = "   ??????   ";

    // ---- value displays ----
    void AfficheRFlevelSTV0903();
    void AfficheCarrierLockSTV0903();
    void AfficheCarrierDeviation();
    void AfficheSymbolrateDeviationAndCarrierWidth();
    void AfficheTimingLock();
    void AfficheEqualizer();
    void AfficheDerotCarrierOffsetInit();
    void AfficheIQmode();
    void AfficheDCOffsetAndIQBalance();
    void AfficheViterbiStatus();
    void AfficheTsSpeed();
    void AfficheFIFOTsBitrate();
    // The delineator, timing, BCH, carrier-loop and LDPC registers of the receive path: each read
    // that succeeds shows " $%x" in its text and sets the expert panel's bars where it has them
    // (without running their handlers).
    void AfficheDelineatorStatus();

    // ---- stream statistics ----
    void ResetPurcentBtnClick();
    // The low-symbol-rate switch: the long-term rate, the packet window, the averaging ring and
    // their texts start again.
    void ResetStreamRateMeasurement();
    // The long-term stream rate starts again at the next tick (full initialisation).
    void RestartLongTermRate() { stats_.Reset(); }
    // The stream thread's counters and the analysis ring the statistics read (the stream intake
    // binds its own; null ones read as zero).
    void BindStreamCounters(vortle::stream::IntakeState* intake, vortle::stream::PidCounter* pids,
                            vortle::stream::AnalysisRing* ring);
    const vortle::display::PacketStatistics& packetStatistics() const { return stats_; }
    // The input rate of the last tick (kb/s).
    double InputRate() const { return inputRate_; }

    // The language of the status texts: the settings' Langue unless set here.
    void SetLanguage(const std::string& langue) {
        language_ = langue;
        languageSet_ = true;
    }
    bool French() const;

    // ---- signal quality ----
    QLabel* NoiseTxt;
    QLabel* StNoise;
    QLabel* NbErr1Txt;
    QLabel* NbErr2Txt;
    QLabel* NbErr3Txt;
    QLabel* Error1Text;
    controls::TRadioGroup* NbrOfEventGrp;
    controls::TzScope* zScope3;
    QLabel* BitrateMoyenTxt;
    QLabel* BitrateMaxTxt;
    QLabel* BitrateMinTxt;
    controls::TzcCheckBox* optimizeChk;
    instruments::TImage* CNchange;
    // Debug panel.
    QLabel* CountErr1txt;
    QLabel* CountErr2Txt;
    QLabel* ErrCtrl1txt;
    QLabel* ErrCtrl2txt;
    QLabel* LDPCERRtxt;
    QLabel* BCHerrTxt;
    QLabel* StopClk1txt;
    QLabel* StopClk2txt;

    void AfficheMER();
    void AfficheNoise();
    void AfficheVber();
    void AfficheErreurs();
    void AfficheFec();
    void AfficheAndOptimiseModCod();
    void SetErrorTypeControl();
    void CNchangeClick();
    // The last C/N estimate in tenths of a dB.
    std::int32_t CnrTenths = 0;
    // The C/N as the display shows it (for example "8.3 dB").
    QString MerText() const { return StNoise->text(); }
    // The two error texts the report carries, from the counters shown and the demodulator's
    // standard, for the DVB mode item asked.
    vortle::report::ErrorTexts ReportErrorTexts(int dvbModeItem) const;
    // Whether the second error counter reads zero.
    bool NoStreamErrors() const { return NbErr2Txt->text() == "0"; }

    // ---- constellation choices and the I/Q scope ----
    // The chosen mode and point written to the chip (a failure is logged), then shown as the chip
    // has them.
    void SetConstellModeAndPointOfMeasure();
    void AfficheConstellModeAndPointOfMeasure();
    // The chosen averaging speed written to the chip (a failure is logged), then shown.
    void SetConstellSpeed();
    void AfficheConstellSpeed();
    // The I/Q scope's range: checked 0..128, unchecked 0..256.
    void setOscilloScale();
    // The derotator trace set up (and marked ready) and drawn on the layout's picture.
    void InitTraceDerot();
    void dessineTraceDerot();

    // ---- DVB-S2 MODCOD filter and LDPC decoder ----
    void Stop_modcod();
    void Activate_modcod_Full();
    void Activate_modcod_Single();
    void SetLDPCmode();
    void StopLDPCmode();

    // ---- operations of work not built yet that the tick calls (each does nothing yet; those of
    // other concerns move there when those concerns have them) ----
    // Expert panel mirrors: I/Q swap state, carrier limits and derotator configuration.
    void AfficheIQswapState();
    void AfficheCarrierLimitsAndDerotCfg();
    // The MER tone.
    void PlayMerTone(int tenths);
    // Media graph video size; the service-table analysis restart and its counts.
    bool ResizeDirectShowVideo(int& width, int& height);
    // Packets without payload counted by the service analysis.
    std::uint32_t PacketsWithoutPayload() const;
    // Pixel at (100, 80) of the graph's video canvas (none while unreadable).
    std::optional<std::uint32_t> GraphCanvasPixel() const;
    // Start-up: the pie chart's radius, 75 px at a display scale of 1.
    void ApplyPieChartRadius(double displayScale) {
        const int r = static_cast<int>(std::lround(75.0 / (displayScale > 0 ? displayScale : 1.0)));
        Chart1->SetCustomRadius(r, r);
    }

    // Pixel at (100, 80) of the player's video panel as a colour value 0x00BBGGRR (none while the
    // player has shown no picture).
    std::optional<std::uint32_t> PlayerCanvasPixel() const;

    // The payload slices shown on Chart1 (the pie chart draws them).
    void ShowPieChart(const std::vector<vortle::display::PieSlice>& slices);

    // ---- tick state others read ----
    int DerotTraceTicks() const { return derotTicks_; }
    // Video display mode of the layout (0..5; set by the layout work from Video_mode).
    int VideoDisplayMode = 0;
    // Picture format chosen by the aspect detection, for the layout code.
    std::string FormatChoiceText;
    int FormatChoiceItem = -1;
    // Window position remembered for the layout code.
    int RememberedTop = 0;
    int RememberedLeft = 0;

private:
    bool wait(std::int64_t us);
    void bindDelineatorStatus();
    std::unique_ptr<hw::regfields::StatusReadout> delineator_;
    std::uint16_t path() const;
    bool debugShown() const;
    bool expertOn() const;
    bool extraPanelShown() const;
    void showLamp(vortle::session::Lamp l, bool on);
    void nothingMeasuredCn();
    bool lampOn(vortle::session::Lamp l) const;
    void lockChoicesFromTuning();
    void noDefinitiveLockTexts();

    // The AGC2 reference read back by the expert side (87 until it is read).
    int agc2Reference() const;
    void showMeasuredRate(const QString& text);

    // Signal quality.
    bool s2Applies() const;
    bool sApplies() const;
    bool dualChip() const;
    bool codeRateUnknown() const;
    void showGaugeText();
    void marginDisplay(bool s2);
    void frontPanelMer();
    void dvbsChosenRateOrHide();
    bool takeCnNeeded(const QString& text);
    void bitrateDisplay(bool withScope);
    void carrierLoopPresets(std::uint8_t aclc);
    void logDebug(const std::string& line) const;
    int cnChangeTag_ = 0;
    const instruments::TImage* arrowUp_ = nullptr;
    const instruments::TImage* arrowDown_ = nullptr;
    bool shortFrame_ = false;
    bool pilots_ = false;
    int bitsPerSymbol_ = 0;
    std::string s2CodeRate_;
    double packetRate_ = 0;
    double meanTickMs_ = 0;
    vortle::stream::TsBitrateCalculator bitrate_;
    QString measuredRateText() const;

    // Tick steps of the stream side.
    void pictureCheck();
    void streamThreadLed();
    void streamStatistics();
    void bytesLed(std::int64_t delta);
    void debugCounters();
    void clearStatisticsTexts();
    void derotatorTrace();
    void merTone();

    struct Counters {
        std::uint64_t total = 0;
        vortle::display::PacketCounts packets;
        bool countEnabled = true;
        std::uint16_t syncErrors = 0, incomplete = 0, shortReads = 0;
        std::uint32_t ringBlocks = 0;
    };
    Counters readCounters() const;
    void zeroTotalBytes();
    void zeroPidCounters();

    void log(const std::string& line) const { ctx_.log(line); }
    Playback& playback() const { return *peers_.playback; }
    ExpertPanel& expert() const { return *peers_.expert; }
    ServiceTables& serviceTables() const { return *peers_.serviceTables; }
    Layout& layout() const { return *peers_.layout; }
    Reports& reports() const { return *peers_.reports; }
    SettingsPresets& settings() const { return *peers_.settings; }
    StartupShutdown& startup() const { return *peers_.startup; }

    MeasurementContext ctx_;
    ReceiverState& st_;
    MeasurementPeers peers_;
    vortle::session::LockMonitor* monitor_ = nullptr;
    std::function<TuningChoices()> choices_;
    TuningChoices lastChoices_;
    bool codeRateKnown_ = false;
    QString codeRateText_;
    StreamRateControls rate_;
    QString cnNeededText_;
    bool bytesLedOn_ = false;
    instruments::TPicturePair cyan_;
    instruments::TPicturePair sky_;
    std::string language_;
    bool languageSet_ = false;
    std::uint8_t lastSearchState_ = 0;
    int merToneCounter_ = 0;
    int derotTicks_ = 0;

    // Stream statistics.
    vortle::stream::IntakeState* intake_ = nullptr;
    vortle::stream::PidCounter* pids_ = nullptr;
    vortle::stream::AnalysisRing* ring_ = nullptr;
    vortle::display::TickDuration tickDuration_;
    std::uint32_t previousBytes_ = 0;
    double inputRate_ = 0;
    vortle::display::RateAverage average_;
    vortle::display::PacketStatistics stats_;
};

}  // namespace receiver
