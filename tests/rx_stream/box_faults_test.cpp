// The receiver under faults of the box: a box unplugged while receiving and plugged back, a bus
// on channel A that stops answering, a stream channel B that fails or that another program
// holds. A loss is said once, in the log and in one notice that blocks nobody; what cannot be
// read is shown as nothing measured; the restart paths bring a box that came back into service.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <utility>

#include "RxStreamSupport.h"
#include "tests/receiver/CoreTestSupport.h"
#include "common/box/BoxLink.h"
#include "common/stream/IntakeReports.h"
#include "controls/zGradBtn.h"
#include "controls/zLed.h"
#include "receiver/DemodDetection.h"
#include "receiver/Measurement.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "sim/scenarios/Builtin.h"
#include "tests/box/StreamTap.h"

using namespace receiver;

namespace {

// The default scenario, with [box] keys added.
std::string DefaultWith(const std::string& boxKeys) {
    std::string s = *sim::builtinScenarioText("default");
    s.replace(s.find("[box]\n"), 6, "[box]\n" + boxKeys);
    return s;
}

struct Receiving : rxstream::StreamWindow {
    explicit Receiving(const std::string& boxKeys = {}) : rxstream::StreamWindow(DefaultWith(boxKeys), {}, rxstream::BindStub) {}

    Measurement& m() { return frm->measurement(); }
    std::uint64_t bytes() { return frm->stream().intake().TotalBytesReceived.load(); }
    // Tuned, locked, and the stream flowing.
    void receive() {
        ASSERT_TRUE(tuneAndRelease()) << "no stream lock\n" << tail();
        const std::uint64_t from = bytes();
        ASSERT_TRUE(serveUntil([&] { return bytes() >= from + 50 * 1316; }, 20000)) << "no stream";
    }
    std::vector<platform::RecordingMessageSink::Entry> notices() const {
        std::vector<platform::RecordingMessageSink::Entry> out;
        for (const auto& e : messages.entries())
            if (!e.modal) out.push_back(e);
        return out;
    }
    int modals() const {
        int n = 0;
        for (const auto& e : messages.entries()) n += e.modal ? 1 : 0;
        return n;
    }
    int memoCount(const std::string& line) const { return rcvtest::count(memo(), line); }
    void expectNothingMeasured() {
        Measurement& mm = m();
        for (QLabel* l : {mm.StNiveaudBm, mm.stSRlu, mm.StNoise, mm.StAGC1Unit, mm.DemodTxt, mm.CFRinitTxt, mm.DecalCFRTxt,
                          mm.StIDCoffsetStatus, mm.StIQComp})
            EXPECT_EQ(l->text().toStdString(), Measurement::kNothingMeasured) << l->objectName().toStdString();
        EXPECT_NE(mm.FecTxt->text().indexOf("??"), -1) << mm.FecTxt->text().toStdString();
        for (Gauge* g : {mm.PanelCarrierLock, mm.TimingLock, mm.MeterLevel1})
            EXPECT_DOUBLE_EQ(g->Position(), g->PositionMin()) << g->objectName().toStdString();
        for (ImageLed* l : {mm.LedCar_lock, mm.LedTimingLock, mm.LedLockDefinitif, mm.LedViterbiOuLDPC})
            EXPECT_EQ(l->Tag(), 0) << l->objectName().toStdString();
        for (controls::TzLed* l : {mm.zLedCarrier, mm.zLedSync}) EXPECT_FALSE(l->Lit()) << l->objectName().toStdString();
    }
    std::string tail() const {
        std::string out;
        const auto lines = memo();
        for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) out += lines[i] + "\n";
        for (const auto& e : messages.entries()) out += "message: " + e.text + "\n";
        return out;
    }
    void quit() { find<controls::TzGradBtn>("BtnQuitter")->OnClick(); }
};

}  // namespace

TEST(BoxFaults, UnpluggedBoxIsSaidOnceAndComesBackWithTheRestartButton) {
    Receiving w;
    w.start();
    w.receive();
    ASSERT_EQ(w.m().LedLockDefinitif->Tag(), 1);
    ASSERT_NE(w.m().StNiveaudBm->text().toStdString(), Measurement::kNothingMeasured);
    ASSERT_TRUE(w.messages.entries().empty());

    w.box->unplug();
    const std::string lost = vortle::box::BoxLink::Text(vortle::box::LinkFault::BoxGone);
    ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, 5)) << "the loss was not said within a second";
    for (int i = 0; i < 10; ++i) w.tick();
    ASSERT_EQ(w.notices().size(), 1u);
    EXPECT_EQ(w.notices()[0].text, lost);
    EXPECT_EQ(w.modals(), 0);
    EXPECT_EQ(w.memoCount(lost), 1);
    w.expectNothingMeasured();

    // Plugged back: the restart button opens it again, brings the chips up, and once tuned again
    // the stream resumes.
    w.box->replug();
    w.find<controls::TzGradBtn>("RestartGetTSbtn")->OnClick();
    EXPECT_FALSE(w.frm->boxLink()->Lost());
    EXPECT_EQ(w.modals(), 0);
    w.receive();
    w.tick();
    EXPECT_EQ(w.m().LedLockDefinitif->Tag(), 1);
    EXPECT_NE(w.m().StNiveaudBm->text().toStdString(), Measurement::kNothingMeasured);
    EXPECT_EQ(w.notices().size(), 1u);
    w.quit();
}

// Unplugged and plugged back on the scenario's clock (the box's own time, which the ticks and the
// stream thread's waits move on): a new tuning request brings it back. The stream thread's waits
// move that time as fast as the thread runs, so the replug is an hour after the unplug, and the test
// moves the time there itself once it has seen the box still away.
TEST(BoxFaults, ANewTuningRequestBringsABoxBackAfterAScheduledReplug) {
    constexpr std::int64_t kAnHourUs = 3600LL * 1000 * 1000;
    Receiving w("unplug_at_ms = 120000\nreplug_at_ms = 3720000\n");
    w.start();
    w.receive();
    ASSERT_TRUE(w.box->plugged()) << "the box went away before the stream was received";
    ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, 800)) << "the loss was never said";
    // The stream thread or the tick's own reads may meet the loss first; when the thread says it,
    // the tick that measured just before still shows its figures: the next tick shows nothing.
    w.tick();
    ASSERT_FALSE(w.box->plugged()) << w.tail();
    EXPECT_EQ(w.notices()[0].text, vortle::box::BoxLink::Text(vortle::box::LinkFault::BoxGone));
    w.expectNothingMeasured();
    // Still away: the request finds no box, says nothing more, and the box stays lost.
    w.tuneToTheCarrier();
    EXPECT_TRUE(w.frm->boxLink()->Lost());
    // The simulated box follows its schedule when it is called: here, the device list.
    const auto listed = [&] {
        std::uint32_t n = 0;
        return w.ftdi->ListDevicesCount(&n) == platform::FT_OK && n > 0;
    };
    EXPECT_FALSE(listed());
    w.clock.advance(kAnHourUs);
    ASSERT_TRUE(w.ticksUntil(listed, 200)) << "the box never came back";
    w.receive();
    EXPECT_FALSE(w.frm->boxLink()->Lost());
    EXPECT_EQ(w.notices().size(), 1u);
    EXPECT_EQ(w.modals(), 0);
    w.quit();
}

// The core alone, with no window: a bus on channel A that stops answering while locked is said
// once (log and one notice), and the tick then shows nothing measured with the lock lamps dark.
TEST(BoxFaults, ChannelAThatStopsAnsweringDarkensTheLockLamps) {
    rcvtest::CoreOnBox c(DefaultWith({}));
    ASSERT_TRUE(c.startup.running());
    vortle::rx::TuningCore& t = c.core->tuning();
    t.enterSymbolRate("01500");
    t.setLnbOffset(0, true);
    t.enterFrequency("01255000", t.panel().offsetText);
    for (int i = 0; i < 40 && c.threadHeld; ++i) c.tick(200);
    ASSERT_FALSE(c.threadHeld) << "no stream lock";

    for (const char* op : {"Read", "Write"}) c.box->injectStatus(sim::FaultRule{op, 0, platform::FT_IO_ERROR, 0, 0});
    const std::string dead = vortle::box::BoxLink::Text(vortle::box::LinkFault::ChannelA);
    auto notices = [&c] {
        std::vector<std::string> out;
        for (const auto& e : c.messages.entries())
            if (!e.modal) out.push_back(e.text);
        return out;
    };
    for (int i = 0; i < vortle::box::BoxLink::kFailedReadsForDeadBus + 2 && notices().empty(); ++i) c.tick(200);
    for (int i = 0; i < 5; ++i) c.tick(200);
    EXPECT_EQ(notices(), std::vector<std::string>{dead});
    EXPECT_EQ(rcvtest::count(c.log, dead), 1);

    const vortle::rx::MeasurementSnapshot& s = c.snap();
    for (const std::string* text : {&s.level, &s.symbolRateRead, &s.cn, &s.agc1, &s.demod, &s.cfrInit, &s.cfrInitKHz,
                                    &s.dcOffsetI, &s.iqAmplitude})
        EXPECT_EQ(*text, vortle::rx::kNothingMeasured);
    EXPECT_NE(s.codeRate.find("??"), std::string::npos) << s.codeRate;
    for (const vortle::rx::GaugeValue* g : {&s.carrierLock, &s.timingLock, &s.levelMeter})
        EXPECT_FALSE(g->position.has_value());
    using vortle::session::Lamp;
    for (Lamp l : {Lamp::Carrier, Lamp::Timing, Lamp::Definitive, Lamp::ViterbiOrLdpc}) EXPECT_FALSE(c.lamp(l));
    EXPECT_FALSE(s.carrierLamp.lit);
    EXPECT_FALSE(s.syncLamp.lit);
}

namespace {

// A working folder of its own, current before the window is made (the recordings go there).
struct InWorkFolder {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd{work.path};
};

// The window recording and sending over UDP (loopback) what a tap on the box's stream sees.
struct Recording : InWorkFolder, Receiving {
    rxstream::LoopbackCollector udp;
    std::shared_ptr<rxstream::TapSource> tap;

    Recording() {
        start();
        StreamIntake& s = frm->stream();
        frm->settings().settingsStore().Set("TS_Port", std::to_string(udp.port()));
        s.InitTS_UDP();
        tap = std::make_shared<rxstream::TapSource>(box->streamSource(0));
        box->setStreamSource(0, tap);
        s.UDPswitch();
        s.RecordOnOffBtnDblClick();
    }
    StreamIntake& stream() { return frm->stream(); }
    // Serves the threads' calls and the window's queued events (what the recorder posts) until
    // done() holds, for at most `ms`.
    bool waitFor(const std::function<bool()>& done, int ms) {
        return serveUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            ms);
    }
    // The bridge's stream FIFO: bytes waiting, bytes it dropped.
    std::pair<std::size_t, std::uint64_t> fifo() {
        std::lock_guard<std::recursive_mutex> lock(box->mutex());
        const sim::StreamQueue& q = box->streamQueue(0);
        return {q.size(), q.dropped()};
    }
    // Each tick moves the box's clock 200 ms on at once while the stream follows in real time:
    // the next tick waits for the stream thread to catch up with the box's time, so that a busy
    // machine that leaves it unscheduled for a few ticks does not overflow the bridge's FIFO.
    void tickAndCatchUp() {
        tick();
        const std::int64_t now = clock.nowMicros();
        ASSERT_TRUE(serveUntil([&] { return tap->upTo() >= now && fifo().first < 64 * 1024; }, 20000))
            << "the stream thread stalled";
    }
    // The recording is shown switched on: the switch and its lamp.
    void expectSwitchedOn() {
        EXPECT_TRUE(frm->state().RecordArmed);
        EXPECT_EQ(stream().RecordOnOffBtn->Tag(), 1);
        EXPECT_TRUE(stream().LedRecord->Lit());
    }
    std::vector<std::string> linesStartingWith(const std::string& head) const {
        std::vector<std::string> out;
        for (const std::string& l : memo())
            if (l.rfind(head, 0) == 0) out.push_back(l);
        return out;
    }
    // Ends the stream and the program, then checks the recordings against the UDP output: the files
    // (as many as `files`, each named in the log when it was started) hold whole packets and, end
    // to end in that order, every datagram that went out, so nothing the box delivered after the
    // stream came back went unrecorded. The first file is a stretch of what the box sent, and so is
    // the end of the last one (its start may miss what the bridge's FIFO lost while the stream
    // was gone).
    void quitAndCompare(std::size_t files, std::uint64_t atLeastAfterReturn) {
        tap->close();
        ASSERT_TRUE(waitFor(boxtest::StreamSettled(*box, stream().intake().TotalBytesReceived), 10000));
        quit();
        std::vector<std::string> opened;
        for (const std::string& l : linesStartingWith("Recording to "))
            opened.push_back(std::filesystem::path(l.substr(13)).filename().string());
        std::vector<std::string> found;
        for (const std::string& f : rxstream::TsFilesIn(work.path)) found.push_back(std::filesystem::path(f).filename().string());
        ASSERT_EQ(opened.size(), files) << tail();
        std::vector<std::string> sorted = opened;
        std::sort(sorted.begin(), sorted.end());
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, sorted);
        rxstream::Bytes recorded;
        const rxstream::Bytes sent = tap->sent();
        const auto stretchOfSent = [&sent](auto from, auto to) { return std::search(sent.begin(), sent.end(), from, to) != sent.end(); };
        for (const std::string& name : opened) {
            const rxstream::Bytes part = rxstream::ReadFile((std::filesystem::path(work.path) / name).string());
            ASSERT_FALSE(part.empty()) << name;
            ASSERT_EQ(part.size() % 188, 0u) << name;
            for (std::size_t i = 0; i < part.size(); i += 188) ASSERT_EQ(part[i], 0x47) << name << " at " << i;
            recorded.insert(recorded.end(), part.begin(), part.end());
        }
        const rxstream::Bytes first = rxstream::ReadFile((std::filesystem::path(work.path) / opened.front()).string());
        EXPECT_TRUE(stretchOfSent(first.begin(), first.end()));
        const rxstream::Bytes last = rxstream::ReadFile((std::filesystem::path(work.path) / opened.back()).string());
        ASSERT_GE(last.size(), atLeastAfterReturn);
        EXPECT_TRUE(stretchOfSent(last.end() - static_cast<std::ptrdiff_t>(atLeastAfterReturn / 2), last.end()));
        // The UDP output sent what it held as the quit closed it; the collector waits for each
        // datagram sent, and none was dropped.
        EXPECT_EQ(stream().udp().Dropped(), 0u);
        EXPECT_TRUE(udp.waitForDatagrams(stream().udp().Sent(), 10000)) << stream().udp().Sent() << " sent";
        const rxstream::Bytes overUdp = udp.bytes();
        EXPECT_TRUE(recorded == overUdp) << recorded.size() << " recorded, " << overUdp.size() << " over UDP";
    }
};

}  // namespace

// A recording switched on goes on whenever the stream comes back: after a long fault of channel B
// that clears by itself, and after an unplugged box is plugged back and Restart TS pressed. The loss
// closes the file, the switch stays on, and the log says the recording was interrupted and names
// the new file; the notice's advice holds whether or not the stream comes back by itself.
TEST(BoxFaults, recording_resumes_when_the_stream_returns) {
    constexpr std::uint64_t kAfterReturn = 200 * 1316;
    const std::string interrupted = vortle::stream::RecordingInterruptedLine();
    {
        SCOPED_TRACE("a long channel-B fault that clears");
        Recording w;
        w.receive();
        vortle::stream::IntakeState& in = w.stream().intake();
        w.box->injectStatus(sim::FaultRule{"Read", 1, platform::FT_IO_ERROR, 0, 400});
        ASSERT_TRUE(w.waitFor([&] { return in.StreamLossCount.load() == 1u && w.memoCount(interrupted) == 1; }, 20000))
            << w.tail();
        w.expectSwitchedOn();
        EXPECT_FALSE(w.stream().RecordingOpen());
        ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, 5));
        const std::string lost = w.notices()[0].text;
        EXPECT_NE(lost.find("channel B"), std::string::npos) << lost;
        EXPECT_NE(lost.find("unless it comes back by itself"), std::string::npos) << lost;

        // The reads answer again: the stream, and the recording in a new file.
        ASSERT_TRUE(w.waitFor([&] { return w.linesStartingWith("Stream from the box back after ").size() == 1; },
                                 30000))
            << w.tail();
        EXPECT_FALSE(w.frm->boxLink()->Lost());
        const std::uint64_t back = w.bytes();
        ASSERT_TRUE(w.waitFor([&] { return w.bytes() >= back + kAfterReturn; }, 30000)) << w.tail();
        EXPECT_TRUE(w.stream().RecordingOpen());
        w.expectSwitchedOn();
        for (int i = 0; i < 5; ++i) w.tickAndCatchUp();
        EXPECT_EQ(w.notices().size(), 1u);
        EXPECT_EQ(w.modals(), 0);
        EXPECT_EQ(w.memoCount(interrupted), 1);
        EXPECT_EQ(w.memoCount("Recording stopped."), 0);
        w.quitAndCompare(2, kAfterReturn);
        EXPECT_EQ(w.memoCount("Recording stopped."), 1);  // by the quit
    }
    {
        SCOPED_TRACE("unplugged, plugged back, Restart TS");
        Recording w;
        w.receive();
        w.box->unplug();
        ASSERT_TRUE(w.waitFor([&] { return w.memoCount(interrupted) == 1; }, 20000)) << w.tail();
        ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, 5));
        EXPECT_EQ(w.notices()[0].text, vortle::box::BoxLink::Text(vortle::box::LinkFault::BoxGone));
        w.expectSwitchedOn();
        EXPECT_FALSE(w.stream().RecordingOpen());

        w.box->replug();
        w.find<controls::TzGradBtn>("RestartGetTSbtn")->OnClick();
        EXPECT_FALSE(w.frm->boxLink()->Lost());
        w.receive();
        const std::uint64_t back = w.bytes();
        ASSERT_TRUE(w.waitFor([&] { return w.bytes() >= back + kAfterReturn; }, 30000)) << w.tail();
        EXPECT_TRUE(w.stream().RecordingOpen());
        w.expectSwitchedOn();
        EXPECT_EQ(w.notices().size(), 1u);
        EXPECT_EQ(w.memoCount("Recording stopped."), 0);
        w.quitAndCompare(2, kAfterReturn);
    }
}

// A short fault of channel B (twenty reads fail, then the channel reads again) is no stream
// loss: the recording and the UDP output go on, equal to each other and to what the box sent,
// and the interruption is said once, in the log, with what failed.
TEST(BoxFaults, AShortChannelBFaultKeepsTheRecordingAndTheUdpOutputGoing) {
    Recording w;
    StreamIntake& s = w.stream();
    ASSERT_EQ(s.UdpDestination(), "127.0.0.1");
    ASSERT_TRUE(w.frm->state().UdpOutputOn);
    ASSERT_TRUE(w.frm->state().RecordArmed);
    w.receive();

    vortle::stream::IntakeState& in = s.intake();
    const std::uint64_t overflowBefore = w.fifo().second;
    w.box->injectStatus(sim::FaultRule{"Read", 1, platform::FT_IO_ERROR, 0, 20});
    const std::uint64_t at = w.bytes();
    ASSERT_TRUE(w.serveUntil([&] { return in.ChannelInterruptionCount.load() == 1 && w.bytes() >= at + 100 * 1316; },
                             20000))
        << in.ChannelInterruptionCount.load() << " interruptions, " << w.bytes() - at << " bytes since the fault\n" << w.tail();
    for (int i = 0; i < 5; ++i) w.tick();
    EXPECT_TRUE(w.notices().empty()) << w.tail();
    EXPECT_FALSE(w.frm->boxLink()->Lost());
    EXPECT_TRUE(w.frm->state().RecordArmed);
    EXPECT_EQ(in.StreamLossCount.load(), 0u);
    EXPECT_EQ(in.FailedChannelCallCount.load(), 20u);

    w.tap->close();
    ASSERT_TRUE(w.serveUntil(boxtest::StreamSettled(*w.box, in.TotalBytesReceived), 10000));
    // The quit closes the recording and lets the UDP output send what it holds; the collector
    // then waits for every datagram sent.
    w.quit();
    EXPECT_EQ(s.udp().Dropped(), 0u);
    EXPECT_TRUE(w.udp.waitForDatagrams(s.udp().Sent(), 10000)) << s.udp().Sent() << " sent";
    std::size_t said = 0;
    for (const std::string& line : w.memo())
        if (line.rfind("Stream from the box interrupted for ", 0) == 0) {
            ++said;
            EXPECT_NE(line.find("status 4, 20 failed calls"), std::string::npos) << line;
        }
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(w.memoCount("Recording stopped."), 1);  // by the quit only

    const auto files = rxstream::TsFilesIn(w.work.path);
    ASSERT_EQ(files.size(), 1u);
    const rxstream::Bytes recording = rxstream::ReadFile(files[0]);
    const rxstream::Bytes sentOverUdp = w.udp.bytes();
    ASSERT_GT(recording.size(), at);
    EXPECT_TRUE(recording == sentOverUdp) << recording.size() << " recorded, " << sentOverUdp.size() << " over UDP";
    // One stretch of what the box sent: nothing lost around the fault (the FIFO never overflowed).
    ASSERT_EQ(w.fifo().second, overflowBefore) << "bytes lost in the bridge's FIFO";
    const rxstream::Bytes sent = w.tap->sent();
    EXPECT_NE(std::search(sent.begin(), sent.end(), recording.begin(), recording.end()), sent.end());
}

TEST(BoxFaults, ChannelBHeldByAnotherProgramIsSaidAtStartUpOnly) {
    Receiving w;
    w.box->setHeldByOtherProgram(1, true);
    w.start();
    ASSERT_EQ(w.notices().size(), 1u) << w.tail();
    EXPECT_NE(w.notices()[0].text.find("another program"), std::string::npos) << w.notices()[0].text;
    // The stream thread's channel restart fails in every step: nothing more is said, and no box
    // waits for a click.
    w.find<controls::TzGradBtn>("RestartGetTSbtn")->OnClick();
    w.serveUntil([] { return false; }, 500);
    for (int i = 0; i < 5; ++i) w.tick();
    EXPECT_EQ(w.notices().size(), 1u);
    EXPECT_EQ(w.modals(), 0);
    w.quit();
}

// The NIM reset brings every chip up again: with a new stream thread, the next request locks and
// the stream flows again.
TEST(BoxFaults, NimResetThenANewRequestLocksAndStreamsAgain) {
    Receiving w;
    w.start();
    w.receive();
    w.frm->detection().ResetNIMClick();
    w.frm->tmrUpdate->stop();
    w.frm->TmrConstell->stop();
    EXPECT_FALSE(w.frm->GetTSThread);
    w.frm->stream().StopOldStartNewGetTSbtnClick();
    w.receive();
    EXPECT_EQ(w.m().LedLockDefinitif->Tag(), 1);
    w.quit();
}
