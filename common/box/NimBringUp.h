// Demodulator detection and chip initialisation without a window: the identity probes at the four
// demodulator addresses, the reset pulse and write test, the default register sequences, the
// tuner and amplifier detection and start values, and the stream-output set-up. The controls these
// steps set are the window's (DemodDetection); everything here works on the shared state and the
// demodulator unit and logs through the log function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/box/BoxLogic.h"
#include "common/box/BoxState.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerOps.h"

namespace vortle::box {

// How a program words the detection: its heading line, the identity's digits in capitals
// ("chip_ident($A)") or small letters, whether a dual-path demodulator's identification names its
// address ("... correct at address $D2 : ..."), and the lines of the synthesiser and amplifier
// detections (each "found" line followed by the value read).
struct DetectionWording {
    std::string_view heading = "             ------ NIM and Demodulator detection  ------";
    bool capitalHex = true;
    bool dualPathAddress = false;
    std::string_view synthHeading = "                 ------ Synthesizer detection ------";
    std::string_view synthFound = "Synthesizer found by reading in  a register ";
    std::string_view synth2Found = "2nd Synthesizer found by reading in  a register ";
    int lnaRuleLength = 70;  // the line of "x" before the amplifier detection
    std::string_view lnaHeading = "           ------ LNA booster detection ------";
    std::string_view lnaNotFound = "LNA not found ";
    std::string_view lna2NotFound = "2nd LNA not found ";
};
inline constexpr DetectionWording kCheckerDetection{"------ NIM and Demodulator detection  ------", false};
inline constexpr DetectionWording kScannerDetection{
    "------ NIM and Demodulator detection  ------",
    false,
    true,
    "------ Synthesizer detection ------",
    "Synthesizer found at address $C0 by reading in a register the value: ",
    "2nd Synthesizer found at address $C6 by reading in  a register the value: ",
    28,
    "------ LNA booster detection ------",
    "STVVGLNA not found ",
    "2nd STVVGLNA not found ",
};

class NimBringUp {
public:
    NimBringUp(hw::StvDemod& demod, hw::TunerOps& tuners, BoxState& state, LogFunction log,
               const DetectionWording& wording = {})
        : demod_(demod), tuners_(tuners), st_(state), log_(std::move(log)), wording_(wording) {}

    // Probes the four addresses, sets the type's values, pulses the NIM reset and proves a write.
    // With nothing found it returns false without the pulse and the write test (a write at an
    // address where no chip answered proves nothing).
    bool DetectDemodulateur();
    // The detected chip's default sequence and its extra writes.
    void InitDemod();
    void detectsynthetiseur();
    // Amplifier probes of types 5 and 6; raises type 5 to 6 when the first amplifier answers.
    void detectLNA();
    // Start values of the tuner or tuners of the type, with their "init OK" lines.
    void InitTunerChips();
    // Stream output configuration and FIFO reset. showReadBack, when given, receives the seven
    // read-back registers (control name, value) after the 50 ms wait.
    using ReadBackFunction = std::function<void(const char* controlName, std::uint8_t value)>;
    bool InitSTV0903TS(const ReadBackFunction& showReadBack = {});
    bool ResetSTV0903Hardware();

private:
    void log(const std::string& s) {
        if (log_) log_(s);
    }
    bool read(std::uint16_t r, std::uint8_t& v) { return demod_.ReadSTVRegister(r, v); }
    bool write(std::uint16_t r, std::uint8_t v) { return demod_.WriteSTVRegister(r, v); }
    std::uint16_t path(std::uint16_t r) const { return static_cast<std::uint16_t>(r - st_.PathOffset); }
    void applyAddress();
    // The values of a detected chip: address, crystal, limits, path offset and rate floor.
    void takeChipValues(const hw::NimProfile& p);
    // The type found, with its bandwidth-bar maximum, and the chip's values.
    void takeType(hw::NimType type);

    hw::StvDemod& demod_;
    hw::TunerOps& tuners_;
    BoxState& st_;
    LogFunction log_;
    DetectionWording wording_;
};

// "chip_ident($%X), release($%X)." of an identity value (small letters without capitalHex).
std::string IdentityText(std::uint8_t value, bool capitalHex = true);

}  // namespace vortle::box
