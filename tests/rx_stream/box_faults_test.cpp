// The receiver under faults of the box: a box unplugged while receiving and plugged back, a bus
// on channel A that stops answering, a stream channel B that fails or that another program
// holds. A loss is said once, in the log and in one notice that blocks nobody; what cannot be
// read is shown as nothing measured; the restart paths bring a box that came back into service.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include "RxStreamSupport.h"
#include "common/box/BoxLink.h"
#include "controls/zGradBtn.h"
#include "controls/zLed.h"
#include "receiver/DemodDetection.h"
#include "receiver/Measurement.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "sim/scenarios/Builtin.h"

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
        for (QLabel* l : {mm.StNiveaudBm, mm.stSRlu, mm.StNoise})
            EXPECT_EQ(l->text().toStdString(), Measurement::kNothingMeasured) << l->objectName().toStdString();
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
// stream thread's waits move on): a new tuning request brings it back.
TEST(BoxFaults, ANewTuningRequestBringsABoxBackAfterAScheduledReplug) {
    Receiving w("unplug_at_ms = 120000\nreplug_at_ms = 130000\n");
    w.start();
    w.receive();
    ASSERT_TRUE(w.box->plugged()) << "the box went away before the stream was received";
    ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, 800)) << "the loss was never said";
    // The stream thread or the tick's own reads may meet the loss first; when the thread says it,
    // the tick that measured just before still shows its figures: the next tick shows nothing.
    w.tick();
    ASSERT_FALSE(w.box->plugged());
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
    ASSERT_TRUE(w.ticksUntil(listed, 200)) << "the box never came back";
    w.receive();
    EXPECT_FALSE(w.frm->boxLink()->Lost());
    EXPECT_EQ(w.notices().size(), 1u);
    EXPECT_EQ(w.modals(), 0);
    w.quit();
}

TEST(BoxFaults, ChannelAThatStopsAnsweringDarkensTheLockLeds) {
    Receiving w;
    w.start();
    w.receive();
    for (const char* op : {"Read", "Write"}) w.box->injectStatus(sim::FaultRule{op, 0, platform::FT_IO_ERROR, 0, 0});
    const std::string dead = vortle::box::BoxLink::Text(vortle::box::LinkFault::ChannelA);
    ASSERT_TRUE(w.ticksUntil([&] { return !w.notices().empty(); }, vortle::box::BoxLink::kFailedReadsForDeadBus + 2));
    for (int i = 0; i < 5; ++i) w.tick();
    ASSERT_EQ(w.notices().size(), 1u);
    EXPECT_EQ(w.notices()[0].text, dead);
    EXPECT_EQ(w.memoCount(dead), 1);
    w.expectNothingMeasured();
    w.quit();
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
    w.quit();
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
