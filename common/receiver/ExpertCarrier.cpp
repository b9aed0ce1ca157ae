// The carrier-loop, timing and search registers: loop coefficients (mantissa and exponent), the
// carrier and timing loop set-up, the frame delineator, the LDPC decoder settings of the most used
// code rates and the demodulator's search configuration.
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementTickReading.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/ReceiverState.h"
#include "hwaccess/demod/DemodStatus.h"

namespace vortle::rx {

using hw::regfields::Field;
using hw::regfields::FieldResult;

namespace {

// How a panel row is shown: `rowTable` maps `Bar`, `Check` and `Radio` to control kinds of the
// same name, and maps `Hex`, `Dec` and `Dec2` to a text control with a hex, decimal or two-digit
// format.
enum class Kind { Bar, Check, Radio, Hex, Dec, Dec2 };

// One control of the carrier panel: the register field it reads and writes, how it is shown, its
// bar range and default, the text beside it or its radio items, and whether it belongs with the
// search controls.
struct PanelRow {
    Field f;
    Kind kind;
    int min = 0, max = 0, def = 0;
    const char* text = nullptr;   // decimal text beside a bar
    const char* items = nullptr;  // radio items, '|' separated; check box caption
    bool searchTab = false;       // shown with the search controls, not on the carrier panel
};

// Builds a `Field` from a control name and a register name; shift and width default to the whole
// byte from bit 0. For example, `F("TrackBarCarFreqExp", "CARFREQ", 4, 4)` covers bits 7..4 of
// CARFREQ. `cst` goes into `constantBits` as given (the BCLC rows pass 0x80). `perPath` and
// `showOnly` are copied unchanged.
constexpr Field F(const char* c, const char* r, int sh = 0, int w = 8, std::uint8_t cst = 0, bool perPath = true,
                  bool showOnly = false) {
    return Field{.control = c,
                 .reg = r,
                 .shift = static_cast<std::uint8_t>(sh),
                 .width = static_cast<std::uint8_t>(w),
                 .constantBits = cst,
                 .perPath = perPath,
                 .showOnly = showOnly};
}

// One bit of a register as a check box: its default and caption.
constexpr PanelRow Bit(const char* control, const char* reg, int bit, int def, const char* caption) {
    // A check box is a one-bit field at bit `bit`, with range 0..1. The `items` slot carries the
    // box's caption and no text is shown beside it.
    return PanelRow{F(control, reg, bit, 1), Kind::Check, 0, 1, def, nullptr, caption};
}

// Mantissa bits 5..4 and exponent bits 3..0 of a loop coefficient register.
#define PAIR(reg, m, md, mt, e, emax, ed, et, cst)                                      \
    PanelRow{F(m, reg, 4, 2, cst), Kind::Bar, 0, 3, md, mt}, PanelRow {                         \
        F(e, reg, 0, 4), Kind::Bar, 0, emax, ed, et                                     \
    }

// Row order matters: `LdpcBarChange` and `addOperatorSteps` take the last eight rows as the LDPC
// bars, so a row appended after them shifts that index. Each `PAIR` expands to two rows, mantissa
// then exponent. For example, `PAIR("ACLC", ...)` gives `TrackBarACLCm` on bits 5..4 of ACLC
// (range 0..3, default 1) and `TrackBarACLCe` on bits 3..0 (range 0..15, default 10). Several rows
// share one register, as CARCFG's eight bit boxes, its radio groups and its hex text do.
const PanelRow kPanelRows[] = {
    // CARCFG: the eight boxes make the byte; algorithm and loop show its bits
    Bit("bit7", "CARCFG", 7, 0, "bit7"),
    Bit("bit6", "CARCFG", 6, 1, "bit6"),
    Bit("bit5", "CARCFG", 5, 0, "bit5"),
    Bit("bit4", "CARCFG", 4, 0, "bit4"),
    Bit("bit3", "CARCFG", 3, 0, "bit3"),
    Bit("bit2", "CARCFG", 2, 1, "bit2"),
    Bit("bit1", "CARCFG", 1, 0, "bit1"),
    Bit("bit0", "CARCFG", 0, 0, "bit0"),
    {F("RgDerotAlgo", "CARCFG", 0, 2, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "Algo1|costas|citroen1|citroen2"},
    {F("Rgloop1", "CARCFG", 2, 1, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "loop1|Off|On", true},
    {F("CARCFGtxt", "CARCFG", 0, 8, 0, true, true), Kind::Hex},
    {F("RgAlgo", "CAR2CFG", 0, 2), Kind::Radio, 0, 0, 0, nullptr, "Algo2|CNR>7dB|CNR<7dB|native"},
    {F("rgLoop2", "CAR2CFG", 2, 1), Kind::Radio, 0, 0, 0, nullptr, "loop2|Off|On", true},
    {F("CAR2CFGtxt", "CAR2CFG", 0, 8, 0, true, true), Kind::Hex},
    PAIR("ACLC", "TrackBarACLCm", 1, "ACLCmanTxt", "TrackBarACLCe", 15, 10, "ACLCexpTxt", 0),
    PAIR("BCLC", "TrackBarBCLCm", 2, "BCLCmanTxt", "TrackBarBCLCe", 15, 9, "BCLCexpTxt", 0),
    PAIR("ACLC2S2Q", "ACLC2S2Qmbar", 1, "ACLC2S2QmTxt", "ACLC2S2Qebar", 14, 8, "ACLC2S2QeTxt", 0),
    PAIR("BCLC2S2Q", "BCLC2S2Qmbar", 0, "BCLC2S2QmTxt", "BCLC2S2Qebar", 14, 4, "BCLC2S2QeTxt", 0x80),
    PAIR("ACLC2S28", "ACLC2S28mbar", 1, "ACLC2S28mTxt", "ACLC2S28ebar", 14, 8, "ACLC2S28eTxt", 0),
    PAIR("BCLC2S28", "BCLC2S28mbar", 0, "BCLC2S28mTxt", "BCLC2S28ebar", 14, 4, "BCLC2S28eTxt", 0x80),
    PAIR("ACLCS2", "ACLCS2mbar", 0, "ACLCS2mTxt", "ACLCS2ebar", 14, 0, "ACLCS2eTxt", 0),
    PAIR("BCLCS2", "BCLCS2mbar", 0, "BCLCS2mTxt", "BCLCS2ebar", 14, 0, "BCLCS2eTxt", 0x80),
    PAIR("ACLC2S216A", "ACLC2S216Ambar", 2, "ACLC2S216AmTxt", "ACLC2S216Aebar", 14, 8, "ACLC2S216AeTxt", 0),
    PAIR("BCLC2S216A", "BCLC2S216Ambar", 1, "BCLC2S216AmTxt", "BCLC2S216Aebar", 14, 6, "BCLC2S216AeTxt", 0x80),
    PAIR("ACLC2S232A", "ACLC2S232Ambar", 1, "ACLC2S232AmTxt", "ACLC2S232Aebar", 14, 4, "ACLC2S232AeTxt", 0),
    PAIR("BCLC2S232A", "BCLC2S232Ambar", 1, "BCLC2S232AmTxt", "BCLC2S232Aebar", 14, 6, "BCLC2S232AeTxt", 0x80),
    // PLL corrections: the exponents of the ACLC registers once more
    {F("TBarPllcorrQPSK", "ACLC", 0, 4, 0, true, true), Kind::Bar, 0, 15, 10, "PllcorrQPSKTxt"},
    {F("TBarPllcorrQPSK2", "ACLC2S2Q", 0, 4, 0, true, true), Kind::Bar, 0, 14, 11, "PllCorrQPSK2Txt"},
    {F("TBarPllcorr8PSK", "ACLC2S28", 0, 4, 0, true, true), Kind::Bar, 0, 12, 10, "Pllcorr8PSKTxt"},
    {F("TBarPllcorr16APSK", "ACLC2S216A", 0, 4, 0, true, true), Kind::Bar, 0, 14, 8, "Pllcorr16APSKTxt"},
    {F("TBarPllcorr32APSK", "ACLC2S232A", 0, 4, 0, true, true), Kind::Bar, 0, 14, 8, "Pllcorr32APSKTxt"},
    {F("TrackBarCarFreqExp", "CARFREQ", 4, 4), Kind::Bar, 0, 15, 1},
    {F("TrackBarCarFreqBeta", "CARFREQ", 0, 4), Kind::Bar, 0, 15, 11},
    {F("CARFREQtxt", "CARFREQ", 0, 8, 0, true, true), Kind::Hex},
    {F("DerotCoarseTxt", "CARFREQ", 4, 4, 0, true, true), Kind::Dec2},
    {F("TrackBarRTCalpha", "RTC", 4, 4), Kind::Bar, 1, 8, 6},
    {F("TrackBarRTCbeta", "RTC", 0, 4), Kind::Bar, 0, 8, 8},
    {F("RTCtxt", "RTC", 0, 8, 0, true, true), Kind::Hex},
    {F("RTCS2alphabar", "RTCS2", 4, 4), Kind::Bar, 0, 15, 6},
    {F("RTCS2betabar", "RTCS2", 0, 4), Kind::Bar, 0, 15, 6},
    {F("DelinThreshUnlockbar", "HYSTTHRESH", 4, 4), Kind::Bar, 0, 15, 6},
    {F("DelinThreshLockbar", "HYSTTHRESH", 0, 4), Kind::Bar, 0, 15, 6},
    {F("CorrelMantBar", "CORRELMANT"), Kind::Bar, 0, 255, 0},
    {F("CAR3CFGtxt", "CAR3CFG", 0, 8, 0, true, true), Kind::Hex},
    {F("Carrier23modeRg", "CAR3CFG", 6, 2, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "Carrier23mode|0|1|2|3"},
    {F("BDampliFmodeRg", "CAR3CFG", 3, 2, 0, true, true), Kind::Radio, 0, 0, 0, nullptr, "BDampliFmode|0|1|2|3"},
    {F("Carrier3AlphaRg", "CAR3CFG", 0, 3, 0, true, true), Kind::Radio, 0, 0, 0, nullptr,
     "Carrier3Alpha|0|1|2|3|4|5|6|7"},
    {F("CARHDRtxt", "CARHDR", 0, 8, 0, true, true), Kind::Hex},
    {F("CARHDRdoublonTxt", "CARHDR", 0, 8, 0, true, true), Kind::Hex},
    {F("CFRICFGtxt", "CFRICFG", 0, 8, 0, true, true), Kind::Hex},
    {F("SYNTCTRLtxt", "SYNTCTRL", 0, 8, 0, false, true), Kind::Hex},
    {F("CarrierRiseBar", "LDT", 0, 8, 0, true, true), Kind::Bar, 0, 255, 0, "CarrierRiseTxt"},
    {F("CarrierfallBar", "LDT2", 0, 8, 0, true, true), Kind::Bar, 0, 255, 0, "CarrierFallTxt"},
    {F("GaussR0Bar", "GAUSSR0", 0, 8, 0, true, true), Kind::Bar, 0, 255, 0, "GAUSSR0Txt"},
    {F("CFR2CFR1txt", "CFR2CFR1", 0, 8, 0, true, true), Kind::Hex},
    {F("S2CAR2CenterRg", "CFR2CFR1", 5, 1, 0, true, true), Kind::Radio, 0, 0, 0, nullptr,
     "S2CAR2Center|desabled|enabled"},
    {F("CFR2CFR1betaRg", "CFR2CFR1", 0, 3, 0, true, true), Kind::Radio, 0, 0, 2, nullptr,
     "CFR2CFR1beta|transfert stopped|1/64|1/32|1/16|1/8|1/4|1/2|1/1"},
    {F("TrackBarThRise", "TMGTHRISE"), Kind::Bar, 0, 255, 127, "TmgRiseTxt"},
    {F("TrackBarThFall", "TMGTHFALL"), Kind::Bar, 0, 255, 127, "TmgFallTxt"},
    {F("KDIV78Bar", "KDIV78"), Kind::Bar, 0, 127, 5, "KDIV78txt"},
    {F("VTH78Bar", "VTH78"), Kind::Bar, 5, 250, 5, "VTH78txt"},
    Bit("DMDCFGMDchk7", "DMDCFGMD", 7, 1, "S2"),
    Bit("DMDCFGMDchk6", "DMDCFGMD", 6, 1, "S"),
    Bit("DMDCFGMDchk5", "DMDCFGMD", 5, 0, ""),
    Bit("DMDCFGMDchk4", "DMDCFGMD", 4, 1, "SR"),
    Bit("DMDCFGMDchk3", "DMDCFGMD", 3, 1, "CFR"),
    Bit("DMDCFGMDchk2", "DMDCFGMD", 2, 0, ""),
    Bit("DMDCFGMDchk1", "DMDCFGMD", 1, 0, "1"),
    Bit("DMDCFGMDchk0", "DMDCFGMD", 0, 1, "0"),
    {F("DMDCFGMDtxt", "DMDCFGMD", 0, 8, 0, true, true), Kind::Hex},
    // LDPC iterations (per path) and LLR gains (chip) of QPSK 5/6, 8PSK 5/6, 16APSK 5/6 and 3/4
    {F("NBITER_NF_QPSK_56TBar", "NBITER_NF9"), Kind::Bar, 0, 255, 47},
    {F("GAINLLR_NF_QPSK_56TBar", "GAINLLR_NF9", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
    {F("NBITER_NF_8PSK_56TBar", "NBITER_NF15"), Kind::Bar, 0, 255, 47},
    {F("GAINLLR_NF_8PSK_56TBar", "GAINLLR_NF15", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
    {F("NBITER_NF_16APSK_56TBar", "NBITER_NF21"), Kind::Bar, 0, 255, 58},
    {F("GAINLLR_NF_16APSK_56TBar", "GAINLLR_NF21", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
    {F("NBITER_NF_16APSK_34TBar", "NBITER_NF19"), Kind::Bar, 0, 255, 47},
    {F("GAINLLR_NF_16APSK_34TBar", "GAINLLR_NF19", 0, 8, 0, false), Kind::Bar, 0, 127, 32},
};
#undef PAIR

// Built once, on the first call, by converting each `PanelRow` in table order, so row i here and
// field i of `fieldRows` describe the same control.
const std::vector<CarrierControlRow>& rowTable() {
    static const std::vector<CarrierControlRow> rows = [] {
        std::vector<CarrierControlRow> r;
        for (const PanelRow& p : kPanelRows) {
            CarrierControlRow c{p.f, ControlKind::Bar, p.min, p.max, p.def, p.text, p.items};
            c.searchTab = p.searchTab;
            switch (p.kind) {
            case Kind::Bar: c.kind = ControlKind::Bar; break;
            case Kind::Check: c.kind = ControlKind::Check; break;
            case Kind::Radio:
                c.kind = ControlKind::Radio;
                // A radio group always starts at item 0. Its last item is computed from the
                // `items` string; for example, "loop1|Off|On" has two bars, so max = -1 + 2 = 1
                // and the items are 0 (Off) and 1 (On), with "loop1" being the caption.
                c.min = 0;
                // The caption and the items: the last item is the count of '|' less one.
                c.max = -1;
                for (const char* s = p.items; *s; ++s) c.max += *s == '|' ? 1 : 0;
                break;
            // The text rows carry no range. Only their format differs: hex for the register bytes,
            // two digits for `DerotCoarseTxt`.
            case Kind::Hex: c.kind = ControlKind::Text; c.format = TextFormat::Hex; break;
            case Kind::Dec: c.kind = ControlKind::Text; c.format = TextFormat::Decimal; break;
            case Kind::Dec2: c.kind = ControlKind::Text; c.format = TextFormat::TwoDigits; break;
            }
            r.push_back(c);
        }
        return r;
    }();
    return rows;
}

// Only the fields of the same table in the same order; `CarrierFields` is a span over this vector,
// which lives for the rest of the program.
const std::vector<Field>& fieldRows() {
    static const std::vector<Field> rows = [] {
        std::vector<Field> r;
        for (const PanelRow& s : kPanelRows) r.push_back(s.f);
        return r;
    }();
    return rows;
}

}  // namespace

// Both spans view function-local statics, so they stay valid after return.
std::span<const CarrierControlRow> ExpertCore::CarrierRows() { return rowTable(); }
std::span<const Field> ExpertCore::CarrierFields() { return fieldRows(); }

// The carrier panel's field set over the demodulator. It can be null, and every caller here checks
// for that before using it.
hw::regfields::FieldSet* ExpertCore::carrier() { return demodFields(carrier_, CarrierFields()); }

namespace {
// Whether the NIM's profile has two paths. This decides whether the second group of loop registers
// is written and shown, and whether `MasterClockDual` or `MasterClock` converts units.
bool dualPath(hw::NimType nim) { return hw::ProfileOf(nim).dualPath; }
// The DVB-S2 loop registers (all chips; the two-path chips' own).
constexpr const char* kS2LoopAll[] = {"HYSTTHRESH", "RTCS2", "ACLC2S2Q", "BCLC2S2Q", "ACLC2S28", "BCLC2S28"};
// Written and shown only on a dual-path NIM, after the registers that every chip has.
constexpr const char* kS2LoopDual[] = {"ACLCS2", "BCLCS2", "ACLC2S216A", "BCLC2S216A", "ACLC2S232A", "BCLC2S232A"};
}  // namespace

// Writes a register composed from its panel fields. Only a `WriteFailed` result is logged; with no
// carrier set, or any other result, nothing is logged.
void ExpertCore::writeLogged(std::string_view reg, const std::string& failure) {
    auto* f = carrier();
    if (f && f->WriteComposed(reg) == FieldResult::WriteFailed) log(failure);
}

namespace {
// A control holding a copied value: what a set bound to it writes, and what it was shown.
class CopiedControl final : public hw::regfields::FieldControl {
public:
    // A control holding a value copied from the panel, so a bus half works on a snapshot rather
    // than on live widgets. `Show` overwrites the copy, so a later `Value` returns what was last
    // shown.
    explicit CopiedControl(int v) : v_(v) {}
    int Value() const override { return v_; }
    void Show(int value) override { v_ = value; }

private:
    int v_;
};

// The chip's register access, each register read noted.
hw::regfields::RegisterIo notingReads(hw::StvDemod& demod, hw::regfields::RegisterBytes& read) {
    // Each successful read is stored in `read` under its register address; a failed read leaves no
    // entry. Writes pass straight to the chip and are not noted. Both lambdas hold references, so
    // `demod` and `read` must outlive the access.
    return {[&demod, &read](std::uint16_t r, std::uint8_t& v) {
                if (!demod.ReadSTVRegister(r, v)) return false;
                read[r] = v;
                return true;
            },
            [&demod](std::uint16_t r, std::uint8_t v) { return demod.WriteSTVRegister(r, v); }};
}

// A field set over the demodulator bound to copied values, through the access given (one that
// notes what it reads for the display half's replay, or one that journals all its work).
class CopiedSet {
public:
    // Binds one copied control per value by name. The reserve is needed because `Bind` keeps
    // `&controls_.back()`: without it, a later `emplace_back` could reallocate and move the
    // earlier controls away from the pointers the set holds.
    CopiedSet(hw::regfields::RegisterIo io, std::span<const Field> rows,
              const std::map<std::string, int, std::less<>>& values, hw::DemodChip chip, std::uint16_t path)
        : set(rows, std::move(io)) {
        set.SetChip(chip, path);
        controls_.reserve(values.size());
        for (const auto& [name, v] : values) {
            controls_.emplace_back(v);
            set.Bind(name, &controls_.back());
        }
    }
    hw::regfields::FieldSet set;

private:
    std::vector<CopiedControl> controls_;
};

// A step that touches no register and returns a default `BusStepDone`, which holds nothing to
// show.
BusStep nothingToDo() {
    return [](box::BoxHardware*) { return BusStepDone{}; };
}
}  // namespace

// Snapshots, on the calling side, the value of each row's control that `controls_` knows. Rows
// whose control is not found get no entry, so a `CopiedSet` leaves them unbound.
ExpertCore::CopiedValues ExpertCore::copiedValues(std::span<const Field> rows) const {
    CopiedValues values;
    for (const Field& f : rows)
        if (const ExpertControl* c = controls_.find(f.control)) values[std::string(f.control)] = c->Value();
    return values;
}

// Moves the named control to `value`. When `move` reports false, nothing follows. Otherwise the
// registered step factory builds the step, so the register work runs later wherever the step runs;
// a control without a step form has its operation run right here instead.
BusStep ExpertCore::ChangeStep(std::string_view name, int value) {
    if (!controls_.move(name, value)) return nothingToDo();
    if (const auto step = stepOperations_.find(name); step != stepOperations_.end()) return step->second();
    // No step form: the operation runs here (there is nothing for the bus half then).
    controls_.runOperation(name);
    return nothingToDo();
}

// The three controls are moved now, while the steps are built, in the order ACLC exponent, BCLC
// exponent, QPSK PLL correction. Their register work runs later, as one combined step.
BusStep ExpertCore::SetCarrierLoopBarsStep(int aclc, int bclc, int pllQpsk) {
    // Each bar that moves makes its operation, in turn.
    std::vector<BusStep> steps;
    steps.push_back(ChangeStep("TrackBarACLCe", aclc));
    steps.push_back(ChangeStep("TrackBarBCLCe", bclc));
    steps.push_back(ChangeStep("TBarPllcorrQPSK", pllQpsk));
    return StepsAsOne(std::move(steps));
}

// The display side captures the chip (STV0903 when the NIM type names none), the path and a
// snapshot of the AGC and I/Q values. The bus half writes `AGC2RefBar` and reads it back while
// noting each read. The display half then answers the same reads from those notes.
BusStep ExpertCore::agc2RefStep() {
    box::BoxHardware* box = hw_;
    if (!box) return nothingToDo();
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    return [this, values = copiedValues(AgcIqFields()), chip, path = box->demod.PathOffset](box::BoxHardware* hw) {
        if (!hw) return BusStepDone{};
        // Shared because the bus half fills it and the display half reads it later, after the bus
        // half's own set is gone.
        auto read = std::make_shared<hw::regfields::RegisterBytes>();
        CopiedSet f(notingReads(hw->demod, *read), AgcIqFields(), values, chip, path);
        const FieldResult set = f.set.Set("AGC2RefBar");
        // The read-back is made only after a write that is `Done`, so a failed write leaves only
        // the write's own reads noted.
        if (set == FieldResult::Done) f.set.Show("AGC2RefBar");
        // Only the latest run of this step updates the display, and only when the write was `Done`
        // or `WriteFailed`. Any other result leaves the panel as it was.
        return BusStepDone{true, [this, read, set](bool latest) {
                               auto* shown = agcIq();
                               if (!latest || !shown || (set != FieldResult::Done && set != FieldResult::WriteFailed))
                                   return;
                               // What the write showed, then the read-back (setSTV0903AGC2Ref's own).
                               hw::regfields::RegisterIo live = shown->SwapIo(hw::regfields::ReplayIo(*read));
                               // After a `Done` write, `getSTV0903AGC2Ref` shows from the noted
                               // bytes without touching the chip; after a failed write, only the
                               // bar's own `Show` is replayed. The live access is swapped back in
                               // both cases.
                               if (set == FieldResult::Done) getSTV0903AGC2Ref();
                               else shown->Show("AGC2RefBar");
                               shown->SwapIo(std::move(live));
                           }};
    };
}

// A general AGC and I/Q step. `write` reports whether it wrote, and `readBack` then runs, or also
// runs after a failed write whenever a failure text is given. The display half logs the failure,
// even for a run that is not the latest, but replays `show` only for the latest run.
BusStep ExpertCore::agcIqStep(AgcIqWork write, AgcIqWork readBack, void (ExpertCore::*show)(), const char* failure) {
    box::BoxHardware* box = hw_;
    if (!box) return nothingToDo();
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    return [this, write = std::move(write), readBack = std::move(readBack), show, failure,
            values = copiedValues(AgcIqFields()), chip, path = box->demod.PathOffset](box::BoxHardware* hw) {
        if (!hw) return BusStepDone{};
        auto read = std::make_shared<hw::regfields::RegisterBytes>();
        CopiedSet f(notingReads(hw->demod, *read), AgcIqFields(), values, chip, path);
        const bool written = write(f.set);
        if (written || failure) readBack(f.set);
        // `failed` stays null after a successful write; otherwise it carries the failure text,
        // which may itself be null.
        return BusStepDone{true, [this, read, show, failed = written ? nullptr : failure](bool latest) {
                               if (failed) log(failed);
                               if (latest) replayed(agcIq(), *read, show);
                           }};
    };
}

// Runs both halves at once on this thread, against `hw_`, and shows the result as the latest.
void ExpertCore::ChangeDerotatorConfig() {
    const BusStepDone done = derotatorConfigStep()(hw_);
    if (done.show) done.show(true);
}

// First, on the display side, each PLL-correction bar is copied into its ACLC exponent bar and
// into both number texts. For example, `TBarPllcorrQPSK` at 10 puts 10 on `TrackBarACLCe` and
// shows "10" in `ACLCexpTxt` and in `PllcorrQPSKTxt`. The values are copied only after that, so
// the snapshot holds what these shows leave in the controls.
BusStep ExpertCore::derotatorConfigStep() {
    box::BoxHardware* box = hw_;
    if (!box || !carrier()) return nothingToDo();
    // The PLL-correction bars give the ACLC exponents (their number texts follow).
    static constexpr std::tuple<const char*, const char*, const char*> kPll[] = {
        {"TBarPllcorrQPSK", "TrackBarACLCe", "ACLCexpTxt"},
        {"TBarPllcorrQPSK2", "ACLC2S2Qebar", "ACLC2S2QeTxt"},
        {"TBarPllcorr8PSK", "ACLC2S28ebar", "ACLC2S28eTxt"},
        {"TBarPllcorr16APSK", "ACLC2S216Aebar", "ACLC2S216AeTxt"},
        {"TBarPllcorr32APSK", "ACLC2S232Aebar", "ACLC2S232AeTxt"}};
    static constexpr const char* kPllTexts[] = {"PllcorrQPSKTxt", "PllCorrQPSK2Txt", "Pllcorr8PSKTxt",
                                                "Pllcorr16APSKTxt", "Pllcorr32APSKTxt"};
    const bool debug = debugShown();
    int i = 0;
    // `kPll` and `kPllTexts` are paired by index through `i`; both hold the same five modulations
    // in the same order.
    for (auto [pll, exp, expText] : kPll) {
        const int v = controls_.value(pll);
        controls_.show(exp, v);
        controls_.showText(expText, std::to_string(v));
        controls_.showText(kPllTexts[i++], std::to_string(v));
    }
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    return [this, debug, values = copiedValues(CarrierFields()), chip, path = box->demod.PathOffset,
            dual = dualPath(state_.NimState)](box::BoxHardware* hw) {
        if (!hw) return BusStepDone{};
        // All thirteen registers are written from the snapshot whatever the path count. Only the
        // read-back in `derotatorSetup` depends on `dual`.
        static constexpr const char* kRegs[] = {"CARCFG",     "ACLC",       "BCLC",       "ACLC2S2Q",
                                                "BCLC2S2Q",   "ACLC2S28",   "BCLC2S28",   "ACLC2S216A",
                                                "BCLC2S216A", "ACLC2S232A", "BCLC2S232A", "CARFREQ",
                                                "RTC"};
        auto read = std::make_shared<hw::regfields::RegisterBytes>();
        // Write failures are collected on the bus side and logged by the display half, one log
        // line per register.
        auto failures = std::make_shared<std::vector<std::string>>();
        CopiedSet f(notingReads(hw->demod, *read), CarrierFields(), values, chip, path);
        for (const char* r : kRegs)
            if (f.set.WriteComposed(r) == FieldResult::WriteFailed)
                failures->push_back(std::string(" probl\xC3\xA8me \xC3\xA9" "criture ") + r);
        // Passing an empty text callback means the reads are only noted; `cfrInc` still reads its
        // two bytes but shows nothing.
        derotatorSetup(f.set, dual, {});
        return BusStepDone{true, [this, debug, read, failures](bool latest) {
                               if (debug) log("change Derotator config");
                               for (const std::string& line : *failures) log(line);
                               // `AfficheDerotatorConfig` makes the same reads as `derotatorSetup`
                               // did above, so the replay answers them all from the noted bytes.
                               if (latest) replayed(carrier(), *read, &ExpertCore::AfficheDerotatorConfig);
                           }};
    };
}

// The direct form, with no bus step: the loop registers are written, then the delineator hook runs
// when one is set.
void ExpertCore::SetDVBS2LoopCoefs() {
    if (!carrier()) return;
    writeDvbs2LoopCoefs();
    if (hooks.delineatorWritten) hooks.delineatorWritten();
}

// Each of the six registers every chip has is written and logged on failure on its own, then the
// six dual-path registers on a dual-path NIM.
void ExpertCore::writeDvbs2LoopCoefs() {
    if (debugShown()) log("SetDVBS2LoopCoefs met \xC3\xA0 jour les registres ACLC2S2xx suivant les trackbar");
    for (const char* r : kS2LoopAll) writeLogged(r, std::string(" problem writing ") + r);
    if (dualPath(state_.NimState))
        for (const char* r : kS2LoopDual) writeLogged(r, std::string(" problem writing ") + r);
}

// The derotator's set-up shown from its registers in turn; a failed read of SYNTCTRL, CFRICFG or
// GAUSSR0 ends it.
void ExpertCore::derotatorSetup(hw::regfields::FieldSet& f, bool dual, const TextShown& text) {
    // The read order here is shared with `tickReads` and `ReadOutRegisters`, which list registers
    // through this same function, and with `AfficheDerotatorConfig`, which replays them. Keeping a
    // single order is what lets a replay find every read it makes. CAR3CFG is read only with the
    // dual-path group.
    for (const char* r : {"CARCFG", "CAR2CFG", "CARFREQ", "CARHDR", "ACLC", "BCLC", "ACLC2S2Q", "BCLC2S2Q",
                          "ACLC2S28", "BCLC2S28"})
        f.ShowRegister(r);
    if (dual)
        for (const char* r : {"ACLCS2", "BCLCS2", "ACLC2S216A", "BCLC2S216A", "ACLC2S232A", "BCLC2S232A", "CAR3CFG"})
            f.ShowRegister(r);
    f.ShowRegister("RTC");
    // The results of the earlier registers are ignored; a failure from this register onward stops
    // the rest, so CFRINC, LDT, LDT2 and CFR2CFR1 are not read.
    if (f.ShowRegister("SYNTCTRL") != FieldResult::Done) return;
    if (f.ShowRegister("CFRICFG") != FieldResult::Done) return;
    // Reads CFRINC1 and CFRINC0 between CFRICFG and LDT, so a listing or a replay meets them in
    // that place.
    cfrInc(f, text);
    f.ShowRegister("LDT");
    f.ShowRegister("LDT2");
    if (f.ShowRegister("GAUSSR0") != FieldResult::Done) return;
    f.ShowRegister("CFR2CFR1");
}

// Passes the real text callback, so the CFRINC texts appear as well; the bus and listing forms
// pass none.
void ExpertCore::AfficheDerotatorConfig() {
    if (auto* f = carrier()) derotatorSetup(*f, dualPath(state_.NimState), textShown());
}

// A callback that writes a text into the named control; `cfrInc` uses it to show its two texts.
ExpertCore::TextShown ExpertCore::textShown() {
    return [this](const char* control, const std::string& text) { controls_.showText(control, text); };
}

// Builds the list of registers a measurement tick reads by running the same show functions on
// listing sets. With no hardware, or neither panel asked for, it returns empty parameters.
// Otherwise the result is cached under the NIM, the path and the two flags, and a repeated key
// returns the cached copy without listing again.
ExpertReadParams ExpertCore::tickReads(bool derotator, bool iqSwap) {
    ExpertReadParams p;
    box::BoxHardware* hw = hw_;
    if (!hw || (!derotator && !iqSwap)) return p;
    // The list follows only the NIM, the path and the panels: made again when one of them changed.
    const TickReadsKey key{state_.NimState, hw->demod.PathOffset, derotator, iqSwap};
    if (tickReads_ && tickReadsFor_ == key) return *tickReads_;
    p.derotator = derotator;
    p.iqSwap = iqSwap;
    p.path = hw->demod.PathOffset;
    // The read-outs run on sets bound to no control, whose reads only note what they would read.
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    // Both listings fill the same `p.registers`, the derotator's first and then the I/Q swap's, in
    // the order the replays will read them.
    auto listing = [&](std::span<const Field> rows) {
        hw::regfields::FieldSet f(rows, hw::regfields::ListingIo(p.registers));
        f.SetChip(chip, hw->demod.PathOffset);
        return f;
    };
    if (derotator) {
        auto f = listing(CarrierFields());
        derotatorSetup(f, dualPath(state_.NimState), {});
    }
    if (iqSwap) {
        auto f = listing(AgcIqFields());
        iqSwapState(f);
    }
    // The cache holds a const shared copy; what is returned is a separate value, so a caller
    // changing it leaves the cache untouched.
    tickReadsFor_ = key;
    tickReads_ = std::make_shared<const ExpertReadParams>(p);
    return p;
}

// Swaps the set's live access for one answering from `bytes`, runs `show`, then puts the live
// access back. The chip is never touched, and a null set does nothing.
void ExpertCore::replayed(hw::regfields::FieldSet* f, const hw::regfields::RegisterBytes& bytes,
                          void (ExpertCore::*show)()) {
    if (!f) return;
    hw::regfields::RegisterIo live = f->SwapIo(hw::regfields::ReplayIo(bytes));
    (this->*show)();
    f->SwapIo(std::move(live));
}

// Runs `read` on a carrier set whose access only lists registers, and returns that list. With no
// hardware the list is empty.
std::vector<std::uint16_t> ExpertCore::carrierRegistersRead(const std::function<void(hw::regfields::FieldSet&)>& read) {
    std::vector<std::uint16_t> registers;
    box::BoxHardware* hw = hw_;
    if (!hw) return registers;
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    hw::regfields::FieldSet f(CarrierFields(), hw::regfields::ListingIo(registers));
    f.SetChip(chip, hw->demod.PathOffset);
    read(f);
    return registers;
}

// The DMDCFGMD read-out lists that one register; any other read-out lists the whole derotator
// set-up.
std::vector<std::uint16_t> ExpertCore::ReadOutRegisters(SearchReadOut which) {
    return carrierRegistersRead([&](hw::regfields::FieldSet& f) {
        if (which == SearchReadOut::Dmdcfgmd) f.ShowRegister("DMDCFGMD");
        else derotatorSetup(f, dualPath(state_.NimState), {});
    });
}

// Uses the same show function for each read-out as `ReadOutRegisters` listed with, so the replay
// meets the same reads.
void ExpertCore::ShowReadOut(SearchReadOut which, const hw::regfields::RegisterBytes& read) {
    replayed(carrier(), read,
             which == SearchReadOut::Dmdcfgmd ? &ExpertCore::readDMDCFGMDbtnClick : &ExpertCore::AfficheDerotatorConfig);
}

// Does nothing unless this reading asked for the derotator. The optional limits are upper at index
// 0 and lower at index 1, matching `showCarrierLimits(u, l)`.
void ExpertCore::ShowDerotatorReading(const ExpertReading& r) {
    if (!r.asked.derotator) return;
    replayed(carrier(), r.registers, &ExpertCore::AfficheDerotatorConfig);
    if (r.limits) showCarrierLimits((*r.limits)[0], (*r.limits)[1]);
}

void ExpertCore::ShowIQswapState(const ExpertReading& r) {
    if (r.asked.iqSwap) replayed(agcIq(), r.registers, &ExpertCore::getIQswapState);
}

// CAR2CFG is shown only when CARCFG was shown successfully.
void ExpertCore::derotatorRegisters(hw::regfields::FieldSet& f) {
    if (f.ShowRegister("CARCFG") == FieldResult::Done) f.ShowRegister("CAR2CFG");
}
void ExpertCore::getDerotatorSetup() {
    if (auto* f = carrier()) derotatorRegisters(*f);
}

// A derotator loop switched on or off: the derotator cleared, the loop's enable bit (bit 2 of its
// configuration register) written, then a new search when the loop was switched on.
void ExpertCore::switchDerotatorLoop(const char* configRegister, int item) {
    // Any failed read or write stops the rest, so a loop is neither changed nor shown half way.
    auto* f = carrier();
    if (!f) return;
    for (const char* r : {"CFR2", "CFR1", "CFR0"})
        if (f->WriteByte(r, 0) != FieldResult::Done) return;
    std::uint8_t old = 0;
    if (f->ReadByte(configRegister, old) != FieldResult::Done) return;
    // Bit 2 is first masked off, so the `+ 4` acts as setting that bit. For example, with CARCFG
    // at 0x46: item 0 writes 0x42 and item 1 writes 0x46.
    if (f->WriteByte(configRegister, static_cast<std::uint8_t>((old & 0xFB) + (item == 1 ? 4 : 0))) != FieldResult::Done)
        return;
    AfficheDerotatorConfig();
    // A new search is asked for only after the loop was switched on and the set-up shown again;
    // switching it off asks for none.
    if (item == 1 && hooks.searchAgain) hooks.searchAgain();
}

// The item is the radio group's current choice: 0 means Off and 1 means On.
void ExpertCore::switchDerotatorLoop1() { switchDerotatorLoop("CARCFG", controls_.value("Rgloop1")); }
void ExpertCore::switchDerotatorLoop2() { switchDerotatorLoop("CAR2CFG", controls_.value("rgLoop2")); }

// Replaces the low three bits of CFR2CFR1 with the chosen item, 0..7. With no item chosen, or a
// failed read, nothing is written. For example, old 0x25 and item 3 give 0x23. The hex text shows
// the new byte before the write is made.
void ExpertCore::setCfr2Cfr1Beta() {
    auto* f = carrier();
    const int item = controls_.value("CFR2CFR1betaRg");
    std::uint8_t old = 0;
    if (!f || item < 0 || f->ReadByte("CFR2CFR1", old) != FieldResult::Done) return;
    const auto now = static_cast<std::uint8_t>((old & 0xF8) + item);
    controls_["CFR2CFR1txt"].Show(now);
    f->WriteByte("CFR2CFR1", now);
}

// Splits the bar value `p` over two registers. CFRINC1 gets `p >> 6` plus bit 7 set, keeping its
// old bit 6; CFRINC0 gets `p * 4` masked to a byte. For example, p = 300 gives CFRINC1 = 0x84
// (0xC4 if bit 6 was set) and CFRINC0 = 1200 & 0xFF = 0xB0. The two bytes are then read and shown
// back.
void ExpertCore::SetCFRInc() {
    auto* f = carrier();
    const int p = controls_.value("TrackBarCFRINC");
    std::uint8_t old = 0;
    if (!f || f->ReadByte("CFRINC1", old) != FieldResult::Done) return;
    if (f->WriteByte("CFRINC1", static_cast<std::uint8_t>((p >> 6) + 0x80 + (old & 0x40))) != FieldResult::Done) return;
    if (f->WriteByte("CFRINC0", static_cast<std::uint8_t>((p * 4) & 0xFF)) != FieldResult::Done) return;
    GetCFRInc();
}

// Both bytes are read before the text check, so with no callback the reads still happen, for a
// listing or a bus half. The decimal text drops the top two bits of the high byte. For example, hi
// = 0x84 and lo = 0xB0 give (0x8400 & 0x3FFF) + 176 = 1200, while the hex text reads "$84B0=".
void ExpertCore::cfrInc(hw::regfields::FieldSet& f, const TextShown& text) {
    std::uint8_t hi = 0, lo = 0;
    if (f.ReadByte("CFRINC1", hi) != FieldResult::Done || f.ReadByte("CFRINC0", lo) != FieldResult::Done || !text)
        return;
    text("CFRIncTxt", std::to_string(((hi * 256) & 0x3FFF) + lo));
    char b[16];
    std::snprintf(b, sizeof b, "$%.4X=", static_cast<unsigned>(hi * 256 + lo));
    text("CFRinc_Txt", b);
}

void ExpertCore::GetCFRInc() {
    if (auto* f = carrier()) cfrInc(*f, textShown());
}

// The low register's name is the high one's with its last character set to '0', for example
// "SFRINIT1" becomes "SFRINIT0". Both reads must be `Done`.
bool ExpertCore::symbolRateWindowBytes(hw::regfields::FieldSet& f, const char* high, std::uint8_t& hi,
                                       std::uint8_t& lo) {
    std::string low(high);
    low.back() = '0';
    return f.ReadByte(high, hi) == FieldResult::Done && f.ReadByte(low, lo) == FieldResult::Done;
}

// The raw value is hi * 256 + lo, scaled by clock / 65536 and rounded to the nearest whole number.
// For example, raw 4096 with a 100000000 clock gives 6250000, shown as "4096U= 6250000S". The
// dual-path clock is used on a dual-path NIM.
void ExpertCore::showSymbolRateWindow(const char* high, const char* text) {
    auto* f = carrier();
    std::uint8_t hi = 0, lo = 0;
    if (!f || !symbolRateWindowBytes(*f, high, hi, lo)) return;
    const int raw = hi * 256 + lo;
    const hw::StvDemod& d = hw_->demod;
    const double clock = dualPath(state_.NimState) ? d.MasterClockDual : d.MasterClock;
    const auto rate = static_cast<long long>(std::llround(clock / 65536.0 * raw));
    controls_.showText(text, std::to_string(raw) + "U= " + std::to_string(rate) + "S");
}
// Lists the three windows' bytes, high before low, in the order `GetSFRInit`, `GetSFRUp` and
// `GetSFRLow` read them.
std::vector<std::uint16_t> ExpertCore::SymbolRateWindowRegisters() {
    return carrierRegistersRead([](hw::regfields::FieldSet& f) {
        std::uint8_t v = 0;
        for (const char* r : {"SFRINIT1", "SFRINIT0", "SFRUP1", "SFRUP0", "SFRLOW1", "SFRLOW0"}) f.ReadByte(r, v);
    });
}

// Three replays over the same noted bytes; each reads only its own pair, so all three can be
// answered from one listing.
void ExpertCore::ShowSymbolRateWindows(const hw::regfields::RegisterBytes& read) {
    replayed(carrier(), read, &ExpertCore::GetSFRInit);
    replayed(carrier(), read, &ExpertCore::GetSFRUp);
    replayed(carrier(), read, &ExpertCore::GetSFRLow);
}

void ExpertCore::GetSFRInit() { showSymbolRateWindow("SFRINIT1", "SFRinitTxt"); }
void ExpertCore::GetSFRUp() { showSymbolRateWindow("SFRUP1", "SFRUpTxt"); }
void ExpertCore::GetSFRLow() { showSymbolRateWindow("SFRLOW1", "SFRLowTxt"); }

// The text beside the bar is updated, with the bar's value in decimal, only after a write that is
// `Done`.
void ExpertCore::writeBarShown(const char* reg, const char* bar, const char* text) {
    auto* f = carrier();
    if (f && f->WriteComposed(reg) == FieldResult::Done) controls_.showText(text, std::to_string(controls_.value(bar)));
}

// Rise and fall are written separately; a failure in one does not stop the other.
void ExpertCore::SetTimingLockDetectLevel() {
    writeBarShown("TMGTHRISE", "TrackBarThRise", "TmgRiseTxt");
    writeBarShown("TMGTHFALL", "TrackBarThFall", "TmgFallTxt");
}
// Both bytes are read first, and neither is shown unless both reads succeed. The shows then read
// the registers again.
void ExpertCore::timingLockLevel(hw::regfields::FieldSet& f) {
    std::uint8_t rise = 0, fall = 0;
    if (f.ReadByte("TMGTHRISE", rise) != FieldResult::Done || f.ReadByte("TMGTHFALL", fall) != FieldResult::Done)
        return;
    f.ShowRegister("TMGTHRISE");
    f.ShowRegister("TMGTHFALL");
}
void ExpertCore::GetTimingLockDetectLevel() {
    if (auto* f = carrier()) timingLockLevel(*f);
}
// Each writes its register composed from the bar, and shows the bar's value in decimal once the
// write is `Done`.
void ExpertCore::SetKDIV78() { writeBarShown("KDIV78", "KDIV78Bar", "KDIV78txt"); }
void ExpertCore::SetVTH78() { writeBarShown("VTH78", "VTH78Bar", "VTH78txt"); }
void ExpertCore::GetKDIV78() {
    if (auto* f = carrier()) f->ShowRegister("KDIV78");
}
void ExpertCore::GetVTH78() {
    if (auto* f = carrier()) f->ShowRegister("VTH78");
}
// Only a `WriteFailed` result is logged.
void ExpertCore::SetCorrelMant() {
    auto* f = carrier();
    if (f && f->WriteComposed("CORRELMANT") == FieldResult::WriteFailed) log(" problem writing CORRELMANT");
}

// The eight check boxes and the hex text of DMDCFGMD are shown from a single read of the register.
void ExpertCore::readDMDCFGMDbtnClick() {
    if (auto* f = carrier()) f->ShowRegister("DMDCFGMD");
}

// The carrier limits are shown again only after the demodulator state was put back.
void ExpertCore::setDmdcfgmdBits() {
    if (writeDmdcfgmdBits()) AfficheCarrierDeviationLimit();
}

// Saves DMDISTATE, writes 0x1C to it, writes DMDCFGMD composed from the check boxes, then restores
// the saved state. A failed save is logged but does not stop the writes. If writing 0x1C fails,
// DMDCFGMD is left untouched and the result is false. A failed DMDCFGMD write is logged, but the
// state is still restored.
bool ExpertCore::writeDmdcfgmdBits() {
    auto* f = carrier();
    if (!f) return false;
    std::uint8_t state = 0;
    const bool haveState = f->ReadByte("DMDISTATE", state) == FieldResult::Done;
    if (!haveState) log("failed1");
    if (f->WriteByte("DMDISTATE", 0x1C) != FieldResult::Done) return false;
    if (f->WriteComposed("DMDCFGMD") == FieldResult::Done)
        readDMDCFGMDbtnClick();
    else
        log(" problem writing DMDCFGMD");
    // Without the state read there is nothing to put back; the search stays stopped.
    return haveState && f->WriteByte("DMDISTATE", state) == FieldResult::Done;
}

// The limits are read with `GetCarrierLimits` on the demodulator itself, not through the panel's
// field set.
void ExpertCore::AfficheCarrierDeviationLimit() {
    box::BoxHardware* hw = hw_;
    std::int16_t u = 0, l = 0;
    if (!hw || !hw::GetCarrierLimits(hw->demod, u, l, hw->demod.PathOffset)) return;
    showCarrierLimits(u, l);
}

// Each limit is shown as hex, as signed units, and in whole kHz computed as u * clock in kHz /
// 65536. For example, u = -4096 with a 100000 kHz clock shows "$F000 = -4096U = -6250kHz".
void ExpertCore::showCarrierLimits(std::int16_t u, std::int16_t l) {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    const std::int64_t clockK =
        (dualPath(state_.NimState) ? hw->demod.MasterClockDual : hw->demod.MasterClock) / 1000;
    char b[96];
    std::snprintf(b, sizeof b, "$%X = %dU = %lldkHz", u & 0xFFFF, int(u), static_cast<long long>(u * clockK / 65536));
    controls_.showText("CFRupTxt", b);
    std::snprintf(b, sizeof b, "$%X =  %dU =  %lldkHz", l & 0xFFFF, int(l), static_cast<long long>(l * clockK / 65536));
    controls_.showText("CFRlowTxt", b);
}

// `index` runs 0..7 over the last eight rows of the panel table. For example, index 1 is
// `GAINLLR_NF_QPSK_56TBar` on GAINLLR_NF9. Only a failed write is logged, and it names the
// register from the chip's map by address, or by the row's own register name when the map has no
// entry.
void ExpertCore::LdpcBarChange(int index) {
    auto* f = carrier();
    const auto rows = CarrierRows();
    const Field& row = rows[rows.size() - 8 + static_cast<std::size_t>(index)].field;
    if (!f || f->WriteComposed(row.reg) != FieldResult::WriteFailed) return;
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    const auto* entry = hw::RegisterMapOf(chip).FindByAddress(*f->AddressOf(row));
    log(" problem writing CSTV0910_" + std::string(entry ? hw::BareRegisterName(entry->Name) : row.reg));
}

// The QPSK bar is always moved, the others only when a value is given. Each step is handed on
// separately, in the order of the arguments.
void ExpertCore::SetPllCorrectionBars(int qpsk, std::optional<int> qpsk2, std::optional<int> psk8,
                                      std::optional<int> apsk16, std::optional<int> apsk32) {
    // Each bar that moves makes its operation in turn (on the bus thread when one runs).
    inTurn(ChangeStep("TBarPllcorrQPSK", qpsk));
    const std::pair<const char*, std::optional<int>> bars[] = {
        {"TBarPllcorrQPSK2", qpsk2}, {"TBarPllcorr8PSK", psk8}, {"TBarPllcorr16APSK", apsk16}, {"TBarPllcorr32APSK", apsk32}};
    for (const auto& [name, value] : bars)
        if (value) inTurn(ChangeStep(name, *value));
}

// Sets the radio group through `show`, not through `move` as `ChangeStep` and `operatorChange` do.
void ExpertCore::ShowSymbolRateMinimum(int item) { controls_.show("SRminiTuningRg", item); }

// ---- the operator's changes as steps ----

namespace {
// A bus half's register reads and writes in turn, for its display half to run the operation
// again with each answered as it was on the chip.
struct IoJournal {
    // One access made by the bus half: read or write, the register, the value read or written, and
    // whether the chip accepted it.
    struct Entry {
        bool write;
        std::uint16_t reg;
        std::uint8_t value;
        bool ok;
    };
    std::vector<Entry> entries;
};

// Each read and write is appended in order, failed ones included. A failed read records whatever
// `v` holds after the attempt.
hw::regfields::RegisterIo journaling(hw::StvDemod& demod, IoJournal& j) {
    return {[&demod, &j](std::uint16_t r, std::uint8_t& v) {
                const bool ok = demod.ReadSTVRegister(r, v);
                j.entries.push_back({false, r, v, ok});
                return ok;
            },
            [&demod, &j](std::uint16_t r, std::uint8_t v) {
                const bool ok = demod.WriteSTVRegister(r, v);
                j.entries.push_back({true, r, v, ok});
                return ok;
            }};
}

// Answers each read and write from the journal in turn; one the bus half did not make fails.
hw::regfields::RegisterIo replaying(std::shared_ptr<const IoJournal> j) {
    // One cursor shared by reads and writes, so the two replay in the single order the bus half
    // made them. A read matches an entry by register; a write also needs the same byte. A call
    // that does not match fails and leaves the cursor where it was, and every call past the end
    // fails.
    auto at = std::make_shared<std::size_t>(0);
    auto next = [j, at](bool write, std::uint16_t r, std::uint8_t v) -> const IoJournal::Entry* {
        if (*at >= j->entries.size()) return nullptr;
        const IoJournal::Entry& e = j->entries[*at];
        if (e.write != write || e.reg != r || (write && e.value != v)) return nullptr;
        ++*at;
        return &e;
    };
    return {[next](std::uint16_t r, std::uint8_t& v) {
                const IoJournal::Entry* e = next(false, r, 0);
                // A read that failed on the chip fails again here and leaves `v` as it was.
                if (!e || !e->ok) return false;
                v = e->value;
                return true;
            },
            [next](std::uint16_t r, std::uint8_t v) {
                const IoJournal::Entry* e = next(true, r, v);
                return e && e->ok;
            }};
}

using hw::regfields::FieldSet;
}  // namespace

// Hands the step to `steps_` to run in its turn.
void ExpertCore::inTurn(BusStep step) { steps_.stepInTurn(std::move(step)); }

// Moves the control with `Change::Always`. With no step form, or no hardware, the operation runs
// at once on this thread; otherwise its step is handed on.
void ExpertCore::operatorChange(std::string_view name, int value) {
    if (!controls_.move(name, value, Change::Always)) return;
    const auto step = stepOperations_.find(name);
    // An operation with no step form (none of its own, or no register work) runs at once.
    if (step == stepOperations_.end() || !hw_) return controls_.runOperation(name);
    inTurn(step->second());
}

// Snapshots the chosen set's values on the display side. The bus half works on a copied set whose
// access journals every read and write; the display half then runs `show` on the live set answered
// from that journal. `show` must therefore make the same accesses in the same order: a write whose
// byte differs from the journal fails. The display half runs whether or not it is the latest.
BusStep ExpertCore::fieldStep(bool carrierSet, SetWork bus, std::function<void()> show) {
    box::BoxHardware* box = hw_;
    if (!box || !(carrierSet ? carrier() : agcIq())) return nothingToDo();
    const std::span<const Field> rows = carrierSet ? CarrierFields() : AgcIqFields();
    const auto chip = hw::DemodChipOfNimType(state_.NimState).value_or(hw::DemodChip::STV0903);
    return [this, carrierSet, rows, values = copiedValues(rows), chip, path = box->demod.PathOffset,
            bus = std::move(bus), show = std::move(show)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto journal = std::make_shared<IoJournal>();
        {
            // Scoped so that the copied set and its controls are gone before the step returns;
            // only the journal outlives them.
            CopiedSet f(journaling(hw->demod, *journal), rows, values, chip, path);
            bus(f.set);
        }
        return {true, [this, carrierSet, journal, show](bool) {
                    FieldSet* set = carrierSet ? carrier() : agcIq();
                    if (!set) return;
                    hw::regfields::RegisterIo live = set->SwapIo(replaying(journal));
                    show();
                    set->SwapIo(std::move(live));
                }};
    };
}

namespace {
// Set then show while each is done (a field's write and its read-back).
void setShown(FieldSet& f, std::initializer_list<const char*> set, std::initializer_list<const char*> shown) {
    // Stops at the first set or show that is not `Done`, so nothing is shown after a failed write.
    for (const char* c : set)
        if (f.Set(c) != FieldResult::Done) return;
    for (const char* c : shown)
        if (f.Show(c) != FieldResult::Done) return;
}
}  // namespace

// Maps a control's name to a factory that builds its step when the control changes. Factories run
// after the control has moved, so values read inside them are the new ones. Each bus half mirrors
// the accesses of the operation its display half replays.
void ExpertCore::addOperatorSteps() {
    auto& s = stepOperations_;
    // AGC, I/Q, equaliser and stream outputs.
    // The operations of the AGC and I/Q set make their own step (write, read-back, shown after).
    for (const auto& [control, op] : std::initializer_list<std::pair<const char*, void (ExpertCore::*)()>>{
             {"AGC1RefBar", &ExpertCore::setSTV0903AGC1REf},
             {"AGC1betaBar", &ExpertCore::setSTV0903AGC1betaAndPwm},
             {"RgAGC1Speed", &ExpertCore::setAgc1Speed},
             {"AGC2coefBar", &ExpertCore::setSTV0903AGC2Coef},
             {"RgIQImbComp", &ExpertCore::setIqAmplitudeCompensation},
             {"RgQuadComp", &ExpertCore::setIqQuadratureCompensation},
             {"RgDCoffsetComp", &ExpertCore::setDcOffsetCompensation}})
        s[control] = [this, op = op] { return takenStep(op); };
    // Items 0..2 of the radio group pick one of three values for `AGC2RefBar`; any other item does
    // nothing.
    s["rgAGC2ref"] = [this] {
        static constexpr int kRefs[] = {56, 87, 211};
        const int item = controls_.value("rgAGC2ref");
        return item >= 0 && item < 3 ? ChangeStep("AGC2RefBar", kRefs[item]) : nothingToDo();
    };
    // A negative value means no item is chosen, so no step is made.
    s["IQmode"] = [this] {
        if (controls_.value("IQmode") < 0) return nothingToDo();
        return fieldStep(false, [](FieldSet& f) { setShown(f, {"IQmode"}, {"DemodTxt"}); }, [this] { SetIQswapMode(); });
    };
    // The equaliser code is taken on the display side when the step is built, and the bus half
    // only writes it.
    s["RgEquaCfg"] = [this] {
        return fieldStep(false, [code = EqualCfgCode()](FieldSet& f) { f.Set("EQUALCFG", code); },
                         [this] { SetEqualCfg(); });
    };
    s["RgTSerrorBit"] = [this] { return tsErrorBitStep(); };
    s["TScroiseBtn"] = [this] { return tsCrossStep(); };
    s["TbarBaseBandGain"] = [this] { return baseBandGainStep(); };
    s["TBarBandWidth"] = [this] { return bandWidthStep(); };

    // Carrier loop, timing and search.
    for (const char* n : {"DelinThreshUnlockbar", "DelinThreshLockbar", "RTCS2alphabar", "RTCS2betabar", "ACLC2S2Qmbar",
                          "BCLC2S2Qmbar", "BCLC2S2Qebar", "ACLC2S28mbar", "BCLC2S28mbar", "BCLC2S28ebar", "ACLCS2mbar",
                          "ACLCS2ebar", "BCLCS2mbar", "BCLCS2ebar", "ACLC2S216Ambar", "BCLC2S216Ambar",
                          "BCLC2S216Aebar", "ACLC2S232Ambar", "BCLC2S232Ambar", "BCLC2S232Aebar"})
        s[n] = [this] {
            // Any of these bars writes all the DVB-S2 loop registers, with the dual-path ones on a
            // dual-path NIM; the show replays `writeDvbs2LoopCoefs`, which writes them in the same
            // order. The delineator then follows as a step of its own from `delineatorStep` when
            // that hook is set, or else as a display-only call to `delineatorWritten`.
            std::vector<BusStep> steps;
            steps.push_back(fieldStep(
                true,
                [dual = dualPath(state_.NimState)](FieldSet& f) {
                    for (const char* r : kS2LoopAll) f.WriteComposed(r);
                    if (dual)
                        for (const char* r : kS2LoopDual) f.WriteComposed(r);
                },
                [this] { writeDvbs2LoopCoefs(); }));
            if (hooks.delineatorStep) steps.push_back(hooks.delineatorStep());
            else if (hooks.delineatorWritten) steps.push_back(DisplayStep([this](bool) { hooks.delineatorWritten(); }));
            return StepsAsOne(std::move(steps));
        };
    // Builds a factory that writes the given registers from the copied values. Its show runs `op`,
    // which must write the same registers in the same order for the replay to answer.
    auto composed = [this](std::vector<const char*> regs, void (ExpertCore::*op)()) {
        return [this, regs, op] {
            return fieldStep(
                true,
                [regs](FieldSet& f) {
                    for (const char* r : regs) f.WriteComposed(r);
                },
                [this, op] { (this->*op)(); });
        };
    };
    // The rise and fall bars each write both registers, because `SetTimingLockDetectLevel` writes
    // both.
    s["TrackBarThRise"] = composed({"TMGTHRISE", "TMGTHFALL"}, &ExpertCore::SetTimingLockDetectLevel);
    s["TrackBarThFall"] = composed({"TMGTHRISE", "TMGTHFALL"}, &ExpertCore::SetTimingLockDetectLevel);
    s["KDIV78Bar"] = composed({"KDIV78"}, &ExpertCore::SetKDIV78);
    s["VTH78Bar"] = composed({"VTH78"}, &ExpertCore::SetVTH78);
    s["CorrelMantBar"] = composed({"CORRELMANT"}, &ExpertCore::SetCorrelMant);
    // The bus half repeats `SetCFRInc` byte for byte, then calls `cfrInc` with no texts so it
    // makes the same two reads that `GetCFRInc` makes. That lets the replay of `SetCFRInc` find
    // every read in the journal.
    s["TrackBarCFRINC"] = [this] {
        return fieldStep(
            true,
            [p = controls_.value("TrackBarCFRINC")](FieldSet& f) {
                std::uint8_t old = 0;
                if (f.ReadByte("CFRINC1", old) != FieldResult::Done) return;
                if (f.WriteByte("CFRINC1", static_cast<std::uint8_t>((p >> 6) + 0x80 + (old & 0x40))) != FieldResult::Done)
                    return;
                if (f.WriteByte("CFRINC0", static_cast<std::uint8_t>((p * 4) & 0xFF)) != FieldResult::Done) return;
                cfrInc(f, {});
            },
            [this] { SetCFRInc(); });
    };
    // The bus half repeats `switchDerotatorLoop` using the item taken when the step is built,
    // including its read-back through `derotatorSetup`. The search hook runs only in the display
    // half, when `op` replays.
    const std::tuple<const char*, const char*, void (ExpertCore::*)()> loops[] = {
        {"Rgloop1", "CARCFG", &ExpertCore::switchDerotatorLoop1}, {"rgLoop2", "CAR2CFG", &ExpertCore::switchDerotatorLoop2}};
    for (const auto& [control, reg, op] : loops)
        s[control] = [this, control = control, reg = reg, op = op] {
            return fieldStep(
                true,
                [reg, item = controls_.value(control), dual = dualPath(state_.NimState)](FieldSet& f) {
                    for (const char* r : {"CFR2", "CFR1", "CFR0"})
                        if (f.WriteByte(r, 0) != FieldResult::Done) return;
                    std::uint8_t old = 0;
                    if (f.ReadByte(reg, old) != FieldResult::Done) return;
                    if (f.WriteByte(reg, static_cast<std::uint8_t>((old & 0xFB) + (item == 1 ? 4 : 0))) != FieldResult::Done)
                        return;
                    derotatorSetup(f, dual, {});
                },
                // The operation shown (the search again it asks for is posted from there).
                [this, op] { (this->*op)(); });
        };
    // Replaces the low three bits as `setCfr2Cfr1Beta` does; with no item chosen, no step is made.
    s["CFR2CFR1betaRg"] = [this] {
        const int item = controls_.value("CFR2CFR1betaRg");
        if (item < 0) return nothingToDo();
        return fieldStep(
            true,
            [item](FieldSet& f) {
                std::uint8_t old = 0;
                if (f.ReadByte("CFR2CFR1", old) != FieldResult::Done) return;
                f.WriteByte("CFR2CFR1", static_cast<std::uint8_t>((old & 0xF8) + item));
            },
            [this] { setCfr2Cfr1Beta(); });
    };
    // All eight DMDCFGMD check boxes share one step, because each writes the whole register.
    for (int i = 0; i < 8; ++i) s["DMDCFGMDchk" + std::to_string(i)] = [this] { return dmdcfgmdBitsStep(); };
    const auto rows = CarrierRows();
    // The LDPC bars are the last eight rows; each step keeps its index so `LdpcBarChange` finds
    // the same row.
    const std::size_t firstLdpc = rows.size() - 8;
    for (std::size_t i = firstLdpc; i < rows.size(); ++i)
        s[std::string(rows[i].field.control)] = [this, reg = rows[i].field.reg, index = static_cast<int>(i - firstLdpc)] {
            return fieldStep(
                true, [reg](FieldSet& f) { f.WriteComposed(reg); }, [this, index] { LdpcBarChange(index); });
        };
    // Tuner routing.
    for (const char* n : {"Path1", "Path2", "LNAAonoff", "LNADonOff"}) s[n] = [this] { return bandPathStep(); };
}

// Reads DMDCFGMD on the bus and replays its display from the journal.
BusStep ExpertCore::ReadDmdcfgmdStep() {
    return fieldStep(
        true, [](FieldSet& f) { f.ShowRegister("DMDCFGMD"); }, [this] { readDMDCFGMDbtnClick(); });
}

// The bus half mirrors `writeDmdcfgmdBits`: save DMDISTATE, write 0x1C, write DMDCFGMD and show it
// back, then restore. Only after a successful restore does the wrapper read the carrier limits
// directly from the demodulator, outside the journal. The display half replays
// `writeDmdcfgmdBits`, then shows those limits when both the replay and the limit read succeeded.
BusStep ExpertCore::dmdcfgmdBitsStep() {
    box::BoxHardware* box = hw_;
    if (!box || !carrier()) return nothingToDo();
    struct Limits {
        // Shared by the bus half, the wrapper and the display half: `putBack` is set on the bus
        // side, then `read`, `upper` and `lower` are set by the wrapper.
        bool putBack = false, read = false;
        std::int16_t upper = 0, lower = 0;
    };
    auto limits = std::make_shared<Limits>();
    BusStep written = fieldStep(
        true,
        [limits](FieldSet& f) {
            std::uint8_t state = 0;
            const bool haveState = f.ReadByte("DMDISTATE", state) == FieldResult::Done;
            if (f.WriteByte("DMDISTATE", 0x1C) != FieldResult::Done) return;
            if (f.WriteComposed("DMDCFGMD") == FieldResult::Done) f.ShowRegister("DMDCFGMD");
            limits->putBack = haveState && f.WriteByte("DMDISTATE", state) == FieldResult::Done;
        },
        // setDmdcfgmdBits, the carrier limits shown from what was read of them.
        [this, limits] {
            if (writeDmdcfgmdBits() && limits->read) showCarrierLimits(limits->upper, limits->lower);
        });
    return [written, limits](box::BoxHardware* hw) -> BusStepDone {
        BusStepDone done = written(hw);
        // Read only after the state was put back. Because this read is not journaled, the display
        // half uses the stored numbers rather than reading again.
        if (hw && limits->putBack)
            limits->read = hw::GetCarrierLimits(hw->demod, limits->upper, limits->lower, hw->demod.PathOffset);
        return done;
    };
}

}  // namespace vortle::rx
