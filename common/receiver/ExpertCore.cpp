// The AGC, I/Q, equaliser and stream-output operations, the tuner's gain and bandwidth, the
// register dump, and the controls of the whole expert side.
#include "common/receiver/ExpertCore.h"

#include <cstdio>

#include "common/BusWorker.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/ReceiverState.h"
#include "common/tuning/SymbolRate.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

using hw::regfields::Field;
using hw::regfields::FieldResult;

namespace {
// Each row ties a control to a demodulator register by name; rows with no shift or width take the
// whole byte, and the others take a bit field of it. PushPull is the only row marked not per path.
// demodFields binds every row whose control exists in controls_, so the bars, radios and texts
// show what each Set or Show reaches.
constexpr Field kAgcIqFields[] = {
    {.control = "AGC1RefBar", .reg = "AGC1REF"},
    {.control = "AGC1betaBar", .reg = "AGC1CN", .shift = 0, .width = 3},
    {.control = "RgAGC1Speed", .reg = "AGC1CN", .shift = 3, .width = 1},
    {.control = "AGC2coefBar", .reg = "AGC2O", .shift = 0, .width = 3},
    {.control = "AGC2RefBar", .reg = "AGC2REF"},
    {.control = "PushPull", .reg = "AGCRF1CFG", .shift = 7, .width = 1, .perPath = false},
    {.control = "RgDCoffsetComp", .reg = "AGC1CFG", .shift = 6, .width = 2},
    {.control = "RgIQImbComp", .reg = "AGC1CFG", .shift = 4, .width = 2},
    {.control = "RgQuadComp", .reg = "AGC1CFG", .shift = 2, .width = 2},
    {.control = "AGC1CFGtxt", .reg = "AGC1CFG"},
    // bits 5..4 take the mode, bits 7..6 are cleared, bits 3..0 kept
    {.control = "IQmode", .reg = "DEMOD", .shift = 4, .width = 2, .keep = 0x0F},
    {.control = "DemodTxt", .reg = "DEMOD"},
    {.control = "EtatIQswapTxt", .reg = "FECM", .shift = 0, .width = 1},
    {.control = "FECMtxt", .reg = "FECM"},
    {.control = "EQUALCFG", .reg = "EQUALCFG"},
    {.control = "TSCFGHtxt", .reg = "TSCFGH"},
};

// Formats a value as upper-case hex after a dollar sign, with no padding: 0x2A gives "$2A" and 5
// gives "$5".
std::string hexText(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "$%X", v);
    return b;
}

// Passed as the first argument to each baseband gain and bandwidth read and write on the tuner in
// this file.
constexpr std::uint8_t kTunerA = 0xC0;
}  // namespace

std::span<const Field> ExpertCore::AgcIqFields() { return kAgcIqFields; }

// The controls are built in the constructor, so each name that later code looks up or changes
// already exists once construction ends.
ExpertCore::ExpertCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log, StepRunner& steps)
    : state_(state), hw_(hardware), log_(log), steps_(steps) {
    buildControls();
}

ExpertCore::~ExpertCore() = default;

// Registers every expert control with its kind, range and start value, then hooks each one's
// change to the operation that writes it. Some controls also get an entry in stepOperations_, so
// their change can be run as a bus step. The carrier-loop controls come from CarrierRows, and the
// tuner routing boxes start from the bits of one start byte.
void ExpertCore::buildControls() {
    ExpertControls& c = controls_;
    using K = ControlKind;
    // AGC, I/Q, equaliser and stream outputs.
    c.addBar("AGC1RefBar", 0, 255, 44, "AGC1RefTxt");
    c.addBar("AGC1betaBar", 0, 7, 0, "AGC1betaTxt");
    c.add("RgAGC1Speed", K::Radio, 0, 1, 1);
    c.addBar("AGC2coefBar", 0, 7, 2, "AGC2coefTxt");
    c.addBar("AGC2RefBar", 0, 255, 87, "AGC2RefTxt");
    c.add("rgAGC2ref", K::Radio, 0, 2, 2);
    // Inverted, so the box shows checked when the bit reads zero.
    ExpertControl& pushPull = c.add("PushPull", K::Check, 0, 1, 1);
    pushPull.setInverted(true);
    pushPull.setCaption("PPull");
    for (const char* n : {"RgDCoffsetComp", "RgIQImbComp", "RgQuadComp"}) c.add(n, K::Radio, 0, 3, 0);
    c.addText("AGC1CFGtxt").setText("$??");
    c.add("IQmode", K::Radio, 0, 3, 0);
    c.add("RgEquaCfg", K::Radio, 0, 4, 0);
    c.add("RgTSerrorBit", K::Radio, 0, 1, 1);
    c.addText("DemodTxt");
    c.addText("EtatIQswapTxt", TextFormat::OnOff).setText("???");
    c.addText("FECMtxt").setText("$00");
    for (const char* n : {"TSCFGHtxt", "TSCFGMtxt", "TSCFGLtxt", "TSCFG4txt", "TSSYNCtxt", "TSDIVNtxt", "TSStatemTxt"})
        c.addText(n);
    c.add("TScroiseBtn", K::Check, 0, 1, 0);
    c.addText("TSGENERALtxt");
    // The C/N caption beside the AGC2 reference: checked, it is struck out (a reference the C/N
    // tables do not know).
    c.add("StNoise", K::Check, 0, 1, 0);
    // Tuner gain and bandwidth.
    c.add("TbarBaseBandGain", K::Bar, 0, 8, 0);
    c.add("TBarBandWidth", K::Bar, 0, 31, 0);
    c.addText("BaseBandGainTxt");
    c.addText("BandWidthTxt");
    c.add("Read_LNA_btn", K::Check, 0, 1, 0).setEnabled(false);
    // A range of 0..0 and hidden. DumpAllRegisters sets the real range and shows the bar;
    // finishDump hides it again.
    c.add("DumpProgress", K::Bar, 0, 0, 0).setVisible(false);

    c.onChange("AGC1RefBar", [this] { setSTV0903AGC1REf(); });
    c.onChange("AGC1betaBar", [this] { setSTV0903AGC1betaAndPwm(); });
    c.onChange("AGC2coefBar", [this] { setSTV0903AGC2Coef(); });
    c.onChange("AGC2RefBar", [this] { setSTV0903AGC2Ref(); });
    // The AGC2 reference is also registered as a step operation, so its write can be gathered as a
    // bus step rather than run at once.
    stepOperations_["AGC2RefBar"] = [this] { return agc2RefStep(); };
    c.onChange("RgAGC1Speed", [this] { setAgc1Speed(); });
    c.onChange("rgAGC2ref", [this] { chooseAgc2Reference(); });
    c.onChange("RgIQImbComp", [this] { setIqAmplitudeCompensation(); });
    c.onChange("RgQuadComp", [this] { setIqQuadratureCompensation(); });
    c.onChange("RgDCoffsetComp", [this] { setDcOffsetCompensation(); });
    c.onChange("IQmode", [this] { SetIQswapMode(); });
    c.onChange("RgEquaCfg", [this] { SetEqualCfg(); });
    c.onChange("RgTSerrorBit", [this] { setTsErrorBit(); });
    c.onChange("TScroiseBtn", [this] { SetTScroise(); });
    c.onChange("TbarBaseBandGain", [this] { setBaseBandGain(); });
    c.onChange("TBarBandWidth", [this] { setBandWidth(); });
    c.operatorChanges = [this](std::string_view name, int value) { operatorChange(name, value); };

    // Carrier loop, timing and search.
    for (const CarrierControlRow& r : CarrierRows()) {
        const std::string name(r.field.control);
        if (r.kind == K::Text) c.addText(name, r.format);
        else if (r.text) c.addBar(name, r.min, r.max, r.initial, r.text);
        else c.add(name, r.kind, r.min, r.max, r.initial);
    }
    c.add("TrackBarCFRINC", K::Bar, 0, 256, 250);
    for (const char* n : {"CFRIncTxt", "CFRinc_Txt", "SFRinitTxt", "SFRUpTxt", "SFRLowTxt", "CFRupTxt", "CFRlowTxt",
                          "MasterClockTxt", "TMGCFGtxt", "TMGCFG3txt"})
        c.addText(n);
    // A start value of -1 leaves no radio item chosen.
    c.add("SRminiTuningRg", K::Radio, 0, 3, -1).setEnabled(false);
    for (const char* n : {"DMDCFGMDchk5", "DMDCFGMDchk4", "DMDCFGMDchk2"}) c[n].setEnabled(false);
    static constexpr const char* kDerotator[] = {"TrackBarCarFreqBeta", "TrackBarCarFreqExp", "TrackBarRTCalpha",
                                                 "TrackBarRTCbeta",     "TrackBarACLCm",      "TrackBarBCLCm",
                                                 "TrackBarBCLCe",       "TBarPllcorrQPSK",    "TBarPllcorrQPSK2",
                                                 "TBarPllcorr8PSK",     "TBarPllcorr16APSK",  "TBarPllcorr32APSK",
                                                 "bit7",                "bit6",               "bit5",
                                                 "bit4",                "bit3"};
    // Each derotator control triggers the same full derotator write, and each also registers
    // derotatorConfigStep as its step form.
    for (const char* n : kDerotator) {
        c.onChange(n, [this] { ChangeDerotatorConfig(); });
        stepOperations_[n] = [this] { return derotatorConfigStep(); };
    }
    static constexpr const char* kS2Loop[] = {
        "DelinThreshUnlockbar", "DelinThreshLockbar", "RTCS2alphabar",  "RTCS2betabar",   "ACLC2S2Qmbar",
        "BCLC2S2Qmbar",         "BCLC2S2Qebar",       "ACLC2S28mbar",   "BCLC2S28mbar",   "BCLC2S28ebar",
        "ACLCS2mbar",           "ACLCS2ebar",         "BCLCS2mbar",     "BCLCS2ebar",     "ACLC2S216Ambar",
        "BCLC2S216Ambar",       "BCLC2S216Aebar",     "ACLC2S232Ambar", "BCLC2S232Ambar", "BCLC2S232Aebar"};
    for (const char* n : kS2Loop) c.onChange(n, [this] { SetDVBS2LoopCoefs(); });
    c.onChange("TrackBarThRise", [this] { SetTimingLockDetectLevel(); });
    c.onChange("TrackBarThFall", [this] { SetTimingLockDetectLevel(); });
    c.onChange("KDIV78Bar", [this] { SetKDIV78(); });
    c.onChange("VTH78Bar", [this] { SetVTH78(); });
    c.onChange("CorrelMantBar", [this] { SetCorrelMant(); });
    c.onChange("TrackBarCFRINC", [this] { SetCFRInc(); });
    c.onChange("Rgloop1", [this] { switchDerotatorLoop1(); });
    c.onChange("rgLoop2", [this] { switchDerotatorLoop2(); });
    c.onChange("CFR2CFR1betaRg", [this] { setCfr2Cfr1Beta(); });
    // The eight boxes DMDCFGMDchk0 to DMDCFGMDchk7 each rebuild the whole byte through
    // setDmdcfgmdBits.
    for (int i = 0; i < 8; ++i) c.onChange("DMDCFGMDchk" + std::to_string(i), [this] { setDmdcfgmdBits(); });
    const auto rows = CarrierRows();
    // The last eight carrier rows are the LDPC bars, and each handler passes its index within that
    // group. With 30 rows, row 22 passes 0 and row 29 passes 7.
    const std::size_t firstLdpc = rows.size() - 8;
    for (std::size_t i = firstLdpc; i < rows.size(); ++i)
        c.onChange(rows[i].field.control, [this, i, firstLdpc] { LdpcBarChange(static_cast<int>(i - firstLdpc)); });

    // Tuner routing (the STV6120's start values give the routing the panel starts from), the
    // amplifiers, the GPIO byte and the tuner read-backs.
    constexpr std::uint8_t kStartRegister10 = 0x1A;
    const std::pair<const char*, int> boxes[] = {{"Path1", 0},     {"Path2", 1},     {"LNAAonoff", 2},
                                                 {"LNABonoff", 3}, {"LNAConoff", 4}, {"LNADonOff", 5}};
    // Each box starts from one bit of the start byte. 0x1A is binary 00011010, so Path1 starts
    // off, Path2 on, LNAA off, LNAB on, LNAC on and LNAD off.
    for (const auto& [n, bit] : boxes) c.add(n, K::Check, 0, 1, (kStartRegister10 >> bit) & 1);
    // The synthesiser boxes follow the path boxes, and their shutdown boxes take the opposite
    // value. With the start byte above, SYN1 starts off, SD1off on, SYN2 on and SD2off off.
    const bool p1 = c.checked("Path1"), p2 = c.checked("Path2");
    c.add("SYN1", K::Check, 0, 1, p1);
    c.add("SD1off", K::Check, 0, 1, !p1);
    c.add("SYN2", K::Check, 0, 1, p2);
    c.add("SD2off", K::Check, 0, 1, !p2);
    c.add("RFinputPath1Rg", K::Radio, 0, 1, 0);
    c.add("RFinputPath2Rg", K::Radio, 0, 1, 1);
    for (int i = 0; i < 4; ++i) {
        c.addText("VGLNA1reg" + std::to_string(i)).setText("$00");
        c.addText("VGLNA2reg" + std::to_string(i)).setText("$00");
    }
    c.addText("LNAgainTxt");
    c.add("LNAoverload", K::Check, 0, 1, 0).setVisible(false);
    for (const char* n : {"GPIOHvalue", "FreqMiseTxt", "Freq2MiseTxt", "RegTunertxt"}) c.addText(n);
    // Only these four boxes write the tuner's routing when they change; LNABonoff and LNAConoff
    // get no handler here.
    for (const char* n : {"Path1", "Path2", "LNAAonoff", "LNADonOff"})
        c.onChange(n, [this] { setSTV6120LNAandBandPath(); });
    addOperatorSteps();
}

void ExpertCore::log(const std::string& line) { log_.log(line); }
bool ExpertCore::debugShown() const { return log_.debugShown(); }

// A repeated value does nothing, so expertModeChanged fires only on a real change.
void ExpertCore::setExpertOn(bool on) {
    if (on == expertOn_) return;
    expertOn_ = on;
    expertModeChanged.send(on);
}

// Builds the field set the first time it is asked for, with register reads and writes going to the
// demodulator, and binds each field to its control. Later calls reuse that set. Without hardware
// it returns null and leaves the set untouched.
hw::regfields::FieldSet* ExpertCore::demodFields(std::unique_ptr<hw::regfields::FieldSet>& set,
                                                 std::span<const Field> fields) {
    box::BoxHardware* hw = hw_;
    if (!hw) return nullptr;
    if (!set) {
        // The lambdas hold a pointer to the demodulator, so the set's register access stays valid
        // only while hw_'s BoxHardware lives.
        hw::StvDemod* demod = &hw->demod;
        set = std::make_unique<hw::regfields::FieldSet>(
            fields, hw::regfields::RegisterIo{
                        [demod](std::uint16_t r, std::uint8_t& v) { return demod->ReadSTVRegister(r, v); },
                        [demod](std::uint16_t r, std::uint8_t v) { return demod->WriteSTVRegister(r, v); }});
        for (const Field& f : fields)
            if (ExpertControl* c = controls_.find(f.control)) set->Bind(f.control, c);
    }
    // The chip and path follow the NIM found.
    const auto chip = hw::DemodChipOfNimType(state_.NimState);
    // Chip and path are set again on every call, so the same set follows a change of NIM. A NIM
    // with no known chip is treated as an STV0903.
    set->SetChip(chip.value_or(hw::DemodChip::STV0903), hw->demod.PathOffset);
    return set.get();
}

hw::regfields::FieldSet* ExpertCore::agcIq() { return demodFields(agcIq_, AgcIqFields()); }

// ---- AGC, I/Q, equaliser and stream outputs ----

namespace {
// A control of the AGC and I/Q set written, or shown, as an operation's bus work.
std::function<bool(hw::regfields::FieldSet&)> setting(const char* control) {
    // The returned work reports success only when the field's write completes; reading does the
    // same for a show.
    return [control](hw::regfields::FieldSet& f) { return f.Set(control) == FieldResult::Done; };
}
std::function<bool(hw::regfields::FieldSet&)> reading(const char* control) {
    return [control](hw::regfields::FieldSet& f) { return f.Show(control) == FieldResult::Done; };
}
// The AGC1 beta and period (they go out together).
bool showAgc1BetaAndPwm(hw::regfields::FieldSet& f) {
    // The period is shown only when the beta show succeeded, because && stops at the first
    // failure.
    return f.Show("AGC1betaBar") == FieldResult::Done && f.Show("RgAGC1Speed") == FieldResult::Done;
}
}  // namespace

// Builds the bus step from the write, the read-back and the display operation. While takenStep is
// collecting, the step is stored in taken_ instead of posted; otherwise it goes to the step
// runner.
void ExpertCore::agcIqOperation(AgcIqWork write, AgcIqWork readBack, void (ExpertCore::*show)(), const char* failure) {
    BusStep step = agcIqStep(std::move(write), std::move(readBack), show, failure);
    if (taken_) *taken_ = std::move(step);
    else steps_.busStep(std::move(step));
}

// Runs an operation with taken_ pointed at a local step, so an agcIqOperation inside it hands back
// its step instead of posting it. The previous taken_ is restored afterwards, so nested collection
// works. An operation that posts nothing, or that does its work directly, yields a step that does
// nothing.
BusStep ExpertCore::takenStep(void (ExpertCore::*operation)()) {
    BusStep step;
    BusStep* const outer = std::exchange(taken_, &step);
    (this->*operation)();
    taken_ = outer;
    if (!step) step = [](box::BoxHardware*) { return BusStepDone{}; };
    return step;
}

// Writes the AGC1 reference bar's value, then reads it back and shows it.
void ExpertCore::setSTV0903AGC1REf() {
    agcIqOperation(setting("AGC1RefBar"), reading("AGC1RefBar"), &ExpertCore::getSTV0903AGC1Ref);
}
void ExpertCore::getSTV0903AGC1Ref() {
    if (auto* f = agcIq()) f->Show("AGC1RefBar");
}
// Both fields sit in AGC1CN; the speed write is attempted only if the beta write succeeded.
void ExpertCore::setSTV0903AGC1betaAndPwm() {
    // beta and period go out together in one write
    agcIqOperation(
        [](hw::regfields::FieldSet& f) {
            return f.Set("AGC1betaBar") == FieldResult::Done && f.Set("RgAGC1Speed") == FieldResult::Done;
        },
        showAgc1BetaAndPwm, &ExpertCore::getSTV0903AGC1betaAndPWM);
}
void ExpertCore::getSTV0903AGC1betaAndPWM() {
    if (auto* f = agcIq()) showAgc1BetaAndPwm(*f);
}
void ExpertCore::setAgc1Speed() {
    agcIqOperation(setting("RgAGC1Speed"), reading("RgAGC1Speed"), &ExpertCore::getAGC1Speed);
}
void ExpertCore::getAGC1Speed() {
    if (auto* f = agcIq()) f->Show("RgAGC1Speed");
}
// Writes directly rather than as a bus step. The result of Set is not checked.
void ExpertCore::setSTV0903AGC1PushPull() {
    // The push-pull bit exists on the single-path chips only; elsewhere there is nothing to write.
    if (auto* f = agcIq()) f->Set("PushPull");
}
void ExpertCore::setSTV0903AGC2Coef() {
    agcIqOperation(setting("AGC2coefBar"), reading("AGC2coefBar"), &ExpertCore::getSTV0903AGC2Coef);
}
void ExpertCore::getSTV0903AGC2Coef() {
    if (auto* f = agcIq()) f->Show("AGC2coefBar");
}
// Runs the AGC2 reference step at once on the current hardware and shows its result as the latest
// one.
void ExpertCore::setSTV0903AGC2Ref() {
    const BusStepDone done = agc2RefStep()(hw_);
    if (done.show) done.show(true);
}
// After a successful read, keeps the byte read back and picks the constellation scale from the
// bar's value: 211 gives 0.98, 56 gives 1.85 and any other value gives 1.2. StNoise is then
// checked when the byte read back is not one of 56, 87 or 211.
void ExpertCore::getSTV0903AGC2Ref() {
    auto* f = agcIq();
    if (!f || f->Show("AGC2RefBar") != FieldResult::Done) return;
    agc2RefReadBack_ = f->LastByte();
    const int bar = controls_.value("AGC2RefBar");
    constellScale_ = bar == 211 ? 0.98 : bar == 56 ? 1.85 : 1.2;
    controls_.show("StNoise", Agc2ReferenceKnown() ? 0 : 1);
}
bool ExpertCore::Agc2ReferenceKnown() const {
    return agc2RefReadBack_ == 87 || agc2RefReadBack_ == 56 || agc2RefReadBack_ == 211;
}
// Radio items 0, 1 and 2 set the AGC2 reference bar to 56, 87 and 211. Changing the bar then runs
// its own write; an item outside 0..2 changes nothing.
void ExpertCore::chooseAgc2Reference() {
    static constexpr int kRefs[] = {56, 87, 211};
    const int item = controls_.value("rgAGC2ref");
    if (item >= 0 && item < 3) controls_.change("AGC2RefBar", kRefs[item]);
}

void ExpertCore::setIqCompensation(const char* control, const char* failure) {
    // Read back and shown whether it went in or not.
    agcIqOperation(setting(control), iqCompensationState, &ExpertCore::getIQCompensationState, failure);
}
void ExpertCore::setIqAmplitudeCompensation() {
    setIqCompensation("RgIQImbComp", "Could not set IQAmplitude Compensation.");
}
void ExpertCore::setIqQuadratureCompensation() {
    setIqCompensation("RgQuadComp", "Could not set IQ Quadrature Compensation.");
}
void ExpertCore::setDcOffsetCompensation() {
    setIqCompensation("RgDCoffsetComp", "Could not set DC Offset Compensation.");
}
// Returns the radio's current item, not a value read from the chip.
int ExpertCore::DcOffsetCompensation() const { return controls_.value("RgDCoffsetComp"); }
// Moves the radio to the given item, logs the failure text when there is one, and replays the
// bytes read so the compensation display matches them.
void ExpertCore::ShowDcOffsetCompensation(int item, const hw::regfields::RegisterBytes& read,
                                          const std::string& failure) {
    controls_.move("RgDCoffsetComp", item);
    if (!failure.empty()) log(failure);
    replayed(agcIq(), read, &ExpertCore::getIQCompensationState);
}
bool ExpertCore::iqCompensationState(hw::regfields::FieldSet& f) {
    for (const char* c : {"RgDCoffsetComp", "RgIQImbComp", "RgQuadComp"})
        if (f.Show(c) != FieldResult::Done) return true;
    return f.Show("AGC1CFGtxt") == FieldResult::Done;
}
// Logs only when iqCompensationState returns false, which happens when the final show of the whole
// AGC1CFG byte fails.
void ExpertCore::getIQCompensationState() {
    auto* f = agcIq();
    if (f && !iqCompensationState(*f)) log("Could not read AGC1CFG.");
}

// A negative IQmode (no item chosen) writes nothing. DemodTxt is refreshed only after the mode
// write succeeds, so it shows the byte with the new mode bits.
void ExpertCore::SetIQswapMode() {
    auto* f = agcIq();
    if (!f || controls_.value("IQmode") < 0) return;
    if (f->Set("IQmode") == FieldResult::Done) f->Show("DemodTxt");
}
void ExpertCore::iqSwapState(hw::regfields::FieldSet& f) { f.Show("EtatIQswapTxt"); }
void ExpertCore::getIQswapState() {
    if (auto* f = agcIq()) iqSwapState(*f);
}
void ExpertCore::getViterbiConfig() {
    if (auto* f = agcIq()) f->Show("FECMtxt");
}

// Maps radio items 1 to 4 to 0x40, 0x41, 0x44 and 0x47. Item 0, or any item outside 1..4, gives
// 0x00.
std::uint8_t ExpertCore::EqualCfgCode() const {
    static constexpr std::uint8_t kCodes[] = {0x00, 0x40, 0x41, 0x44, 0x47};
    const int item = controls_.value("RgEquaCfg");
    return item >= 1 && item <= 4 ? kCodes[item] : 0x00;
}

// Writes the code from EqualCfgCode into EQUALCFG and logs when the write fails.
void ExpertCore::SetEqualCfg() {
    auto* f = agcIq();
    if (!f) return;
    if (f->Set("EQUALCFG", EqualCfgCode()) != FieldResult::Done) log("problem SetEqualizer");
}
// The reverse of EqualCfgCode. With bit 6 clear the radio goes to item 0; otherwise the low three
// bits 0, 1, 4 and 7 choose items 1 to 4, so 0x44 gives item 3. Any other low bits leave the radio
// as it is.
void ExpertCore::AfficheEqualCfg() {
    auto* f = agcIq();
    if (!f || f->Show("EQUALCFG") != FieldResult::Done) return;
    const std::uint8_t v = f->LastByte();
    int item = -1;
    if (!(v & 0x40)) item = 0;
    else
        switch (v & 0x07) {
        case 0: item = 1; break;
        case 1: item = 2; break;
        case 4: item = 3; break;
        case 7: item = 4; break;
        default: break;
        }
    if (item >= 0) controls_.show("RgEquaCfg", item);
}

// Reads TSCFGH and changes its low bits: item 0 clears bits 2..0, and any other item sets bit 1
// and keeps the rest. With 0x35 read, item 0 writes 0x30 and item 1 writes 0x37. The text shows
// the new byte only after the write succeeds.
void ExpertCore::setTsErrorBit() {
    auto* f = agcIq();
    if (!f) return;
    const Field* row = f->Find("TSCFGHtxt");
    const auto address = f->AddressOf(*row);
    box::BoxHardware* hw = hw_;
    std::uint8_t old = 0;
    if (!address || !hw->demod.ReadSTVRegister(*address, old)) return;
    const auto byte = static_cast<std::uint8_t>(controls_.value("RgTSerrorBit") == 0 ? old & ~0x07 : old | 0x02);
    if (hw->demod.WriteSTVRegister(*address, byte)) controls_.showText("TSCFGHtxt", hexText(byte));
}

// The box's state is captured when the operation is called; the bus work applies it later.
void ExpertCore::SetTScroise() {
    box::BoxHardware* hw = hw_;
    const hw::NimType nim = state_.NimState;
    // The crossing exists on the two-path boxes whose second path has its own stream output.
    if (!hw || !hw::ProfileOf(nim).streamsCrossable) return;
    const bool crossed = controls_.checked("TScroiseBtn");
    // A step of the tuning's handler under way, if one gathers its steps (else made now).
    steps_.busStep([this, crossed, debug = debugShown()](box::BoxHardware* h) -> BusStepDone {
        if (!h || !hw::SetTSGeneral(h->demod, crossed) || !debug) return {};
        std::optional<std::uint8_t> general;
        std::uint8_t v = 0;
        if (h->demod.ReadSTVRegister(hw::reg::TSGENERAL, v)) general = v;
        // The mode line is always logged; the TSGENERAL text is updated only for the latest result
        // and only when the read succeeded.
        return {true, [this, crossed, general](bool latest) {
                    log(crossed ? "STV0910 mode: demod1==> L2 et  demod2==> L1 "
                                : "STV0910 mode droit demod1==> L1 et demod2==> L2");
                    if (latest && general) controls_.showText("TSGENERALtxt", hexText(*general));
                }};
    });
}

// ---- register dump ----

void ExpertCore::DumpAllRegisters() {
    // Only starts a dump and sets up the progress bar. The registers themselves are read by later
    // calls to dumpStep.
    if (dump_) return;  // a dump is running
    box::BoxHardware* hw = hw_;
    const hw::NimType nim = state_.NimState;
    // Dump files depend on the NIM; without them or without hardware, nothing starts.
    const auto files = hw::regfields::DumpFilesOf(nim);
    if (!hw || !files) {
        log("Dump: no demodulator detected, nothing written.");
        return;
    }
    hw::StvDemod* demod = &hw->demod;
    dump_ = std::make_shared<hw::regfields::DemodDump>(
        nim, [demod](std::uint16_t r, std::uint8_t& v) { return demod->ReadSTVRegister(r, v); });
    ExpertControl& progress = controls_["DumpProgress"];
    progress.setRange(0, static_cast<int>(dump_->Total()));
    progress.store(0);
    progress.setVisible(true);
    controls_.changed.send("DumpProgress");
}

// Both counts read as zero while no dump is running.
std::size_t ExpertCore::DumpRead() const { return dump_ ? dumpRead_ : 0; }
std::size_t ExpertCore::DumpTotal() const { return dump_ ? dump_->Total() : 0; }

// Returns false when no dump is running, and true while the step posted before is still pending.
// Otherwise it posts one step that reads 16 more registers. At most one step is in flight at a
// time because of dumpStepPosted_.
bool ExpertCore::dumpStep() {
    if (!dump_) return false;
    if (dumpStepPosted_) return true;  // the step before is still on its way
    // A few registers read in turn with the other bus work (on the bus thread when there is one);
    // the last step also reads the tuner's registers. The bar and the files follow on this thread.
    dumpStepPosted_ = true;
    // The step holds its own shared pointer to the dump, so the dump object outlives a reset of
    // dump_ made while the step is queued.
    const std::shared_ptr<hw::regfields::DemodDump> dump = dump_;
    const hw::NimType nim = state_.NimState;
    steps_.stepInTurn([this, dump, nim](box::BoxHardware* h) -> BusStepDone {
        const bool done = dump->Step(16);
        // No box any more: the files are not written.
        auto tuner = std::make_shared<std::optional<std::vector<std::string>>>();
        if (done && h) *tuner = hw::regfields::TunerDumpLines(nim, h->tuners);
        const std::size_t read = dump->Read();
        return {true, [this, dump, done, read, tuner](bool) {
                    dumpStepPosted_ = false;
                    // A result from a dump that has since finished or been replaced changes
                    // nothing beyond clearing the pending flag.
                    if (dump_ != dump) return;
                    dumpRead_ = read;
                    controls_.show("DumpProgress", static_cast<int>(read));
                    if (done) finishDump(*tuner);
                    dumpStepShown.send();
                }};
    });
    // Reads dump_ again rather than returning true, so it returns false if the completion has
    // already run and finished the dump.
    return dump_ != nullptr;
}

// Appends the demodulator block, then the tuner block, each logging its own failure. Files are
// written only when both the file names and the tuner lines exist. Either way the dump ends, the
// count returns to zero and the bar is hidden.
void ExpertCore::finishDump(const std::optional<std::vector<std::string>>& tunerLines) {
    const auto files = hw::regfields::DumpFilesOf(state_.NimState);
    if (files && tunerLines) {
        if (!hw::regfields::AppendDumpBlock(files->demod, dump_->Lines())) log("Dump: could not write " + files->demod);
        if (!hw::regfields::AppendDumpBlock(files->tuner, *tunerLines)) log("Dump: could not write " + files->tuner);
    }
    dump_.reset();
    dumpRead_ = 0;
    controls_["DumpProgress"].setVisible(false);
    controls_.changed.send("DumpProgress");
}

// ---- tuner baseband gain and bandwidth ----

hw::TunerChip* ExpertCore::tuner() {
    box::BoxHardware* hw = hw_;
    return hw ? hw->tuners.TunerOf(state_.NimState) : nullptr;
}

// Does nothing for a tuner with no baseband gain. The gain is read on the bus and shown only if it
// is the latest result.
void ExpertCore::getBaseBandGainOfNim() {
    hw::TunerChip* t = tuner();
    if (!t || !t->HasBaseBandGain()) return;
    // A step of the tuning's handler under way, if one gathers its steps (else made now).
    steps_.busStep([this, t](box::BoxHardware* h) -> BusStepDone {
        hw::BaseBandGain g;
        if (!h || !t->ReadBaseBandGain(kTunerA, 0, g)) return {};
        return {true, [this, t, g](bool latest) {
                    if (latest) showBaseBandGain(*t, g);
                }};
    });
}

// The bar shows the position for the gain in dB, and the text shows the dB value itself.
void ExpertCore::showBaseBandGain(const hw::TunerChip& t, const hw::BaseBandGain& g) {
    controls_.show("TbarBaseBandGain", t.BarOfGain(g.db));
    controls_.showText("BaseBandGainTxt", std::to_string(g.db));
    // A chip with a push-pull output shows its bit plainly (checked while it is set).
    if (g.pushPull) controls_.show("PushPull", *g.pushPull ? 1 : 0);
}

// Writes the gain, then reads it back. readBack is filled only when the tuner has baseband gain
// and both the write and the read succeed. The tuner's registers are read whenever a profile is
// given, whatever the gain result, and their log lines are collected rather than written here.
BaseBandGainWritten ExpertCore::writeBaseBandGainOn(hw::TunerChip& t, int gainDb, const hw::NimProfile* registersOf) {
    BaseBandGainWritten w;
    int set = 0;
    hw::BaseBandGain g;
    if (t.HasBaseBandGain() && t.WriteBaseBandGain(kTunerA, 0, gainDb, set) && t.ReadBaseBandGain(kTunerA, 0, g))
        w.readBack = g;
    if (registersOf) w.registers = tunerRegisters(t, *registersOf, w.log);
    return w;
}

// Shows whatever the written result holds: the gain if it was read back, each collected log line,
// and the register text when the registers were read.
void ExpertCore::showBaseBandGainWritten(const BaseBandGainWritten& w) {
    hw::TunerChip* t = tuner();
    if (!t) return;
    if (w.readBack) showBaseBandGain(*t, *w.readBack);
    for (const std::string& line : w.log) log(line);
    if (w.registers) controls_.showText("RegTunertxt", *w.registers);
}

// Runs the gain step at once on the current hardware, without the register read, and shows it as
// the latest result.
void ExpertCore::writeBaseBandGain() {
    const BusStepDone done = writeBaseBandGainStep(nullptr)(hw_);
    if (done.show) done.show(true);
}

// Converts the bar's position to a gain with the tuner's own mapping, writes it, reads the
// registers for the current NIM's profile, and shows the result, all on this thread.
void ExpertCore::setBaseBandGain() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    const hw::NimProfile& nim = hw::ProfileOf(state_.NimState);
    showBaseBandGainWritten(writeBaseBandGainOn(*t, t->GainOfBar(controls_.value("TbarBaseBandGain")), &nim));
}

// Without a tuner or a threaded bus, this falls back to the one-argument overload. When the bar
// does not move, nothing is posted.
void ExpertCore::SetBaseBandGain(int position, BusWorker* bus) {
    hw::TunerChip* t = tuner();
    if (!t || !bus || !bus->Threaded()) return SetBaseBandGain(position);
    if (!controls_.move("TbarBaseBandGain", position)) return;
    // The bar's operation (setBaseBandGain) with its bus work on the bus thread.
    const int gain = t->GainOfBar(controls_.value("TbarBaseBandGain"));
    // The profile is copied, so the posted work does not depend on this object's state while it
    // runs on the bus thread.
    const hw::NimProfile nim = hw::ProfileOf(state_.NimState);
    bus->Post<BaseBandGainWritten>(
        BusWorker::kAlways, [t, gain, nim] { return writeBaseBandGainOn(*t, gain, &nim); },
        [this](const BaseBandGainWritten& w) { showBaseBandGainWritten(w); });
}

// A request with no bandwidth value only reads and shows the current bandwidth.
void ExpertCore::getBandWidthOfNim() { ShowBandWidthWritten(WriteBandWidthOn(BandWidthReadAsked())); }

// Writes the bandwidth that matches the bar's position and shows the read-back; no register read
// is asked for.
void ExpertCore::writeBandWidth() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    ShowBandWidthWritten(
        WriteBandWidthOn({t, static_cast<std::uint8_t>(t->BandWidthOfBar(controls_.value("TBarBandWidth"))), {}}));
}

void ExpertCore::setBandWidth() {
    writeBandWidth();
    showTunerRegisters();
}

// Moves the bandwidth bar to the position for the symbol rate, then writes, reads back and shows
// the result.
void ExpertCore::BandWidthForSymbolRate(std::uint32_t symbolRateKs) {
    ShowBandWidthWritten(WriteBandWidthOn(BandWidthForSymbolRateAsked(symbolRateKs)));
}

ExpertCore::BandWidthAsked ExpertCore::BandWidthReadAsked() { return {tuner(), {}, {}}; }

// The bar's position comes from the symbol rate, the NIM and the bar's maximum. The register
// profile is attached only when the bar actually moved, so the tuner's registers are read only in
// that case.
ExpertCore::BandWidthAsked ExpertCore::BandWidthForSymbolRateAsked(std::uint32_t symbolRateKs) {
    const ExpertControl& bar = controls_["TBarBandWidth"];
    const int position = tuning::BandwidthBarPosition(symbolRateKs, state_.NimState, bar.max());
    // A new position writes the bandwidth through the bar's operation (setBandWidth, the tuner's
    // registers shown after); the same one writes it here.
    const bool moved = controls_.move("TBarBandWidth", position);
    BandWidthAsked a{tuner(), {}, {}};
    if (!a.tuner) return a;
    a.mhz = static_cast<std::uint8_t>(a.tuner->BandWidthOfBar(controls_.value("TBarBandWidth")));
    if (moved) a.registersOf = hw::ProfileOf(state_.NimState);
    return a;
}

// Writes only when a bandwidth is given, but always tries the read-back. The registers are read
// into their own result when a profile is attached. With no tuner, every result stays empty.
ExpertCore::BandWidthWritten ExpertCore::WriteBandWidthOn(const BandWidthAsked& a) {
    BandWidthWritten w;
    w.asked = a;
    hw::TunerChip* t = a.tuner;
    if (!t) return w;
    if (a.mhz) w.written = t->WriteBandWidth(kTunerA, *a.mhz, w.set);
    std::uint8_t mhz = 0;
    if (t->ReadBandWidth(kTunerA, mhz)) w.read = mhz;
    if (a.registersOf) {
        BaseBandGainWritten& r = w.registers.emplace();
        r.registers = tunerRegisters(*t, *a.registersOf, r.log);
    }
    return w;
}

// A successful write stores the value that was set, and a successful read then overrides it with
// the value read. When both fail the previous bandwidth stays. The bar and text always show
// lastBandwidth_.
void ExpertCore::ShowBandWidthWritten(const BandWidthWritten& w) {
    const hw::TunerChip* t = w.asked.tuner;
    if (!t) return;
    if (w.asked.mhz) {
        if (w.written) lastBandwidth_ = w.set;
        else log(std::string(t->Lines().BandWidthWriteFailed(hw::Program::Receiver)));
    }
    if (w.read) lastBandwidth_ = *w.read;
    else log(std::string(t->Lines().bandWidthReadFailed));
    controls_.show("TBarBandWidth", t->BarOfBandWidth(lastBandwidth_));
    controls_.showText("BandWidthTxt", std::to_string(lastBandwidth_));
    if (w.registers) showBaseBandGainWritten(*w.registers);
}

// ---- the operator's changes as steps: stream outputs, tuner gain and bandwidth ----

namespace {
BusStep noStep() {
    return [](box::BoxHardware*) { return BusStepDone{}; };
}
}  // namespace

// The same bit change as setTsErrorBit, but the register address and the radio's item are captured
// now and the read-modify-write runs on the bus. Without the field set or the address, the step
// does nothing.
BusStep ExpertCore::tsErrorBitStep() {
    auto* f = agcIq();
    if (!f) return noStep();
    const auto address = f->AddressOf(*f->Find("TSCFGHtxt"));
    if (!address) return noStep();
    return [this, address = *address, on = controls_.value("RgTSerrorBit") == 0](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        std::uint8_t old = 0;
        if (!hw->demod.ReadSTVRegister(address, old)) return {};
        const auto byte = static_cast<std::uint8_t>(on ? old & ~0x07 : old | 0x02);
        if (!hw->demod.WriteSTVRegister(address, byte)) return {};
        return {true, [this, byte](bool) { controls_.showText("TSCFGHtxt", hexText(byte)); }};
    };
}

// Gives no step without hardware or on a NIM whose streams cannot be crossed. Unlike SetTScroise,
// its display ignores whether the result is the latest one.
BusStep ExpertCore::tsCrossStep() {
    if (!hw_ || !hw::ProfileOf(state_.NimState).streamsCrossable) return noStep();
    return [this, crossed = controls_.checked("TScroiseBtn"), debug = debugShown()](box::BoxHardware* hw) -> BusStepDone {
        if (!hw || !hw::SetTSGeneral(hw->demod, crossed) || !debug) return {};
        std::uint8_t v = 0;
        const bool read = hw->demod.ReadSTVRegister(hw::reg::TSGENERAL, v);
        return {true, [this, crossed, read, v](bool) {
                    log(crossed ? "STV0910 mode: demod1==> L2 et  demod2==> L1 "
                                : "STV0910 mode droit demod1==> L1 et demod2==> L2");
                    if (read) controls_.showText("TSGENERALtxt", hexText(v));
                }};
    };
}

// The gain is written together with a register read for the current NIM's profile.
BusStep ExpertCore::baseBandGainStep() {
    const hw::NimProfile nim = hw::ProfileOf(state_.NimState);
    return writeBaseBandGainStep(&nim);
}

BusStep ExpertCore::bandWidthStep() {
    hw::TunerChip* t = tuner();
    if (!t) return noStep();
    // The bandwidth written and read back, then the tuner's registers (setBandWidth).
    return bandWidthStep({t, static_cast<std::uint8_t>(t->BandWidthOfBar(controls_.value("TBarBandWidth"))),
                          hw::ProfileOf(state_.NimState)});
}

// Each run writes and reads on the bus, then shows the result on completion whatever its order;
// the result is shared so the display can outlive the bus work.
BusStep ExpertCore::bandWidthStep(const BandWidthAsked& a) {
    return [this, a](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto w = std::make_shared<BandWidthWritten>(WriteBandWidthOn(a));
        return {true, [this, w](bool) { ShowBandWidthWritten(*w); }};
    };
}

// The gain bar's value written and read back (writeBaseBandGain; setBaseBandGain's with the
// tuner's registers read after).
BusStep ExpertCore::writeBaseBandGainStep(const hw::NimProfile* registersOf) {
    // No step without a tuner. It also gives no step when the tuner lacks baseband gain and no
    // register read is asked for, since there would be nothing to do. The gain is taken from the
    // bar when the step is made, not when it runs.
    hw::TunerChip* t = tuner();
    if (!t || (!registersOf && !t->HasBaseBandGain())) return noStep();
    std::optional<hw::NimProfile> nim;
    if (registersOf) nim = *registersOf;
    return [this, t, gain = t->GainOfBar(controls_.value("TbarBaseBandGain")), nim](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto w = std::make_shared<BaseBandGainWritten>(writeBaseBandGainOn(*t, gain, nim ? &*nim : nullptr));
        return {true, [this, w](bool) { showBaseBandGainWritten(*w); }};
    };
}

// Turns an operation into a bus step. The read-back operations in the table become reads on the
// AGC and I/Q set or on the carrier set, followed by the operation itself. A few other operations
// have their own step builders. Any other operation runs at once, and a step that does nothing is
// returned.
BusStep ExpertCore::StepOf(void (ExpertCore::*operation)()) {
    using E = ExpertCore;
    using hw::regfields::FieldSet;
    // The read-backs whose register work is reads on one of the two sets: which set, and the reads.
    struct ReadOut {
        void (E::*operation)();
        bool carrierSet;
        SetWork reads;
    };
    static const ReadOut kReadOuts[] = {
        {&E::getViterbiConfig, false, [](FieldSet& f) { f.Show("FECMtxt"); }},
        {&E::getSTV0903AGC1betaAndPWM, false, [](FieldSet& f) { showAgc1BetaAndPwm(f); }},
        {&E::getSTV0903AGC1Ref, false, [](FieldSet& f) { f.Show("AGC1RefBar"); }},
        {&E::getSTV0903AGC2Coef, false, [](FieldSet& f) { f.Show("AGC2coefBar"); }},
        {&E::getAGC1Speed, false, [](FieldSet& f) { f.Show("RgAGC1Speed"); }},
        {&E::getIQCompensationState, false, [](FieldSet& f) { iqCompensationState(f); }},
        {&E::GetSFRInit, true, [](FieldSet& f) { std::uint8_t h, l; symbolRateWindowBytes(f, "SFRINIT1", h, l); }},
        {&E::GetSFRUp, true, [](FieldSet& f) { std::uint8_t h, l; symbolRateWindowBytes(f, "SFRUP1", h, l); }},
        {&E::GetSFRLow, true, [](FieldSet& f) { std::uint8_t h, l; symbolRateWindowBytes(f, "SFRLOW1", h, l); }},
        {&E::GetCFRInc, true, [](FieldSet& f) { cfrInc(f, {}); }},
        {&E::GetKDIV78, true, [](FieldSet& f) { f.ShowRegister("KDIV78"); }},
        {&E::GetVTH78, true, [](FieldSet& f) { f.ShowRegister("VTH78"); }},
        {&E::GetTimingLockDetectLevel, true, timingLockLevel},
        {&E::getDerotatorSetup, true, derotatorRegisters},
    };
    // Matching is by member-function pointer. The first matching row decides the step, with
    // carrierSet choosing which field set the reads use.
    for (const ReadOut& r : kReadOuts)
        if (r.operation == operation) return fieldStep(r.carrierSet, r.reads, [this, operation] { (this->*operation)(); });
    if (operation == &E::setTsErrorBit) return tsErrorBitStep();
    if (operation == &E::writeBaseBandGain) return writeBaseBandGainStep(nullptr);
    if (operation == &E::getBandWidthOfNim) return bandWidthStep(BandWidthReadAsked());
    (this->*operation)();
    return noStep();
}

}  // namespace vortle::rx
