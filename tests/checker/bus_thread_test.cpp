// The checker's hardware test with its bus thread: the window's thread makes no USB transfer and
// ends as it does without the thread, the test shows its progress and refuses a second run while
// it goes on, and closing the window during it stops it at its next step.
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

#include "sim/chips/SimDemodulator.h"
#include "tests/checker/CheckerTestSupport.h"
#include "tests/support/BoxHold.h"
#include "tests/support/ServeUntil.h"
#include "tests/support/ThreadUsbTally.h"

using namespace checkertest;

namespace {

// The checker on a simulated box, with or without its bus thread; USB traffic of the window's
// thread (this one) counted. Its sound output has no volume control: the machine's mixer, which
// a play changes, stays out of what two windows show.
struct Rig {
    vortle::MainThreadCalls calls;
    std::unique_ptr<testsupport::ThreadUsbTally> tally;
    Checker c;

    Rig(bool busThread, const std::string& scenario, platform::MessageSink* messages = nullptr)
        : c(scenario, {{"Test card", 2, false}}, {}, [this, busThread, messages](checker::CheckerServices& s) {
              tally = std::make_unique<testsupport::ThreadUsbTally>(*s.ftdi);
              s.ftdi = tally.get();
              if (busThread) s.calls = &calls;
              if (messages) s.messages = messages;
          }) {}

    // Until the hardware test has ended and all it handed over was shown.
    bool settle() {
        return testsupport::ServeUntil(calls, [this] { return !c.frm->checkRunning(); });
    }

    // What the window shows and decided: its log, messages, lamps, NIM name, whether it may be
    // shown and the program ended.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const std::string& l : c.memo()) out.push_back("memo " + l);
        for (const auto& e : c.messages.entries())
            out.push_back("message " + e.text + " kind " + std::to_string(int(e.kind)));
        for (const char* l : {"Led1", "Led2", "Led3", "Led4", "Led5"})
            out.push_back(std::string(l) + " " + std::to_string(int(c.lamp(l))));
        out.push_back("nim " + c.find<QLabel>("NimNameTxt")->text().toStdString() + " state " +
                      std::to_string(int(c.frm->nimState())) + " crystal " + std::to_string(c.frm->demodCrystal()));
        out.push_back("button " + std::to_string(c.find<QPushButton>("TestPCIcardBtn")->isEnabled()));
        out.push_back("may show " + std::to_string(c.frm->mayShow()) + " hidden " +
                      std::to_string(c.frm->isHidden()) + " size " + std::to_string(c.frm->width()) + "x" +
                      std::to_string(c.frm->height()) + " ended " + std::to_string(c.ended));
        return out;
    }
};

std::string boxAbsent() {
    std::string s = defaultScenario();
    s.insert(s.find("[box]") + 5, "\nunplug_at_ms = 0\n");
    return s;
}

std::string channelBHeld() {
    std::string s = scenarioFile("checker-held-channels.scenario");
    s.replace(s.find("held = A, B"), 11, "held = B");
    return s;
}

sim::SimDemodulator& demod(Checker& c) { return *dynamic_cast<sim::SimDemodulator*>(c.box->chip("demod")); }

}  // namespace

// A full check, one with the box absent (the program ends at once) and one with channel B held by
// another program (the program ends, the check goes on): with the bus thread the window's thread
// makes no USB transfer, and the window ends exactly as without the thread.
TEST(CheckerBusThread, ChecksLeaveTheWindowThreadOffTheBusAndShowTheSame) {
    const struct {
        const char* what;
        std::string scenario;
        int ended;
        bool transfers;
    } cases[] = {
        {"simulated box", defaultScenario(), 0, true},
        {"box absent", boxAbsent(), 1, false},
        {"channel B held", channelBHeld(), 1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Rig inPlace(false, k.scenario);
        Rig threaded(true, k.scenario);
        for (Rig* r : {&inPlace, &threaded}) {
            r->c.clock.advance(1000);
            r->c.frm->TestUSBcard();
            ASSERT_TRUE(r->settle());
        }
        if (k.transfers) {
            EXPECT_GT(inPlace.tally->transfers(), 0u) << "no bus work to move";
        }
        EXPECT_EQ(threaded.tally->transfers(), 0u);
        EXPECT_EQ(threaded.tally->controlRequests(), 0u);
        EXPECT_EQ(threaded.c.ended, k.ended);
        EXPECT_EQ(inPlace.shown(), threaded.shown());
    }
}

// Held in the middle of the check (at the NIM reset of the demodulator detection), the window
// already shows the steps done, its test button is disabled and a second check is refused; once
// the check ends the button is back and one check's lines are shown.
TEST(CheckerBusThread, CheckShowsItsProgressAndRefusesASecondOneMeanwhile) {
    Rig r(true, defaultScenario());
    testsupport::BoxHold hold(*r.c.box, testsupport::BoxHold::AtNimReset{});
    r.c.find<QPushButton>("TestPCIcardBtn")->click();
    ASSERT_TRUE(testsupport::ServeUntil(r.calls, [&] {
        return hold.holding() && count(r.c.memo(), "------ NIM and Demodulator detection  ------") == 1;
    }));
    EXPECT_TRUE(InOrder(r.c.memo(), {"DLL detection", "For I2C, we will use this device", "I2C controler INIT OK"}));
    EXPECT_EQ(r.c.lamp("Led3"), checker::StatusLamp::State::Green);
    EXPECT_FALSE(r.c.find<QPushButton>("TestPCIcardBtn")->isEnabled());
    r.c.frm->TestUSBcard();  // as a caller that skips the button would
    hold.release();
    ASSERT_TRUE(r.settle());

    const auto memo = r.c.memo();
    EXPECT_EQ(count(memo, "DLL detection"), 1);
    // A second check would have found channel A open: no such line, lamp 2 red.
    EXPECT_EQ(count(memo, "For I2C, we will use this device"), 1);
    EXPECT_EQ(r.c.lamp("Led2"), checker::StatusLamp::State::Green);
    EXPECT_EQ(count(memo, "LNA not found "), 1);
    EXPECT_TRUE(r.c.find<QPushButton>("TestPCIcardBtn")->isEnabled());
    EXPECT_EQ(r.tally->transfers(), 0u);
}

// The window closed while the check is held in the demodulator detection: the close waits for
// that step, the check makes no further step (the demodulator's list is never written), the
// channels are closed once the bus thread has ended, and nothing is shown or reported after.
TEST(CheckerBusThread, ClosingDuringTheCheckStopsItAtItsNextStep) {
    Rig r(true, defaultScenario());
    // The close's reset restores the demodulator's defaults: its registers are read as it comes.
    int resets = 0;
    std::uint8_t atLastReset = 0;
    r.c.box->addResetObserver([&](bool asserted) {
        if (!asserted) return;
        ++resets;
        atLastReset = demod(r.c).reg(0xF253);
    });
    const std::uint8_t before = demod(r.c).reg(0xF253);
    ASSERT_NE(before, 0x18);
    testsupport::BoxHold hold(*r.c.box, testsupport::BoxHold::AtNimReset{});
    r.c.frm->TestUSBcard();
    ASSERT_TRUE(testsupport::ServeUntil(r.calls, [&] { return hold.holding(); }));
    r.calls.post([&] { hold.release(); });  // run by the close while it waits for the bus thread

    r.c.frm.reset();
    EXPECT_TRUE(hold.released);
    EXPECT_EQ(atLastReset, before);
    EXPECT_FALSE(r.c.box->isOpen(0));
    EXPECT_FALSE(r.c.box->isOpen(1));
    EXPECT_EQ(resets, 2);  // the detection's, then the close's
    EXPECT_TRUE(r.c.texts().empty());
    EXPECT_EQ(r.c.ended, 0);
}

// All tests in a row: the media steps follow the hardware test's end, so with the bus thread its
// start (which clears the log) does not wipe their lines and the window ends as without the thread.
TEST(CheckerBusThread, AllTestsRunTheMediaStepsAfterTheHardwareTest) {
    Rig inPlace(false, defaultScenario());
    Rig threaded(true, defaultScenario());
    for (Rig* r : {&inPlace, &threaded}) {
        r->c.frm->DoAllTests();
        ASSERT_TRUE(r->settle());
    }
    EXPECT_TRUE(InOrder(threaded.c.memo(),
                        {"LNA not found ", "\"VortleQSL.jpg\" is missing from the working folder " + threaded.c.folder}));
    EXPECT_EQ(inPlace.shown(), threaded.shown());
    EXPECT_EQ(threaded.tally->transfers(), 0u);
}

// A message box that stays open until the box's NIM bus moves or a while has passed.
class SlowMessageBox final : public platform::MessageSink {
public:
    void watch(sim::SimBox& box) {
        box.addGpioObserver([this](int bridge, sim::GpioPort, std::uint8_t, std::uint8_t) {
            if (bridge == 0 && open_) ++movedWhileOpen;
        });
    }
    void show(const std::string& text, platform::MessageKind) override {
        texts.push_back(text);
        open_ = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (movedWhileOpen == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        open_ = false;
    }
    std::vector<std::string> texts;
    std::atomic<int> movedWhileOpen{0};

private:
    std::atomic<bool> open_{false};
};

// With channel B held, the check's message comes before its I2C set-up: as on the window's thread,
// the check goes on only once the message was closed.
TEST(CheckerBusThread, CheckWaitsForItsMessageToBeClosed) {
    SlowMessageBox box;
    Rig threaded(true, channelBHeld(), &box);
    box.watch(*threaded.c.box);
    threaded.c.frm->TestUSBcard();
    ASSERT_TRUE(threaded.settle());
    EXPECT_EQ(box.texts, (std::vector<std::string>{"FT2232H has bad device B parameters. use FTprog to reprogram it"}));
    EXPECT_EQ(box.movedWhileOpen, 0);
    EXPECT_EQ(count(threaded.c.memo(), "I2C controler INIT OK"), 1);
}
