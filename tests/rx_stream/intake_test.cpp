// The window's stream intake on the simulated box: the stream of the default scenario goes,
// byte for byte, to the UDP output on loopback and to the recording; the recording and UDP
// switches, the restart button, the "Stop Stat" box, the UDP output client and stream loss.
#include <gtest/gtest.h>

#include <QLabel>
#include <QFocusEvent>
#include <QLineEdit>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "RxStreamSupport.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupShutdown.h"
#include "common/stream/IntakeReports.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "sim/scenarios/Builtin.h"
#include "tests/support/OperatorControls.h"

using namespace receiver;
using rxstream::Bytes;

namespace {

constexpr std::size_t kBlock = 1316;

std::string DefaultScenario() { return *sim::builtinScenarioText("default"); }

// A link slower than the stream: the peer of a local datagram socket pair, from which a thread
// takes one datagram every `spacing` of real time (1316 bytes every 10 ms: about 1 Mbit/s). The
// kernel holds only a few datagrams on the way, so the sender meets a full send buffer as soon as
// it sends faster than that.
class SlowLink {
public:
    explicit SlowLink(std::chrono::microseconds spacing) : spacing_(spacing) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) == 0) {
            sender_ = pair[0];
            peer_ = pair[1];
        }
        thread_ = std::thread([this] {
            std::vector<std::uint8_t> buf(65536);
            while (!stop_.load()) {
                if (!draining_.load()) std::this_thread::sleep_for(spacing_);
                const ssize_t n = ::recv(peer_, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n < 0 && draining_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (n < 0) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                got_.emplace_back(buf.begin(), buf.begin() + n);
            }
        });
    }
    ~SlowLink() {
        stop_ = true;
        thread_.join();
        if (peer_ >= 0) ::close(peer_);
    }
    // The sending end (the output closes it).
    int sender() const { return sender_; }
    // From now on the link takes every datagram as it comes.
    void drain() { draining_ = true; }
    std::vector<Bytes> datagrams() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }

private:
    std::chrono::microseconds spacing_;
    int sender_ = -1, peer_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> draining_{false};
    mutable std::mutex mutex_;
    std::vector<Bytes> got_;
    std::thread thread_;
};

// The box's time flows with the wall clock while the object lives (besides every wait of the
// program's threads), as a real box sends its stream whatever the program is busy with.
class BoxTimeInRealTime {
public:
    explicit BoxTimeInRealTime(platform::VirtualClock& clock)
        : thread_([this, &clock] {
              auto last = std::chrono::steady_clock::now();
              while (!stop_.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  const auto now = std::chrono::steady_clock::now();
                  clock.advance(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
                  last = now;
              }
          }) {}
    ~BoxTimeInRealTime() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// The default scenario locks, the measurement tick releases the stream thread, and every block
// the simulated box sent reaches the UDP output on loopback and the recording unchanged.
TEST(StreamIntakeWindow, receiver_streams_to_udp_and_recording) {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd(work.path);
    rxstream::LoopbackCollector udp;
    rxstream::StreamWindow w(DefaultScenario(), {}, rxstream::BindStub);
    rxstream::Stub() = rxstream::StubPlayer{};
    w.start();
    StreamIntake& s = w.frm->stream();
    ReceiverState& st = w.frm->state();
    ASSERT_TRUE(w.frm->GetTSThread);
    ASSERT_TRUE(w.frm->GetTSThread->Suspended());

    // No local address: the output goes to loopback, on the port the test listens to.
    w.frm->settings().settingsStore().Set("TS_Port", std::to_string(udp.port()));
    s.InitTS_UDP();
    ASSERT_EQ(s.UdpDestination(), "127.0.0.1");
    EXPECT_EQ(w.find<QLabel>("TS_IPTxt")->text().toStdString(), "127.0.0.1:" + std::to_string(udp.port()));

    auto tap = std::make_shared<rxstream::TapSource>(w.box->streamSource(0));
    w.box->setStreamSource(0, tap);

    if (s.UDPOnOff->Tag() == 0) testsupport::mouseClick(s.UDPOnOff);
    testsupport::mouseClick(s.RecordOnOffBtn);
    ASSERT_EQ(s.UDPOnOff->Tag(), 1);
    ASSERT_EQ(s.RecordOnOffBtn->Tag(), 1);
    EXPECT_TRUE(st.RecordArmed);
    EXPECT_TRUE(rcvtest::InOrder(w.memo(), {"Recording ready to start  "}));

    // Tune to the default carrier and let the measurement tick find the stream lock.
    ASSERT_TRUE(w.tuneAndRelease()) << "the stream thread was never released";
    ASSERT_FALSE(w.frm->GetTSThread->Suspended());

    // The thread reads until 400 blocks went out (about 2 s of the stream, which the box sends at
    // its rate).
    const std::size_t wanted = 400 * kBlock;
    ASSERT_TRUE(w.serveUntil([&] { return s.intake().TotalBytesReceived.load() >= wanted; }, 30000));
    tap->close();
    // Until the channel is empty and nothing more arrives.
    ASSERT_TRUE(w.serveUntil(boxtest::StreamSettled(*w.box, s.intake().TotalBytesReceived), 10000));

    // The quit closes the recording and lets the UDP output send what it holds; the collector
    // then waits for every datagram sent.
    w.find<controls::TzGradBtn>("BtnQuitter")->OnClick();
    EXPECT_FALSE(w.frm->GetTSThread);
    EXPECT_TRUE(rcvtest::InOrder(w.memo(), {"Recording ready to start  ", "Recording stopped."}));
    EXPECT_EQ(s.udp().Dropped(), 0u);
    EXPECT_TRUE(udp.waitForDatagrams(s.udp().Sent(), 10000)) << s.udp().Sent() << " sent";

    const std::vector<std::string> files = rxstream::TsFilesIn(work.path);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = std::filesystem::path(files[0]).filename().string();
    EXPECT_EQ(name.rfind("NO-INI_", 0), 0u) << name;
    const Bytes recording = rxstream::ReadFile(files[0]);
    const std::vector<Bytes> datagrams = udp.datagrams();
    Bytes sentOverUdp;
    for (const Bytes& d : datagrams) {
        ASSERT_EQ(d.size(), kBlock);
        sentOverUdp.insert(sentOverUdp.end(), d.begin(), d.end());
    }
    ASSERT_GE(recording.size(), wanted);
    EXPECT_EQ(recording.size() % kBlock, 0u);
    EXPECT_TRUE(recording == sentOverUdp) << recording.size() << " recorded, " << sentOverUdp.size() << " over UDP";

    // The recording is one stretch of what the box sent, from the first packet read after the
    // thread emptied the channel to the last whole block.
    const Bytes sent = tap->sent();
    const auto at = std::search(sent.begin(), sent.end(), recording.begin(), recording.end());
    ASSERT_NE(at, sent.end()) << "the recording is no stretch of the stream the box sent";
    const std::size_t offset = static_cast<std::size_t>(at - sent.begin());
    EXPECT_LT(sent.size() - offset - recording.size(), 2 * kBlock) << "blocks at the end were lost";
}

// The UDP output through a link slower than the stream (about 1 Mbit/s, while the box sends its
// stream in real time and the stream thread reads as fast as it can): the stream thread never
// waits for the link, so the box's channel never overflows and the recording holds every packet
// the box delivered; the datagrams the link cannot take are dropped from the output's own queue,
// counted and said.
TEST(StreamIntakeWindow, recording_whole_when_udp_is_slow) {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd(work.path);
    rxstream::StreamWindow w(DefaultScenario(), {}, rxstream::BindStub);
    w.start();
    StreamIntake& s = w.frm->stream();
    SlowLink link(std::chrono::milliseconds(10));
    ASSERT_GE(link.sender(), 0);
    s.udp().Attach(link.sender());
    auto tap = std::make_shared<rxstream::TapSource>(w.box->streamSource(0));
    w.box->setStreamSource(0, tap);
    // Seconds of the stream: a stall of the stream thread as long as the link's deficit makes in
    // a few seconds overflows it, a moment of a busy machine does not.
    w.box->streamQueue(0).setCapacity(1 << 20);
    if (s.UDPOnOff->Tag() == 0) testsupport::mouseClick(s.UDPOnOff);
    testsupport::mouseClick(s.RecordOnOffBtn);
    ASSERT_TRUE(w.frm->state().UdpOutputOn && w.frm->state().RecordArmed);
    ASSERT_TRUE(w.tuneAndRelease()) << "the stream thread was never released";
    // What the channel refused while the thread was held went with the purge at the thread's start.
    ASSERT_TRUE(w.serveUntil([&] { return s.intake().TotalBytesReceived.load() > 0; }, 10000));
    const std::uint64_t refusedBefore = w.box->streamQueue(0).dropped();

    // About 7 s of the stream: the link's backlog grows by about half the stream, so the oldest
    // datagram has waited longer than the output's queue holds after some 4 s.
    constexpr std::size_t kBlocks = 1600;
    {
        BoxTimeInRealTime realTime(w.clock);
        ASSERT_TRUE(w.serveUntil([&] { return s.intake().TotalBytesReceived.load() >= kBlocks * kBlock; }, 60000));
        tap->close();
        ASSERT_TRUE(w.serveUntil(boxtest::StreamSettled(*w.box, s.intake().TotalBytesReceived), 10000));
    }
    // The link takes the rest at once; the run of drops is said with its count once the output
    // is quiet.
    link.drain();
    ASSERT_TRUE(w.serveUntil([&] { return s.udp().Pending() == 0 && link.datagrams().size() == s.udp().Sent(); }, 20000));
    EXPECT_TRUE(w.serveUntil(
        [&] {
            QCoreApplication::processEvents();  // the output's reports come as queued calls
            return rcvtest::count(w.memo(), "UDP output: " + std::to_string(s.udp().Dropped()) +
                                                " datagrams were not sent") == 1;
        },
        10000));
    w.find<controls::TzGradBtn>("BtnQuitter")->OnClick();

    // Nothing was lost before the outputs: the box's channel took every byte, and the block
    // assembly dropped only the head of the packet the thread's start cut.
    EXPECT_EQ(w.box->streamQueue(0).dropped(), refusedBefore) << "the box's channel overflowed";
    EXPECT_LT(s.intake().DroppedByteCount.load(), 188u);
    const std::vector<std::string> files = rxstream::TsFilesIn(work.path);
    ASSERT_EQ(files.size(), 1u);
    const Bytes recording = rxstream::ReadFile(files[0]);
    ASSERT_GE(recording.size(), kBlocks * kBlock);
    const Bytes sent = tap->sent();
    const auto at = std::search(sent.begin(), sent.end(), recording.begin(), recording.end());
    ASSERT_NE(at, sent.end()) << "the recording is no stretch of the stream the box sent";
    EXPECT_LT(sent.end() - at - static_cast<std::ptrdiff_t>(recording.size()), static_cast<std::ptrdiff_t>(2 * kBlock))
        << "blocks at the end were lost";

    // Every block went to the output: sent or dropped (and counted). What the link took are blocks
    // of the recording, in their order.
    const std::size_t blocks = recording.size() / kBlock;
    EXPECT_GT(s.udp().Dropped(), 0u);
    EXPECT_EQ(s.udp().Sent() + s.udp().Dropped(), blocks);
    const std::vector<Bytes> took = link.datagrams();
    ASSERT_FALSE(took.empty());
    std::size_t next = 0;
    for (const Bytes& d : took) {
        while (next < blocks && !std::equal(d.begin(), d.end(), recording.begin() + static_cast<std::ptrdiff_t>(next * kBlock)))
            ++next;
        ASSERT_LT(next, blocks) << "a datagram that is no later block of the recording";
        ++next;
    }
    const auto memo = w.memo();
    const auto starting = [](const std::string& prefix) {
        return [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; };
    };
    EXPECT_EQ(std::count_if(memo.begin(), memo.end(), starting("UDP output: datagrams could not be sent (")), 1);
    EXPECT_EQ(std::count_if(memo.begin(), memo.end(), starting("Stream from the box: ")), 0);
}

TEST(StreamIntakeWindow, RecordingButtonTwiceBeforeAnyBlockCreatesNoFile) {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd(work.path);
    rxstream::StreamWindow w(rcvtest::kProBox, {}, rxstream::BindStub);
    w.start();
    StreamIntake& s = w.frm->stream();
    testsupport::mouseClick(s.RecordOnOffBtn);
    EXPECT_EQ(s.RecordOnOffBtn->Picture(), "BoutonOrangeIn");
    EXPECT_TRUE(s.LedRecord->Lit());
    testsupport::mouseClick(s.RecordOnOffBtn);
    EXPECT_EQ(s.RecordOnOffBtn->Tag(), 0);
    EXPECT_EQ(s.RecordOnOffBtn->Picture(), "BoutonOrangeOut");
    EXPECT_FALSE(s.LedRecord->Lit());
    EXPECT_FALSE(w.frm->state().RecordArmed);
    EXPECT_TRUE(rcvtest::InOrder(w.memo(), {"Recording ready to start  ", "Recording stopped."}));
    // The thread runs, but no block arrives.
    ASSERT_TRUE(s.StopOldStartNewGetTSbtnClick());
    w.serveUntil([] { return false; }, 200);
    EXPECT_TRUE(rxstream::TsFilesIn(work.path).empty());
}

TEST(StreamIntakeWindow, RestartButtonReplacesTheThreadAndLetsItRun) {
    rxstream::StreamWindow w(rcvtest::kProBox, {}, rxstream::BindStub);
    w.start();
    ASSERT_TRUE(w.frm->GetTSThread->Suspended());
    const int purges = w.box->settings(1).rxPurges;
    w.find<controls::TzGradBtn>("RestartGetTSbtn")->OnClick();
    ASSERT_TRUE(w.frm->GetTSThread);
    EXPECT_FALSE(w.frm->GetTSThread->Suspended());
    EXPECT_TRUE(w.frm->state().TSThreadRunning);
    // The button empties channel B, and the new thread's start empties it again.
    EXPECT_TRUE(w.serveUntil([&] { return w.box->settings(1).rxPurges >= purges + 2; }, 3000));
    EXPECT_TRUE(w.serveUntil([&] { return w.frm->GetTSThread->passes() > 0; }, 5000));

    // A symbol rate entered meanwhile reaches the running thread with the ring's new target. With
    // no stream, reads come back short: below 400 kS/s that ends the reading at once.
    ReceiverState& st = w.frm->state();
    vortle::stream::IntakeState& in = w.frm->stream().intake();
    EXPECT_TRUE(in.ReadWithoutWait.load());
    // The thread first takes the symbol rate of the start-up (nothing else touches the entry
    // while the test writes it).
    ASSERT_TRUE(w.serveUntil([&] { return !st.SymbolRateChanged.load(); }, 5000));
    st.SymbolRateKs = 333;
    st.AnalysisRingTarget = 83;
    st.SymbolRateChanged = true;
    // The thread lowers the flag before it copies the values: the values themselves are awaited.
    EXPECT_TRUE(w.serveUntil(
        [&] { return in.SymbolRateKs.load() == 333 && w.frm->stream().ring().TargetCount() == 83; }, 5000))
        << in.SymbolRateKs.load() << " kS/s, ring target " << w.frm->stream().ring().TargetCount();
    EXPECT_FALSE(st.SymbolRateChanged.load());
    EXPECT_TRUE(w.serveUntil([&] { return !in.ReadWithoutWait.load(); }, 5000));

    // "Stop Stat" switches the packet counts by PID.
    auto* stop = w.find<controls::TzcCheckBox>("StopPacketsCountChk");
    stop->setChecked(true);
    EXPECT_FALSE(w.frm->stream().intake().CountPacketsEnabled.load());
    stop->setChecked(false);
    EXPECT_TRUE(w.frm->stream().intake().CountPacketsEnabled.load());
}

TEST(StreamIntakeWindow, UdpOutputClientChoosesItsInterface) {
    struct Case {
        std::vector<std::string> addresses;
        const char* status;
        const char* shown;
    } cases[] = {
        // No local address: destination and bound address are loopback, and the client connects.
        {{}, "UDP address : 127.0.0.1 port : 1234 using IP interface : 127.0.0.1", "127.0.0.1:1234"},
        // An address this machine does not have: the client cannot be bound.
        {{"192.0.2.7"}, "UDP address : 230.0.0.1 port : 1234 using IP interface : 192.0.2.7no Socket, TS_UDP not working!",
         " **** NO UDP ****"},
    };
    for (const Case& c : cases) {
        rxstream::StreamWindow w(rcvtest::kProBox, c.addresses, rxstream::BindStub);
        ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
        w.frm->stream().InitTS_UDP();
        const std::string n = std::to_string(c.addresses.size());
        EXPECT_TRUE(rcvtest::InOrder(w.memo(), {std::string(70, 'x'), "            ------TS  IP and UDP detection ------",
                                                "nbr of local IP: " + n + " ", c.status, std::string(70, 'x')}));
        EXPECT_EQ(w.find<QLabel>("TS_IPTxt")->text().toStdString(), c.shown);
        EXPECT_EQ(w.frm->stream().udp().Connected(), c.addresses.empty());
    }
}

// Queue queries that keep failing while the thread waits for data are a stream loss: the running
// flag drops and an I/O error shows on the stream LEDs; a recording switched on stays on (its
// switch and lamp too) and the log says once that the loss interrupted it.
TEST(StreamIntakeWindow, StreamLossInterruptsTheRecordingAndShowsOnTheLeds) {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd(work.path);
    rxstream::StreamWindow w(rcvtest::kProBox, {}, rxstream::BindStub);
    w.start();
    StreamIntake& s = w.frm->stream();
    Measurement& m = w.frm->measurement();
    testsupport::mouseClick(s.RecordOnOffBtn);
    m.zLedTSdataStatus->setLEDColor(controls::TzLed::lctGreen);
    m.ChangeCouleurLedCyan(m.LedTSDataPresent);
    ASSERT_EQ(m.LedTSDataPresent->Tag(), 1);

    w.box->injectStatus(sim::FaultRule{"GetQueueStatus", 1, platform::FT_IO_ERROR, 0, 0});
    ASSERT_TRUE(s.StopOldStartNewGetTSbtnClick());
    const std::string interrupted = vortle::stream::RecordingInterruptedLine();
    ASSERT_TRUE(w.serveUntil(
        [&] {
            QCoreApplication::processEvents();
            return !w.frm->state().TSThreadRunning && rcvtest::count(w.memo(), interrupted) == 1;
        },
        5000));
    EXPECT_TRUE(w.frm->state().RecordArmed);
    EXPECT_EQ(s.RecordOnOffBtn->Tag(), 1);
    EXPECT_TRUE(s.LedRecord->Lit());
    EXPECT_EQ(m.zLedTSdataStatus->LEDColor(), controls::TzLed::lctRed);
    EXPECT_EQ(m.LedTSDataPresent->Tag(), 0);
    EXPECT_TRUE(rxstream::TsFilesIn(work.path).empty());
    // The loss goes on, failure after failure: it is said once, and nothing is said stopped.
    const std::uint32_t failed = s.intake().FailedChannelCallCount.load();
    ASSERT_TRUE(w.serveUntil([&] { return s.intake().FailedChannelCallCount.load() >= failed + 20; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rcvtest::count(w.memo(), interrupted), 1);
    EXPECT_EQ(rcvtest::count(w.memo(), "Recording stopped."), 0);
}

// The hold and release of the stream thread that the lock status asks for: the window's running
// flag follows; the thread restarts channel B (its purge) while still held, and its loop starts
// only once released, with no second purge: what came in between is read.
TEST(StreamIntakeWindow, PauseAndRelanceHoldAndReleaseTheWindowsThread) {
    rxstream::StreamWindow w(rcvtest::kProBox, {}, rxstream::BindStub);
    const int before = w.box->settings(1).rxPurges;
    w.start();
    StreamIntake& s = w.frm->stream();
    ReceiverState& st = w.frm->state();
    ASSERT_TRUE(w.frm->GetTSThread->Suspended());
    ASSERT_TRUE(w.serveUntil([&] { return w.box->settings(1).rxPurges > before; }, 5000));
    EXPECT_EQ(w.frm->GetTSThread->passes(), 0);
    const int purges = w.box->settings(1).rxPurges;

    ASSERT_TRUE(s.RelanceGetTS());
    EXPECT_FALSE(w.frm->GetTSThread->Suspended());
    EXPECT_TRUE(st.TSThreadRunning);
    EXPECT_TRUE(w.serveUntil([&] { return w.frm->GetTSThread->passes() > 0; }, 5000));
    EXPECT_EQ(w.box->settings(1).rxPurges, purges);

    ASSERT_TRUE(s.PauseGetTS());
    EXPECT_TRUE(w.frm->GetTSThread->Suspended());
    EXPECT_FALSE(st.TSThreadRunning);
    EXPECT_FALSE(s.intake().TSThreadRunning.load());
}

// A recording whose folder cannot be written: the log and the switch say so, and the switch, its
// LED and the armed flag go off; no file appears.
TEST(StreamIntakeWindow, ARecordingThatCannotBeWrittenIsSaidAndSwitchedOff) {
    rxstream::TempWorkFolder work;
    const std::string gone = work.path + "/gone";
    std::filesystem::create_directories(gone);
    rxstream::ScopedCurrentDir cwd(gone);
    rxstream::StreamWindow w(DefaultScenario(), {}, rxstream::BindStub);
    rxstream::Stub() = rxstream::StubPlayer{};
    w.start();
    StreamIntake& s = w.frm->stream();
    ReceiverState& st = w.frm->state();
    // The working folder the recorder was given goes away.
    std::filesystem::remove(gone);
    testsupport::mouseClick(s.RecordOnOffBtn);
    ASSERT_TRUE(st.RecordArmed);

    ASSERT_TRUE(w.tuneAndRelease()) << "the stream thread was never released";
    const auto failed = [&] {
        QCoreApplication::processEvents();
        const auto memo = w.memo();
        return std::any_of(memo.begin(), memo.end(), [](const std::string& l) {
            return l.rfind("Recording failed, recording switched off: ", 0) == 0;
        });
    };
    ASSERT_TRUE(w.serveUntil(failed, 10000)) << "no message";
    EXPECT_FALSE(st.RecordArmed);
    EXPECT_EQ(s.RecordOnOffBtn->Tag(), 0);
    EXPECT_EQ(s.RecordOnOffBtn->Picture(), "BoutonOrangeOut");
    EXPECT_FALSE(s.LedRecord->Lit());
    EXPECT_TRUE(s.RecordOnOffBtn->toolTip().startsWith("Recording failed")) << s.RecordOnOffBtn->toolTip().toStdString();
    EXPECT_TRUE(rxstream::TsFilesIn(work.path).empty());
}

// Datagrams that the UDP output could not send are said in the log and counted on the output's
// address.
TEST(StreamIntakeWindow, DroppedDatagramsAreSaidAndCounted) {
    rxstream::StreamWindow w(rcvtest::kProBox, {}, rxstream::BindStub);
    w.start();
    StreamIntake& s = w.frm->stream();
    // A socket whose reader never reads: the kernel takes a few datagrams, then refuses.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    s.udp().Attach(pair[0]);
    s.UDPswitch();
    ASSERT_TRUE(w.frm->state().UdpOutputOn);
    std::vector<std::uint8_t> block(kBlock, 0x47);
    // The test sends as the stream thread would: until the kernel takes no more, then until the
    // output's own queue is full and three blocks found no room.
    while (s.udp().SendBlock(block.data(), kBlock, 1500, 1) && s.udp().WaitUntilSent(200)) {
    }
    for (std::size_t i = 0; i < vortle::stream::UdpOutput::kQueueDatagrams + 100 && s.udp().Dropped() < 3; ++i)
        s.udp().SendBlock(block.data(), kBlock, 1500, 1);
    ASSERT_EQ(s.udp().Dropped(), 3u);
    QCoreApplication::processEvents();
    const auto memo = w.memo();
    EXPECT_EQ(std::count_if(memo.begin(), memo.end(),
                            [](const std::string& l) { return l.rfind("UDP output: datagrams could not be sent (", 0) == 0; }),
              1);
    EXPECT_EQ(s.TS_IPTxt->toolTip().toStdString(),
              "Datagrams sent: " + std::to_string(s.udp().Sent()) + ", not sent: 3");
    ::close(pair[1]);
}
