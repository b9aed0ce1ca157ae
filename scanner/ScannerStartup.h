// The scanner's start-up and shut-down on the box, free of widgets: the channels, the two-phase
// I2C bus, the box model and the hardware gate, the demodulator with both paths, the tuners and
// the amplifiers. Memo lines go to the log function; the window shows the outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/box/BoxHardware.h"
#include "common/box/BoxLogic.h"
#include "common/box/BoxState.h"
#include "common/receiver/MeasurementTickReading.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/ReceiveDvbMode.h"
#include "scanner/ReceiveTuning.h"
#include "scanner/ScannerBoard.h"
#include "scanner/ScannerState.h"
#include "scanner/TunerLnb.h"

namespace scanner {

// The I2C clock divisor of the scanner's bus.
inline constexpr std::uint16_t kI2CClockDivisor = 149;
// GENCFG of the STV0910 with both paths running.
inline constexpr std::uint8_t kGencfgDualPath = 0x1F;

struct StartupOutcome {
    enum class Kind {
        Ready,         // both paths brought up
        Fatal,         // Message names the fatal step (window hidden, message box, end)
        Incompatible,  // "Hardware incompatible, we quit": closes at once
        NoBox,         // NimState 0 at the end: "no MiniVortlex detected!"
    };
    Kind kind = Kind::Fatal;
    std::string Message;
    ScannerNaming Naming;
    std::string Notice;            // the loading notice as shown
    std::optional<std::string> SynthesiserName;  // ScanSyntheziserName: "2x STV6111" on NIM type 7
    std::uint8_t Gencfg = 0;       // read back after the dual-path set-up
    bool GencfgRead = false;
    // The user area's size read again after the names (for "eeprom user Size: "); nothing when
    // the query failed.
    std::optional<std::uint32_t> EepromUserSize;
    // The amplifiers read after they were initialised (NIM type 6): the gain in front of input A.
    std::optional<vortle::rx::LnaReading> Amplifiers;
};

class ScannerStartup {
public:
    ScannerStartup(vortle::box::BoxHardware& hw, vortle::box::BoxState& state, platform::MessageSink& messages,
                   vortle::box::LogFunction log)
        : hw_(hw), st_(state), messages_(messages), log_(std::move(log)) {}

    // The parts of the start-up, in its order: the FTDI library, the channels, the I2C bus, the box
    // model, the demodulator and the names, the hardware gate, both paths, the synthesiser, the
    // tuners and amplifiers. Each is reported to `passed` once done (a progress display's steps).
    static constexpr int kSteps = 9;
    void setStepPassed(std::function<void()> passed) { stepPassed_ = std::move(passed); }

    // The start-up in its order; stops at the first fatal step.
    StartupOutcome Run();
    // Both paths of the STV0910 (types 5 to 7): defaults, then GENCFG 0x1F; GENCFG read back. The
    // single-path chips keep the state their reset left: the master clock their synthesiser runs
    // at is read back (the sweep's derotator and every rate of theirs count in it).
    void InitDemodP1P2(StartupOutcome& out);
    // LNB lines off (and on the boards with a second LNB output the upper low-GPIO nibble), then
    // the channels closed. Every step is bounded and does nothing on a channel that never opened.
    void Shutdown();

    // Test operations that no control calls: where the NIM's tuner is the STV6120, its synthesiser
    // at 0xC0 (the receive path's) programmed to 1255000 or 1337000 kHz and the result logged;
    // false on the other NIM types (nothing done) and when the write failed.
    bool HasTestSynthesiser() const;
    bool EcritSyntheFreq1255Mhz();
    bool EcritSyntheFreq1337Mhz();

private:
    void log(const std::string& s) {
        if (log_) log_(s);
    }
    void stepPassed() {
        if (stepPassed_) stepPassed_();
    }
    // Whether the scanner takes this NIM on a board of these flags and user area.
    static bool acceptedBoard(hw::NimType nimState, const vortle::box::BoxModelFlags& flags,
                              std::uint32_t userAreaSize);
    // When the EEPROM's user area is the cause of a refusal, says so in the log and in a message
    // box, before the refusal's own message.
    void sayRefusalCause();

    vortle::box::BoxHardware& hw_;
    vortle::box::BoxState& st_;
    platform::MessageSink& messages_;
    vortle::box::LogFunction log_;
    std::function<void()> stepPassed_;
};

// Read-backs of the first showing that have no place among the receive path's labels.
enum class FirstShowLabel { StopClk2txt, StopClk1txt, TSCFGMtxt, TSCFGHtxt, Count };

// Chip registers of the STV0910 read back at the first showing.
inline constexpr std::uint16_t kStopClk1 = hw::reg::STOPCLK1;
inline constexpr std::uint16_t kStopClk2 = hw::reg::STOPCLK2;

// The receive path's (path 2) defaults of the window's first showing, in their order, and its
// interface read-backs. The receive path's own concerns are called directly; the steps that other
// concerns of the window own come as hooks (each may stay unset).
class ReceivePathDefaults {
public:
    struct Path {
        hw::StvDemod& chip;
        ScannerState& state;
        ReceiveControls& c;
        ReceiveState& st;
        ReceiveDemod& demod;
        ReceiveTuning& tuning;
        ReceiveDvbMode& dvbMode;
        TunerLnb& lnb;
    };
    struct Hooks {
        std::function<void()> InitLed;
        std::function<void()> EnableFplugChoice;  // FplugChoiceRg enabled
        std::function<void()> SetErrorTypeControlP2;
        // The measurement loop's state and the service analysis' attempts back to their start.
        std::function<void()> ResetMeasurementState;
        std::function<void()> SetTScroise;
        std::function<void()> GetTimingLockDetectLevelP2;
        std::function<void()> AfficheDemodModeP2;
        std::function<void()> btnConfigureFreq1Click;
        std::function<void()> TabloBtnStationCreate;
        std::function<void(const std::string&)> ShowBufferSize;  // NbBufferTxt
        std::function<void(ReceiveLabel, const std::string&)> Show;
        std::function<void(FirstShowLabel, const std::string&)> ShowOwn;
        std::function<bool()> debugVisible;                 // PanelDebug
        std::function<void(const std::string&)> logDebug;   // Memo2
    };
    ReceivePathDefaults(const Path& path, Hooks hooks) : p_(path), h_(std::move(hooks)) {}

    // `InitModeMinivortleP2` in its two halves, made in their order: the lamps, the LNB supply and
    // the scan-path half of the low-symbol-rate switch (which works on that path's panel), giving
    // the switch's state for its receive-path half (none: the switch stopped before it); then the
    // receive path's own work from that half on, false when the set-up stopped before frequency
    // preset 1 because the short wait ran on the millisecond clock.
    // The first steps' register work is posted to `bus` in its order (null: made here) and
    // `after` has the switch's state once it is shown.
    void InitModeMinivortleP2Start(vortle::BusWorker* bus, std::function<void(std::optional<bool>)> after);
    bool InitModeMinivortleP2Rest(std::optional<bool> lowSR);
    // `InitInterfaceP2`: the AGC, algorithm and derotator settings applied again and the mode,
    // timing, carrier and clock registers read back into their labels (up to the first failed read).
    void InitInterfaceP2();

private:
    static void call(const std::function<void()>& f) {
        if (f) f();
    }
    bool debug() const { return h_.debugVisible && h_.debugVisible(); }
    void logDebug(const std::string& s) {
        if (h_.logDebug) h_.logDebug(s);
    }
    void show(ReceiveLabel l, const std::string& t) {
        if (h_.Show) h_.Show(l, t);
    }
    void showOwn(FirstShowLabel l, const std::string& t) {
        if (h_.ShowOwn) h_.ShowOwn(l, t);
    }
    void initStreamOutput();

    Path p_;
    Hooks h_;
};

}  // namespace scanner
