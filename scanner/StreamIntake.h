// The scanner's transport-stream intake on channel B of path 2: its stream thread (created held,
// replaced, held and released by the measurement loop, stopped and joined at exit), the hand-over
// of each block to the analysis ring, the recording ("video_" + date and time + ".TS") and the UDP
// output, and the UDP output client.
//
// The intake objects are the shared ones (common/stream) with the scanner's profile; the thread
// takes the DVB mode the measurement loop found at each of its hold points.
#pragma once

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "common/Threads.h"
#include "common/stream/AnalysisRing.h"
#include "common/stream/BlockSinks.h"
#include "common/stream/GetTSThreadBase.h"
#include "common/stream/IntakeHost.h"
#include "common/stream/IntakeState.h"
#include "common/stream/Recorder.h"
#include "common/stream/StreamIntake.h"
#include "common/stream/StreamThreadControl.h"
#include "common/stream/UdpOutput.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"

namespace scanner {

// Reads channel B and hands each block to the intake's sinks. `TSThreadReleased` follows it: set
// when its work starts, cleared when it ends.
class TGetTSThread final : public vortle::stream::GetTSThreadBase {
public:
    TGetTSThread(vortle::stream::StreamIntake& intake, vortle::stream::IntakeState& intakeState,
                 std::atomic<bool>& released, const std::atomic<int>& standardFlag, vortle::MainThreadCalls& calls);
    ~TGetTSThread() override;

protected:
    void AtHoldPoint() override { intakeState_.DvbMode.store(standardFlag_.load()); }
    void Starting() override { released_.store(true); }
    void Ending() override { released_.store(false); }

private:
    vortle::stream::IntakeState& intakeState_;
    std::atomic<bool>& released_;
    const std::atomic<int>& standardFlag_;
};

// The ring's listing (`VoirBufferDVBtableBtnClick`): for each block and each of its seven packets,
// "****************PMT" when its byte 5 is 0x02 or "****************SDT" when it is 0x42, then
// ">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<" for PID 0, then its 188 bytes as "$%.2x " each.
std::vector<std::string> RingListing(const vortle::stream::AnalysisRing& ring);

// The lamps of the receive path that the stream reset looks at (each on or off).
struct StreamLamps {
    bool tsOk = false;           // LedTS_OK
    bool bytesReceived = false;  // LedBytesReceived
    bool threadOn = false;       // LedGetTSthreadON
    bool dataPresent = false;    // LedTSDataPresent
};

// What `ResetTSbtnClickP2` does to the LDPC decoder of path 2.
enum class LdpcReset { None, Stop, Set };

// The decoder step of the reset: only while the stream is locked but neither the thread nor any
// data is seen; the DVB-S2 decoder is set up again unless the demodulator reads DVB-S (or DVB-S is
// the mode chosen, the first item of DVBmodeRg), where it is stopped.
LdpcReset ResetTSDecoderStep(const StreamLamps& lamps, int dvbModeItem, bool demodReadsDvbS);
// The lamp step of the reset: a locked stream whose thread and data are seen but whose bytes lamp
// is off gets it lit.
bool ResetTSLightsBytesReceived(const StreamLamps& lamps);

struct StreamIntakeContext {
    platform::Clock& clock;
    platform::MessageSink& messages;
    vortle::MainThreadCalls& calls;
    // Shared with the measurement loop.
    std::atomic<bool>& TSThreadReleased;
    std::atomic<bool>& StreamWanted;
    const std::atomic<int>& StandardFlag;
    QTimer* analysisTimer = nullptr;  // TmrAnalyseDVB
    std::function<void(const std::string&)> log;
    // Where the recordings go.
    std::string recordingFolder;
    // The machine's addresses (null: none, the UDP output stays unconnected).
    vortle::stream::LocalAddressList localAddresses;
    // Main thread, after the recording switched itself off (a file that could not be created or
    // written): the window shows the switch off.
    std::function<void()> recordingStopped;
};

class StreamIntake final : private vortle::stream::IntakeEvents {
public:
    explicit StreamIntake(StreamIntakeContext context);
    // The thread runs this object's intake: it is stopped and joined first.
    ~StreamIntake() override;
    StreamIntake(const StreamIntake&) = delete;
    StreamIntake& operator=(const StreamIntake&) = delete;

    // The box's channel wrapper, once the box is up (none: no thread can be made).
    void setChannels(hw::D2XXUnit2devices* ft) { ft_ = ft; }
    // The analysis timer (`TmrAnalyseDVB`) that the first block of the ring starts.
    void setAnalysisTimer(QTimer* t) { ctx_.analysisTimer = t; }

    // `InitTS_UDP`: lists the local addresses, chooses the interface and connects the client to
    // Conf_AddrUDP and Conf_Port. Returns what UDPaddressTxt shows.
    std::string InitTS_UDP(const std::string& confLocalIP, const std::string& confAddrUDP, const std::string& confPort);

    // ---- the thread ----
    // With `apart`, the wait before the first thread is made there (see StreamThreadControl).
    bool StartGetTSThread(const vortle::stream::StreamThreadControl::WaitApart& apart = {});
    // `StopOldStartNewGetTSbtnClick`. With a running bus thread the replacement is one job there,
    // after the jobs queued before it: its waits and the stream channel's stop and purge are made
    // there, the thread's own steps and the flags handed to this thread. True once posted; without
    // a bus thread (or once it has stopped) all of it here, its result returned.
    bool StopOldStartNewGetTSbtnClick(vortle::BusWorker* bus = nullptr);
    bool PauseGetTS();
    bool RelanceGetTS(const vortle::stream::StreamThreadControl::WaitApart& apart = {});
    // Holds the thread, shows "threadGetTS en pause, on va essayer de la relancer" and releases it
    // again; false when a wait failed or there is no thread.
    bool RestartGetTSbtnClick();

    // What the stream reset reads and drives on the receive path.
    struct ResetHooks {
        std::function<StreamLamps()> lamps;
        std::function<int()> dvbModeItem;
        std::function<bool()> demodReadsDvbS;
        std::function<void()> StopLDPCmodeP2;
        std::function<void()> SetLDPCmodeP2;
        // Turns LedBytesReceived on.
        std::function<void()> lightBytesReceived;
    };
    ResetHooks resetHooks;
    void ResetTSbtnClickP2();
    // Ends the thread and starts none (exit); an open recording is closed. False when the thread
    // did not end within its bound.
    bool StopGetTSThread();
    // The exit's first step: the thread is asked to end, and ends while the rest of the shut-down
    // goes on; the control's waits under way on the bus thread end at once. StopGetTSThread then
    // waits for its end (and ends a thread made meanwhile).
    void EndGetTSThreadSoon();
    TGetTSThread* thread() const { return thread_.get(); }
    // Threads made so far (each replacement makes one).
    int ThreadsMade() const { return threadsMade_; }

    // ---- switches ----
    // `UDPSendEnabled`.
    void SetUdpSendEnabled(bool on) { udp_.SetOutputOn(on); }
    // `RecordRequested`: the thread opens a new file with the next block, or closes it.
    void SetRecordRequested(bool on) { recorder_->SetRecordArmed(on); }
    // The receive symbol rate (kS/s) entered: back to reading at once, the three fault counters
    // zeroed.
    void SymbolRateEntered(std::uint32_t symbolRateKs);

    vortle::stream::IntakeState& intake() { return intakeState_; }
    vortle::stream::AnalysisRing& ring() { return ring_; }
    vortle::stream::Recorder& recorder() { return *recorder_; }
    vortle::stream::UdpOutput& udp() { return udp_; }
    const std::string& UdpAddress() const { return udpAddress_; }
    const std::string& UdpPort() const { return udpPort_; }

private:
    vortle::stream::StreamIntake* work();
    vortle::stream::StreamThreadControl* control();
    std::unique_ptr<TGetTSThread> makeThread();
    void ApplyAnalysisTimer(bool enable) override;
    void StreamLost(bool ioError) override;
    void StreamInterrupted(const vortle::stream::ChannelInterruption& i) override;
    void StreamReturned(const vortle::stream::ChannelInterruption& i) override;
    void StreamBytesDropped(std::uint64_t bytes) override;

    StreamIntakeContext ctx_;
    hw::D2XXUnit2devices* ft_ = nullptr;
    vortle::stream::IntakeState intakeState_;
    vortle::stream::AnalysisRing ring_;
    std::unique_ptr<vortle::stream::Recorder> recorder_;
    vortle::stream::UdpOutput udp_;
    // Each block: analysis ring, recording, UDP output.
    vortle::stream::AnalysisRingSink ringSink_{ring_, intakeState_, vortle::stream::StreamProfile::Scanner()};
    vortle::stream::RecorderSink recorderSink_;
    vortle::stream::UdpSink udpSink_{udp_, intakeState_};
    std::unique_ptr<vortle::stream::StreamIntake> work_;
    std::unique_ptr<TGetTSThread> thread_;
    std::unique_ptr<vortle::stream::StreamThreadControl> control_;
    int threadsMade_ = 0;
    // The recorder's and the UDP output's reports reach the main thread through this object;
    // deleted with this one, so a report still queued then is dropped.
    std::unique_ptr<QObject> threadReports_;
    std::string udpAddress_ = "231.0.0.1";
    std::string udpPort_ = "5678";
};

}  // namespace scanner
