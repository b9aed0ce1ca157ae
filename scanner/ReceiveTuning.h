// The road of one tuning request on the receive path (path 2): the frequency entry with its LNB
// offset, the symbol-rate entry, the tuner pre-offset for narrow signals, the calibration, the
// tuner limits and write, and the carrier search with its register values by symbol-rate band;
// also the low-symbol-rate switch of both paths and the derotator re-search. The arithmetic and
// the search sequences are the shared tuning session's, run with the scanner's variant.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/BusStep.h"
#include "common/session/TuningSession.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerOps.h"
#include "platform/Clock.h"
#include "scanner/CountedHold.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/TunerLnb.h"

namespace vortle::rx {
struct SearchJobInputs;
struct SearchJobOutcome;
}  // namespace vortle::rx

namespace scanner {

// The items of RgTuningRange (Mclk / 2, 4, 8 MHz, "MS/s") and of SRminiTuningRg (Mclk / 32, 128,
// 512, 2048 kHz, "kS/s") for a master clock in Hz, each division truncated.
std::array<std::string, 3> TuningRangeItems(std::uint32_t mclkHz);
std::array<std::string, 4> SrMiniItems(std::uint32_t mclkHz);

class ReceiveTuning {
public:
    struct Box {
        hw::NimType nimType = hw::NimType::None;
    };
    ReceiveTuning(vortle::box::BoxHardware& hw, platform::Clock& clock, const Box& box, const double& ppm,
                  ReceiveControls& c, ReceiveState& st, ReceiveView& view, ReceiveDemod& settings, TunerLnb& tunerLnb);
    ~ReceiveTuning();

    // The bus thread the search again runs on (none, or one not running: the search again is made
    // here, at once, by the same code).
    std::function<vortle::BusWorker*()> busWorker;
    static constexpr vortle::BusWorker::Kind kTuningJob = 3;
    // The measurement's tick reading not yet shown no longer stands: the chip is set anew.
    std::function<void()> ForgetPendingReading;

    // A retune as a tuning job on the bus thread (kRetuneJob): the entry's handler made there on a
    // copy of this path's controls and state, its displays kept and shown here after, in order,
    // with what it changed in the controls and state (TakeChanges). A retune is never dropped; one asked while another is
    // not yet shown is handed to the bus thread once that one is shown (it copies the path as
    // that one left it). Made here, at once, by the same handlers, without a running bus thread
    // or within work made here; work made here first makes those pending, in their turn.
    static constexpr vortle::BusWorker::Kind kRetuneJob = 4;
    // The work of the other concerns that a retune made on the bus thread calls there, each made
    // here as a bus step from what this thread holds (the handler's step, set beside it).
    std::function<vortle::rx::BusStep()> Activate_modcod_FullP2Step;
    std::function<vortle::rx::BusStep()> AfficheSymbolrateDeviationAndCarrierWidthP2Step;
    // The demodulator settings' calls (ReceiveDemod::AfficheDemodModeP2, AfficheCarrierDeviationLimitP2).
    std::function<vortle::rx::BusStep()> AfficheDemodModeP2Step;
    std::function<vortle::rx::BusStep()> AfficheCarrierDeviationLimitP2Step;

    // Whether a sweep runs on the tuner this path takes through the F plug given (the single-path
    // NIMs' one tuner and path, the dual-tuner board's tuner of plug A): meanwhile the tunings and
    // searches asked of this path are not made, and the scanner's memo says so. Unset: never.
    std::function<bool(int fplugItem)> SweepHoldsTuner;
    static constexpr const char* kSweepHoldsTunerLine =
        "Scan running: the receive path does not take the tuner, STOP the scan to receive";

    // Operations of the other concerns that the tuning calls (each may stay unset).
    std::function<void()> VLC_btnStopClick;                             // player
    std::function<void()> Activate_modcod_FullP2;                       // quality
    std::function<void()> OptimiseParametresP2;                         // quality
    std::function<void()> AfficheSymbolrateDeviationAndCarrierWidthP2;  // quality
    std::function<void()> ButtonGetPidSwitched;                         // stream intake
    std::function<void()> BlankStationNames;                            // ProviderTxt, ProgramCALLtxt
    std::function<void()> ResetBlockAlignment;                          // stream intake's three counters
    // The scan path's symbol rate (S/s) and its entry text, then its handlers.
    std::function<void(std::uint32_t, const std::string&)> SetScanSymbolRate;
    // (`after` once its work is shown.)
    std::function<void(std::function<void()> after)> ScanmskSymbolRateChange;
    std::function<void()> ScanAGCmodeRgClickP1;
    std::function<void()> readScanDMDCFGMDbtnClick;
    // Path 1's debug view: whether it is shown, and the bus half of its DEMOD and master-clock
    // read-backs (false when the read failed; none when not shown).
    std::function<bool()> scanDebugVisible;
    std::function<std::function<bool()>()> AfficheDemodAndMasterClockP1;

    // Entry handlers.
    void mskFrequencyPrepareChangeP2();
    void mskSymbolRatePrepareChangeP2();
    void mskFrequencyChangeP2();
    void OffsetSignBtnClickP2();
    void mskSymbolRateChangeP2();
    void LowSRonoff();
    // Its two halves: both paths' low-rate mode with the scan path's own handlers (the switch's
    // state, none when a read-back failed and the switch stops there), then the receive path's
    // symbol-rate entry made again and its mode register for that state.
    // `after` with the state once its work is shown (at once without a bus thread).
    void LowSRonoffScanPath(std::function<void(std::optional<bool>)> after);
    void LowSRonoffReceivePath(bool on);
    // The operator's entries (the fields', the check boxes' and the search button's handlers): a
    // retune job on the bus thread when one can be posted, else made here.
    void SymbolRateEntered();  // mskSymbolRateChangeP2
    void FrequencyEntered();   // mskFrequencyChangeP2
    void SearchClicked();      // StartSearchClickP2
    // A demodulator setting's handler (its control's value already in the controls): a job in
    // turn with the retunes on the bus thread when one can be posted, else made here after the
    // tuning jobs pending. It does not set the chip anew: a tick's reading and a search again
    // pending stand.
    void SettingChanged(std::function<void(ReceiveDemod&)> handler);
    // The same for a tuner or LNB control's handler.
    void TunerSettingChanged(std::function<void(TunerLnb&)> handler);
    // A choice whose handler sets the chip anew and ends in a search (the DVB mode, the code
    // rate): a retune job on the bus thread when one can be posted (a tick's reading and a search
    // again pending no longer stand), else made here after the tuning jobs pending. `onCopy` runs
    // here when the job is handed over to the bus thread, from what this thread holds then, and
    // gives the handler made there on the copy of the path; `here` is the same handler made here.
    // Without `onCopy` (the handler's calls into other concerns cannot be made there) it is made here.
    void ChoiceChanged(const std::function<void()>& here,
                       std::function<std::function<void(ReceiveTuning&)>()> onCopy);
    // What a handler works on: the path's controls and state, its view, its demodulator settings
    // and the demodulator (within a job on the bus thread, the copy of the path there).
    struct Path {
        hw::StvDemod& demod;
        ReceiveControls& c;
        ReceiveState& st;
        ReceiveView& view;
        ReceiveDemod& settings;
    };
    Path path() { return {demod_, c_, st_, view_, settings_}; }
    // Tuner and LNB handlers, then the symbol-rate entry, as one retune (a station set up and
    // tuned at once: nothing else gets between them on the bus).
    void SymbolRateEnteredAfter(std::function<void(TunerLnb&)> settings);
    // A preset's handler (its fields, its tuning and what follows the tuning) as one retune.
    void PresetChosen(std::function<void(ReceiveTuning&)> handler);
    // A preset's tuner and LNB inputs (their items set in the path's controls and their handlers
    // made by `settings`) as a setting's job, in turn with the tunings; `after` here once it is shown.
    void InputsChanged(std::function<void(ReceiveControls&, TunerLnb&)> settings, std::function<void()> after = {});
    // The search. The offset search is a retune job on the bus thread when one can be posted.
    void OffsetFrequencyChangeP2(std::int32_t offsetKHz);
    void StartSearchClickP2();
    // The search again as a tuning job on the bus thread: its inputs copied here, its bus work
    // there, what it said shown here once it is done, in the order the jobs were posted. A job
    // not yet started gives way to the next one; one under way is never cut.
    void OneSearchClickP2();
    // The search again that a lost lock asks for: none while a search again or a retune is pending
    // (that one searches anyway).
    void reSearchDecided();
    // A tuning job (a search again, a retune or a setting's job) posted and not yet shown.
    bool tuningJobPending() const { return !posted_.empty(); }
    // While one lives, the retunes and settings' jobs posted go ahead of those asked before and
    // not yet handed over to the bus thread, in the order posted (the first showing's own, made
    // once its set-up is shown, ahead of what the operator asked while the set-up ran).
    class AheadOfQueued : CountedHold<int> {
    public:
        explicit AheadOfQueued(ReceiveTuning& o) : CountedHold(o.aheadOfQueued_) {}
    };
    // While held, the retunes and settings' jobs asked are queued and only those posted ahead of
    // them are handed over to the bus thread (the first showing's set-up under way, its own jobs
    // posted ahead); released, the first queued is.
    void HoldRetunes(bool held);
    // The tuner and LNB handlers (within a job on the bus thread, the copy's).
    TunerLnb& tunerLnb() { return tunerLnb_; }
    // While one lives, the search again is made here, at once, in its place among this thread's
    // own bus work around it (the interface's set-up at the first showing).
    class SearchesHere : CountedHold<int> {
    public:
        explicit SearchesHere(ReceiveTuning& o) : CountedHold(o.searchesHere_) {}
    };

    // A station of the sweep, or any carrier, received on path 2: the frequency ("%.8d"), the
    // symbol rate ("%.5d") and, when given, the LNB offset text go into the entry fields, then
    // the symbol-rate entry re-tunes.
    void DetectStation(std::uint32_t frequencyKHz, std::uint32_t symbolRateKs, const std::string* lnbOffsetText = nullptr);

private:
    class Hooks;
    class ShownSearch;
    class RecordingView;
    struct Retune;
    struct PostedSearch;
    struct Chain;
    static vortle::session::TuningShared sharedStateOf(ReceiveState& st);
    // The retune `entry` posted as a tuning job (false: none can be posted now, the caller makes
    // it here). `anew`: it sets the chip anew (a tick's reading and a search again not yet made
    // are dropped).
    // `onCopy`: the entry is made when the job is handed over (ChoiceChanged).
    bool postRetune(std::function<void(ReceiveTuning&)> entry, bool anew = true,
                    std::function<std::function<void(ReceiveTuning&)>()> onCopy = {});
    // `entry` posted as a retune, or made here.
    void asRetune(const std::function<void(ReceiveTuning&)>& entry);
    // A setting's `entry` posted as a job that does not set the chip anew, or made here after the
    // tuning jobs pending.
    void asSetting(const std::function<void(ReceiveTuning&)>& entry);
    bool retunePending() const;
    // A retune handed to the bus thread and not yet shown.
    bool retuneSentPending() const;
    // What the retune works on copied from this thread, and the job handed to the bus thread
    // (false: it stopped); the first retune not yet handed over handed over.
    void copyPath(Retune& r);
    bool sendRetune(const std::shared_ptr<PostedSearch>& job);
    void sendNextRetune();
    // A retune job's bus work, on the bus thread or, taken over, here.
    static void RunRetune(vortle::box::BoxHardware& hw, platform::Clock& clock, const Box& box, PostedSearch& job,
                          Chain& chain);
    // The station's entry fields set (DetectStation's first half).
    void setStationFields(const std::string& frequency, const std::string& symbolRate, const std::string* lnbOffset);
    // The sweep holds the shared tuner: said in the memo.
    bool sweepHoldsTuner();
    vortle::tuning::SearchInputs searchInputs() const;
    vortle::session::TuningShared sharedState() const;
    void frequencyRequest();
    // The chip is about to be set anew here: a reading of the tick made before no longer stands,
    // a search again not yet started is dropped, and one under way finishes and is shown first.
    void retuneHere();
    void forgetPendingReading();
    vortle::rx::SearchJobInputs searchAgainInputs() const;
    void showSearchJob(PostedSearch& job);

    vortle::box::BoxHardware& hw_;
    hw::StvDemod& demod_;
    hw::TunerOps& tuners_;
    platform::Clock& clock_;
    Box box_;
    const double& ppm_;
    ReceiveControls& c_;
    ReceiveState& st_;
    ReceiveView& view_;
    ReceiveDemod& settings_;
    TunerLnb& tunerLnb_;
    vortle::session::TuningSession session_;
    // The search jobs posted whose results are still to be shown, oldest first; what the last one
    // made left (a job queued behind it works from there).
    std::vector<std::shared_ptr<PostedSearch>> posted_;
    std::shared_ptr<Chain> chain_;
    std::uint64_t jobsPosted_ = 0, jobsShown_ = 0;
    int searchesHere_ = 0;
    int retunesHere_ = 0;  // pending retunes being made here
    int aheadOfQueued_ = 0;
    bool retunesHeld_ = false;
};

}  // namespace scanner
