// Transport-stream intake, recording and UDP output of the window: the stream thread (created
// held, replaced, stopped), the hand-over of each block to the analysis ring, the recording file,
// the UDP output and the player feed, the buttons that switch them, the UDP output client and the
// stream-rate displays (StreamRate).
//
// The intake objects (common/stream) live here; the thread runs them. The main thread arms and
// disarms the recording, switches the UDP output and the player feed; the thread owns the file and
// sends the datagrams.
#pragma once

#include <QLabel>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "common/Threads.h"
#include "common/stream/AnalysisRing.h"
#include "common/stream/BlockSinks.h"
#include "common/stream/ClockJumpWatch.h"
#include "common/stream/IntakeHost.h"
#include "common/stream/IntakeState.h"
#include "common/stream/PidCounter.h"
#include "common/stream/PlayerFeed.h"
#include "common/stream/Recorder.h"
#include "common/stream/StreamIntake.h"
#include "common/stream/StreamThreadControl.h"
#include "common/stream/UdpOutput.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/Core.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class StreamRate;
class TGetTSThread;
class MediaGraph;

// What the stream intake works with.
struct StreamIntakeContext {
    ReceiverCore& core;
    ReceiverState& state;
    ReceiverHardware* hardware = nullptr;
    platform::Clock& clock;
    platform::MessageSink& messages;
    vortle::MainThreadCalls& mainThreadCalls;
    // The window's stream thread reference (null when there is none).
    std::unique_ptr<TGetTSThread>& streamThread;
    QTimer* analysisTimer = nullptr;     // TmrAnalyseDVB
    QTimer* rateMeasureTimer = nullptr;  // TmrfaitMesureTSrate
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
    // The machine's addresses (none: the system's list).
    std::function<std::vector<std::string>()> localAddresses;
    // The bus thread the stream lamps are written on (none, or not running: written at once).
    std::function<vortle::BusWorker*()> busWorker;
};

// What the intake asks of the player (wired when the window is put together, before any handler
// runs).
struct StreamIntakePeers {
    // The UDP output was switched off: a playing player stops.
    std::function<void()> stopPlayerForUdpOff;
    // The media graph the feed writes to (null when there is none).
    std::function<MediaGraph*()> graph;
};

class StreamIntake final : private vortle::stream::IntakeEvents {
public:
    StreamIntake(StreamIntakeContext context, QWidget* panel);
    void SetPeers(const StreamIntakePeers& peers) { peers_ = peers; }
    // Moves the keyboard focus to the UDP output switch.
    void FocusUdpSwitch() { UDPOnOff->setFocus(); }
    // The batch size as `NbBufferTxt` shows it.
    void ShowBatchSize(const QString& text) { NbBufferTxt->setText(text); }
    // The UDP switch shown on or off (the output follows the state flag).
    void SetUdpSwitch(bool on) { UDPOnOff->setSwitch(on, "BoutonOrangeIn", "BoutonOrangeOut"); }
    // The recording switch set, and the recording armed or stopped by it.
    void SetRecordSwitch(bool on) { imgRecordClick(on); }
    ~StreamIntake() override;

    QLabel* NbBufferTxt;
    TImageSwitch* UDPOnOff;
    TImageSwitch* RecordOnOffBtn;
    TImageSwitch* SaveOnOffBtn;
    controls::TzLed* LedRecord;
    controls::TzGradBtn* RestartGetTSbtn;
    controls::TzcCheckBox* StopPacketsCountChk;
    QLabel* TS_IPTxt;

    // The restart button's work when the window makes it (a lost box opened again first, the
    // replacement made where the window says); none: the replacement made here.
    std::function<void()> RestartClicked;
    // Runs when the stream thread declared the stream lost, with the status the channel gave.
    std::function<void(platform::FT_STATUS)> StreamLossDeclared;
    // Runs when the stream came back after a loss the stream thread declared.
    std::function<void()> StreamReturnDeclared;
    // Runs (on the main thread) when the stream's clock jumped (an encoder restarted, say).
    std::function<void()> ClockJumped;

    // ---- the intake objects ----
    // Flags and counters shared with the thread (read length, fault counters, bytes received,
    // read mode, statistics switch, symbol rate and DVB mode as the thread sees them).
    vortle::stream::IntakeState& intake() { return intakeState_; }
    vortle::stream::AnalysisRing& ring() { return ring_; }
    vortle::stream::Recorder& recorder() { return *recorder_; }
    vortle::stream::UdpOutput& udp() { return udp_; }
    vortle::stream::PlayerBatchFeed& playerFeed() { return feed_; }
    vortle::stream::PidCounter& pids() { return pids_; }
    // Transport-stream rate displays.
    StreamRate& rate() { return *rate_; }

    // ---- the thread ----
    // The one lifecycle of common/stream, on the window's thread reference (GetTSThread).
    // `StartGetTSThread`: ends the current thread (terminate, wait, release, wait, wait for its end),
    // waits, creates a new one held, clears the read length and the running flag. False when a
    // wait reported the millisecond fallback (the operation ends there) or there is no box.
    // waitFirst false: the half-second wait before the new thread was made by the caller. Made by
    // work off the window's thread, `place` hands the thread's steps to it.
    using ThreadPlace = vortle::stream::StreamThreadControl::Place;
    bool StartGetTSThread(bool waitFirst = true, const ThreadPlace& place = {});
    // The same with no thread to end and the bus thread running: the wait is made there, in turn
    // with its work, and the thread made here once it is over (see StreamThreadControl).
    bool StartGetTSThreadApart();
    // Terminates and frees the stream thread and starts none: terminate, wait, resume if held,
    // (wait,) join; the running flag cleared. False when a wait reported the millisecond fallback
    // or the thread did not end within its bound.
    bool StopGetTSThread(bool waitAfterResume, const ThreadPlace& place = {});
    // The shut-down's first step: the thread is asked to end (terminated, released when held) and
    // ends while the rest of the shut-down goes on; the control's waits under way on the bus
    // thread end at once, and no later one is made. StopGetTSThread then only waits for its end.
    void EndGetTSThreadSoon();
    // `StopOldStartNewGetTSbtnClick` (RestartGetTSbtn): replaces the thread and lets it run.
    bool StopOldStartNewGetTSbtnClick(const ThreadPlace& place = {});
    // Holds the thread (stream lock lost): hold, wait 500 ms, running flag cleared, wait 500 ms.
    // False when a wait reported the millisecond fallback (the step ends there).
    bool PauseGetTS();
    // Releases the thread (stream locked with data): release, wait 500 ms, running flag set. False
    // without a thread or when the wait reported the millisecond fallback.
    bool RelanceGetTS();
    // Stream LEDs of the box (active low on the high GPIO byte), written on the bus thread in turn
    // with its other work when it runs.
    void SetTSLeds(bool ts1, bool ts2);

    // ---- buttons ----
    // "Stop Stat": checked stops the packet counts by PID.
    void StopPacketsCountChkClick();
    // The recording button: turns the recording switch over (imgRecordClick).
    void RecordOnOffBtnDblClick();
    // The switch shown on or off; on arms the recording (the thread creates the file with the next
    // block), off disarms it.
    void imgRecordClick(bool on);
    // Main thread: the recorder could not create or write its file and has switched itself off;
    // said in the log and on the switch (its tool tip), the switch and its LED go off.
    void RecordingFailed(const std::string& error);
    // UDP output on and off (the switch's click); off also stops a player that plays it.
    void UDPswitch();
    // The UDP output on or off: the state, the output and the switch; off also stops a player
    // that plays it.
    void SetUdpOutput(bool on);
    // Main thread: datagrams of the UDP output started to be dropped, or went out again after a
    // run of drops; said in the log, and the counts shown on the output's address (its tool tip).
    void UdpDropsReported(const vortle::stream::UdpDropReport& report);

    // ---- UDP output client ----
    // Lists the local addresses, chooses the interface and connects the client (start-up).
    void InitTS_UDP();
    void ReleaseUdpSendBuffer() {}
    void DisconnectUdpOutput() { udp_.Disconnect(); }
    // Where the output sends (after the loopback fallback) and its port; what the player plays.
    const std::string& UdpDestination() const { return udpInit_.endpoint.destination; }
    int UdpPort() const { return udpInit_.port; }
    // The local interface the output uses (the station messages are received on it).
    const std::string& UdpLocalInterface() const { return udpInit_.endpoint.localAddress; }

    // ---- recording ----
    // Closes an open recording file (the stream thread has ended); false when none was open.
    bool CloseRecordingFile();
    bool RecordingOpen() const { return recorder_->Recording(); }

    // ---- player feed ----
    // Hands the feed the window's graph flags, the graph and the batch size; called after a change
    // of GraphFeedOn, GraphRunning, GraphStartCount, the graph or Totalbuffers. Clearing
    // GraphFeedOn alone stops the feed at once.
    void SyncGraphFeed();

private:
    class GraphAdapter;
    // Built with the first thread (they need the box's channel wrapper).
    vortle::stream::StreamIntake* work();
    vortle::stream::StreamThreadControl* control();
    // Makes the new thread (not started) with what it starts from; none without a box.
    std::unique_ptr<TGetTSThread> makeThread();
    void ApplyAnalysisTimer(bool enable) override;
    void StreamLost(bool ioError) override;
    void StreamInterrupted(const vortle::stream::ChannelInterruption& i) override;
    void StreamReturned(const vortle::stream::ChannelInterruption& i) override;
    void StreamBytesDropped(std::uint64_t bytes) override;
    void showRecordSwitch(bool on);

    StreamIntakeContext ctx_;
    StreamIntakePeers peers_;
    vortle::stream::IntakeState intakeState_;
    vortle::stream::AnalysisRing ring_;
    std::unique_ptr<vortle::stream::Recorder> recorder_;
    vortle::stream::UdpOutput udp_;
    vortle::stream::PlayerBatchFeed feed_;
    vortle::stream::PidCounter pids_;
    // The intake's sinks, in the order each block reaches them.
    vortle::stream::PidCountSink pidSink_{pids_, intakeState_};
    vortle::stream::AnalysisRingSink ringSink_{ring_, intakeState_, vortle::stream::StreamProfile::Receiver()};
    vortle::stream::RecorderSink recorderSink_;
    vortle::stream::ClockJumpSink clockSink_;
    vortle::stream::UdpSink udpSink_{udp_, intakeState_};
    vortle::stream::PlayerFeedSink playerSink_{feed_};
    std::unique_ptr<GraphAdapter> graphAdapter_;
    std::unique_ptr<vortle::stream::StreamIntake> work_;
    std::unique_ptr<vortle::stream::StreamThreadControl> control_;
    vortle::stream::UdpInitResult udpInit_;
    std::unique_ptr<StreamRate> rate_;
    QObject* clickFilter_ = nullptr;
    // Context of what the stream thread reports to the main thread (goes with this concern).
    std::unique_ptr<QObject> threadReports_;
};

}  // namespace receiver
