// The tuning side of the receiver: the tuning request (a frequency and the LNB offset, the
// intermediate frequency, the tuner write), the LNB supply, tone and RF input, the symbol rate with
// its low-rate mode, the carrier search and its algorithm, and the DVB mode with the modulation,
// frame, pilots and code rates of its FEC choice. The choices are kept here (what the operator,
// a preset, a station message or the settings chose) with the look of their controls and the
// texts the tuning shows; a change that leads to another runs that other one itself, in order.
//
// The arithmetic and register sequences are those of common/tuning; the request and the search
// run through the tuning session (common/session).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "common/receiver/BusStep.h"
#include "common/receiver/Change.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/Signal.h"
#include "common/session/LockMonitor.h"
#include "common/session/TuningSession.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/DvbMode.h"
#include "common/tuning/LnbControl.h"
#include "hwaccess/nim/NimProfile.h"

namespace vortle::settings {
class SettingsStore;
}

namespace vortle::rx {

class CoreLog;
class ExpertCore;
class FrontPanel;
struct ReceiverState;
struct TuningChoicesForMeasurement;
struct FecValuesReading;
struct SearchJobInputs;
struct SearchJobOutcome;
struct WideBandWritten;
struct LoopAlgorithmWritten;

// Colours of the entry fields (0x00BBGGRR).
namespace entry_colour {
inline constexpr std::uint32_t Window = 0xFFFFFF;       // clWindow
inline constexpr std::uint32_t EditedFrequency = 0xC0DCC0;  // clMoneyGreen
inline constexpr std::uint32_t EditedSymbolRate = 0xC0C0C0;  // clSilver
inline constexpr std::uint32_t Accepted = 0x00FF00;     // clLime
inline constexpr std::uint32_t Refused = 0x0000FF;      // clRed
inline constexpr std::uint32_t NotTuned = 0x808080;     // clGray
}  // namespace entry_colour

// A radio group's choice: its item (-1 none) and the look of its control.
struct GroupChoice {
    int item = -1;
    bool enabled = true;
    bool shown = true;
    std::string caption;  // empty: the control's own
    friend bool operator==(const GroupChoice&, const GroupChoice&) = default;
};

// A check box's choice and the look of its control.
struct BoxChoice {
    bool checked = false;
    bool enabled = true;
    bool shown = true;
    friend bool operator==(const BoxChoice&, const BoxChoice&) = default;
};

// What the tuning controls hold and show.
struct TuningPanel {
    // ---- tuning request and LNB ----
    // Counts the times the core set the entry fields' texts (a field is drawn again then, even
    // with the same text; other changes leave what the operator is typing alone).
    int entrySerial = 0;
    std::string frequencyText = "10491500";  // mskFrequency (kHz)
    std::string offsetText = "09750000";     // MskLNBOffset (kHz)
    std::uint32_t frequencyColour = entry_colour::Window;  // both fields
    bool doppler = false;                    // DopplerCheckbox
    bool keepOffset = false;                 // KeepItcheckbox
    GroupChoice lnb{0, true, true, "LNB volt"};      // RgLNB: "0", "13(V)", "18(H)"
    GroupChoice tone{0, true, true, "22kHz"};        // Rg22kHz: "OFF", "ON", "TS"
    GroupChoice rfInput{0, true, true, {}};          // FplugChoiceRg: "A", "B"
    // Texts of the request.
    std::string ifAsked, frequencyAsked;     // FrequenceIFDemandeeTxt, FreqWithLNBAsked
    int offsetBar = 0;                       // OffsetFreqBar
    std::string frequencyOffset = "000kHz";  // FreqOffsetTxt
    std::string deviationTarget;             // DeviationCibleTxt

    // ---- symbol rate and search ----
    std::string symbolRateText = "1500";     // mskSymbolRate (kS/s)
    std::uint32_t symbolRateColour = entry_colour::Window;
    bool wideScan = false;                   // WideSRScan
    bool autoPll8Psk = false, autoPllApsk = false, autoPllQpsk2 = false;  // Autopllcorr8PSK, ...
    bool autoPllQpsk = false;                // autoPllCorrQPSK
    BoxChoice lowSymbolRate;                 // LowSRcheck
    bool dxMode = false;                     // DXmodeChk
    BoxChoice warmScan{false, true, true};   // WarmScanCheck
    int searchAlgorithm = vortle::tuning::AlgoWarmStart;  // AlgoDeRecherche
    int derotatorAlgorithm = 0;              // RgDerotAlgo: "costas", "citroen1", "citroen2"
    int carrierLoopAlgorithm = 2;            // RgAlgo: "CNR>7dB", "CNR<7dB", "native"
    GroupChoice srMax{2, true, true, {}};    // SRmaxTuningRange
    std::array<std::string, 3> srMaxItems;   // its item captions (empty: the control's own)
    int scanWidth = 0;                       // FreqScanWidthRg
    GroupChoice srSearchMode{1, true, false, {}};  // RgSRfix: "fixed", "scan"
    // Texts of the search.
    std::string searchCount = "0", reSearchCount = "0";  // nbSSCTxt, NbOneSearchTxt
    std::string carrierInitOffset, carrierInitHigh, carrierInitLow;  // offsetparametreTxt, verifCFRinit1/0Txt
    std::string dmdcfg2, vitscale;           // DMDCFG2txt, VITSCALEtxt
    bool reconfigShown = false;              // ReconfigBtn
    // A search is under way on the bus thread: the counter shows "..." until its result is shown.
    bool searching = false;

    // ---- DVB mode, modulation and code rate ----
    int dvbMode = vortle::tuning::DvbModeAuto;  // DVBmodeRg: "DVB-S", "DVB-S2", "Auto"
    int fecMode = -1;                        // SelectModRg: "Auto", "Manual"
    int selectMode = -1;                     // Select2ModRgOld: "blind", "solo fec", "complet"
    GroupChoice modulation{0, true, true, {}};  // ModulationRg
    GroupChoice frame{0, true, true, {}};       // FrameRg: "Long", "Short"
    GroupChoice pilots{0, true, true, {}};      // PilotsRg: "On", "Off"
    GroupChoice dvbsRate{0, true, true, {}};    // FecSQPSKrg: "All", "1/2" ... "7/8"
    std::array<GroupChoice, 4> s2Rates{};       // FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg
    bool allFecShown = true;                 // AllFECPanel
    bool manualFecShown = false;             // ManualFECPanel
    BoxChoice iss;                           // ISSCheckBox
    std::array<bool, 4> modulationBoxes{true, true, true, true};  // chkQPSK ... chk32APSK
    // Cbox14 ... Cbox910 in rate order 1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5, 5/6, 6/7, 7/8, 8/9, 9/10
    std::array<bool, 13> codeRateBoxes{true, true, true, true, true, true, true, true, true, true, true, true, true};
    // chkLongFrame, chkShortFrame, chkPilotON, chkPilotOff
    std::array<bool, 4> framePilotBoxes{true, true, true, true};
    std::string prvit;                       // PRVITtxt
    int fecApplications = 0;                 // NbSetFECtxt
};

// The FEC choice's box groups (each keeps at least one box checked).
enum class FecBoxGroup { Frame, Pilots, Modulation, CodeRate };

class TuningCore : public StepRunner {
public:
    // lockMonitor: the lock logic whose lamps it reads (null without a box); settings: the settings
    // as the last full initialisation left them (the presets, the C/N a code rate needs); expert,
    // measurement and frontPanel: the parts its handlers drive, used only once they are made (the
    // expert and measurement parts make their bus steps through the tuning, so it may be made
    // before them).
    TuningCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log,
               const vortle::session::LockMonitor* lockMonitor, const vortle::settings::SettingsStore& settings,
               ExpertCore& expert, MeasurementCore& measurement, FrontPanel& frontPanel);
    ~TuningCore();

    const TuningPanel& panel() const { return p_; }
    vortle::session::TuningSession& session() { return *session_; }

    // Published after every change of the choices or the texts.
    Signal<const TuningPanel&> changed;
    // What the window does on the tuning's word.
    Signal<> playerStopWanted;        // a new request stops the player
    Signal<> videoCodecChangeWanted;  // and applies the video codec again
    Signal<> autoPidRearmWanted;      // the automatic PID choice starts again
    Signal<> inputRateCleared;        // the player's input rate shows nothing
    Signal<bool> traceShown;          // the derotator trace shown or hidden
    Signal<> programTextsCleared;     // the station last received is forgotten
    Signal<> stationFieldsCleared;    // the FEC mode choice forgets the listed station messages
    Signal<> qo100FrequenciesEnabled;  // a symbol rate entered: the QO-100 frequency buttons again

    // What the tuning needs of the stream intake.
    struct Hooks {
        std::function<void()> resetPacketCounters;  // the stream thread's three fault counters
    };
    Hooks hooks;

    // ---- tuning request and LNB ----
    // The request with the fields as they are (mskFrequencyChange). With a bus thread it runs
    // there as a tuning job with the search it wants (the latest request wins over one not yet
    // started): the panel shows the search under way until the job's result is shown.
    void mskFrequencyChange();
    // The operator typed in a field (the fields turn the edited colour).
    void frequencyEdited(const std::string& frequencyText, const std::string& offsetText);
    // The operator's entry: the fields' texts, then the request.
    void enterFrequency(const std::string& frequencyText, const std::string& offsetText);
    // A frequency and an LNB offset in kHz, the sign of the offset ("-": IF = frequency - offset).
    void tuneTo(std::uint32_t frequencyKHz);
    void setLnbOffset(std::uint32_t offsetKHz, bool minus);
    // The fields' texts without a request.
    void showFrequency(const std::string& frequencyText, const std::string& offsetText);
    void setOffsetSign(bool minus);
    void toggleOffsetSign();
    void copyFoundFrequency();
    void adaptLnbOffset();
    // The Doppler and keep-offset boxes: each change searches (StartSearchClick).
    void setDoppler(bool on, Change how = Change::IfNew);
    void setKeepOffset(bool on, Change how = Change::IfNew);
    void chooseLnbSupply(int item, Change how = Change::IfNew);
    void chooseTone(int item, Change how = Change::IfNew);
    void chooseRfInput(int item, Change how = Change::IfNew);
    // The handlers' work itself (also after a change of something they depend on).
    void setVoltageLNBClick();
    void Switch22kHzOnOffClick();
    void FplugChoiceRgClick();
    void setLnbEnabled(bool on);
    void setToneEnabled(bool on);
    void setRfInputEnabled(bool on);
    // "TS" chosen for the 22 kHz tone: the tone output follows the stream thread.
    void StreamThreadTone(bool running);

    // ---- symbol rate and search ----
    // The request with the symbol-rate field as it is (mskSymbolRateChange).
    void mskSymbolRateChange();
    // The typed text is kept as it stands; the field is not drawn again.
    void symbolRateEdited(const std::string& text);
    void enterSymbolRate(const std::string& text);
    void setSymbolRate(std::uint32_t symbolRateKs);
    void showSymbolRate(const std::string& text);
    void setWideScan(bool on, Change how = Change::IfNew);
    // The four "auto" boxes of the PLL corrections (each runs the symbol-rate request).
    void setAutoPll(int which, bool on, Change how = Change::IfNew);
    void setAutoPllQuietly(bool on);
    void setLowSymbolRate(bool on, Change how = Change::IfNew);
    void setDxMode(bool on);
    void setWarmScan(bool on, Change how = Change::IfNew);
    void chooseSearchAlgorithm(int item, Change how = Change::IfNew);
    // The operator's choice of the search algorithm (its write as a tuning job with a bus thread).
    void AlgoDeRechercheClick(int item);
    // The loop algorithms: a new choice writes the loop registers, shows the derotator read-out and
    // searches again when the signal is not locked; with a bus thread, as one tuning job.
    void chooseDerotatorAlgorithm(int item, Change how = Change::IfNew);
    void chooseCarrierLoopAlgorithm(int item, Change how = Change::IfNew);
    void chooseSrSearchMode(int item, Change how = Change::IfNew);
    // Choices read by the next search or symbol-rate request (no operation of their own).
    void chooseSrMax(int item);
    void chooseScanWidth(int item);
    // The full search (and the symbol-rate search mode's change, which makes it). With a bus thread
    // it runs there as a tuning job (a step of the handler's job when one gathers its steps): the
    // panel shows the search under way until the job's result is shown.
    void StartSearchClick();
    // The search again and the cold reset run as a tuning job on the bus thread (at once without
    // one): the panel shows the search under way until the job's result is shown. A job of theirs
    // not yet started gives way to the next one; one under way is never cut.
    void OnesearchClick();
    void MiniSearchClick();
    void ResetColdBtnClick();
    static constexpr BusWorker::Kind kTuningJob = 3;
    // While one lives, requests and searches are made on this thread, in their place in the
    // sequence of its caller's bus work: a request or search made there sets the chip anew, so a
    // tuning job not yet started is dropped (a dropped request is made when the work ends, unless
    // the work made one), and one under way finishes its bus work and is shown first. A search
    // again asked from within (a carrier-loop change's) runs here too. Work that runs before the
    // tuning jobs queued after it (held work on the bus thread, which they follow) leaves them
    // queued: `Queued::Follow`.
    class BusWorkHere {
    public:
        enum class Queued { TakenOver, Follow };
        explicit BusWorkHere(TuningCore& t, Queued queued = Queued::TakenOver);
        ~BusWorkHere();
        BusWorkHere(const BusWorkHere&) = delete;
        BusWorkHere& operator=(const BusWorkHere&) = delete;

    private:
        TuningCore& t_;
        Queued queued_;
    };
    // The search again and the cold reset the lock logic decides (a lost lock, the watchdog):
    // dropped while a tuning job is pending (that job searches anyway). The watchdog's cold reset,
    // its wait and its search again are one job.
    void searchAgainDecided();
    void coldResetDecided();
    void coldResetAndSearchDecided(std::int64_t waitUs);
    void ChangeAlgoRecherche();
    void LowSRonoff();
    // The offset search: the derotator started `offsetKHz` off the carrier (a tuning job with a bus
    // thread, as the full search).
    void OffsetFrequencyChange(std::int32_t offsetKHz);
    void WideBandSearchStep();
    static bool WideBandSignal(std::uint32_t symbolRateKs);
    void OptimiseParametres();

    // ---- the settings file's presets ----
    // Frequency preset n (1..8): the LNB offset and its sign (unless the offset is kept), the
    // frequency requested, then its Doppler, RF input, LNB supply (when the LNB group is on) and
    // tone, each running its work when it changes, and the tuner's bandwidth read back. An
    // unreadable frequency ends the preset after the offset; n outside 1..8 does nothing.
    void applyFrequencyPreset(int n);
    // Symbol-rate preset n (1..8) requested; a value it cannot use requests the field as it is.
    void applySymbolRatePreset(int n);
    // QO-100 symbol-rate preset n (1..9): the low 16 bits of its value into the field, then the
    // symbol rate requested, beforeChange run just before; false, with nothing done, when the
    // value is unreadable.
    bool applyQo100SymbolRatePreset(int n, const std::function<void()>& beforeChange = {});

    // ---- DVB mode, modulation and code rate ----
    void chooseDvbMode(int item, Change how = Change::IfNew);
    void chooseFecMode(int item, Change how = Change::IfNew);
    void chooseSelectMode(int item, Change how = Change::IfNew);
    void chooseModulation(int item, Change how = Change::IfNew);
    void chooseFrame(int item, Change how = Change::IfNew);
    void choosePilots(int item, Change how = Change::IfNew);
    void chooseS2Rate(int modulation, int item, Change how = Change::IfNew);
    void chooseDvbsRate(int item, Change how = Change::IfNew);
    void setIss(bool on);
    // A box of the FEC choice clicked by the operator: the values applied, or the box checked again
    // when the click left its group empty.
    void fecBoxClicked(FecBoxGroup group, int index, bool checked);
    // A box of the FEC choice set without a click: the choice is kept, nothing is applied.
    void setFecBox(FecBoxGroup group, int index, bool checked);
    void DVBmodeRgClick();
    void SelectModRgClick();
    void Select2ModRgOldClick();
    void ModulationRgClick();
    void FEC_DVBS2_RgClick();
    void FEC_DVBSRgClick();
    void setSTV0903FECvalues();
    void getSTV0903FECvalues();
    // The FEC values read back shown (the MODCOD list when `withList`).
    void showFecValues(const FecValuesReading& r, bool withList);

    // ---- a handler's bus steps (BusStep.h) ----
    // A handler that makes them lives while it runs. When a tuning job can be posted (as for a
    // request), its steps are gathered into one tuning job, posted when it ends; each request or
    // search it asks (StartSearchClick, mskFrequencyChange, a search again) is one of its steps,
    // in its place, working from the tuning values the request or search step before it left. A
    // handler run from within another gathers into that one's. Otherwise (no bus thread, work on
    // this thread under way) each step runs here at once, as the handler did before.
    //
    // A handler: makes `HandlerSteps steps(*this);` first; does what depends on no bus work at
    // once; puts each piece of bus work in busStep() (a step that ends the handler ends it:
    // `if (!busStep(...)) return;` keeps the handler as it was without a bus thread); and puts
    // every display, log line or state change that follows a step in displayStep() or
    // logStep() (or in that step's own display half), so that it comes after the step, and not
    // at all when a step ended the job.
    class HandlerSteps {
    public:
        explicit HandlerSteps(TuningCore& t);
        ~HandlerSteps();
        HandlerSteps(const HandlerSteps&) = delete;
        HandlerSteps& operator=(const HandlerSteps&) = delete;

    private:
        TuningCore& t_;
        const bool gathers_;
    };
    // A handler's work whose steps make one job (the symbol rate's, the presets', the reconfigure
    // button's); one run from within another handler's steps goes as one step there, so that where
    // it ends it ends alone (the low-symbol-rate mode's inner symbol rate). With no job to post,
    // its bus work is made here, in its place, as work on this thread (BusWorkHere).
    void handlerWork(const std::function<void()>& work);
    // Gathered for the handler's job (true), or made at once (whether the handler goes on).
    bool busStep(BusStep step) override;
    // A display half alone (shown only when the job is the latest); a log line (always).
    void displayStep(std::function<void()> show);
    void logStep(std::string line);
    void dlogStep(std::string line);
    // A step made in its turn with the other bus work: a step of the handler's when one gathers
    // its steps; else, with a bus thread, posted there in turn (never dropped), its display half
    // shown when its result is used; else (no bus thread, bus work under way here) made at once.
    void stepInTurn(BusStep step) override;
    // ---- what the lock logic and the measurement displays read or show ----
    TuningChoicesForMeasurement measurementChoices() const;
    void ShowDeviationTarget(std::int32_t kHz);
    void ShowColdWarm(bool shown);
    // Symbol-rate entries so far (the derotator trace stays hidden for the first four in expert
    // mode).
    int SymbolRateChanges() const { return symbolRateChanges_; }

private:
    // How a tuning choice ends: the panel is published whether the choice changed or not, and only
    // a change runs the choice's work (a choice set again to what it was writes nothing to the chip).
    static void AfterChoice(TuningCore& tuning, bool changed, void (TuningCore::*work)());
    // A carrier-loop algorithm chosen (loop 1 with the derotator's, or loop 2): the choice
    // published, then its handler's writes with the derotator read-out, and the search again when
    // the signal is not locked.
    void chooseLoopAlgorithm(int& choice, int item, Change how, bool derotator);
    BusStep loopAlgorithmStep(bool derotator);
    // The loop switches (as the chip last showed them or the operator set them) and the algorithms.
    vortle::tuning::CarrierSearch::LoopChoice loopChoice() const;
    void showLoopAlgorithm(const LoopAlgorithmWritten& w, bool latest);
    // The lock the lamps show (a carrier-loop change searches again without it).
    bool lockShown() const;
    // The full search (no offset) or the offset search (the derotator started `offsetKHz` off the
    // carrier): a tuning job with a bus thread, else made here.
    void carrierSearch(std::optional<std::int32_t> offsetKHz);
    // A full search or request posted with the carrier-loop algorithm not on "native": the choice
    // is "native" from now on (the job's search puts it there).
    void loopAlgorithmAhead(const SearchJobInputs& in);
    std::pair<bool*, std::size_t> fecGroup(FecBoxGroup group);
    class SearchHooksImpl;
    friend class SearchHooksImpl;
    class ShownSearch;
    friend class ShownSearch;
    BusWorker* busWorker() const;
    // The bus thread the LNB and stream-tone writes go to (none: written at once).
    BusWorker* lnbBus() const;
    bool tuningJobPending() const;
    vortle::session::TuningShared sharedState() const;
    SearchJobInputs searchJobInputs() const;
    void postColdReset(std::int64_t waitUs, bool thenSearch);
    void postSearchJob(SearchJobInputs in);
    // The tuning jobs not yet shown taken over for work on this thread (BusWorkHere).
    void takeOverTuningJobs();
    // Those queued after work here that they follow start from the tuning values it left (a
    // request's flags set anew on them), as they would had it been made before they were asked.
    void queuedJobsStartFromHere();
    static void StartFrom(SearchJobInputs& in, const vortle::session::TuningValues& values);

    // What a handler gathered, and while it is posted.
    struct Gathered;
    std::unique_ptr<Gathered> gathered_;
    bool gathering() const;
    // What was gathered so far posted (made here at once within work on this thread).
    void postGathered();
    void runStepsHere(const std::vector<BusStep>& steps);
    // The steps of the DVB mode's handlers: the Viterbi punctures written (false without the box
    // or when the write fails); the LDPC decoder switched on (SetLDPCmode), with the FEC values
    // read back where the list went in when the choice reads them (getSTV0903FECvalues).
    static BusStep puncturesStep(std::uint8_t value, std::uint16_t path);
    std::optional<MeasurementCore::FecReadBack> fecReadBack();
    BusStep ldpcModeStep();
    // The mode register's read-out (readDMDCFGMDbtnClick) and the code rate's display as steps.
    void readDmdcfgmdStep();
    void showCodeRateStep(int item);
    // Whether a request can run as a job now: a bus thread, no request or search under way here.
    bool requestAsJob() const;
    void postRequestJob(const vortle::session::TuningRequest& request);
    // The request's start on this thread (the player stopped, the flags of a new request) and the
    // request made from the fields; what a request job works from.
    vortle::session::TuningRequest beginTuningRequest();
    SearchJobInputs requestJobInputs(const vortle::session::TuningRequest& request);
    // What the request shows once the tuner was written (or failed to be).
    void showRequestDone();
    // The display halves shared by the search's hooks and a search job's result.
    void showSearchStart(std::uint32_t counter);
    void showWideBandStep(const WideBandWritten& w);
    void showDeviation(std::int32_t kHz, const std::string& freqOffsetText);
    void showPlan(const vortle::tuning::TuningPlan& plan, std::uint32_t frequencyKHz);
    void showVerdict(vortle::session::EntryVerdict v);
    // A tuning job posted and not yet shown (what it was asked and, once its bus work is done,
    // what it found).
    struct PostedTuningJob;
    // The job's result on this thread: shown in full when it is the latest job, else its log
    // lines alone (a result already shown is not shown again).
    void finishSearchJob(PostedTuningJob& job, bool latest);
    void applySearchJob(SearchJobOutcome& outcome, bool latest);
    void showAlgorithmWrites(const SearchJobOutcome& outcome, bool latest);
    // The search shown as done once no tuning job is left to show.
    void showSearchDone();
    // ChangeAlgoRecherche's window half: the cold/warm marker and the warm-start flag of the item.
    void showColdWarmFor(int item);
    // The search's counters and the derotator start it chose (with the debug panel).
    void showSearchCount(std::uint32_t counter, bool again);
    void showCarrierInit(std::int32_t offsetKHz, std::uint8_t high, std::uint8_t low);
    // ---- the symbol rate's and the presets' handlers (handlerWork) ----
    // A request or search as a step in its place, working from the tuning values the request or
    // search step before it left.
    void symbolRateChange();
    void lowSymbolRateChange();
    void frequencyPreset(int n);
    BusStep jobStep(SearchJobInputs in);
    struct StepValues;
    std::shared_ptr<StepValues> stepValues_;
    std::uint64_t stepsMade_ = 0, stepsShown_ = 0;
    BusStep symbolRateRangeStep();
    void symbolRateSource();
    // An LNB write (its value stored for the input it returns, none: nothing) made on the bus
    // thread from the LNB state as it stands now: a step of the handler's, or posted in turn.
    using LnbStored = std::uint8_t vortle::tuning::LnbState::*;
    void lnbWrite(std::function<LnbStored(box::BoxHardware&, vortle::tuning::LnbState&)> write);
    // A text on the front panel's displays (a step of the handler's when it gathers its steps).
    void frontPanelText(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage,
                        int oledFont, const std::string& oled);
    // The operator's edits of the symbol-rate field so far (a result shown later keeps them).
    int symbolRateEdits_ = 0;
    void publish() { changed.send(p_); }
    bool debug() const;
    void log(const std::string& line);
    void dlog(const std::string& line);
    hw::NimType nim() const;
    const hw::NimProfile& profile() const;
    bool dualPath() const { return profile().dualPath; }
    bool s2Shown() const;
    bool lampOn(vortle::session::Lamp l) const;
    std::uint32_t masterClock() const;
    void setBothFrequencyColours(std::uint32_t c);
    void resetPacketCounters();
    void rearmAutoPid();
    void showCodeRate(int item);
    void applyErrorCounterGroups(bool s2);
    vortle::tuning::SearchInputs searchInputs() const;
    void showS2Groups(bool on);
    // The DVB-mode choices' shared steps: the mode register of the receive path written; the
    // first checked modulation chosen; the highest checked DVB-S code rate chosen; the manual
    // DVB-S choice offered (QPSK alone, its code rates shown); the DVB-S2 start (no ISS, the C/N
    // needed shown, the AGC2 reference for S2, the mode register written) and the DVB-S end (its
    // AGC2 reference, the mode register, no LDPC, the DVB-S error counters), as steps. The two
    // that write the register are false when it fails.
    bool writeDemodMode(std::uint8_t value);
    void chooseFirstCheckedModulation();
    void chooseHighestCheckedDvbsRate();
    void offerDvbsRates();
    bool startDvbs2Mode();
    bool finishDvbsMode();
    // VCL-style item changes: a new item (not -1) runs the handler.
    bool changeItem(int& current, int item, Change how = Change::IfNew);
    bool changeGroup(GroupChoice& g, int item, Change how = Change::IfNew) { return changeItem(g.item, item, how); }

    // A setting's text as the last full initialisation left it.
    std::string setting(const std::string& key) const;

    ReceiverState& state_;
    box::BoxHardware* const hw_;  // null without a box
    const CoreLog& log_;
    const vortle::session::LockMonitor* const lockMonitor_;
    const vortle::settings::SettingsStore& settings_;
    ExpertCore& expert_;
    MeasurementCore& measurement_;
    FrontPanel& frontPanel_;
    TuningPanel p_;
    std::unique_ptr<SearchHooksImpl> hooks_;
    std::unique_ptr<vortle::session::TuningSession> session_;
    int symbolRateChanges_ = 0;
    int rememberedStreamSourceItem_ = 0;
    // Counts the tuning jobs posted: only the latest one's result is shown.
    std::uint64_t tuningGeneration_ = 0;
    int busWorkHere_ = 0;            // requests and searches under way on this thread
    std::string countBeforeSearch_;  // the counter's text before it showed "..."
    // The tuning jobs posted whose results are still to be shown, oldest first.
    std::vector<std::shared_ptr<PostedTuningJob>> posted_;
    // A request job dropped for work on this thread: made when that work ends, unless it made one.
    std::shared_ptr<PostedTuningJob> droppedRequest_;
};

}  // namespace vortle::rx
