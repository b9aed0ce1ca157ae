// The tester with its bus thread running: the window's thread makes no USB transfer, the window
// ends as it does without the thread, a second test is refused while one runs, and Quit ends a
// long test cleanly.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <fstream>
#include <functional>

#include "controls/RadioGroup.h"
#include "tests/support/BoxHold.h"
#include "tests/support/ServeUntil.h"
#include "tests/support/ThreadUsbTally.h"
#include "tests/tester/TesterTestSupport.h"

using namespace testertest;

namespace {

// The default Pro box with a Digole display and an OLED on the NIM bus.
std::string boxWithDisplays() {
    return defaultScenario() + R"(
[chip digoleM]
type = digole
bus = nim
[chip oled1M]
type = ssd1306
bus = nim
address = 0x78
)";
}

// The tester window on a simulated box, with or without its bus thread, its start-up listing
// done; USB traffic of the window's thread (this one) counted for the listing, then from its end.
struct Rig : boxtest::BoxInFolder {
    vortle::MainThreadCalls calls;
    std::unique_ptr<testsupport::ThreadUsbTally> tally;
    std::unique_ptr<tester::TForm1> frm;
    int ended = 0;
    std::uint64_t listingTransfers = 0;

    explicit Rig(bool busThread, const std::string& scenario = boxWithDisplays())
        : BoxInFolder((app(), scenario), freshFolder()) {
        tally = std::make_unique<testsupport::ThreadUsbTally>(*ftdi);
        frm = std::make_unique<tester::TForm1>(
            tester::TesterServices{tally.get(), &clock, &messages, folder, busThread ? &calls : nullptr});
        QObject::connect(frm.get(), &tester::TForm1::applicationEnded, [this] { ++ended; });
        frm->FormShow();
        EXPECT_TRUE(settle());
        listingTransfers = tally->transfers();
        tally->reset();
    }
    ~Rig() { frm.reset(); }

    template <class W>
    W* find(const char* name) const {
        W* w = frm->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Until the test and the probe under way have ended and all they handed over was shown.
    bool settle() {
        return testsupport::ServeUntil(calls, [this] {
            return !frm->testRunning() && !frm->busThread().Pending(tester::TForm1::kProbeJob);
        });
    }
    void writePicture() {
        std::ofstream out(folder + "/myQSL_262k with Digole command", std::ios::binary);
        for (std::size_t i = 0; i < tester::TForm1::kPictureBytes; ++i) out.put(static_cast<char>(i * 7 + 3));
    }

    // What the window shows: its title, log, messages, state, and every named control's state.
    std::vector<std::string> shown() const {
        std::vector<std::string> out{"title " + frm->windowTitle().toStdString()};
        for (const std::string& l : frm->memoLines()) out.push_back("memo " + l);
        for (const std::string& m : messages.texts()) out.push_back("message " + m);
        out.push_back("ended " + std::to_string(ended) + " size " + std::to_string(frm->width()) + "x" +
                      std::to_string(frm->height()));
        out.push_back("nim " + std::to_string(frm->nimState()) + " model " + std::to_string(frm->model()) +
                      " errors " + std::to_string(frm->i2cErrors()) + " gauge " +
                      frm->gaugeColour().name().toStdString() + " present " + std::to_string(frm->devicePresent()));
        for (QWidget* w : frm->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty()) continue;
            std::string s = w->objectName().toStdString() + (w->isEnabled() ? " on" : " off") +
                            (w->isVisibleTo(frm.get()) ? " shown" : " hidden");
            if (auto* l = qobject_cast<QLabel*>(w)) s += " text=" + l->text().toStdString();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) s += b->isChecked() ? " checked" : " unchecked";
            if (auto* p = qobject_cast<QProgressBar*>(w)) s += " value=" + std::to_string(p->value());
            if (auto* p = qobject_cast<tester::StatusLamp*>(w)) s += " lamp=" + std::to_string(int(p->state()));
            if (auto* g = qobject_cast<controls::TRadioGroup*>(w))
                s += " index=" + std::to_string(g->ItemIndex()) + " items=" + g->Items().join("|").toStdString();
            out.push_back(s);
        }
        return out;
    }
};

struct Operation {
    const char* what;
    std::function<void(Rig&)> act;
    // Whether it makes USB transfers (the watch's queue-status look makes none).
    bool transfers = true;
};

const Operation kOperations[] = {
    {"NIM bus set-up", [](Rig& r) { r.find<QPushButton>("NIM_I2CinitBtn")->click(); }},
    {"external bus set-up", [](Rig& r) { r.find<QPushButton>("Ext_I2CinitBtn")->click(); }},
    {"NIM test", [](Rig& r) { r.find<QPushButton>("TestNIMBtn")->click(); }},
    {"STV0910 set-up", [](Rig& r) { r.frm->InitSTV910BtnClick(); }},
    {"OLED on the NIM bus", [](Rig& r) { r.find<QPushButton>("TestOLED1MasterBtn")->click(); }},
    {"Digole on the NIM bus", [](Rig& r) { r.find<QPushButton>("TestDigoleMasterBtn")->click(); }},
    {"LNB A at 18 V", [](Rig& r) { r.find<controls::TRadioGroup>("RgLNB_2")->setItemIndex(2); }},
    {"TS1 LED on", [](Rig& r) { r.find<QCheckBox>("CBoxLedTS1")->setChecked(true); }},
    {"auxiliary line 3", [](Rig& r) { r.find<QCheckBox>("CBoxLed3")->setChecked(true); }},
    {"probe: channel B closed", [](Rig& r) { r.frm->Timer1Timer(); }, false},
    {"probe: channel B reopened", [](Rig& r) { r.frm->Timer1Timer(); }},
    {"probe: box unplugged", [](Rig& r) {
         r.box->unplug();
         r.frm->Timer1Timer();
     }, false},
    {"probe: box away", [](Rig& r) { r.frm->Timer1Timer(); }},
    {"probe: box back", [](Rig& r) {
         r.box->replug();
         r.frm->Timer1Timer();
     }},
};

}  // namespace

// The start-up listing, with the bus thread and without: it opens and closes the channels of the
// box (or ends the program when the library is missing) with no USB traffic on the window's
// thread with the thread, and leaves the window exactly the same.
TEST(TesterBusThread, StartUpListingLeavesTheWindowThreadOffTheBusAndShowsTheSame) {
    const struct {
        const char* what;
        std::string scenario;
        bool transfers;
    } cases[] = {
        {"four channels", boxWithDisplays(), true},
        {"library missing", defaultScenario() + "\n[fault]\nop = GetLibraryVersion\nchannel = any\nstatus = 18\n", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Rig inPlace(false, k.scenario);
        Rig threaded(true, k.scenario);
        if (k.transfers) {
            EXPECT_GT(inPlace.listingTransfers, 0u);
        }
        EXPECT_EQ(threaded.listingTransfers, 0u);
        EXPECT_EQ(inPlace.shown(), threaded.shown());
        EXPECT_EQ(threaded.ended, k.transfers ? 0 : 1);
    }
}

// Every operation, made with the bus thread and without: no USB traffic on the window's thread
// with it (all of it there without), and the window ends exactly the same.
TEST(TesterBusThread, OperationsLeaveTheWindowThreadOffTheBusAndShowTheSame) {
    Rig inPlace(false);
    Rig threaded(true);
    ASSERT_EQ(inPlace.shown(), threaded.shown());
    for (const Operation& op : kOperations) {
        op.act(inPlace);
        if (op.transfers) {
            EXPECT_GT(inPlace.tally->transfers(), 0u) << op.what << ": no bus work to move";
        }
        inPlace.tally->reset();

        op.act(threaded);
        ASSERT_TRUE(threaded.settle()) << op.what;
        EXPECT_EQ(threaded.tally->transfers(), 0u) << op.what;
        EXPECT_EQ(threaded.tally->controlRequests(), 0u) << op.what;
        threaded.tally->reset();
        EXPECT_EQ(inPlace.shown(), threaded.shown()) << op.what;
    }
    EXPECT_TRUE(threaded.messages.texts().empty());
}

// While a test runs, the panels' controls are disabled and further tests are refused; Quit stays
// available. When it ends, each control is back as the test left it.
TEST(TesterBusThread, SecondTestIsRefusedWhileOneRuns) {
    Rig r(true);
    r.find<QPushButton>("NIM_I2CinitBtn")->click();
    ASSERT_TRUE(r.settle());
    r.tally->reset();

    r.find<QPushButton>("TestNIMBtn")->click();
    for (const char* name : {"TestNIMBtn", "NIM_I2CinitBtn", "Ext_I2CinitBtn", "RgLNB_2", "CBoxLedTS1",
                             "TestDigoleMasterBtn", "Read_Aux_HighIO_Btn"})
        EXPECT_FALSE(r.find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(r.find<QWidget>("BtnQuit")->isEnabled());
    // Asked all the same (as a caller that skips the buttons would), they do nothing.
    r.frm->TestNIMBtnClick();
    r.frm->InitSTV910BtnClick();
    r.frm->TestDigoleMasterBtnClick();
    ASSERT_TRUE(r.settle());

    const auto memo = r.frm->memoLines();
    EXPECT_EQ(count(memo, "                          NIM  Test                           "), 1);
    EXPECT_EQ(count(memo, "            STV0910 Demodulator setup                         "), 1);
    EXPECT_EQ(count(memo, "DigoleMaster init is OK"), 0);
    EXPECT_EQ(r.tally->transfers(), 0u);
    for (const char* name : {"TestNIMBtn", "NIM_I2CinitBtn", "RgLNB_2", "TestDigoleMasterBtn"})
        EXPECT_TRUE(r.find<QWidget>(name)->isEnabled()) << name;
    // Not enabled by the set-up, it stays disabled.
    EXPECT_FALSE(r.find<QWidget>("Read_Aux_HighIO_Btn")->isEnabled());
}

// Quit during the picture: the picture stops, what the test logged is shown before Quit's own
// lines, the NIM is reset, every channel is closed and the program ends once.
TEST(TesterBusThread, QuitDuringThePictureEndsCleanly) {
    Rig r(true);
    r.frm->show();
    ASSERT_TRUE(r.settle());
    r.writePicture();
    r.find<QPushButton>("NIM_I2CinitBtn")->click();
    ASSERT_TRUE(r.settle());
    int resets = 0;
    // The window goes at once: the NIM reset comes with it hidden.
    bool shownAtReset = false;
    r.box->addResetObserver([&](bool asserted) {
        resets += asserted ? 1 : 0;
        shownAtReset = shownAtReset || (asserted && r.frm->isVisible());
    });
    // Well into the picture (each byte changes the pins many times), the bus thread stands still
    // until Quit is under way.
    testsupport::BoxHold hold(*r.box, 100000);
    r.find<QPushButton>("WritePicture24Btn")->click();
    ASSERT_TRUE(testsupport::ServeUntil(r.calls, [&] { return hold.holding(); }));
    r.calls.post([&] { hold.release(); });  // run by Quit while it waits for the bus thread

    r.find<QPushButton>("BtnQuit")->click();
    EXPECT_TRUE(hold.released);
    EXPECT_GT(r.frm->pictureBytesSent(), 0u);
    EXPECT_LT(r.frm->pictureBytesSent(), tester::TForm1::kPictureBytes);
    EXPECT_EQ(r.ended, 1);
    EXPECT_TRUE(r.frm->quitRequested());
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(shownAtReset);
    EXPECT_FALSE(r.frm->isVisible());
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(r.box->isOpen(c)) << c;
    EXPECT_TRUE(InOrder(r.frm->memoLines(), {"on \xC3\xA9" "crit les octets dans le Digole", "Digole PB sending picture: ",
                                             "I2C repeater OFF", "Led TS1 is OFF", "Led TS2 is OFF",
                                             "FT2232H  NIM I2C is closed"}));
    EXPECT_TRUE(r.messages.texts().empty());
}
