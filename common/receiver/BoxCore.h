// The box as the receiver brings it up and lets it go: the library and channel checks, the box
// model, the instance count and the NIM report; the detection and start values of the chips and
// the stream output set-up; the chip work of a NIM reset; and the release of the box's outputs and
// channels at shut-down. The start-up and the shut-down take these steps in their order, between
// the window's own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/box/BoxLogic.h"
#include "common/box/ChannelSelection.h"
#include "common/receiver/Signal.h"

namespace platform {
class ProcessList;
}
namespace vortle::box {
class BoxLink;
class NimBringUp;
struct BoxHardware;
}

namespace vortle::rx {

class CoreLog;
class ExpertCore;
class MeasurementCore;
class TuningCore;
struct ReceiverState;

// What the box's captions show.
struct BoxPanel {
    std::string nimName;   // NimNameTxt
    std::string boxName;   // MiniVortlexNameTxt
    std::string gpioHigh;  // MasterAC_GPIOtxt: the high GPIO byte read with the box model ("$XX")
};

class BoxCore {
public:
    // processes: the running programs (null: this instance is counted alone); link: the watch on
    // the box's link (null without a box); expert, measurement and tuning: the parts the bring-up
    // sets up.
    BoxCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log, const platform::ProcessList* processes,
            box::BoxLink* link, ExpertCore& expert, MeasurementCore& measurement, TuningCore& tuning);
    ~BoxCore();

    const BoxPanel& panel() const { return panel_; }
    Signal<const BoxPanel&> changed;

    // ---- identification and channels ----
    // False when the FTDI library is missing or does not answer.
    bool CheckLibrary();
    box::ChannelSelection::Listing ListDevices();
    bool OpenA();
    bool OpenB();
    bool InitI2C();
    void CheckMpsseQueue();
    box::BoxModelFlags ReadBoxModel();
    int CountInstances();
    // Logs the NIM line and sets the captions and the LNB choices' availability; returns the
    // report (its notice, and whether the hardware is incompatible).
    box::NimReport ReportNim();
    // Before the "Hardware incompatible" quit: when the EEPROM's user area is what refuses the box,
    // the cause, also logged ("" otherwise).
    std::string RefusalCause();

    // ---- the chips ----
    // Detects the demodulator; the tuner bandwidth bar follows the type found. The bus's failure,
    // when one made the detection fail, is left in the FTDI layer's last failure.
    bool DetectDemodulateur();
    void InitDemod();
    void detectsynthetiseur();
    void detectLNA();
    // Tuner start values and the type's control ranges; atStartup adds the start-up's (AGC1
    // reference, oscilloscope scale, the amplifier steps, the NIM name of a raised type).
    void InitTuner(bool atStartup);
    // The start-up's chip sequence, in its order.
    void StartupChipSequence();
    void InitSTV0903TS();
    void ResetSTV0903Hardware();
    // The chip work of the NIM reset: the pulse, the detection and the start values and settings
    // as after a start-up, the FEC choices kept. False when the bus failed before the pulse's end.
    bool resetNimChips();

    // ---- a lost box ----
    // What the recovery needs of the window (none without one).
    struct RecoveryHooks {
        // The stream thread stopped and ended: no channel is read while reopened; started again
        // (held until the lock); the stream channel's last status good again.
        std::function<void()> stopStreamThread;
        std::function<void()> startStreamThread;
        std::function<void()> channelBack;
        // Asked first: true when the recovery is not made here. It was posted as work holding the
        // core elsewhere (the bus thread, which makes RecoverLink there), or other work holds the
        // core now (nothing is made).
        std::function<bool()> elsewhere;
    } recovery;
    // A lost box opened again and brought up: channel B alone when only it failed, else the whole
    // box, whose chips are then detected and brought up as at start-up (the choices stay as they
    // are). True when the box answers now (or was never lost); false when it does not, or the
    // recovery was posted elsewhere (under way).
    bool RecoverLink();

    // ---- shut-down ----
    // Whether the box is still held (a released box is not touched again).
    bool held() const;
    // The stream lamps, the GPIO outputs and the LNB supply switched off.
    void switchOutputsOff();
    // The NIM reset pulse (unless the debug panel is shown), the four queues purged and both
    // channels closed; waitAfterPulse: the 10 ms wait after the pulse.
    void releaseChannels(bool waitAfterPulse);

private:
    std::optional<box::ChannelSelection> selection();
    box::NimBringUp bringUp();
    void tunerGainAndBandwidth(bool atStartup);
    // The search algorithm, tuner gain and bandwidth, loop and stream settings brought up and
    // shown, alike at start-up and after a NIM reset.
    void searchAndLoopSettings(bool atStartup);
    void publish() { changed.send(panel_); }

    ReceiverState& state_;
    box::BoxHardware* const hw_;  // null without a box
    const CoreLog& log_;
    const platform::ProcessList* const processes_;
    box::BoxLink* const boxLink_;
    ExpertCore& expert_;
    MeasurementCore& measurement_;
    TuningCore& tuning_;
    BoxPanel panel_;
    bool recovering_ = false;
};

}  // namespace vortle::rx
