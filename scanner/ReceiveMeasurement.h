// The receive path's measurement loop on the scanner's window: every 200 ms AfficheMesuresP2
// reads path 2's lock, status and quality registers, drives the lock lamps, releases the stream
// thread once the stream is locked with data and holds it again when that is lost, and shows the
// signal quality (RF level, C/N and margin, code rate or MODCOD, error rates and counters), the
// carrier and symbol-rate deviation, the stream rate and the tick's own period.
//
// The lock logic is the shared lock monitor (common/session) on path 2; the figures are the
// shared display formulas and the scanner's own (ReceiveQuality). What this concern needs of the
// other concerns of the window it asks through `Hooks`; what it decides for them it publishes as
// signals.
//
// A tick reads the box in one go with the receiver's tick reading (common/receiver), in the
// scanner's register forms: the lock status, the writes its lock decisions make, and every
// read-out the tick shows. With the window's bus thread running the reading is made there and
// shown here when it comes back (a tick whose reading is still under way is skipped); with none
// it is made in place. The lock decisions, the displays and the signals are made here either way.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QObject>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "common/BusWorker.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/BusStep.h"
#include "common/receiver/MeasurementTickReading.h"
#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regfields/StatusReadout.h"
#include "common/display/SignalQuality.h"
#include "common/session/LockMonitor.h"
#include "common/stream/StreamThreadControl.h"
#include "controls/RadioGroup.h"
#include "controls/instruments/Gauges.h"
#include "controls/instruments/ImageControls.h"
#include "controls/zLed.h"
#include "controls/zScope.h"
#include "controls/zcSpectrum.h"
#include "platform/Clock.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveQuality.h"
#include "scanner/ScannerState.h"

namespace scanner {

// The receive path's status lamps (the pictures LedCar_lock ... LedBytesReceived).
enum class ReceiveLamp {
    CarLock,        // LedCar_lock
    TimingLock,     // LedTimingLock
    LockDefinitif,  // LedLockDefinitif
    TsOk,           // LedTS_OK
    Fec,            // ledFEC
    ViterbiOuLdpc,  // LedViterbiOuLDPC
    TsDataPresent,  // LedTSDataPresent
    GetTsThreadOn,  // LedGetTSthreadON
    BytesReceived,  // LedBytesReceived
    Count
};

// Which lamps are on: the state the pictures show, kept here so that nothing has to be read back
// from a picture.
struct ReceiveLamps {
    std::array<bool, static_cast<std::size_t>(ReceiveLamp::Count)> on{};
    bool operator[](ReceiveLamp l) const { return on[static_cast<std::size_t>(l)]; }
    bool& operator[](ReceiveLamp l) { return on[static_cast<std::size_t>(l)]; }
};

// The receive path's lock and quality state that the other concerns read or arm.
struct ReceiveLockState {
    // Shared with the stream thread and the service analysis.
    std::atomic<bool> TSThreadReleased{false};
    std::atomic<bool> StreamWanted{false};
    std::atomic<int> StandardFlag{0};  // 0 no lock, 1 DVB-S, 2 DVB-S2
    // Armed by the search side.
    bool WarmStartFlag = false;
    bool ColdLockSeen = false;
    bool FirstLockPending = true;
    bool LockTimePending = false;
    std::uint32_t SearchStartTick = 0;  // ms
    bool ColdWarmShown = false;
    // Found here.
    std::int32_t TargetDeviation = 0;  // kHz
    std::int32_t CNEstimate = 0;       // tenths of a dB
    double CNNeeded = 0;               // dB
    std::uint8_t ModcodIndex = 0;
    std::uint8_t FrameType = 0;
    std::int32_t CarrierOffsetP2 = 0;  // kHz
    std::int64_t FoundFrequency = 0;   // kHz
    std::uint32_t FoundSymbolRate = 0;  // kS/s
    // Shown by the lamps and the status texts (main thread only).
    ReceiveLamps Lamps;
    // The standard last read from the demodulator (DemodStateTxt); none before the first read.
    std::optional<vortle::session::Standard> DemodStandard;
    // The error figure's caption (StVber) reads "LDPC" (the standard read, or the DVB mode chosen,
    // captioned it so).
    bool LdpcErrorFigure = false;
    // FecTxt shows a code rate or MODCOD (not the unknown-rate text).
    bool FecKnown = false;
    // What DemodStateTxt, StFreqReal and SRtrouveTxt show.
    std::string DemodStateText;
    std::string FoundFrequencyText;
    std::string FoundSymbolRateText;

    bool DemodReads(vortle::session::Standard s) const { return DemodStandard == s; }
};

// What the loop reads from the receive-path controls of the other concerns.
struct ReceiveChoices {
    int dvbModeItem = 2;        // 0 DVB-S, 1 DVB-S2, 2 automatic
    int fecSQPSKItem = 0;       // DVB-S code rate: 1..6 a fixed rate
    int searchAlgoItem = -1;    // search algorithm of path 2; 2 = cold start
    int select2ModItem = 0;     // 1: the FEC values are not read back
    int agc2RefBar = 87;        // AGC2 reference of path 2
    int scanAgc2RefBar = 87;    // AGC2 reference of path 1
    std::uint32_t scanSymbolRateKs = 66;  // symbol rate last set on the scan path
    std::uint32_t freqMise = 0;  // receive tuner frequency set, kHz
    std::uint32_t receiveSymbolRateHz = 2000000;  // symbol rate of the receive path, S/s
    std::int64_t lnbOffsetKHz = 0;                 // the receive path's LNB offset as typed
    bool offsetSignMinus = false;
    bool autoPllCorrQPSK = true;
    bool speedAsked = false;     // the I/Q and noise reads are left out
    bool french = false;         // the setting Langue is "Français"
    bool debugVisible = false;   // PanelDebug is shown
};

// What the debug panel's delineator read-backs read: a readout bound to nothing (it only says
// which registers), on which chip map and path.
struct DelineatorReads {
    std::shared_ptr<const hw::regfields::StatusReadout> readout;
    hw::DemodChip chip{};
    std::uint16_t path = 0;
};

class ReceiveMeasurement : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<ReceiveChoices()> choices;
        // The stream thread: resume / suspend it (each only when it is not already so); false
        // when there is no thread. The release's own wait goes where the lock monitor's waits go
        // (the given function, empty when they are made here).
        std::function<bool(const vortle::stream::StreamThreadControl::WaitApart&)> releaseStreamThread;
        std::function<bool()> holdStreamThread;
        // The stream byte total the thread keeps.
        std::function<std::uint32_t()> streamByteTotal;
        // Whether the player plays (a start is asked only when it does not).
        std::function<bool()> playerPlaying;
        // Whether the sweep's frequency-and-width or QO-100 panel is shown.
        std::function<bool()> sweepPanelsShown;
        // Whether the window's extra panel (equaliser, I/Q swap, DC offsets) is shown.
        std::function<bool()> extraPanelShown;
        // The debug panel's delineator and loop read-backs, which close the MODCOD display: read
        // and shown in place, or what the tick should read for them (the readout bound to nothing,
        // the chip, the path) and the registers it read, shown.
        std::function<void()> delineatorReadouts;
        std::function<std::optional<DelineatorReads>()> delineatorReads;
        std::function<void(const hw::regfields::RegisterBytes&)> delineatorShown;
        // The window's bus thread (null, or not running: the tick reads in place).
        std::function<vortle::BusWorker*()> busWorker;
    };
    // The bus thread's job kind of the tick's reading.
    static constexpr vortle::BusWorker::Kind kTickReadJob = 2;

    // The panel is made on `parent`; hw is the box (null: nothing is read and nothing is shown).
    ReceiveMeasurement(vortle::box::BoxHardware* hw, platform::Clock& clock, ScannerState& state, QWidget* parent);
    ~ReceiveMeasurement() override;
    // The box, once it is up (null: none).
    void setHardware(vortle::box::BoxHardware* hw);

    Hooks hooks;
    ReceiveLockState& lockState() { return ls_; }
    // The receive tuning's own flags become the lock logic's: a new request's first-lock and
    // cold-start flags, the warm start, the expected carrier position, the lock-time start and the
    // warm marker's visibility are then read and written there instead of in lockState().
    void shareTuningState(ReceiveControls& controls, ReceiveState& tuning);
    QFrame* panel() const { return panel_; }

    // ---- the tick and its steps ----
    void AfficheMesuresP2();
    // The receive path is set anew (a search, a search again, a station tuned): a tick's reading
    // not yet shown is never decided on, and the stream thread's waits under way say nothing more.
    void ForgetPendingReading();
    void AfficheDemodStatusP2();
    void AfficheTSStatusP2();
    void AfficheTimingLockP2();
    void AfficheTsBitrateP2();
    void AfficheRFlevelSTV0903P2();
    void AfficheCarrierLockSTV0903P2();
    void AfficheMERP2();
    void AfficheVberP2();
    void AfficheErreursP2();
    void AfficheNoiseP2();
    void AfficheFecP2();
    void AfficheAndOptimiseModCodP2();
    void AfficheCarrierDeviationP2();
    void AfficheCarrierDeviationLimitP2();
    // Steps of these handlers for a retune made on the bus thread: made here from what this
    // thread holds now; their bus halves read and write the box they are given, their display
    // halves show here (BusStep.h). The MODCOD list's step goes on when the FEC values went in.
    vortle::rx::BusStep CarrierDeviationLimitStep();
    vortle::rx::BusStep SymbolrateDeviationAndCarrierWidthStep();
    vortle::rx::BusStep ModcodFullStep();
    void AfficheSymbolrateDeviationAndCarrierWidthP2();
    void AfficheEqualizerP2();
    void getIQswapStateP2();
    // ---- MODCOD filter, LDPC decoder, counters, carrier-loop presets ----
    void SetErrorTypeControlP2();
    // The error counters' DVB-S2 form (type on item 2, the event count on `events`, "LDPC", the
    // LDPC count shown), DVB-S form (type on item 1, no event count, the Viterbi gauge, "Vber", the
    // LDPC count hidden), and the LDPC count shown alone; an item set runs its choice's handler.
    void DvbS2ErrorDisplays(int events);
    void DvbSErrorDisplays();
    void ShowLdpcErrorCount();
    // The items of the counters' choices (ErrTypeGroupDVBS, ErrTypeGroupDVBS2, NbrOfEventGrp).
    struct ErrorCounterItems {
        int dvbs = -1, dvbs2 = -1, events = -1;
    };
    // SetErrorTypeControlP2's step from the values given (the DVB mode chosen, the standard read,
    // the counters' items): its bus half writes the counter type, its display half shows the
    // counter's caption (BusStep.h).
    vortle::rx::BusStep ErrorTypeControlStep(int dvbModeItem, std::optional<vortle::session::Standard> read,
                                             const ErrorCounterItems& items);
    // The error counters and the LDPC decoder as a job made on the bus thread works on them (the
    // DVB-mode and code-rate choices'), made here when the job is handed over.
    class CountersInJob;
    std::shared_ptr<CountersInJob> CountersForJob();
    bool Activate_modcod_FullP2();
    bool Stop_modcodP2();
    void SetLDPCmodeP2();
    void StopLDPCmodeP2();
    void getSTV0903FECvaluesP2();
    void OptimiseParametresP2();
    // Bound to its control; the receive path has no constellation, so it changes nothing.
    void SetConstellModeAndPointOfMeasureP2() {}
    // A symbol-rate change or the receive-path set-up: the stream bit-rate counter is cleared at
    // the next tick.
    void RequestBitrateReset() { ++bitrateResetsAsked_; }

    // The lamp toggles: off (Tag 0) shows the on picture and Tag 1, on the off picture and Tag 0.
    // `led` is one of this panel's lamps (another image is left alone).
    void ChangeCouleurLedCyan(instruments::TImage* led);
    void ChangeCouleurLedSky(instruments::TImage* led);
    // A lamp to a state: its picture and Tag change, and lampChanged is published, only when the
    // state differs.
    void setLamp(ReceiveLamp l, bool on);
    bool lampOn(ReceiveLamp l) const { return ls_.Lamps[l]; }
    // The lamp's picture control.
    instruments::TImage* lampImage(ReceiveLamp l) const { return lamps_[static_cast<std::size_t>(l)]; }

    // ---- controls ----
    // Lamps (Tag: 0 off, 1 on).
    instruments::TImage* LedCar_lock;
    instruments::TImage* LedTimingLock;
    instruments::TImage* LedLockDefinitif;
    instruments::TImage* LedTS_OK;
    instruments::TImage* ledFEC;
    instruments::TImage* LedViterbiOuLDPC;
    instruments::TImage* LedTSDataPresent;
    instruments::TImage* LedGetTSthreadON;
    instruments::TImage* LedBytesReceived;
    controls::TzLed* zLedCarrier;
    controls::TzLed* zLedSync;
    controls::TzLed* zLedTSdataStatus;
    // Lock status and stream.
    QLabel* DemodStateTxt;
    QLabel* StVber;
    QLabel* DeviationCibleTxt;
    QLabel* LockTimeTxt;
    QLabel* ByteReceivedTxt;
    QLabel* DeltaAfficheTimeTxt;
    QLabel* BitRateTxt;
    instruments::TProgressBar* TimingLock;
    // Level and quality.
    QLabel* StAGC1Unit;
    QLabel* StGainAGC2;
    QLabel* StNiveaudBm;
    instruments::TAngularGauge* MeterLevel1;
    instruments::TProgressBar* PanelCarrierLock;
    QLabel* NoiseTxt;
    QLabel* StNoise;
    instruments::TAngularGauge* MeterNoise;
    QLabel* FecTxt;
    QLabel* CNmustbeTxt;
    QLabel* CNneededTxt;
    QLabel* ReportTxt;
    QLabel* CNbadIcon;
    QLabel* GvberTxt;
    instruments::TProgressBar* GgVber;
    QLabel* Error1Text;
    QLabel* NbErr1Txt;
    QLabel* NbErr2Txt;
    QLabel* NbErr3Txt;
    controls::TRadioGroup* ErrTypeGroupDVBS;
    controls::TRadioGroup* ErrTypeGroupDVBS2;
    controls::TRadioGroup* NbrOfEventGrp;
    QLabel* IValTxt;
    QLabel* QvalTxt;
    controls::TzScope* zScope1;
    controls::TzScope* zScope3;
    // Carrier and symbol rate.
    QFrame* PanelDerotator;
    QLabel* DeviationTrouveeTxt;  // object name "DeviationTrouvéeTxt"
    QLabel* StFreqReal;
    QLabel* FrequenceIFDemandeeTxt;
    QLabel* stSRlu;
    QLabel* SRtrouveTxt;
    QLabel* CarrierWidthTxt;
    QLabel* stDeviationSymbolrate;
    QLabel* CFRupTxt;
    QLabel* CFRlowTxt;
    // Equaliser, I/Q swap, DC offsets and I/Q balance (shown while the extra panel is).
    QFrame* ExtraReadouts;
    controls::TzcSpectrum* zcSpectrum1;
    controls::TzcSpectrum* zcSpectrum2;
    QLabel* EtatIQswapTxt;
    QLabel* StIDCoffsetStatus;
    QLabel* StQDCOffsetStatus;
    QLabel* StIQComp;
    QLabel* StIQQuadra;

signals:
    // Lines for the memos: start-up log, receive-path debug, station events.
    void logLine(const QString& line);
    void debugLine(const QString& line);
    void stationLine(const QString& line);
    // The found station `station` (1..8) is locked at this frequency and symbol rate.
    void stationFound(int station, std::int64_t frequencyKHz, std::uint32_t symbolRateKs);
    // Its stream arrives: the margin in whole dB and the standard's text.
    void stationDetected(int station, int report, const QString& dvbMode);
    // The player: start it, stop it, its readouts back to "- - - -" and its photo button.
    void playerStartWanted();
    void playerStopWanted();
    void playerReadoutsCleared();
    void playerStatisticsWanted();
    // The definitive lock was lost: one derotator search again.
    void reSearchWanted();
    // A cold-start lock: the warm marker is to be shown.
    void coldWarmShown();
    // Carrier-loop bars: exponents A and B and the QPSK correction; the MODCOD's presets.
    void carrierLoopExponentsChosen(int a, int b, int qpsk);
    void pllCorrectionPresets(const vortle::display::CarrierLoopPresets& presets);
    // The puncture read-back for PRVITtxt ("$%.2x" of PRVIT bits 5..0).
    void puncturesRead(const QString& text);
    // The amplifier's registers are to be read and shown (NIM type 6).
    void amplifierReadoutsWanted();
    // A status lamp went on or off.
    void lampChanged(scanner::ReceiveLamp lamp, bool on);
    // The standard read from the demodulator changed (what DemodStateTxt shows).
    void demodStandardChanged(vortle::session::Standard standard);
    // With the debug panel shown: the timing text and TSSTATUS ("$%x") of the status read, the
    // timing-lock value, the AGC1 gain and AGC2 value texts, and, after the carrier deviation,
    // the carrier limits and the derotator's set-up are to be read again.
    void debugStatusRead(const QString& timing, const QString& tsstatus);
    void timingLockRead(int value);
    void agcDebugRead(const QString& gainAgc1, const QString& agc2Unit);
    void derotatorReadoutsWanted();

private:
    ReceiveChoices choices() const { return hooks.choices ? hooks.choices() : ReceiveChoices{}; }
    void attachLockMonitor();
    void showLamp(vortle::session::Lamp l, bool on);
    // The lamp of one of this panel's pictures.
    std::optional<ReceiveLamp> lampOf(const instruments::TImage* led) const;
    static bool cyan(ReceiveLamp l) { return l >= ReceiveLamp::TsOk; }
    // FecTxt and whether it names a code rate.
    void showFec(const QString& text);
    void noDefinitiveLockTexts();
    // ---- the tick's reading and what it shows ----
    vortle::rx::TickReadParams tickParams(const ReceiveChoices& c) const;
    // The lock monitor's NIM and choices for path 2.
    void setMonitorChoices(const ReceiveChoices& c);
    vortle::rx::TickBusParams tickBusParams(const ReceiveChoices& c);
    vortle::rx::TickBusReading readNow(const vortle::rx::TickBusParams& p);
    void applyTick(const vortle::rx::TickBusReading& b);
    vortle::BusWorker* busWorker() const { return hooks.busWorker ? hooks.busWorker() : nullptr; }
    void showNoise(const vortle::rx::TickReading& r);
    void showIqPower(const vortle::rx::TickReading& r);
    void showEqualizer(const vortle::rx::TickReading& r);
    void showIqSwap(const vortle::rx::TickReading& r);
    void showRfLevel(const vortle::rx::TickReading& r);
    void showCarrierDeviation(const vortle::rx::TickReading& r);
    void showSymbolRate(const vortle::rx::TickReading& r);
    void showCarrierLock(const vortle::rx::TickReading& r);
    void showTimingLock(const vortle::rx::TickReading& r);
    void showMer(const vortle::rx::TickReading& r);
    void showVber(const vortle::rx::TickReading& r);
    void showErrors(const vortle::rx::TickReading& r);
    void showDcOffsetAndBalance(const vortle::rx::TickReading& r);
    void showStreamBitrate(const std::optional<vortle::rx::StreamBitrateReading>& b);
    void showLdpcSwitched(const vortle::rx::LdpcSwitched& s, const std::optional<vortle::rx::FecValuesReading>& fec);
    void showFecValues(const vortle::rx::FecValuesReading& f);
    void showFecRate(std::optional<std::uint8_t> rate);
    void showModcod(const std::optional<vortle::rx::ModcodReading>& m);
    // The counter type chosen and its caption; the value the counter control takes.
    struct ErrorType {
        int type = 0;
        int events = 0;
        std::optional<std::string> caption;  // Error1Text, when a standard applies
    };
    ErrorType errorTypeLabel();
    static ErrorType ChosenErrorType(int dvbModeItem, const std::optional<vortle::session::Standard>& read,
                                     const ErrorCounterItems& items);
    ErrorCounterItems counterItems() const;
    // The counters' DVB-S2 (`s2`) or DVB-S form; `handlers`: an item that changes runs its
    // choice's handler (as when set from code), otherwise the form is only shown.
    void errorForm(bool s2, int events, bool handlers);
    // The stream LEDs of the box follow the stream thread (on the bus thread when there is one).
    void streamLeds(bool running);
    // The fixed-rate fallback while no code rate is known (modcodTable: the MODCOD display's texts).
    void fixedRateFallback(bool modcodTable);
    // The needed C/N shown and taken back from its text.
    void showCnNeeded(const std::string& text);
    bool s2Shown() const;
    // StVber's caption ("LDPC" or "Vber"), and the flag that follows it.
    void showErrorFigure(const char* caption);
    bool extraShown() const;
    bool dual() const;
    std::uint32_t nowMs() const { return static_cast<std::uint32_t>(clock_.tickMs()); }
    void setHidden(QWidget* w, bool hidden) { w->setVisible(!hidden); }
    // The path offset of the receive path: path 2 of the STV0910, the one path of a single-path
    // chip (which it shares with the sweep).
    std::uint16_t path() const { return hw::ProfileOf(st_.Box.NimState).pathOffset; }
    std::uint16_t p2(std::uint16_t reg) const { return static_cast<std::uint16_t>(reg - path()); }
    bool read(std::uint16_t reg, std::uint8_t& v) { return hw_ && hw_->demod.ReadSTVRegister(p2(reg), v); }
    bool write(std::uint16_t reg, std::uint8_t v) { return hw_ && hw_->demod.WriteSTVRegister(p2(reg), v); }
    bool wait(std::int64_t us) { return hw_ && hw_->demod.WaitMicrosecondsSTV(us); }

    vortle::box::BoxHardware* hw_;
    platform::Clock& clock_;
    ScannerState& st_;
    ReceiveLockState ls_;
    ReceiveControls* tuningControls_ = nullptr;
    ReceiveState* tuning_ = nullptr;
    QFrame* panel_;
    instruments::TPictureHolders holders_;
    instruments::TPicturePair cyan_, sky_;
    std::array<instruments::TImage*, static_cast<std::size_t>(ReceiveLamp::Count)> lamps_{};
    std::unique_ptr<vortle::session::LockMonitor> monitor_;
    TickPeriod period_;
    std::uint32_t bytesSeen_ = 0, bytesSeenPrev_ = 0;
    // The stream bit-rate counter's resets asked and made (one is pending while they differ).
    std::uint64_t bitrateResetsAsked_ = 1, bitrateResetsMade_ = 0;
    // The reading whose lock decisions are being made (its writes were made with it).
    const vortle::rx::TickBusReading* applying_ = nullptr;
    // Counts the times the receive path was set anew: a reading from before is not shown.
    std::uint64_t readingGeneration_ = 0;
    // The found frequency and symbol rate (StFreqReal, SRtrouveTxt) were read with the definitive
    // lock since the receive path was last set anew: until then, and while the stream's data is
    // not there, the tick reads them even with the derotator panel hidden, so that the station's
    // lines and its record name the station being received, not one received before.
    bool foundRead_ = false;
    std::string cnNeededText_;  // what CNneededTxt shows
};

// What a job made on the bus thread (the DVB-mode and code-rate choices') holds of the error
// counters and the LDPC decoder: copied when it is handed over (the counters' items, the standard
// read, the MODCOD list's step). There its calls make the bus halves of the window's own, on the
// box and on its copy of the counters' items (an item set to another runs the type's handler, as
// on the window), and keep their display halves for the window's thread, in order (ShownAfter).
class ReceiveMeasurement::CountersInJob {
public:
    explicit CountersInJob(ReceiveMeasurement& m);
    // `dvbModeItem`: the job's DVB mode when the call is made.
    void SetErrorTypeControlP2(int dvbModeItem);
    void DvbS2ErrorDisplays(int events, int dvbModeItem);
    void DvbSErrorDisplays(int dvbModeItem);
    void ShowLdpcErrorCount();
    void SetLDPCmodeP2();
    void StopLDPCmodeP2();

private:
    static bool show(vortle::rx::BusStepDone done);
    void setItem(int& item, int count, int v, int dvbModeItem);

    ReceiveMeasurement* const m_;  // its display halves (shown on the window's thread)
    vortle::box::BoxHardware* const hw_;
    const bool dual_;
    const std::uint16_t path_;  // the receive path's offset
    const std::optional<vortle::session::Standard> read_;
    ErrorCounterItems items_;
    const ErrorCounterItems counts_;  // the groups' item counts
    const vortle::rx::BusStep modcodFull_;
};

}  // namespace scanner
