// The measurement tick of the receiver and everything it keeps: the lock logic driven each tick
// (lamps, carrier loop, re-search on a lost lock, stream thread released and held, watchdog), the
// RF level with the automatic baseband gain, carrier, symbol-rate and timing read-outs, the
// signal quality (C/N, error counters, code rate or MODCOD with the C/N it needs and the bit rate
// it allows), the DVB-S2 MODCOD filter and LDPC switching, the constellation's chip settings, the
// stream rate and packet statistics, and the demodulator-based stream rate.
//
// `tick` reads everything on the bus thread when there is one: the amplifiers, the lock status with
// the chip writes that follow from it and the choices alone, then the rest (a TickReading); back on
// the caller's thread it makes the lock decisions and shows the reading; it leaves what the
// displays show in the snapshot, then publishes it. Every other operation that
// changes a display publishes the snapshot too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/BusWorker.h"
#include "common/display/ReceptionDisplay.h"
#include "common/display/SignalQuality.h"
#include "common/display/StreamStatistics.h"
#include "common/receiver/BusStep.h"
#include "common/receiver/Change.h"
#include "common/receiver/MeasurementSnapshot.h"
#include "common/receiver/MeasurementTickReading.h"
#include "common/receiver/Signal.h"
#include "common/session/LockMonitor.h"
#include "common/stream/TsBitrate.h"
#include "hwaccess/regfields/StatusReadout.h"

namespace platform {
class Clock;
}
namespace vortle::box {
class BoxLink;
}
namespace vortle::settings {
class ReceiverFullInitialisation;
}
namespace vortle::stream {
struct IntakeState;
class PidCounter;
class AnalysisRing;
}  // namespace vortle::stream

namespace vortle::rx {

class CoreLog;
class ExpertCore;
class FrontPanel;
struct ReceiverState;

// The measurement panels' choices, as the operator or the settings left them.
struct MeasurementChoices {
    int refreshItem = 1;        // RefreshTimingRg: 125, 200, 300 ms
    int dvbsErrorType = 1;      // ErrTypeGroupDVBS
    int dvbs2ErrorType = 1;     // ErrTypeGroupDVBS2
    int eventCount = 0;         // NbrOfEventGrp
    bool stopNoise = false;     // StopNoiseChk
    bool stopIq = false;        // StopIQchk
    bool stopDerotTrace = false;  // StopDerotTraceChk
    bool autoGain = true;       // CboxBBgain
    bool autoGainEnabled = true;
    bool refreshModcod = false;  // refreshModcodChk
    bool optimize = false;       // optimizeChk
    int constellMode = 0;        // RgConstellMode (-1: the chip's value is none of its items)
    int pointOfMeasure = 0;      // RgPointMeasure
    int nosSpeed = 6;            // RgNOSspeed
    bool oscilloScale = true;    // CBoxOscilloScale: checked 0..128, else 0..256
    bool constellationOn = true;  // ConstellOnOffButton
    int rateSource = 0;          // TSdisplayModeRg: "16USB", "8USB", "2USB", "Demod"
    bool rateSourceEnabled = true;
};

// The tuning choices the lock logic and the displays read.
struct TuningChoicesForMeasurement {
    session::LockChoices lock;
    int dvbsCodeRateItem = -1;   // DVB-S code-rate item (0 all, 1..6 1/2..7/8)
    bool lowSymbolRate = false;  // LowSRcheck
    bool fecManual = false;      // the FEC mode on "Manual"
    int modulationItem = 0;
    int s2RateItem = -1;         // item of the code-rate group of that modulation
    bool shortFrame = false;
    int pilotsItem = 0;          // 0 on, 1 off
};

class MeasurementCore {
public:
    // lockMonitor and link: the lock logic and the watch on the box's link (null without a box);
    // settings: the settings as the last full initialisation left them; steps: where its bus steps
    // are made (in the tuning's handler under way, or in their turn).
    MeasurementCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log, platform::Clock& clock,
                    session::LockMonitor* lockMonitor, const box::BoxLink* link,
                    const settings::ReceiverFullInitialisation& settings, ExpertCore& expert, FrontPanel& frontPanel,
                    StepRunner& steps);
    ~MeasurementCore();

    // What the measurement asks of the other parts of the core and of the window.
    struct Hooks {
        std::function<TuningChoicesForMeasurement()> tuningChoices;
        // Before a tick's reads: the constellation holds (true) or may draw again (false).
        std::function<void(bool)> holdConstellation;
        // The player's input-rate text while a player exists (it is asked for its statistics).
        std::function<std::optional<std::string>()> playerInputRate;
        // Packets without payload counted by the service analysis.
        std::function<std::uint32_t()> packetsWithoutPayload;
        // The full MODCOD list was written: the FEC values are read back.
        std::function<void()> fecValuesWritten;
        // The bus thread a tick's reading is posted to (none, or not running: read at once).
        std::function<BusWorker*()> busWorker;
    };
    // The kind of the tick's reading on the bus thread (one pending at a time).
    static constexpr BusWorker::Kind kTickReadJob = 2;
    Hooks hooks;

    const MeasurementSnapshot& snapshot() const { return snap_; }
    MeasurementChoices& choices() { return choices_; }
    const MeasurementChoices& choices() const { return choices_; }

    // Published after a tick (true) and after any other change of what the displays show.
    Signal<const MeasurementSnapshot&, bool> published;
    // What the window does on the measurement's word.
    Signal<bool> watchdogArmed;          // the stream watchdog's second starts (true) or stops
    Signal<bool> bytesArriving;          // the bytes started (true) or stopped
    Signal<> decoderResetWanted;         // the bytes stopped while the stream ran: the decoder again
    Signal<bool> derotatorTraceWanted;   // the trace set up anew (true) or drawn (false)
    Signal<> constellationDrawOpened;    // a tick ended with the constellation on: drawn now, once
    Signal<> streamReleased;             // every tick the stream lock with data is kept
    Signal<> streamLockLost;             // before the stream thread is held
    Signal<> streamHeld;                 // after it is held
    Signal<bool> streamThreadChanged;    // the stream thread's lamp (true: running)
    Signal<bool> tickIntervalChanged;    // the refresh choice changed the tick's interval
    Signal<> lampsCleared;               // the lock lamps' states cleared (their pictures stay)
    Signal<> statisticsReset;            // the operator's "reset%" (the analysis runs again)
    Signal<bool> demodRateMeasuring;     // the 333 ms demodulator-based rate starts or stops

    // ---- the tick ----
    // One tick; nothing when the last one's reading is still pending on the bus thread.
    void tick();
    // A reading still on the bus thread was taken before the chip was set anew (a tuning request,
    // a search or re-search, a search algorithm written, the chip detected again): it is dropped
    // when it comes back, and the next tick reads again.
    void ForgetPendingReading();
    // The refresh interval chosen (ms).
    int tickIntervalMs() const;
    // The watchdog's second has passed.
    void TimerLedTS_OKTimer();
    void InitLed();
    void AfficheDemodMode();
    // The demodulator's search state (DMDISTATE's 5 bits) as read after a search algorithm was
    // written.
    void ShowDemodMode(std::uint8_t state);
    void AfficheDemodStatus();
    void AfficheTSStatus();
    bool lampOn(session::Lamp l) const;
    // The stream thread stopped: the stream side's texts.
    void StreamStoppedTexts();
    // The stream ended with an I/O error: the stream lamps show it.
    void StreamDataLost();
    // The demodulator's status could not be read.
    void StatusUnread();

    // ---- texts the tuning sets ----
    void ClearForNewSearch();
    void ShowCnNeeded(const std::string& text);
    const std::string& CnNeededText() const { return snap_.cnNeeded; }
    void ShowCnNeededVisible(bool shown);
    // The caption "C/N must be" alone.
    void ShowCnMustBe(bool shown);
    void HideSignalReport();
    // The error counters of the standard; demodSource: the stream source is the demodulator.
    void ShowErrorCounters(bool s2, bool demodSource);
    void ShowThirdErrorCount(bool shown);
    void ShowNoByteRate();
    void ShowNoRates();
    void ShowDemodRegister(const std::string& text);
    void ShowNewStationChart();
    // The payload chart's title: "Payload Diagram" and the station received.
    void ShowStationChart(const std::string& station);
    void ShowTickDurationText();
    void ShowCodeRate(const std::string& rate);
    bool CodeRateKnown() const { return display::CodeRateTextKnown(snap_.codeRate); }
    // The rates of the stream-rate display cleared.
    void ShowNoStreamRates();

    // ---- the operator's choices ----
    void chooseRefreshTiming(int item, Change how = Change::IfNew);
    void chooseErrorType(bool s2, int item, Change how = Change::IfNew);
    void chooseEventCount(int item, Change how = Change::IfNew);
    void setStopNoise(bool on) { choices_.stopNoise = on; }
    void setStopIq(bool on) { choices_.stopIq = on; }
    void setStopDerotTrace(bool on) { choices_.stopDerotTrace = on; }
    // The baseband gain's "Auto": the choice, and the tuner's gain written (`inTurn`, the operator's
    // box: in its turn on the bus thread when one runs; else at once, as the settings apply it).
    void setAutoGain(bool on, Change how = Change::IfNew, bool inTurn = false);
    void setAutoGainEnabled(bool on);
    void setRefreshModcod(bool on) { choices_.refreshModcod = on; }
    void setOptimize(bool on) { choices_.optimize = on; }
    void chooseConstellation(int mode, int point, Change how = Change::IfNew);
    void chooseConstellSpeed(int item, Change how = Change::IfNew);
    void setOscilloScale(bool on);
    void setConstellationOn(bool on);
    void chooseRateSource(int item, Change how = Change::IfNew);
    void setRateSourceEnabled(bool on) { choices_.rateSourceEnabled = on; }
    // The C/N meter's range switched (0..15 or 0..45).
    void CNchangeClick();
    // "reset%": the long-term rate, the packet window and the texts start again.
    void ResetPurcentBtnClick();

    // ---- value displays ----
    void AfficheRFlevelSTV0903();
    void AfficheCarrierLockSTV0903();
    void AfficheCarrierDeviation();
    void AfficheSymbolrateDeviationAndCarrierWidth();
    // Its halves: what it reads (asked here), and the reading shown (read elsewhere).
    TickReadParams SymbolRateReadParams();
    void ShowSymbolRateReading(const TickReading& r) { showSymbolRate(r); }
    void AfficheTimingLock();
    void AfficheEqualizer();
    void AfficheDerotCarrierOffsetInit();
    // Its two halves: the derotator's start and base registers read (a failed read ends the
    // reads), and shown from those bytes.
    static hw::regfields::RegisterBytes ReadDerotCarrierOffsetInit(hw::StvDemod& demod, std::uint16_t path);
    void ShowDerotCarrierOffsetInit(const hw::regfields::RegisterBytes& read);
    void AfficheIQmode();
    // The same as a bus step: DEMOD read in the bus half, shown after.
    BusStep IQmodeStep();
    void AfficheDCOffsetAndIQBalance();
    void AfficheViterbiStatus();
    void AfficheTsSpeed();
    void AfficheFIFOTsBitrate();
    void AfficheDelineatorStatus();
    // The same as a step: the status registers read in the bus half, shown by the display half.
    BusStep DelineatorStatusStep();

    // ---- signal quality ----
    void AfficheMER();
    void AfficheNoise();
    void AfficheVber();
    void AfficheErreurs();
    void AfficheFec();
    void AfficheAndOptimiseModCod();
    // The FEC values the tick being shown read back after its LDPC switch (null: none, read them
    // now).
    const FecValuesReading* fecValuesRead() const { return fecValuesRead_; }
    // `inTurn` (the operator's choice): with a bus thread, the write is posted there in turn with
    // the other bus work (StepRunner::stepInTurn) rather than made here.
    void SetErrorTypeControl(bool inTurn = false);
    // Whether the second error counter reads zero.
    bool NoStreamErrors() const { return snap_.errorCounts[1].text == "0"; }

    // ---- constellation choices on the chip ----
    // Each write with its read-back as one bus step; `inTurn` as for SetErrorTypeControl.
    void SetConstellModeAndPointOfMeasure(bool inTurn = false);
    void AfficheConstellModeAndPointOfMeasure();
    void SetConstellSpeed(bool inTurn = false);
    void AfficheConstellSpeed();
    void showConstellModeAndPointOfMeasure(std::uint8_t mode, std::uint8_t point);
    void showConstellSpeed(std::uint8_t value);
    // A step made in turn on the bus thread (`inTurn`), else made here at once.
    void busWork(const BusStep& step, bool inTurn);

    // ---- DVB-S2 MODCOD filter and LDPC decoder ----
    void Stop_modcod();
    void Activate_modcod_Full();
    // What the MODCOD list's write needs now, and a write made elsewhere shown.
    LdpcParams ldpcParams();
    void showModcodList(const ModcodListWritten& w);
    void Activate_modcod_Single();
    void SetLDPCmode();
    void StopLDPCmode();
    // The same as bus steps (BusStep.h), with what they need copied now. Where the full list went
    // in, the FEC values are read back when `fec` says so (the window's read-back when the list is
    // shown; here it is made in the bus half, where the list went in) and shown by `fec.shown`.
    struct FecReadBack {
        std::uint16_t path = 0;
        bool withList = false;
        std::function<void(const FecValuesReading&)> shown;
    };
    BusStep SetLdpcModeStep(std::optional<FecReadBack> fec);
    BusStep StopLdpcModeStep();
    // Activate_modcod_Single (`manual`) or Activate_modcod_Full.
    BusStep ActivateModcodStep(bool manual, std::optional<FecReadBack> fec);

    // ---- stream statistics ----
    void ResetStreamRateMeasurement();
    // The long-term stream rate starts again at the next tick.
    void RestartLongTermRate() { stats_.Reset(); }
    void BindStreamCounters(stream::IntakeState* intake, stream::PidCounter* pids, stream::AnalysisRing* ring);
    // The chosen video and audio PIDs (0xFFFF: none): kept in the state and counted by the PID
    // counter from now on.
    void chooseProgramPids(std::uint16_t video, std::uint16_t audio);
    const display::PacketStatistics& packetStatistics() const { return stats_; }
    double InputRate() const { return snap_.inputRate; }
    // The picture check's pixel (debug text).
    void ShowPicturePixel(std::uint32_t pixel);

    // ---- the demodulator-based stream rate ----
    // One packet-counter measurement (its 333 ms timer, the "read P. bitrate" button).
    void TmrfaitMesureTSrateTimer();
    // The measured rate last shown (kb/s; 0 before the first).
    double TsBitrateFromDemod() const { return tsBitrateFromDemod_; }
    // The rate in kb/s the signal should carry. SR in kS/s; DVBmode_Type 1 DVB-S, 2 DVB-S2;
    // ModulNbBits bits per symbol. A code rate missing from the tables reuses the last one of that
    // standard (0 before any). With the debug panel shown the log gets the frame and data-field
    // lengths. The result is shown as the computed rate ("%.3nkb/s").
    double ComputedTSBitrate(std::uint16_t SR, std::uint8_t DVBmode_Type, bool Shortframe, std::string_view FECcode,
                             std::uint8_t ModulNbBits, bool pilots);
    // Whether the 333 ms measurement runs (the "Demod" source).
    bool DemodRateMeasured() const { return choices_.rateSource == kDemodRateSource; }
    static constexpr int kDemodRateSource = 3;

    // ---- language and colours ----
    void SetLanguage(const std::string& langue) {
        language_ = langue;
        languageSet_ = true;
    }
    bool French() const;
    void SetMeasureColours(std::uint32_t orange, std::uint32_t green) {
        orangeColour_ = orange;
        greenColour_ = green;
    }

    // The derotator trace's ticks (it stays hidden for a while in expert mode).
    int DerotTraceTicks() const { return derotTicks_; }

private:
    // Publishes the snapshot; within a tick, once at its end.
    void publish(bool tick = false) {
        if (inTick_ && !tick) return;
        published.send(snap_, tick);
    }
    void wireLockMonitor();
    // What the tick's reading needs, copied now.
    TickReadParams tickParams();
    TickBusParams tickBusParams();
    TickBusReading readNow(const TickBusParams& p);
    // A tick's whole reading: the amplifiers shown, the lock decisions made, then the rest shown.
    void applyTick(const TickBusReading& r);
    // The tick's reading whose lock decisions are being made (its writes are made already).
    const TickBusReading* applying_ = nullptr;
    // While a tick's reading is shown: the MODCOD and FEC values it read for the window's thread.
    const ModcodReading* modcodRead_ = nullptr;
    const FecValuesReading* fecValuesRead_ = nullptr;
    // What the tick reads for the MODCOD display, from what is known now.
    TickBusParams::Modcod modcodParams();
    // The MODCOD shown (the FEC lamp's texts, C/N needed, expected bit rate, carrier-loop presets).
    void showModcod(const ModcodReading& r);
    // A packet-counter reading shown as the measured stream rate (TmrfaitMesureTSrateTimer).
    void showPacketRate(std::uint32_t count, bool low);
    void showTsMirrors(const session::TickStatus& s, const TsMirrors& m);
    int errorTypeLabel();
    ErrorTypeParams errorTypeParams() const;
    void showErrorTypeWritten(const ErrorTypeWritten& w);
    void showFec(std::optional<std::uint8_t> puncture);
    void showLdpcSwitched(const LdpcSwitched& s);
    void showLdpcStopped(const hw::LdpcSwitchResult& r);
    // A list written by a step's bus half shown, with the FEC values read back there.
    void showListWrittenHere(const std::optional<ModcodListWritten>& list, const std::optional<FecValuesReading>& read,
                             const std::optional<FecReadBack>& fec);
    // A reading of the groups `choose` asks for, now on this thread.
    TickReading readNow(void (*choose)(TickReadParams&));
    TickReading readNow(const TickReadParams& p);
    // The second half of a tick: its reading shown, the rest of the tick, the snapshot published.
    void applyTick(const TickReading& r);
    // The RF level (with the automatic baseband gain) and the carrier lock indicator, read together.
    void levelsAndCarrierLock(bool level, bool carrierLock);
    void showLevels(const TickReading& r);
    void showRfLevel(const std::optional<display::Agc1Reading>& agc1, const std::optional<display::Agc2Reading>& agc2);
    void showCarrierDeviation(const TickReading& r);
    void showSymbolRate(const TickReading& r);
    void showTimingLock(const TickReading& r);
    void showCn(const TickReading& r);
    void showNoise(const TickReading& r);
    void showVber(const TickReading& r);
    void showErrors(const TickReading& r);
    void showEqualiser(const TickReading& r);
    void showDcOffsetAndIqBalance(const TickReading& r);
    void showViterbiStatus(const TickReading& r);
    void showTsSpeed(const TickReading& r);
    void showFifoBitrate(const TickReading& r);
    TuningChoicesForMeasurement tuningChoices();
    void lockChoicesFromTuning();
    void noDefinitiveLockTexts();
    // The read-outs shown on events rather than each tick (the DEMOD register, the derotator's
    // start values, the DC offsets and I/Q balance) show that nothing is measured.
    void nothingMeasuredOnEvents();
    bool s2Applies() const;
    bool sApplies() const;
    bool dualChip() const;
    bool debugShown() const;
    bool wait(std::int64_t us);
    std::uint16_t path() const;
    int agc2Reference() const;
    void log(const std::string& line);
    void logDebug(const std::string& line);
    void showGaugeText();
    void marginDisplay(bool s2);
    void frontPanelMer();
    bool takeCnNeeded(const std::string& text);
    void bitrateDisplay(bool withScope);
    void carrierLoopPresets(std::uint8_t aclc);
    void streamStatistics();
    void bytesLed(std::int64_t delta, std::int64_t tickMs);
    void debugCounters();
    void clearStatisticsTexts();
    void derotatorTrace();
    void openConstellationDraw();
    void bindDelineatorStatus();
    struct Counters {
        std::uint64_t total = 0;
        display::PacketCounts packets;
        bool countEnabled = true;
        std::uint16_t syncErrors = 0, incomplete = 0, shortReads = 0;
        std::uint32_t ringBlocks = 0;
    };
    Counters readCounters() const;
    void zeroTotalBytes();
    void zeroPidCounters();
    void measuredRate(const std::string& text, std::optional<std::uint32_t> colour = std::nullopt);
    void colourMeasuredRate(std::uint32_t colour);

    // A setting's text as the last full initialisation left it.
    std::string setting(const std::string& key) const;

    ReceiverState& state_;
    box::BoxHardware* const hw_;  // null without a box
    const CoreLog& log_;
    platform::Clock& clock_;
    session::LockMonitor* const lockMonitor_;
    const box::BoxLink* const boxLink_;
    const settings::ReceiverFullInitialisation& settings_;
    ExpertCore& expert_;
    FrontPanel& frontPanel_;
    StepRunner& steps_;
    MeasurementSnapshot snap_;
    bool inTick_ = false;
    // Counts ForgetPendingReading: a reading taken under another count is not shown.
    std::uint64_t readingGeneration_ = 0;
    MeasurementChoices choices_;
    TuningChoicesForMeasurement lastChoices_;
    std::unique_ptr<hw::regfields::StatusReadout> delineator_;
    std::shared_ptr<const hw::regfields::StatusReadout> delineatorReads_;
    void showDelineatorStatus(const std::map<std::uint16_t, std::uint8_t>& bytes);
    std::string language_;
    bool languageSet_ = false;
    std::uint8_t lastSearchState_ = 0;
    int derotTicks_ = 0;
    bool bytesLedOn_ = false;
    display::BytesLedWatch bytesWatch_;
    std::uint32_t orangeColour_ = 0;
    std::uint32_t greenColour_ = 0;

    // Signal quality.
    bool shortFrame_ = false;
    bool pilots_ = false;
    int bitsPerSymbol_ = 0;
    std::string s2CodeRate_;
    double packetRate_ = 0;
    double meanTickMs_ = 0;
    stream::TsBitrateCalculator bitrate_;
    stream::TsBitrateCalculator shownBitrate_;

    // Stream statistics.
    stream::IntakeState* intake_ = nullptr;
    stream::PidCounter* pids_ = nullptr;
    stream::AnalysisRing* ring_ = nullptr;
    display::TickDuration tickDuration_;
    std::uint32_t previousBytes_ = 0;
    display::RateAverage average_;
    display::PacketStatistics stats_;
    double tsBitrateFromDemod_ = 0;
};

}  // namespace vortle::rx
