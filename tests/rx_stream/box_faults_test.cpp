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

TEST(BoxFaults, ChannelBReadsThatFailStopTheRecordingWithOneNotice) {
    Receiving w;
    w.start();
    StreamIntake& s = w.frm->stream();
    s.RecordOnOffBtn->setSwitch(true, "BoutonOrangeIn", "BoutonOrangeOut");
    w.frm->state().RecordArmed = true;
    w.receive();
    w.box->injectStatus(sim::FaultRule{"Read", 1, platform::FT_IO_ERROR, 0, 0});
    ASSERT_TRUE(w.serveUntil([&] { return !w.frm->state().RecordArmed; }, 10000)) << "the recording went on";
    EXPECT_EQ(s.RecordOnOffBtn->Tag(), 0);
    ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, 5));
    for (int i = 0; i < 5; ++i) w.tick();
    ASSERT_EQ(w.notices().size(), 1u);
    EXPECT_NE(w.notices()[0].text.find("channel B"), std::string::npos) << w.notices()[0].text;
    EXPECT_EQ(w.modals(), 0);
    // The recording that the loss stopped says so.
    EXPECT_EQ(w.memoCount("Recording stopped."), 1);
    w.quit();
}

// A short fault of channel B (twenty reads fail, then the channel reads again) is no stream
// loss: the recording and the UDP output go on, equal to each other and to what the box sent,
// and the interruption is said once, in the log, with what failed.
TEST(BoxFaults, AShortChannelBFaultKeepsTheRecordingAndTheUdpOutputGoing) {
    rxstream::TempWorkFolder work;
    rxstream::ScopedCurrentDir cwd(work.path);
    rxstream::LoopbackCollector udp;
    Receiving w;
    w.start();
    StreamIntake& s = w.frm->stream();
    w.frm->settings().settingsStore().Set("TS_Port", std::to_string(udp.port()));
    s.InitTS_UDP();
    ASSERT_EQ(s.UdpDestination(), "127.0.0.1");
    auto tap = std::make_shared<rxstream::TapSource>(w.box->streamSource(0));
    w.box->setStreamSource(0, tap);
    s.UDPswitch();
    s.RecordOnOffBtnDblClick();
    ASSERT_TRUE(w.frm->state().UdpOutputOn);
    ASSERT_TRUE(w.frm->state().RecordArmed);
    w.receive();

    vortle::stream::IntakeState& in = s.intake();
    const auto overflowed = [&] {
        std::lock_guard<std::recursive_mutex> lock(w.box->mutex());
        return w.box->streamQueue(0).dropped();
    };
    const std::uint64_t overflowBefore = overflowed();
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

    tap->close();
    ASSERT_TRUE(w.serveUntil(boxtest::StreamSettled(*w.box, in.TotalBytesReceived), 10000));
    // The quit closes the recording and lets the UDP output send what it holds; the collector
    // then waits for every datagram sent.
    w.quit();
    EXPECT_EQ(s.udp().Dropped(), 0u);
    EXPECT_TRUE(udp.waitForDatagrams(s.udp().Sent(), 10000)) << s.udp().Sent() << " sent";
    std::size_t said = 0;
    for (const std::string& line : w.memo())
        if (line.rfind("Stream from the box interrupted for ", 0) == 0) {
            ++said;
            EXPECT_NE(line.find("status 4, 20 failed calls"), std::string::npos) << line;
        }
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(w.memoCount("Recording stopped."), 1);  // by the quit only

    const auto files = rxstream::TsFilesIn(work.path);
    ASSERT_EQ(files.size(), 1u);
    const rxstream::Bytes recording = rxstream::ReadFile(files[0]);
    rxstream::Bytes sentOverUdp;
    for (const rxstream::Bytes& d : udp.datagrams()) sentOverUdp.insert(sentOverUdp.end(), d.begin(), d.end());
    ASSERT_GT(recording.size(), at);
    EXPECT_TRUE(recording == sentOverUdp) << recording.size() << " recorded, " << sentOverUdp.size() << " over UDP";
    // One stretch of what the box sent: nothing lost around the fault (the FIFO never overflowed).
    ASSERT_EQ(overflowed(), overflowBefore) << "bytes lost in the bridge's FIFO";
    const rxstream::Bytes sent = tap->sent();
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
