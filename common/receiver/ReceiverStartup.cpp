// The receiver core's start-up and shut-down (their sides: CoreStartup.h).
#include "common/receiver/ReceiverCore.h"

#include <filesystem>

#include "common/box/BoxLink.h"
#include "common/receiver/BoxCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/TuningCore.h"

namespace vortle::rx {

namespace {
constexpr const char* kBlankLine = "                    ";

// The heading of a box step in the log.
void logHeading(ReceiverCore& core, const std::string& title) {
    core.log(box::Line70x());
    core.log(std::string(kBlankLine) + title);
    core.log(box::Repeat('-', 70));
}
}  // namespace

StartupResult ReceiverCore::StartUp() {
    StartupSide none;
    return StartUp(none);
}

StartupResult ReceiverCore::StartUp(StartupSide& side) {
    ReceiverState& st = state_;
    // Display colours, thread state, counters.
    measurement().SetMeasureColours(0x00007FFF, 0x0000B400);
    st.TSThreadRunning = false;
    st.SearchCounter = 0;
    st.DisplayCounter1 = 0;
    st.DisplayCounter2 = 0;
    // The program directory. Its case is kept: file names are case-sensitive here, so a
    // lower-cased folder would name another (usually missing) folder.
    if (!services_.executablePath.empty()) {
        std::string dir = std::filesystem::absolute(services_.executablePath).parent_path().string();
        if (dir.empty() || dir.back() != '/') dir += '/';
        st.ProgramDirectory = dir;
    }
    // No channel is held yet.
    log(box::Line70x());
    st.ChannelsReleased = true;

    // The FTDI library.
    if (!box().CheckLibrary()) return {StartupQuit::NoLibrary, "Driver FTDI or DLL not found"};
    side.stepDone();

    // The USB channels.
    logHeading(*this, "USB channels detection                                ");
    switch (box().ListDevices()) {
    case box::ChannelSelection::Listing::NoDevice:
        return {StartupQuit::NoDevice, "No USB device"};
    case box::ChannelSelection::Listing::NoChannelA:
        return {StartupQuit::ChannelInUse, "Device already used, No Handle for the device, we quit"};
    case box::ChannelSelection::Listing::Ok:
        break;
    }
    side.stepDone();

    // The I2C bus, the MPSSE queue checked empty, the box model and the running instances.
    logHeading(*this, "I2C initialisation                                ");
    if (!box().InitI2C()) return {StartupQuit::I2CFailed, "I2C controler INIT FAILED"};
    box().CheckMpsseQueue();
    box().ReadBoxModel();
    box().CountInstances();
    // The demodulator detected. A bus that failed is no missing NIM: the log names the call that
    // failed.
    st.NimState = hw::NimType::None;
    if (hardware_) hardware_->ft.clearLastFailure();
    if (!box().DetectDemodulateur()) {
        std::string busError;
        if (hardware_ && !hardware_->ft.lastFailure().empty()) {
            log("NIM not detected: " + hardware_->ft.lastFailure());
            busError = "I2C bus error while looking for the NIM: " + hardware_->ft.lastFailure();
        }
        return {StartupQuit::NimNotDetected, "NIM not detected, we quit", busError};
    }
    // The NIM report: its log line, captions and LNB choices; incompatible hardware quits.
    const box::NimReport report = box().ReportNim();
    if (report.HardwareIncompatible)
        return {StartupQuit::HardwareIncompatible, "Hardware incompatible, we quit", box().RefusalCause()};
    side.nimReported(report);
    // The screens.
    st.MonitorCount = side.monitorCount();
    log("Monitor Number: " + std::to_string(st.MonitorCount));
    // The chips brought up in the start-up's order, then the start symbol rate.
    box().StartupChipSequence();
    side.chipsUp();
    st.SymbolRate = 4000000;
    // The full initialisation from the settings (announced in the debug log): the core applies
    // them to the chips and the state, the window (when there is one) shows them.
    if (debugShown()) {
        log(box::Line70x());
        log("lancement FULL INITIALISATION");
    }
    if (!side.fullInitialisation()) RunFullInitialisation();
    // The station list, the DVB mode shown, the programme buttons, the front panel's displays.
    side.stationList();
    measurement().AfficheDemodMode();
    side.stationButtons();
    const TuningPanel& t = tuning().panel();
    frontPanel().InitFrontPanelDisplays(t.rfInput.item == 0, t.frequencyText, t.symbolRateText, st.NimName);
    // The UDP output; its switch on by the setting or with a renderer that reads the UDP stream.
    side.udpOutput();
    const bool udpOn = setting("udp_switch") == "1" || side.rendererReadsUdp();
    side.udpSwitch(udpOn);
    st.UdpOutputOn = udpOn;
    // The station messages' multicast group.
    side.multicastGroup();
    // The display state and the codecs before any programme is chosen.
    st.DisplayState = -1;
    st.VideoCodecChanged = true;
    st.AudioCodecChanged = true;
    st.VideoCodec = "Mpeg2";
    st.AudioCodec = "MPA";
    st.GraphFileName = "decod " + st.VideoCodec + st.AudioCodec + ".grf";
    // A new analysis of the service tables, and the settings' programme list in the slots.
    st.AnalysisResetRequest = true;
    side.programmes();
    side.workers();
    st.DerotTraceReady = false;
    return {};
}

void ReceiverCore::ShutDown(ShutdownSide& side, bool byQuit) {
    ReceiverState& st = state_;
    // The graph is no longer fed. Everything that works beside the window is asked to end at once,
    // and they end side by side, none sitting out another's wait; then their ends are waited for
    // (not a fixed time): once the stream thread has ended, nothing feeds the graph nor writes the
    // recording, the UDP output or the analysis ring.
    st.GraphFeedOn = false;
    side.askToEnd(byQuit);
    side.stopTimersAndStream(byQuit);
    // The graph, the player and the UDP output released.
    if (byQuit) st.AnalysisResetRequest = false;
    side.releaseOutputs();
    // A recording in progress is closed (whole blocks: the thread that wrote it has ended) and said.
    if (side.recordingOpen()) {
        side.recordingSwitchOff();
        st.RecordArmed = false;
        side.closeRecording();
        log("Recording stopped.");
    }
    // The switches off, and the box's outputs off: a quit does the window's first, a destruction
    // the box's. A released box is not touched again.
    const bool boxHeld = box().held();
    auto switches = [&] {
        side.switchesOff(byQuit);
        if (byQuit) st.UdpOutputOn = false;
    };
    if (byQuit) {
        switches();
        box().switchOutputsOff();
    } else {
        box().switchOutputsOff();
        switches();
    }
    side.endThreads();
    // The box's channels released (and the NIM reset) unless a quit finds them unchosen.
    if (boxHeld && (!byQuit || st.ChannelAChosen)) box().releaseChannels(!byQuit);
    if (!byQuit) st.AnalysisResetRequest = false;
    side.freeViews();
}

}  // namespace vortle::rx
