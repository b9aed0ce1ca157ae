// The tuner side of the expert operations: the STV6120's input paths and amplifier switches, the
// two variable-gain amplifiers of NIM type 6 with their gain, the box's high GPIO byte, the
// frequency the tuner's synthesisers report and its raw registers.
#include <cstdio>

#include "common/receiver/ExpertCore.h"
#include "common/receiver/ReceiverCore.h"
#include "hwaccess/tuners/Stv6120.h"
#include "hwaccess/tuners/TunerDumpText.h"
#include "hwaccess/tuners/TunerOps.h"

namespace vortle::rx {

namespace {
std::string hex2(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%.2X", static_cast<unsigned>(v));
    return buf;
}
}  // namespace

hw::regfields::TunerFieldSet* ExpertCore::routing() {
    box::BoxHardware* hw = core_.hardware();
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
        for (const char* n : {"Path1", "Path2", "LNAAonoff", "LNABonoff", "LNAConoff", "LNADonOff", "RFinputPath1Rg",
                              "RFinputPath2Rg", "SYN1", "SD1off", "SYN2", "SD2off"})
            routing_->Bind(n, &controls_[n]);
    }
    return routing_.get();
}

// ---- STV6120 routing ----

void ExpertCore::setSTV6120LNAandBandPath() {
    box::BoxHardware* hw = core_.hardware();
    auto* r = routing();
    if (!hw || !r || !r->Update(10)) return;
    const bool p1 = controls_.checked("Path1"), p2 = controls_.checked("Path2");
    controls_.show("SYN1", p1);
    controls_.show("SD1off", !p1);
    controls_.show("SYN2", p2);
    controls_.show("SD2off", !p2);
    if (!hw->tuners.WriteSTV6120LNAandBandPath(hw::kTunerAddressA, p1, !p1, !p2, p2)) log("pb with SYN_SDoff");
    getSTV6120LNAbandPath();
}

void ExpertCore::getSTV6120LNAbandPath() {
    auto* r = routing();
    if (!r) return;
    for (int reg : {10, 9, 1, 11})
        if (!r->ShowRegister(reg)) return;
    if (debugShown()) showTunerRegisters();
}

void ExpertCore::setSTV6120RFinputPath() {
    auto* r = routing();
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
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    if (debugShown()) {
        auto show = [&](std::uint8_t address, const char* prefix, const char* missing) {
            std::uint8_t regs[4] = {};
            const bool ok = hw->tuners.ReadLNARegisters1(address, regs);
            for (int i = 0; i < 4; ++i)
                controls_.showText(prefix + std::to_string(i), ok ? hex2(regs[i]) : std::string(missing));
        };
        show(hw::kLNAAddress1, "VGLNA1reg", "LNA1 register not found ");
        show(hw::kLNAAddress2, "VGLNA2reg", "LNA2 register not found ");
    }
    const int input = hooks.rfInput ? hooks.rfInput() : -1;
    if (input != 0 && input != 1) return;
    double gain = 0;
    if (hw->tuners.ReadLNARegisters2(input == 0 ? hw::kLNAAddress2 : hw::kLNAAddress1, gain)) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1fdB", gain);
        controls_.showText("LNAgainTxt", b);
        ExpertControl& overload = controls_["LNAoverload"];
        overload.setVisible(gain < 1.0);
        controls_.changed.send("LNAoverload");
    } else {
        controls_.showText("LNAgainTxt", "??dB");
    }
}

void ExpertCore::VGLNAinitBtnClick() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    static constexpr std::uint8_t kValues[4] = {0x20, 0x0F, 0x50, 0x20};
    for (std::uint8_t a : {hw::kLNAAddress1, hw::kLNAAddress2})
        if (!hw->tuners.InitLNA(a, kValues)) log("error writing STVVGLNA");
}

void ExpertCore::ReadGPIOHbtnClick() {
    box::BoxHardware* hw = core_.hardware();
    std::uint8_t v = 0;
    // No reply leaves the last value shown.
    if (hw && hw->i2c.ReadGPIOHigh(v)) {
        char b[8];
        std::snprintf(b, sizeof b, "$%X", static_cast<unsigned>(v));
        controls_.showText("GPIOHvalue", b);
    }
}

// ---- synthesiser frequencies and register texts ----

void ExpertCore::showTunerFrequency(const std::optional<hw::FrequencyReading>& reading, const char* text,
                                    bool intoState) {
    if (!reading) return;
    if (intoState) core_.state().TunerReadFrequency = reading->kHz;
    controls_.showText(text, std::to_string(reading->kHz) + " kHz");
}

void ExpertCore::ShowTunerDisplays(bool withRegisters) {
    AfficheTunerFrequency();
    if (!withRegisters) return;
    showTunerRegisters();
    if (hw::ProfileOf(core_.state().NimState).tunerKind() == hw::TunerKind::STV6120) AfficheSTV6120Frequency2();
}

void ExpertCore::AfficheTunerFrequency() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    const hw::NimType nim = core_.state().NimState;
    std::uint32_t f = 0;
    switch (hw::ProfileOf(nim).tunerKind()) {
    case hw::TunerKind::STV6110:
        showTunerFrequency(hw->tuners.stv6110().ReadSynthFrequency(hw::kTunerAddressA, 0), "FreqMiseTxt", true);
        break;
    case hw::TunerKind::STB6100:
        showTunerFrequency(hw->tuners.stb6100().ReadSynthFrequency(hw::kTunerAddressA, 0), "FreqMiseTxt", true);
        break;
    case hw::TunerKind::STV6111: {
        hw::TunerChip* chip = hw->tuners.TunerOf(nim);
        const int input = hooks.rfInput ? hooks.rfInput() : -1;
        if (chip && chip->Kind() == hw::TunerKind::STV6111 && (input == 0 || input == 1))
            showTunerFrequency(chip->ReadSynthFrequency(input == 0 ? hw::kTunerAddressA : hw::kTunerAddressB, 0),
                               "FreqMiseTxt", true);
        break;
    }
    case hw::TunerKind::STV6120: {
        std::uint8_t cal = 0;
        if (!hw->tuners.ReadSTV6120Frequency(hw::kSTV6120Tuner1, f, &cal)) break;
        if (cal & 1) showTunerFrequency(hw::FrequencyReading{f, true}, "FreqMiseTxt", true);
        else controls_.showText("FreqMiseTxt", "????????");
        break;
    }
    case hw::TunerKind::None:
        break;
    }
}

void ExpertCore::AfficheSTV6120Frequency2() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    std::uint32_t f = 0;
    std::uint8_t cal = 0;
    if (!hw->tuners.ReadSTV6120Frequency(hw::kSTV6120Tuner2, f, &cal)) return;
    if (cal & 1) showTunerFrequency(hw::FrequencyReading{f, true}, "Freq2MiseTxt", false);
    else controls_.showText("Freq2MiseTxt", "????????");
}

void ExpertCore::showTunerRegisters() {
    box::BoxHardware* hw = core_.hardware();
    if (!hw) return;
    const hw::NimType nim = core_.state().NimState;
    std::string text;
    switch (hw::ProfileOf(nim).tunerKind()) {
    case hw::TunerKind::STV6110: {
        std::array<std::uint8_t, 8> r{};
        if (hw->tuners.DumpSTV6110(hw::kTunerAddressA, r)) text = hw::TunerRegisterText(r.data(), r.size());
        break;
    }
    case hw::TunerKind::STV6120: {
        std::array<std::uint8_t, 25> r{};
        if (hw->tuners.DumpSTV6120(hw::kTunerAddressA, r)) text = hw::TunerRegisterText(r.data(), r.size());
        break;
    }
    case hw::TunerKind::STB6100: {
        std::array<std::uint8_t, 12> r{};
        if (hw->tuners.DumpSTB6100(hw::kTunerAddressA, r)) text = hw::TunerRegisterText(r.data(), r.size(), true);
        else log("pb lecture registres du STB6100");
        break;
    }
    case hw::TunerKind::STV6111: {
        // The single-path board reaches its tuner the way it reads it; the dual board through the
        // repeater.
        const auto reach = hw::ProfileOf(nim).tunerReadPath == hw::TunerReadPath::RepeaterRead
                               ? hw::Stv6111Tuner::Reach::BehindDualPathChip
                               : hw::Stv6111Tuner::Reach::BehindSinglePathChip;
        auto part = [&](std::uint8_t address) {
            std::array<std::uint8_t, 11> r{};
            return hw->tuners.stv6111(reach).Dump(address, r) ? hw::TunerRegisterText(r.data(), r.size())
                                                              : std::string();
        };
        text = part(hw::kTunerAddressA) + " et ";
        if (nim == hw::NimType(7)) text += part(hw::kTunerAddressB);
        break;
    }
    case hw::TunerKind::None:
        return;
    }
    controls_.showText("RegTunertxt", text);
}

}  // namespace vortle::rx
