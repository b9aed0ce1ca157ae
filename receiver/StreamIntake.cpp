#include "receiver/StreamIntake.h"

#include "common/stream/IntakeReports.h"

#include <QEvent>
#include <QMouseEvent>

#include <charconv>
#include <filesystem>
#include <functional>
#include <system_error>

#include "hwaccess/demod/DemodConfig.h"
#include "receiver/MediaGraph.h"
#include "receiver/StreamRate.h"
#include "receiver/ReceiverThreads.h"

namespace receiver {

namespace {

// Left clicks on the image switches (they have no click of their own).
class ClickFilter final : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void(QObject*)> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            auto* w = qobject_cast<QWidget*>(watched);
            if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
                onClick_(watched);
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(QObject*)> onClick_;
};

// A whole number as the settings store keeps it; fallback when unreadable.
int SettingNumber(const std::string& text, int fallback) {
    int v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ') ++b;
    const auto r = std::from_chars(b, e, v);
    return (r.ec == std::errc() && r.ptr == e && b != e) ? v : fallback;
}

std::string SettingOr(const ReceiverCore& core, const char* key, const char* fallback) {
    std::string v = core.setting(key);
    return v.empty() ? std::string(fallback) : v;
}

}  // namespace

// The player feed's graph: the window's media graph, reached only while GraphFeedOn holds.
class StreamIntake::GraphAdapter final : public vortle::stream::GraphFeed {
public:
    explicit GraphAdapter(const ReceiverState& state) : state_(state) {}
    void UniversalSourceSendData(const std::uint8_t* data, std::uint32_t length) override {
        if (!state_.GraphFeedOn.load()) return;
        if (MediaGraph* g = graph_.load()) g->UniversalSourceSendData(data, length);
    }
    // Main thread, with the feed off (GraphFeedOn clear and the wait that follows it).
    void setGraph(MediaGraph* g) { graph_.store(g); }

private:
    const ReceiverState& state_;
    std::atomic<MediaGraph*> graph_{nullptr};
};

StreamIntake::StreamIntake(StreamIntakeContext context, QWidget* panel)
    : ctx_(std::move(context)),
      recorder_(std::make_unique<vortle::stream::Recorder>(std::filesystem::current_path().string(),
                                                           vortle::stream::ReceiverRecordingPrefix("NO-INI"))),
      recorderSink_(*recorder_),
      clockSink_(ctx_.clock,
                 [this] {
                     QMetaObject::invokeMethod(
                         threadReports_.get(), [this] { if (ClockJumped) ClockJumped(); }, Qt::QueuedConnection);
                 }),
      graphAdapter_(std::make_unique<GraphAdapter>(ctx_.state)) {
    NbBufferTxt = makeLabel(panel, "NbBufferTxt");
    UDPOnOff = makeSwitch(panel, "UDPOnOff");
    UDPOnOff->showPicture("BoutonOrangeOut");
    RecordOnOffBtn = makeSwitch(panel, "RecordOnOffBtn");
    RecordOnOffBtn->showPicture("BoutonOrangeOut");
    SaveOnOffBtn = makeSwitch(panel, "SaveOnOffBtn");
    SaveOnOffBtn->showPicture("BoutonOrangeOut");
    LedRecord = makeLed(panel, "LedRecord");
    RestartGetTSbtn = makeButton(panel, "RestartGetTSbtn", "Restart TS");
    StopPacketsCountChk = makeCheck(panel, "StopPacketsCountChk", "Stop Stat");
    TS_IPTxt = makeLabel(panel, "TS_IPTxt", " **** NO UDP ****");

    feed_.SetGraph(graphAdapter_.get());
    rate_ = std::make_unique<StreamRate>(ctx_.core, panel);

    clickFilter_ = new ClickFilter(panel, [this](QObject* w) {
        if (w == UDPOnOff) UDPswitch();
        else if (w == RecordOnOffBtn) RecordOnOffBtnDblClick();
    });
    UDPOnOff->installEventFilter(clickFilter_);
    RecordOnOffBtn->installEventFilter(clickFilter_);
    QObject::connect(RestartGetTSbtn, &controls::TzGradBtn::OnClick, [this] {
        if (RestartClicked) RestartClicked();
        else StopOldStartNewGetTSbtnClick();
    });
    QObject::connect(StopPacketsCountChk, &controls::TzcCheckBox::OnClick, [this] { StopPacketsCountChkClick(); });

    // The recorder and the UDP output fail on the stream thread; the window hears of it on the
    // main thread. The context object goes with this concern, and a report still queued then goes
    // with it.
    threadReports_ = std::make_unique<QObject>();
    recorder_->SetFailureHandler([this](const std::string& error) {
        QMetaObject::invokeMethod(threadReports_.get(), [this, error] { RecordingFailed(error); }, Qt::QueuedConnection);
    });
    recorder_->SetOpenHandler([this](const std::string& path) {
        QMetaObject::invokeMethod(
            threadReports_.get(), [this, path] { ctx_.log(vortle::stream::RecordingFileLine(path)); },
            Qt::QueuedConnection);
    });
    recorder_->SetInterruptHandler([this] {
        QMetaObject::invokeMethod(
            threadReports_.get(), [this] { ctx_.log(vortle::stream::RecordingInterruptedLine()); },
            Qt::QueuedConnection);
    });
    udp_.SetDropHandler([this](const vortle::stream::UdpDropReport& r) {
        QMetaObject::invokeMethod(threadReports_.get(), [this, r] { UdpDropsReported(r); }, Qt::QueuedConnection);
    });
}

StreamIntake::~StreamIntake() {
    // The thread runs this concern's intake: it ends before the intake goes.
    ctx_.streamThread.reset();
    recorder_->SetFailureHandler(nullptr);
    recorder_->SetOpenHandler(nullptr);
    recorder_->SetInterruptHandler(nullptr);
    udp_.SetDropHandler(nullptr);
}

vortle::stream::StreamIntake* StreamIntake::work() {
    if (work_) return work_.get();
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return nullptr;
    // Each block: PID statistics, analysis ring, recording, the watch on the stream's clock, UDP
    // output, player feed.
    vortle::stream::BlockSinkList sinks{&pidSink_, &ringSink_, &recorderSink_, &clockSink_, &udpSink_, &playerSink_};
    work_ = std::make_unique<vortle::stream::StreamIntake>(hw->ft, ctx_.clock, ctx_.messages, intakeState_,
                                                           vortle::stream::StreamProfile::Receiver(), std::move(sinks),
                                                           static_cast<vortle::stream::IntakeEvents*>(this));
    return work_.get();
}

// ---------------------------------------------------------------------------------------------
// The thread

vortle::stream::StreamThreadControl* StreamIntake::control() {
    if (control_) return control_.get();
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return nullptr;
    ReceiverState& st = ctx_.state;
    control_ = std::make_unique<vortle::stream::StreamThreadControl>(
        ctx_.streamThread, std::function<std::unique_ptr<TGetTSThread>()>([this] { return makeThread(); }), hw->ft,
        ctx_.clock, intakeState_,
        vortle::stream::StreamThreadControl::Options::Receiver([&st](bool on) { st.TSThreadRunning = on; }));
    return control_.get();
}

std::unique_ptr<TGetTSThread> StreamIntake::makeThread() {
    vortle::stream::StreamIntake* w = work();
    if (!w) return nullptr;
    ReceiverState& st = ctx_.state;
    // What the new thread starts from.
    intakeState_.SymbolRateKs.store(static_cast<int>(st.SymbolRateKs));
    intakeState_.DvbMode.store(st.LockedDvbMode.load());
    ring_.SetTargetCount(st.AnalysisRingTarget);
    udp_.SetOutputOn(st.UdpOutputOn);
    SyncGraphFeed();
    ctx_.core.measurement().BindStreamCounters(&intakeState_, &pids_, &ring_);
    return std::make_unique<TGetTSThread>(*w, intakeState_, st, ctx_.mainThreadCalls, &ring_);
}

bool StreamIntake::StartGetTSThread(bool waitFirst, const ThreadPlace& place) {
    vortle::stream::StreamThreadControl* c = nullptr;
    place.onMain([&] { c = control(); });
    return c && c->StartGetTSThread(waitFirst, place);
}

bool StreamIntake::StartGetTSThreadApart() {
    vortle::stream::StreamThreadControl* c = control();
    return c && c->StartGetTSThreadApart([this](std::function<bool()> waits, std::function<void(bool)> then) {
        return vortle::BusWorker::PostWaits(ctx_.busWorker ? ctx_.busWorker() : nullptr, std::move(waits),
                                            std::move(then));
    });
}

bool StreamIntake::StopGetTSThread(bool waitAfterResume, const ThreadPlace& place) {
    vortle::stream::StreamThreadControl* c = nullptr;
    place.onMain([&] {
        c = control();
        if (c) return;
        ctx_.streamThread.reset();
        ctx_.state.TSThreadRunning = false;
    });
    return !c || c->Stop(waitAfterResume, place);
}

void StreamIntake::EndGetTSThreadSoon() {
    if (vortle::stream::StreamThreadControl* c = control()) c->EndSoon();
}

bool StreamIntake::StopOldStartNewGetTSbtnClick(const ThreadPlace& place) {
    vortle::stream::StreamThreadControl* c = nullptr;
    place.onMain([&] { c = control(); });
    if (!c) {
        ctx_.clock.sleepMicros(200000);
        place.onMain([&] {
            intakeState_.LastReadLength.store(0);
            intakeState_.TSThreadRunning.store(false);
            ctx_.state.TSThreadRunning = false;
        });
        return false;
    }
    return c->StopOldStartNew(place);
}

bool StreamIntake::PauseGetTS() {
    vortle::stream::StreamThreadControl* c = control();
    return !c || c->Hold();
}

bool StreamIntake::RelanceGetTS() {
    vortle::stream::StreamThreadControl* c = control();
    return c && c->Release();
}

void StreamIntake::SetTSLeds(bool ts1, bool ts2) {
    ReceiverHardware* box = ctx_.hardware;
    if (!box) return;
    vortle::BusWorker* bus = ctx_.busWorker ? ctx_.busWorker() : nullptr;
    if (bus && bus->Threaded() &&
        bus->Post(vortle::BusWorker::kAlways, [box, ts1, ts2]() -> std::function<void()> {
            hw::SetTSLeds(box->i2c, ts1, ts2);
            return {};
        }))
        return;
    hw::SetTSLeds(box->i2c, ts1, ts2);
}

// Main thread, through the thread's synchronised call.
void StreamIntake::ApplyAnalysisTimer(bool enable) {
    if (!ctx_.analysisTimer) return;
    if (enable) {
        if (!ctx_.analysisTimer->isActive()) ctx_.analysisTimer->start();
    } else {
        ctx_.analysisTimer->stop();
    }
}

// Main thread, through the thread's synchronised call (again at each failure while the loss
// goes on): the intake has closed the recording's file (a recording switched on stays on, and its
// recorder says so) and cleared its running flag. The loss is said once, by the box's link.
void StreamIntake::StreamLost(bool ioError) {
    ReceiverState& st = ctx_.state;
    if (StreamLossDeclared) StreamLossDeclared(intakeState_.LastChannelStatus.load());
    if (ioError) {
        ctx_.core.measurement().StreamDataLost();
    }
    st.TSThreadRunning = false;
}

// Main thread, posted by the stream thread: the stream flows again after a loss; the link hears
// that the loss is over (a later one is said again).
void StreamIntake::StreamReturned(const vortle::stream::ChannelInterruption& i) {
    ctx_.log(vortle::stream::StreamReturnedLine(i));
    if (StreamReturnDeclared) StreamReturnDeclared();
}

// Main thread, posted by the stream thread: the channel failed for a while and the stream went on
// to every consumer.
void StreamIntake::StreamInterrupted(const vortle::stream::ChannelInterruption& i) {
    ctx_.log(vortle::stream::InterruptionLine(i));
}

// Main thread, posted by the stream thread: bytes of the stream that reached none of the outputs.
void StreamIntake::StreamBytesDropped(std::uint64_t bytes) { ctx_.log(vortle::stream::BytesDroppedLine(bytes)); }

void StreamIntake::UdpDropsReported(const vortle::stream::UdpDropReport& r) {
    ctx_.log(vortle::stream::UdpDropLine(r));
    TS_IPTxt->setToolTip(QString("Datagrams sent: %1, not sent: %2").arg(udp_.Sent()).arg(udp_.Dropped()));
}

// ---------------------------------------------------------------------------------------------
// Buttons

void StreamIntake::StopPacketsCountChkClick() {
    intakeState_.CountPacketsEnabled.store(!StopPacketsCountChk->Checked());
}

void StreamIntake::showRecordSwitch(bool on) {
    RecordOnOffBtn->setSwitch(on, "BoutonOrangeIn", "BoutonOrangeOut");
    LedRecord->setLit(on);
}

// The switch shows whether the recording is armed.
void StreamIntake::RecordOnOffBtnDblClick() { imgRecordClick(!ctx_.state.RecordArmed); }

void StreamIntake::RecordingFailed(const std::string& error) {
    ReceiverState& st = ctx_.state;
    const std::string text = vortle::stream::RecordingFailedLine(error);
    ctx_.log(text);
    st.RecordArmed = false;
    showRecordSwitch(false);
    RecordOnOffBtn->setToolTip(QString::fromStdString(text));
}

void StreamIntake::imgRecordClick(bool on) {
    ReceiverState& st = ctx_.state;
    // Only a recording that was asked for can be said to stop.
    const bool wasRecording = st.RecordArmed || recorder_->RecordArmed() || recorder_->Recording();
    RecordOnOffBtn->setSwitch(on, "BoutonOrangeIn", "BoutonOrangeOut");
    if (on) {
        RecordOnOffBtn->setToolTip(QString());
        recorder_->SetPrefix(vortle::stream::ReceiverRecordingPrefix(SettingOr(ctx_.core, "OM_ID", "NO-INI")));
        recorder_->SetRecordArmed(true);
        st.RecordArmed = true;
        ctx_.log("Recording ready to start  ");
    } else {
        recorder_->SetRecordArmed(false);
        st.RecordArmed = false;
        // The thread closes the file with its next block or loop turn; without a thread it is
        // closed here.
        if (!ctx_.streamThread || ctx_.streamThread->Finished()) recorder_->Close();
        if (wasRecording) ctx_.log("Recording stopped.");
    }
    LedRecord->setLit(st.RecordArmed);
}

bool StreamIntake::CloseRecordingFile() {
    const bool open = recorder_->Recording();
    recorder_->Close();
    return open;
}

void StreamIntake::UDPswitch() { SetUdpOutput(!ctx_.state.UdpOutputOn); }

void StreamIntake::SetUdpOutput(bool on) {
    ctx_.state.UdpOutputOn = on;
    SetUdpSwitch(on);
    udp_.SetOutputOn(on);
    if (!on && peers_.stopPlayerForUdpOff) peers_.stopPlayerForUdpOff();
}

// ---------------------------------------------------------------------------------------------
// UDP output client

void StreamIntake::InitTS_UDP() {
    const ReceiverCore& core = ctx_.core;
    const std::string group = SettingOr(core, "TS_AddrUDP", "230.0.0.1");
    const std::string local = SettingOr(core, "TS_LocalIP", "0.0.0.0");
    const int port = SettingNumber(core.setting("TS_Port"), 1234);
    const auto& listed = ctx_.localAddresses;
    vortle::stream::LocalAddressList addresses = listed ? vortle::stream::LocalAddressList(listed)
                                                        : vortle::stream::LocalAddressList{};
    udpInit_ = udp_.InitTS_UDP(vortle::stream::UdpProfile::Receiver(), local, group, port, addresses,
                               [this](const std::string& line) { ctx_.log(line); });
    TS_IPTxt->setText(QString::fromStdString(udpInit_.displayText));
}

// ---------------------------------------------------------------------------------------------
// Player feed

void StreamIntake::SyncGraphFeed() {
    const ReceiverState& st = ctx_.state;
    graphAdapter_->setGraph(peers_.graph ? peers_.graph() : nullptr);
    feed_.SetTotalbuffers(st.Totalbuffers);
    feed_.GraphRunning.store(st.GraphRunning);
    feed_.GraphStartCount.store(st.GraphStartCount < 0 ? 0u : static_cast<std::uint32_t>(st.GraphStartCount));
    feed_.GraphFeedOn.store(st.GraphFeedOn.load());
}

}  // namespace receiver
