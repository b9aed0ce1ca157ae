// The tuner side of the expert operations: the STV6120's input paths and amplifier switches, the
// two variable-gain amplifiers of NIM type 6 with their gain, the box's high GPIO byte, the
// frequency the tuner's synthesisers report and its raw registers.
#include <cstdio>

#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementTickReading.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/ReceiverState.h"
#include "hwaccess/tuners/Stv6120.h"
#include "hwaccess/tuners/TunerDumpText.h"
#include "hwaccess/tuners/TunerOps.h"

namespace vortle::rx {

namespace {
// Formats a byte as "$" and two upper-case hex digits, so 0x0F gives "$0F" and 0xA5 gives "$A5".
// The eight-byte buffer holds those three characters and the terminator with room to spare.
std::string hex2(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%.2X", static_cast<unsigned>(v));
    return buf;
}
// These names are the controls bound to the routing fields, both by routing() and by the copied
// set of the bus half. Stv6120PathsStep copies each value by these names, and writeStv6120Paths
// reads "Path1" and "Path2" with at(), so both must stay in the list.
constexpr const char* kRoutingControls[] = {"Path1",     "Path2",          "LNAAonoff",      "LNABonoff",
                                           "LNAConoff", "LNADonOff",      "RFinputPath1Rg", "RFinputPath2Rg",
                                           "SYN1",      "SD1off",         "SYN2",           "SD2off"};
// The STV6120's routing registers read back after its paths were set, in their order.
constexpr int kRoutingReadBack[] = {10, 9, 1, 11};

// A routing control's value as it stood when the paths were asked for.
class CopiedControl final : public hw::regfields::FieldControl {
public:
    // Stands in for a routing control on the bus thread. Value gives the value copied when the
    // step was made, and Show changes only that copy, so the bus half moves no real control.
    explicit CopiedControl(int v = 0) : v_(v) {}
    int Value() const override { return v_; }
    void Show(int value) override { v_ = value; }

private:
    int v_;
};
}  // namespace

// What setting the STV6120's paths did on the bus: the input path (register 9), the amplifier and
// band path (register 10) and the synthesisers, and the routing registers read back.
struct ExpertCore::Stv6120PathsWritten {
    // False when register 10 could not be written. Every other member then keeps its default, and
    // showStv6120Paths shows nothing.
    bool bandPathUpdated = false;
    bool synthesisersWritten = false;
    bool p1 = false, p2 = false;
    // Keyed by register number. It is filled in kRoutingReadBack order and stops at the first
    // failed read, so it holds only the registers read before that failure.
    std::map<int, std::uint8_t> readBack;
    std::optional<BaseBandGainWritten> registers;  // the tuner's registers read after, when asked
};

// Runs with no control touched: the set's reads and writes go straight to the STV6120, and its
// controls are the copies. Register 9 is written only with inputPath, and its result is not
// checked. Only when register 10 goes in are the synthesisers switched and the routing registers
// read back.
ExpertCore::Stv6120PathsWritten ExpertCore::writeStv6120Paths(hw::TunerOps& tuners,
                                                             const std::map<std::string, int>& values, bool inputPath,
                                                             hw::TunerChip* tuner,
                                                             const std::optional<hw::NimProfile>& registersOf) {
    Stv6120PathsWritten w;
    std::map<std::string, CopiedControl> copies;
    hw::regfields::TunerFieldSet set(
        hw::regfields::Stv6120RoutingFields(),
        [&tuners](int reg, std::uint8_t& v) { return tuners.stv6120().ReadRegister(static_cast<std::uint8_t>(reg), v); },
        [&tuners](int reg, std::uint8_t v) { return tuners.stv6120().WriteRegister(static_cast<std::uint8_t>(reg), v); });
    // The copies live in a std::map, so an element's address stays the same as later ones are
    // added; Bind keeps that pointer for the life of the set.
    for (const auto& [name, value] : values) set.Bind(name, &copies.emplace(name, CopiedControl(value)).first->second);
    if (inputPath) set.Update(9);
    if (!set.Update(10)) return w;
    w.bandPathUpdated = true;
    w.p1 = values.at("Path1") != 0;
    w.p2 = values.at("Path2") != 0;
    // The four switches come from the two path boxes. For example, Path1 checked and Path2
    // unchecked pass true, false, true, false.
    w.synthesisersWritten = tuners.WriteSTV6120LNAandBandPath(hw::kTunerAddressA, w.p1, !w.p1, !w.p2, w.p2);
    for (int reg : kRoutingReadBack) {
        std::uint8_t v = 0;
        // The first read that fails ends the read-back, and later registers stay absent from the
        // map.
        if (!tuners.stv6120().ReadRegister(static_cast<std::uint8_t>(reg), v)) break;
        w.readBack[reg] = v;
    }
    // The tuner's register text is read only when a tuner and profile were given and all four
    // routing registers were read back.
    if (tuner && registersOf && w.readBack.size() == std::size(kRoutingReadBack)) {
        BaseBandGainWritten& r = w.registers.emplace();
        r.registers = tunerRegisters(*tuner, *registersOf, r.log);
    }
    return w;
}

// The amplifier and band path alone: register 9 is not written.
BusStep ExpertCore::bandPathStep() { return Stv6120PathsStep(false); }

// The control values, and whether the debug panel is shown, are taken now on the calling thread.
// The bus half works only from these copies.
BusStep ExpertCore::Stv6120PathsStep(bool inputPath) {
    box::BoxHardware* hw = hw_;
    // Without a box or a routing set, the step returns an empty BusStepDone and does nothing.
    if (!hw || !routing()) return [](box::BoxHardware*) { return BusStepDone{}; };
    std::map<std::string, int> values;
    for (const char* n : kRoutingControls) values[n] = controls_[n].Value();
    // With the debug panel the tuner's registers are read after (getSTV6120LNAbandPath).
    hw::TunerChip* t = debugShown() ? tuner() : nullptr;
    std::optional<hw::NimProfile> nim;
    if (t) nim = hw::ProfileOf(state_.NimState);
    return [this, values, inputPath, t, nim](box::BoxHardware* box) -> BusStepDone {
        if (!box) return {};
        // The result is held until the display half shows it.
        auto w = std::make_shared<Stv6120PathsWritten>(writeStv6120Paths(box->tuners, values, inputPath, t, nim));
        return {true, [this, w](bool) { showStv6120Paths(*w); }};
    };
}

// First shows the synthesiser switches from the path bits. Then it replays the read-back through a
// field set whose reads answer from readBack and whose writes always fail. The controls therefore
// show what getSTV6120LNAbandPath would show.
void ExpertCore::showStv6120Paths(const Stv6120PathsWritten& w) {
    if (!w.bandPathUpdated) return;
    controls_.show("SYN1", w.p1);
    controls_.show("SD1off", !w.p1);
    controls_.show("SYN2", w.p2);
    controls_.show("SD2off", !w.p2);
    if (!w.synthesisersWritten) log("pb with SYN_SDoff");
    // The read-back shown as getSTV6120LNAbandPath shows it.
    hw::regfields::TunerFieldSet shown(
        hw::regfields::Stv6120RoutingFields(),
        [&w](int reg, std::uint8_t& v) {
            const auto it = w.readBack.find(reg);
            if (it == w.readBack.end()) return false;
            v = it->second;
            return true;
        },
        [](int, std::uint8_t) { return false; });
    for (const char* n : kRoutingControls) shown.Bind(n, &controls_[n]);
    // A register missing from readBack ends the display here, so the tuner's registers are not
    // shown after a partial read-back.
    for (int reg : kRoutingReadBack)
        if (!shown.ShowRegister(reg)) return;
    // The tuner's registers as the bus half read them (asked when the debug panel was shown).
    if (debugShown() && w.registers) showBaseBandGainWritten(*w.registers);
}

// The set is made once, on first use, and bound to the live controls. Its reads and writes reach
// the chip through the box pointer captured by value. It is null without a box.
hw::regfields::TunerFieldSet* ExpertCore::routing() {
    box::BoxHardware* hw = hw_;
    if (!hw) return nullptr;
    if (!routing_) {
        routing_ = std::make_unique<hw::regfields::TunerFieldSet>(
            hw::regfields::Stv6120RoutingFields(),
            [hw](int reg, std::uint8_t& v) {
                return hw->tuners.stv6120().ReadRegister(static_cast<std::uint8_t>(reg), v);
            },
            [hw](int reg, std::uint8_t v) {
                return hw->tuners.stv6120().WriteRegister(static_cast<std::uint8_t>(reg), v);
            });
        for (const char* n : kRoutingControls) routing_->Bind(n, &controls_[n]);
    }
    return routing_.get();
}

// ---- STV6120 routing ----

void ExpertCore::setSTV6120LNAandBandPath() {
    box::BoxHardware* hw = hw_;
    auto* r = routing();
    // If register 10 fails to write, nothing is shown and the synthesisers are left as they were.
    if (!hw || !r || !r->Update(10)) return;
    const bool p1 = controls_.checked("Path1"), p2 = controls_.checked("Path2");
    controls_.show("SYN1", p1);
    controls_.show("SD1off", !p1);
    controls_.show("SYN2", p2);
    controls_.show("SD2off", !p2);
    // The same work as the bus half of Stv6120PathsStep, but made here on the calling thread with
    // the live controls.
    if (!hw->tuners.WriteSTV6120LNAandBandPath(hw::kTunerAddressA, p1, !p1, !p2, p2)) log("pb with SYN_SDoff");
    getSTV6120LNAbandPath();
}

void ExpertCore::getSTV6120LNAbandPath() {
    auto* r = routing();
    if (!r) return;
    for (int reg : kRoutingReadBack)
        if (!r->ShowRegister(reg)) return;
    if (debugShown()) showTunerRegisters();
}

void ExpertCore::setSTV6120RFinputPath() {
    auto* r = routing();
    // Only register 9 is written here; the routing registers are not read back.
    if (!r || !r->Update(9)) return;
    if (debugShown()) showTunerRegisters();
}

void ExpertCore::SetAmplifierInputs(bool lnaB, bool lnaC, int rfPath1, int rfPath2) {
    // These four have no operation of their own.
    controls_.show("LNABonoff", lnaB);
    controls_.show("LNAConoff", lnaC);
    controls_.show("RFinputPath1Rg", rfPath1);
    controls_.show("RFinputPath2Rg", rfPath2);
}

// ---- amplifiers and GPIO ----

void ExpertCore::ReadLNAregisters() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    // The amplifiers are read here on the calling thread. ReadLnaStep makes the same read on the
    // bus thread.
    ShowLNAreading(ReadLna(hw->tuners, lnaParams()));
}

LnaParams ExpertCore::lnaParams() const {
    LnaParams p;
    p.debug = debugShown();
    // Without the hook the input counts as none (-1).
    p.rfInput = hooks.rfInput ? hooks.rfInput() : -1;
    return p;
}

void ExpertCore::ShowLNAreading(const LnaReading& r) {
    if (r.asked.debug) {
        // Each prefix names four controls, for example VGLNA1reg0 to VGLNA1reg3. An amplifier
        // whose registers were not read shows the missing text on all four.
        auto show = [&](const std::optional<std::array<std::uint8_t, 4>>& regs, const char* prefix, const char* missing) {
            for (std::size_t i = 0; i < 4; ++i)
                controls_.showText(prefix + std::to_string(i), regs ? hex2((*regs)[i]) : std::string(missing));
        };
        show(r.lna1, "VGLNA1reg", "LNA1 register not found ");
        show(r.lna2, "VGLNA2reg", "LNA2 register not found ");
    }
    // When no gain was read, the gain text and the overload control keep what they showed.
    if (!r.gainRead) return;
    if (r.gainDb) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1fdB", *r.gainDb);
        controls_.showText("LNAgainTxt", b);
        ExpertControl& overload = controls_["LNAoverload"];
        // The overload control is shown below 1.0 dB, so a gain of 0.5 shows it and a gain of 1.0
        // hides it. The change is then sent for "LNAoverload".
        overload.setVisible(*r.gainDb < 1.0);
        controls_.changed.send("LNAoverload");
    } else {
        controls_.showText("LNAgainTxt", "??dB");
    }
}

BusStep ExpertCore::ReadLnaStep() {
    if (!hw_) return [](box::BoxHardware*) { return BusStepDone{}; };
    // The read's parameters are taken now, on the calling thread, and the bus half reads with
    // them.
    return [this, p = lnaParams()](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto r = std::make_shared<LnaReading>(ReadLna(hw->tuners, p));
        return {true, [this, r](bool) { ShowLNAreading(*r); }};
    };
}

// The amplifiers' start values written (on the bus thread in turn when one runs), each failure
// logged after.
void ExpertCore::VGLNAinitBtnClick() {
    if (!hw_) return;
    inTurn([this](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        // The same four start values are written to both amplifiers.
        static constexpr std::uint8_t kValues[4] = {0x20, 0x0F, 0x50, 0x20};
        int failed = 0;
        for (std::uint8_t a : {hw::kLNAAddress1, hw::kLNAAddress2})
            if (!hw->tuners.InitLNA(a, kValues)) ++failed;
        // failed is 0, 1 or 2, and the display half logs one line per amplifier that could not be
        // set.
        return {true, [this, failed](bool) {
                    for (int i = 0; i < failed; ++i) log("error writing STVVGLNA");
                }};
    });
}

// The high GPIO byte read (on the bus thread in turn when one runs) and shown after.
void ExpertCore::ReadGPIOHbtnClick() {
    if (!hw_) return;
    inTurn([this](box::BoxHardware* hw) -> BusStepDone {
        std::uint8_t v = 0;
        // No reply leaves the last value shown.
        if (!hw || !hw->i2c.ReadGPIOHigh(v)) return {};
        return {true, [this, v](bool) {
                    char b[8];
                    // Unpadded, unlike hex2, so 0x0A shows "$A".
                    std::snprintf(b, sizeof b, "$%X", static_cast<unsigned>(v));
                    controls_.showText("GPIOHvalue", b);
                }};
    });
}

// ---- synthesiser frequencies and register texts ----

void ExpertCore::showTunerFrequency(const std::optional<hw::FrequencyReading>& reading, const char* text,
                                    bool intoState) {
    if (!reading) return;
    // A synthesiser that reports its lock shows no frequency while unlocked.
    if (reading->locked && !*reading->locked) {
        controls_.showText(text, "????????");
        return;
    }
    // Only the caller that passes intoState stores the frequency; ShowTunerReadBack does so for
    // the first synthesiser alone.
    if (intoState) state_.TunerReadFrequency = reading->kHz;
    controls_.showText(text, std::to_string(reading->kHz) + " kHz");
}

// The read-back is chosen, read and shown in turn, all on the calling thread.
void ExpertCore::ShowTunerDisplays(bool withRegisters) {
    TunerReadBack r = tunerReadBack(withRegisters);
    ReadTunerBack(r);
    ShowTunerReadBack(r);
}

// The synthesiser address defaults to A. For a tuner whose frequency is shown by the plug, input 0
// picks A and input 1 picks B. Any other input, such as -1 without the hook, clears the address so
// that no frequency is read.
TunerReadBack ExpertCore::tunerReadBack(bool withRegisters) {
    TunerReadBack r;
    r.tuner = tuner();
    if (!r.tuner) return r;
    r.address = hw::kTunerAddressA;
    if (r.tuner->FrequencyShownByPlug()) {
        const int input = hooks.rfInput ? hooks.rfInput() : -1;
        if (input == 0 || input == 1) r.address = input == 0 ? hw::kTunerAddressA : hw::kTunerAddressB;
        else r.address.reset();
    }
    if (withRegisters) r.registersOf = hw::ProfileOf(state_.NimState);
    return r;
}

// Touches no control. The second synthesiser is read only when the registers were asked for and
// the tuner has more than one synthesiser.
void ExpertCore::ReadTunerBack(TunerReadBack& r) {
    if (!r.tuner) return;
    if (r.address) r.first = r.tuner->ReadSynthFrequency(*r.address, 0);
    if (!r.registersOf) return;
    r.registers.registers = tunerRegisters(*r.tuner, *r.registersOf, r.registers.log);
    if (r.tuner->SynthCount() > 1) r.second = r.tuner->ReadSynthFrequency(hw::kTunerAddressA, 1);
}

// The first frequency is shown, then, only when the registers were asked for, the register text
// and the second frequency.
void ExpertCore::ShowTunerReadBack(const TunerReadBack& r) {
    if (!r.tuner) return;
    showTunerFrequency(r.first, "FreqMiseTxt", true);
    if (!r.registersOf) return;
    showBaseBandGainWritten(r.registers);
    showTunerFrequency(r.second, "Freq2MiseTxt", false);
}

void ExpertCore::AfficheTunerFrequency() { ShowTunerDisplays(false); }

void ExpertCore::AfficheSTV6120Frequency2() {
    hw::TunerChip* t = tuner();
    if (!t || t->SynthCount() < 2) return;
    showTunerFrequency(t->ReadSynthFrequency(hw::kTunerAddressA, 1), "Freq2MiseTxt", false);
}

// The text always starts with the first tuner of the profile. Further tuners are added only when
// the chip gives a non-empty join. For example, tunerCount 2 with a join gives part0 + join +
// part1.
std::string ExpertCore::tunerRegisters(hw::TunerChip& t, const hw::NimProfile& nim, std::vector<std::string>& log) {
    // A failed read gives an empty part.
    auto part = [&](std::uint8_t address) {
        std::vector<std::uint8_t> r;
        if (t.DumpRegisters(address, r)) return hw::TunerRegisterText(r.data(), r.size(), t.DumpWithDollar());
        // A failed dump is logged only when the chip has a failure line for it.
        if (!t.Lines().dumpFailed.empty()) log.emplace_back(t.Lines().dumpFailed);
        return std::string();
    };
    std::string text = part(nim.tuners[0].address);
    if (const std::string_view join = t.Lines().registerTextJoin; !join.empty()) {
        text += join;
        for (int i = 1; i < nim.tunerCount; ++i) text += part(nim.tuners[static_cast<std::size_t>(i)].address);
    }
    return text;
}

// The registers are read and shown at once, on the calling thread.
void ExpertCore::showTunerRegisters() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    BaseBandGainWritten w;
    w.registers = tunerRegisters(*t, hw::ProfileOf(state_.NimState), w.log);
    showBaseBandGainWritten(w);
}

}  // namespace vortle::rx
