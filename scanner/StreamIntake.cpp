/*
 * Builds the scanner's stream intake from the shared stream parts and passes the reports made off
 * the main thread back to it. The constructor makes the recorder and sends recorder and UDP
 * reports to threadReports_ as queued calls. The shared intake and the thread control are made on
 * first use, and only after setChannels. The control makes each thread through makeThread. The
 * destructor stops the thread before it removes the handlers, closes the recording and disconnects
 * the UDP output.
 */
#include "scanner/StreamIntake.h"

#include "common/stream/IntakeReports.h"

#include <charconv>
#include <cstdio>

namespace scanner {

namespace vst = vortle::stream;

// The flags and the intake state are held by reference, so they must outlive the thread.
TGetTSThread::TGetTSThread(vst::StreamIntake& intake, vst::IntakeState& intakeState, std::atomic<bool>& released,
                           const std::atomic<int>& standardFlag, vortle::MainThreadCalls& calls)
    : vst::GetTSThreadBase(intake, calls),
      intakeState_(intakeState),
      released_(released),
      standardFlag_(standardFlag) {}

// The overrides the thread runs at its end exist only while this object does.
TGetTSThread::~TGetTSThread() { EndNow(); }

// Each block holds seven packets of kTsPacketSize bytes, read one after another from the block's
// start.
std::vector<std::string> RingListing(const vst::AnalysisRing& ring) {
    std::vector<std::string> out;
    const std::uint16_t count = ring.Count();
    for (std::size_t b = 0; b < count; ++b) {
        const std::uint8_t* block = ring.Block(b);
        for (std::size_t k = 0; k < 7; ++k) {
            const std::uint8_t* p = block + k * vst::kTsPacketSize;
            if (p[5] == 0x02) out.emplace_back("****************PMT");
            else if (p[5] == 0x42) out.emplace_back("****************SDT");
            // The PID is the low five bits of byte 1 followed by byte 2, 13 bits in all.
            if (((p[1] & 0x1F) << 8 | p[2]) == 0) out.emplace_back(">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
            std::string line;
            // Each byte prints as four characters: "$", two hex digits and a space.
            line.reserve(vst::kTsPacketSize * 4);
            char hex[8];
            for (std::size_t i = 0; i < vst::kTsPacketSize; ++i) {
                std::snprintf(hex, sizeof hex, "$%.2x ", p[i]);
                line += hex;
            }
            out.push_back(std::move(line));
        }
    }
    return out;
}

LdpcReset ResetTSDecoderStep(const StreamLamps& l, int dvbModeItem, bool demodReadsDvbS) {
    if (!(l.tsOk && !l.bytesReceived && !l.threadOn && !l.dataPresent)) return LdpcReset::None;
    // Item 0 stops the decoder whatever the demodulator reads.
    if (dvbModeItem == 0) return LdpcReset::Stop;
    return demodReadsDvbS ? LdpcReset::Stop : LdpcReset::Set;
}

bool ResetTSLightsBytesReceived(const StreamLamps& l) {
    return l.tsOk && l.threadOn && l.dataPresent && !l.bytesReceived;
}

// recorder_ is declared before recorderSink_, so the sink binds to a recorder that already exists.
StreamIntake::StreamIntake(StreamIntakeContext context)
    : ctx_(std::move(context)),
      recorder_(std::make_unique<vst::Recorder>(ctx_.recordingFolder, vst::kScannerRecordingPrefix)),
      recorderSink_(*recorder_) {
    threadReports_ = std::make_unique<QObject>();
    // The failure is reported from the stream thread; the queued call runs the log and the
    // switch-off on the thread that owns threadReports_, with the error text copied in.
    recorder_->SetFailureHandler([this](const std::string& error) {
        QMetaObject::invokeMethod(
            threadReports_.get(),
            [this, error] {
                if (ctx_.log) ctx_.log(vst::RecordingFailedLine(error));
                if (ctx_.recordingStopped) ctx_.recordingStopped();
            },
            Qt::QueuedConnection);
    });
    // What became of the recording across a loss of the stream: interrupted, then a new file.
    const auto say = [this](std::string line) {
        QMetaObject::invokeMethod(
            threadReports_.get(), [this, line] { if (ctx_.log) ctx_.log(line); }, Qt::QueuedConnection);
    };
    recorder_->SetInterruptHandler([say] { say(vst::RecordingInterruptedLine()); });
    recorder_->SetOpenHandler([say](const std::string& path) { say(vst::RecordingFileLine(path)); });
    // The report is copied into the queued call, so it outlives the handler's argument.
    udp_.SetDropHandler([this](const vst::UdpDropReport& r) {
        QMetaObject::invokeMethod(
            threadReports_.get(), [this, r] { if (ctx_.log) ctx_.log(vst::UdpDropLine(r)); }, Qt::QueuedConnection);
    });
}

StreamIntake::~StreamIntake() {
    // The thread is stopped first, so no sink is still writing when the control, the handlers and
    // the recording go.
    StopGetTSThread();
    control_.reset();
    thread_.reset();
    // The handlers capture this object; they are removed before it goes away.
    recorder_->SetFailureHandler(nullptr);
    recorder_->SetInterruptHandler(nullptr);
    recorder_->SetOpenHandler(nullptr);
    // The thread has ended: a file it left open is closed here.
    recorder_->Close();
    udp_.Disconnect();
    udp_.SetDropHandler(nullptr);
}

void StreamIntake::StreamInterrupted(const vst::ChannelInterruption& i) {
    if (ctx_.log) ctx_.log(vst::InterruptionLine(i));
}

void StreamIntake::StreamReturned(const vst::ChannelInterruption& i) {
    if (ctx_.log) ctx_.log(vst::StreamReturnedLine(i));
}

void StreamIntake::StreamBytesDropped(std::uint64_t bytes) {
    if (ctx_.log) ctx_.log(vst::BytesDroppedLine(bytes));
}

std::string StreamIntake::InitTS_UDP(const std::string& confLocalIP, const std::string& confAddrUDP,
                                     const std::string& confPort) {
    udpAddress_ = confAddrUDP;
    udpPort_ = confPort;
    int port = 0;
    const char* b = confPort.data();
    // When the text is not a number, from_chars leaves port at 0. "12ab" gives 12.
    std::from_chars(b, b + confPort.size(), port);
    // No list given: no local address, so the output stays unconnected.
    const vst::LocalAddressList addresses =
        ctx_.localAddresses ? ctx_.localAddresses : [] { return std::vector<std::string>{}; };
    const vst::UdpInitResult r =
        udp_.InitTS_UDP(vst::StreamProfile::Scanner().udp, confLocalIP, confAddrUDP, port, addresses, ctx_.log);
    return r.displayText;
}

void StreamIntake::SymbolRateEntered(std::uint32_t symbolRateKs) {
    intakeState_.SymbolRateKs.store(static_cast<int>(symbolRateKs));
    intakeState_.SymbolRateEntered(vst::StreamProfile::Scanner());
}

vst::StreamIntake* StreamIntake::work() {
    if (work_) return work_.get();
    if (!ft_) return nullptr;
    // Each block goes to the sinks in this order: ring, recording, UDP output.
    vst::BlockSinkList sinks{&ringSink_, &recorderSink_, &udpSink_};
    work_ = std::make_unique<vst::StreamIntake>(*ft_, ctx_.clock, ctx_.messages, intakeState_,
                                                vst::StreamProfile::Scanner(), std::move(sinks),
                                                static_cast<vst::IntakeEvents*>(this));
    return work_.get();
}

std::unique_ptr<TGetTSThread> StreamIntake::makeThread() {
    vst::StreamIntake* w = work();
    if (!w) return nullptr;
    // The new thread starts with the current DVB mode, before its first hold point updates it.
    intakeState_.DvbMode.store(ctx_.StandardFlag.load());
    ++threadsMade_;
    return std::make_unique<TGetTSThread>(*w, intakeState_, ctx_.TSThreadReleased, ctx_.StandardFlag, ctx_.calls);
}

vst::StreamThreadControl* StreamIntake::control() {
    if (control_) return control_.get();
    if (!ft_) return nullptr;
    // Besides the scanner preset, the control clears StreamWanted through this callback and copies
    // its running state into TSThreadReleased.
    auto options = vst::StreamThreadControl::Options::Scanner([this] { ctx_.StreamWanted.store(false); });
    options.setRunningFlag = [this](bool on) { ctx_.TSThreadReleased.store(on); };
    control_ = std::make_unique<vst::StreamThreadControl>(
        thread_, std::function<std::unique_ptr<TGetTSThread>()>([this] { return makeThread(); }), *ft_, ctx_.clock,
        intakeState_, std::move(options));
    return control_.get();
}

bool StreamIntake::StartGetTSThread(const vst::StreamThreadControl::WaitApart& apart) {
    vst::StreamThreadControl* c = control();
    return c && c->StartGetTSThreadApart(apart);
}

bool StreamIntake::StopOldStartNewGetTSbtnClick(vortle::BusWorker* bus) {
    vst::StreamThreadControl* c = control();
    if (!c) return false;
    // The job's first function passes each thread step to the main thread through calls; the
    // second waits for the old thread's end on the bus thread.
    if (bus && bus->Threaded()) {
        // The thread's last calls are served here while the bus thread waits for its end.
        const vst::StreamThreadControl::Place place{
            [&calls = ctx_.calls](const std::function<void()>& step) { calls.call(step); },
            [](vst::GetTSThreadBase& t) { t.AwaitFinished(); }};
        // The job is kAlways and returns nothing to show. If Post refuses it, the replacement runs
        // here instead.
        if (bus->Post(vortle::BusWorker::kAlways, [c, place]() -> std::function<void()> {
                c->StopOldStartNew(place);
                return {};
            }))
            return true;
    }
    return c->StopOldStartNew();
}

bool StreamIntake::PauseGetTS() {
    vst::StreamThreadControl* c = control();
    // With no control there is nothing to hold, which counts as success.
    return !c || c->Hold();
}

bool StreamIntake::RelanceGetTS(const vst::StreamThreadControl::WaitApart& apart) {
    vst::StreamThreadControl* c = control();
    return c && c->Release(apart);
}

bool StreamIntake::RestartGetTSbtnClick() {
    vst::StreamThreadControl* c = control();
    if (!c || !thread_) return false;
    if (!c->Hold()) return false;
    ctx_.messages.show("threadGetTS en pause, on va essayer de la relancer", platform::MessageKind::Information);
    return c->Release();
}

void StreamIntake::ResetTSbtnClickP2() {
    const ResetHooks& h = resetHooks;
    if (!h.lamps) return;
    const LdpcReset step = ResetTSDecoderStep(h.lamps(), h.dvbModeItem ? h.dvbModeItem() : 0,
                                              h.demodReadsDvbS && h.demodReadsDvbS());
    if (step == LdpcReset::Stop && h.StopLDPCmodeP2) h.StopLDPCmodeP2();
    if (step == LdpcReset::Set && h.SetLDPCmodeP2) h.SetLDPCmodeP2();
    // The lamps are read again, after the decoder step, so this test sees their state after Stop
    // or Set.
    if (ResetTSLightsBytesReceived(h.lamps()) && h.lightBytesReceived) h.lightBytesReceived();
}

void StreamIntake::EndGetTSThreadSoon() {
    if (vst::StreamThreadControl* c = control()) c->EndSoon();
}

bool StreamIntake::StopGetTSThread() {
    // With no thread there is nothing to stop; with no control, the thread object is only dropped.
    if (!thread_) return true;
    vst::StreamThreadControl* c = control();
    if (!c) {
        thread_.reset();
        return true;
    }
    const bool ok = c->Stop(false);
    thread_.reset();
    ctx_.TSThreadReleased.store(false);
    // No thread writes any more: a recording it left open is closed (and so flushed) now.
    recorder_->Close();
    return ok;
}

// Main thread, through the thread's synchronised call.
void StreamIntake::ApplyAnalysisTimer(bool enable) {
    if (!ctx_.analysisTimer) return;
    if (!enable) ctx_.analysisTimer->stop();
    else if (!ctx_.analysisTimer->isActive()) ctx_.analysisTimer->start();
}

void StreamIntake::StreamLost(bool ioError) {
    ctx_.TSThreadReleased.store(false);
    // Only an I/O error also clears StreamWanted; any other loss just marks the thread as not
    // released.
    if (ioError) ctx_.StreamWanted.store(false);
}

}  // namespace scanner
