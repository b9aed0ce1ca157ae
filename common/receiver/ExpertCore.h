// The expert operations of the receiver: the demodulator's AGC, I/Q, equaliser and stream-output
// settings, its carrier loop, timing and search registers, the tuner's gain, bandwidth, input
// routing and read-backs, the amplifiers of the NIMs that have them, and the register dump. Each
// operation takes its values from the expert controls (ExpertControls) that the operator or
// another part of the core set, writes the chip and shows the registers again on the same
// controls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/receiver/BusStep.h"
#include "common/receiver/ExpertControls.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regfields/RegisterDump.h"
#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regfields/TunerFields.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {
class TunerOps;
}

namespace vortle {
class BusWorker;
}

namespace vortle::rx {

class CoreLog;
struct ReceiverState;
struct LnaParams;
struct LnaReading;
struct ExpertReadParams;
struct ExpertReading;

// A row of the carrier-loop, timing and search controls: the field and how its control shows it.
struct CarrierControlRow {
    hw::regfields::Field field;
    ControlKind kind;
    int min = 0, max = 0, initial = 0;
    const char* text = nullptr;   // a bar's number text
    const char* items = nullptr;  // a group's caption and items, '|' separated; a box's caption
    TextFormat format = TextFormat::Hex;
    bool searchTab = false;  // a control the search controls show (the carrier panel has none of it)
};

// What a baseband gain write made on the bus gave, for the window's thread to show: the gain read
// back after a successful write, the tuner's register text when asked, the lines to log.
struct BaseBandGainWritten {
    std::optional<hw::BaseBandGain> readBack;
    std::optional<std::string> registers;
    std::vector<std::string> log;
};

// The tuner's read-backs after a tuning request: what to read (chosen on the window's thread),
// read on the bus with no control touched, then shown.
struct TunerReadBack {
    hw::TunerChip* tuner = nullptr;
    std::optional<std::uint8_t> address;        // the synthesiser whose frequency is shown
    std::optional<hw::NimProfile> registersOf;  // with the registers (and a second synthesiser)
    std::optional<hw::FrequencyReading> first, second;
    BaseBandGainWritten registers;
};

// The search's read-outs of the carrier set, made elsewhere than their controls are.
enum class SearchReadOut { Dmdcfgmd, DerotatorConfig };

class ExpertCore {
public:
    // steps: where its bus steps are made (in the tuning's handler under way, or in their turn).
    ExpertCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log, StepRunner& steps);
    ~ExpertCore();

    ExpertControls& controls() { return controls_; }
    const ExpertControls& controls() const { return controls_; }

    // What the expert operations need of the other parts of the core.
    struct Hooks {
        std::function<void()> searchAgain;  // the shorter re-search (a derotator loop switched on)
        std::function<void()> startSearch;  // the carrier search (the symbol-rate search mode)
        std::function<int()> rfInput;       // the RF input chosen (0 A, 1 B; -1 none)
        // The delineator display, run after the DVB-S2 loop registers are written so that it
        // shows what the chip took.
        std::function<void()> delineatorWritten;
        // The same display as a step (its reads in the bus half).
        std::function<BusStep()> delineatorStep;
    };
    Hooks hooks;

    // The field rows of the three sets (checked against the register maps).
    static std::span<const hw::regfields::Field> AgcIqFields();
    static std::span<const CarrierControlRow> CarrierRows();
    static std::span<const hw::regfields::Field> CarrierFields();

    // ---- the expert mode ----
    bool expertOn() const { return expertOn_; }
    void setExpertOn(bool on);
    Signal<bool> expertModeChanged;
    // A step of the register dump was read and shown (the bar moved, or the dump ended).
    Signal<> dumpStepShown;

    // ---- AGC, I/Q, equaliser and stream outputs ----
    void setSTV0903AGC1PushPull();
    void setSTV0903AGC1REf();
    void getSTV0903AGC1Ref();
    void setSTV0903AGC1betaAndPwm();
    void getSTV0903AGC1betaAndPWM();
    void setAgc1Speed();
    void getAGC1Speed();
    void setSTV0903AGC2Coef();
    void getSTV0903AGC2Coef();
    void setSTV0903AGC2Ref();
    void getSTV0903AGC2Ref();
    // The AGC2 reference of the chosen item (56, 87, 211) on its bar (which writes it).
    void chooseAgc2Reference();
    void setIqAmplitudeCompensation();
    void setIqQuadratureCompensation();
    void setDcOffsetCompensation();
    // The DC-offset compensation's item as the control holds it.
    int DcOffsetCompensation() const;
    void getIQCompensationState();
    // The DC offset compensation's control moved to `item` by a search whose handler's write and
    // read-back ran elsewhere: the control, the failure's line (if any) and the compensation's
    // read-outs from the register as read back.
    void ShowDcOffsetCompensation(int item, const hw::regfields::RegisterBytes& read, const std::string& failure);
    void SetIQswapMode();
    void getIQswapState();
    void getViterbiConfig();
    void SetEqualCfg();
    void AfficheEqualCfg();
    void setTsErrorBit();
    void SetTScroise();
    // The AGC2 reference last read back (87 until read) and the constellation scale it gives.
    int Agc2RefReadBack() const { return agc2RefReadBack_; }
    double ConstellScale() const { return constellScale_; }
    // Whether the AGC2 reference read back is one of the three the C/N tables know.
    bool Agc2ReferenceKnown() const;

    // ---- tuner gain and bandwidth ----
    // The gain bar (its position) written to the fitted tuner and read back; the bandwidth bar
    // likewise. The set operations (the bars' own) show the tuner's registers after the write
    // while the debug panel is shown.
    void writeBaseBandGain();
    void writeBandWidth();
    void setBaseBandGain();
    // setBaseBandGain made in its turn with the other bus work (StepRunner::stepInTurn).
    void setBaseBandGainInTurn() { inTurn(baseBandGainStep()); }
    void setBandWidth();
    void getBaseBandGainOfNim();
    void getBandWidthOfNim();
    // The bandwidth bar for a symbol rate, and the fitted tuner set to it.
    void BandWidthForSymbolRate(std::uint32_t symbolRateKs);
    // The baseband gain bar moved by the automatic gain (its operation writes the tuner). With a
    // bus thread the bar moves here and its operation's bus work is queued there, shown when done.
    void SetBaseBandGain(int position) { controls_.change("TbarBaseBandGain", position); }
    void SetBaseBandGain(int position, BusWorker* bus);
    int BaseBandGain() const { return controls_.value("TbarBaseBandGain"); }
    const std::string& BaseBandGainText() const { return controls_["BaseBandGainTxt"].text(); }
    int LastTunerBandwidth() const { return lastBandwidth_; }

    // ---- register dump ----
    // Starts the dump; it reads in steps (dumpStep) and writes its two files when done.
    void DumpAllRegisters();
    bool DumpRunning() const { return dump_ != nullptr; }
    // One step of a running dump; false when it is over (or none runs).
    bool dumpStep();
    std::size_t DumpRead() const;
    std::size_t DumpTotal() const;

    // ---- carrier loop, timing, search ----
    void ChangeDerotatorConfig();
    void SetDVBS2LoopCoefs();
    void AfficheDerotatorConfig();
    void getDerotatorSetup();
    void switchDerotatorLoop1();
    void switchDerotatorLoop2();
    void setCfr2Cfr1Beta();
    void SetCFRInc();
    void GetCFRInc();
    void GetSFRInit();
    void GetSFRUp();
    void GetSFRLow();
    void SetTimingLockDetectLevel();
    void GetTimingLockDetectLevel();
    void SetKDIV78();
    void SetVTH78();
    void GetKDIV78();
    void GetVTH78();
    void SetCorrelMant();
    void readDMDCFGMDbtnClick();
    void setDmdcfgmdBits();
    void AfficheCarrierDeviationLimit();
    // The read-outs the measurement tick shows each tick, whose registers it reads on the bus
    // thread: which registers they read when every read succeeds (nothing is read here), then
    // each shown from the bytes read by its own operation as if it had read them itself.
    ExpertReadParams tickReads(bool derotator, bool iqSwap);
    void ShowDerotatorReading(const ExpertReading& r);  // AfficheDerotatorConfig, the carrier limits
    void ShowIQswapState(const ExpertReading& r);       // getIQswapState
    void LdpcBarChange(int index);
    // The PLL-correction bars of a MODCOD's presets (an unset one is kept).
    void SetPllCorrectionBars(int qpsk, std::optional<int> qpsk2, std::optional<int> psk8,
                              std::optional<int> apsk16, std::optional<int> apsk32);
    // ---- a control moved by another part of the core, its operation as a bus step ----
    // The control is moved now (what change() does, its operation not run yet); the step makes
    // its operation: its register work in the bus half, from the controls' values copied now, and
    // what it read back shown by the display half. A control that does not move gives a step that
    // does nothing; one whose operation has no step form runs it here, now (no step needed then).
    BusStep ChangeStep(std::string_view name, int value);
    // The carrier-loop exponents and the QPSK PLL correction of an optimisation, as a step (each
    // bar that moves makes its operation, in turn).
    BusStep SetCarrierLoopBarsStep(int aclc, int bclc, int pllQpsk);
    // ---- the operator's changes and buttons ----
    // The operator moved a control: its operation's register work made in its turn on the bus
    // thread when one runs (at once without one), what it read shown after, as the operation
    // shows it.
    void operatorChange(std::string_view name, int value);
    // A step made in its turn with the other bus work (StepRunner::stepInTurn).
    void inTurn(BusStep step);
    // The buttons' operations as steps (the same work as the handlers', read-outs shown after).
    BusStep ReadDmdcfgmdStep();
    BusStep ReadLnaStep();
    // An operation of this class the settings make, as a bus step: the read-backs of the set-up
    // (the Viterbi, AGC and I/Q read-outs, the symbol-rate windows, CFRINC, KDIV78 and VTH78, the
    // timing-lock level, the derotator's set-up, the tuner's bandwidth) and the TS error bit's and
    // the gain bar's writes. Its register work is made in the bus half, and what it read shown after
    // as the operation shows it. One with no step form is made here, now (the step does nothing).
    BusStep StepOf(void (ExpertCore::*operation)());
    // The symbol-rate window of the timing loop (display of the chip's setting).
    void ShowSymbolRateMinimum(int item);

    // ---- tuner routing, amplifiers, GPIO, read-backs ----
    void setSTV6120LNAandBandPath();
    void getSTV6120LNAbandPath();
    void setSTV6120RFinputPath();
    // The amplifier and input choice of an RF input (shown; the caller applies them).
    void SetAmplifierInputs(bool lnaB, bool lnaC, int rfPath1, int rfPath2);
    // The STV6120's input path and amplifier set-up from the routing controls (setSTV6120RFinputPath
    // then setSTV6120LNAandBandPath) as a step, from the controls' values copied now: the chip set
    // and read back, with the debug panel the tuner's registers read after, all shown when the
    // step's display half runs. Without `inputPath` only the amplifier and band path.
    BusStep Stv6120PathsStep(bool inputPath = true);
    void ReadLNAregisters();
    // What the amplifiers' read needs now, and a read shown (the measurement tick reads them on
    // the bus thread).
    LnaParams lnaParams() const;
    void ShowLNAreading(const LnaReading& r);
    void VGLNAinitBtnClick();
    void ReadGPIOHbtnClick();
    // The fitted tuner's frequency, and with the registers its register text (a tuner with a
    // second synthesiser then shows that one's frequency too).
    void ShowTunerDisplays(bool withRegisters);
    TunerReadBack tunerReadBack(bool withRegisters);
    static void ReadTunerBack(TunerReadBack& r);
    void ShowTunerReadBack(const TunerReadBack& r);
    // The registers a search read-out reads (listed, nothing read), and the read-out shown from
    // what was read of them.
    std::vector<std::uint16_t> ReadOutRegisters(SearchReadOut which);
    void ShowReadOut(SearchReadOut which, const hw::regfields::RegisterBytes& read);
    // The equaliser's code of the item chosen (the wide-band search step writes it).
    std::uint8_t EqualCfgCode() const;

    // ---- bus halves: what to do taken here, the bus work made elsewhere (the bus thread) with no
    // control touched, what it did shown here after ----
    // The tuner's bandwidth written (when `mhz` is given) and read back, the tuner's registers
    // read after it when asked.
    struct BandWidthAsked {
        hw::TunerChip* tuner = nullptr;
        std::optional<std::uint8_t> mhz;
        std::optional<hw::NimProfile> registersOf;
    };
    struct BandWidthWritten {
        BandWidthAsked asked;
        bool written = false;
        std::uint8_t set = 0;
        std::optional<std::uint8_t> read;
        std::optional<BaseBandGainWritten> registers;
    };
    // BandWidthForSymbolRate's (the bar moved now) and getBandWidthOfNim's.
    BandWidthAsked BandWidthForSymbolRateAsked(std::uint32_t symbolRateKs);
    BandWidthAsked BandWidthReadAsked();
    static BandWidthWritten WriteBandWidthOn(const BandWidthAsked& a);
    void ShowBandWidthWritten(const BandWidthWritten& w);
    // The symbol-rate windows' registers (GetSFRInit, GetSFRUp, GetSFRLow) and the three shown
    // from what was read of them.
    std::vector<std::uint16_t> SymbolRateWindowRegisters();
    void ShowSymbolRateWindows(const hw::regfields::RegisterBytes& read);
    // The frequency the fitted tuner's synthesiser reports (the tuning's read-back).
    void AfficheTunerFrequency();
    // The second synthesiser of a tuner that has one (the STV6120's).
    void AfficheSTV6120Frequency2();
    void showTunerRegisters();

private:
    // The carrier fields' registers that `read` reads, listed in order and not read.
    std::vector<std::uint16_t> carrierRegistersRead(const std::function<void(hw::regfields::FieldSet&)>& read);
    void buildControls();
    void log(const std::string& line);
    bool debugShown() const;
    hw::regfields::FieldSet* agcIq();
    hw::regfields::FieldSet* carrier();
    hw::regfields::TunerFieldSet* routing();
    struct Stv6120PathsWritten;
    // With `inputPath` false only the amplifier and band path (register 10) and the synthesisers;
    // with `registersOf` the tuner's registers read after (the debug panel's text).
    static Stv6120PathsWritten writeStv6120Paths(hw::TunerOps& tuners, const std::map<std::string, int>& values,
                                                 bool inputPath = true, hw::TunerChip* tuner = nullptr,
                                                 const std::optional<hw::NimProfile>& registersOf = {});
    void showStv6120Paths(const Stv6120PathsWritten& w);
    // A field set over the demodulator's registers, made with its controls bound at the first
    // use, set to the NIM's chip and path; nullptr without the box.
    hw::regfields::FieldSet* demodFields(std::unique_ptr<hw::regfields::FieldSet>& set,
                                         std::span<const hw::regfields::Field> fields);
    // An I/Q compensation written from its group (the failure logged), then all three shown.
    void setIqCompensation(const char* control, const char* failure);
    // A carrier register written from its bar; once written, the bar's text shows its position.
    void writeBarShown(const char* reg, const char* bar, const char* text);
    void writeLogged(std::string_view reg, const std::string& failure);
    void switchDerotatorLoop(const char* configRegister, int item);
    void showSymbolRateWindow(const char* high, const char* text);
    // The register reads of the read-outs (on the carrier set).
    static bool symbolRateWindowBytes(hw::regfields::FieldSet& f, const char* high, std::uint8_t& hi, std::uint8_t& lo);
    static void timingLockLevel(hw::regfields::FieldSet& f);
    static void derotatorRegisters(hw::regfields::FieldSet& f);
    // A text shown on a control by name (nothing shown when empty).
    using TextShown = std::function<void(const char* control, const std::string& text)>;
    TextShown textShown();
    static void derotatorSetup(hw::regfields::FieldSet& f, bool dual, const TextShown& text);
    static void cfrInc(hw::regfields::FieldSet& f, const TextShown& text);
    static void iqSwapState(hw::regfields::FieldSet& f);
    void showCarrierLimits(std::int16_t upper, std::int16_t lower);
    // The controls' field values of a set, copied for a bus half that writes from them.
    using CopiedValues = std::map<std::string, int, std::less<>>;
    CopiedValues copiedValues(std::span<const hw::regfields::Field> rows) const;
    // The operations that have a step form, by control, and those step forms: the AGC2
    // reference's write and read-back; the derotator's configuration written and shown.
    std::map<std::string, std::function<BusStep()>, std::less<>> stepOperations_;
    // The step forms of the other operations the operator's changes run.
    void addOperatorSteps();
    // A step of an operation on the AGC/I/Q set (false) or the carrier set (true): `bus` makes its
    // register work on a set bound to the controls' values copied now, every read and write noted
    // in turn; the display half runs `show` (the operation itself) with its register work answered
    // from those notes, so that it shows and logs what the operation shows and logs.
    using SetWork = std::function<void(hw::regfields::FieldSet&)>;
    BusStep fieldStep(bool carrierSet, SetWork bus, std::function<void()> show);
    BusStep dmdcfgmdBitsStep();
    BusStep tsErrorBitStep();
    BusStep tsCrossStep();
    BusStep baseBandGainStep();
    BusStep bandWidthStep();
    BusStep bandWidthStep(const BandWidthAsked& asked);
    BusStep writeBaseBandGainStep(const hw::NimProfile* registersOf);
    BusStep bandPathStep();
    // setDmdcfgmdBits's writes and read-out; whether the search state was put back (the carrier
    // limits are shown then).
    bool writeDmdcfgmdBits();
    // SetDVBS2LoopCoefs's writes and log lines (the delineator shown after).
    void writeDvbs2LoopCoefs();
    BusStep agc2RefStep();
    BusStep derotatorConfigStep();
    // An operation of the AGC and I/Q set as a bus step, made in the tuning's handler under way when
    // it gathers its steps, else at once: `write` on a set bound to the controls' values copied
    // now (false: it did not go in), then, when it went in or its failure has a line to log,
    // `readBack` on that set; the display half logs the failure's line and shows the read-back as
    // `show` (the operation's own read-back) shows it, from the bytes read.
    using AgcIqWork = std::function<bool(hw::regfields::FieldSet&)>;
    void agcIqOperation(AgcIqWork write, AgcIqWork readBack, void (ExpertCore::*show)(),
                        const char* failure = nullptr);
    BusStep agcIqStep(AgcIqWork write, AgcIqWork readBack, void (ExpertCore::*show)(), const char* failure);
    // The step an operation of the AGC and I/Q set makes (agcIqOperation's), taken instead of made.
    BusStep takenStep(void (ExpertCore::*operation)());
    BusStep* taken_ = nullptr;
    // The three compensations and the AGC1 configuration shown (false: AGC1CFG could not be read).
    static bool iqCompensationState(hw::regfields::FieldSet& f);
    // A read-out's operation run on `f` with its reads answered from `bytes`.
    void replayed(hw::regfields::FieldSet* f, const hw::regfields::RegisterBytes& bytes, void (ExpertCore::*show)());
    // The gain written (when the tuner has one) and read back, and the tuner's registers (when a
    // profile is given), on the bus with no control touched.
    static BaseBandGainWritten writeBaseBandGainOn(hw::TunerChip& t, int gainDb, const hw::NimProfile* registersOf);
    static std::string tunerRegisters(hw::TunerChip& t, const hw::NimProfile& nim, std::vector<std::string>& log);
    void showBaseBandGainWritten(const BaseBandGainWritten& w);
    void showBaseBandGain(const hw::TunerChip& t, const hw::BaseBandGain& g);
    // The tuner the NIM carries; nullptr without one (or without the box).
    hw::TunerChip* tuner();
    void showTunerFrequency(const std::optional<hw::FrequencyReading>& reading, const char* text, bool intoState);
    void finishDump(const std::optional<std::vector<std::string>>& tunerLines);

    ReceiverState& state_;
    box::BoxHardware* const hw_;  // null without a box
    const CoreLog& log_;
    StepRunner& steps_;
    ExpertControls controls_;
    bool expertOn_ = false;
    std::unique_ptr<hw::regfields::FieldSet> agcIq_;
    std::unique_ptr<hw::regfields::FieldSet> carrier_;
    std::unique_ptr<hw::regfields::TunerFieldSet> routing_;
    // The tick's expert read list and what it was made for.
    struct TickReadsKey {
        hw::NimType nim;
        std::uint16_t path;
        bool derotator, iqSwap;
        bool operator==(const TickReadsKey&) const = default;
    };
    std::optional<TickReadsKey> tickReadsFor_;
    std::shared_ptr<const ExpertReadParams> tickReads_;
    // The dump under way: read on the bus thread a step at a time (one step on its way at once);
    // the registers read so far as the last step's result showed them.
    std::shared_ptr<hw::regfields::DemodDump> dump_;
    bool dumpStepPosted_ = false;
    std::size_t dumpRead_ = 0;
    int agc2RefReadBack_ = 87;
    double constellScale_ = 1.2;
    std::uint8_t lastBandwidth_ = 0;
};

}  // namespace vortle::rx
