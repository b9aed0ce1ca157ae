// The scanner's start-up with its bus thread: the box is brought up on a thread of its own while
// the window's thread serves its events and shows the start-up's progress; the window, the log, the
// message boxes and the chip end as after a start-up made in place, with no USB transfer on the
// window's thread, also when the start-up quits; a quit asked meanwhile ends the program once the
// start-up is over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controls/QuitSignals.h"
#include "controls/StartupProgress.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ServeUntil.h"
#include "tests/support/ThreadUsbTally.h"

namespace {

using scanner::TfrmMain;

// Message boxes as shown, and how many of them were shown off the thread that made the sink.
class ThreadMessages final : public platform::MessageSink {
public:
    void show(const std::string& text, platform::MessageKind) override { add(text); }
    void notify(const std::string& text, platform::MessageKind) override { add(text); }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    int offThread() const { return offThread_; }

private:
    void add(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
        if (std::this_thread::get_id() != thread_) ++offThread_;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    int offThread_ = 0;
    const std::thread::id thread_ = std::this_thread::get_id();
};

// The window over a simulated box, the USB traffic of the window's thread (this one) counted.
struct CountedWindow : boxtest::SimulatedBox {
    ThreadMessages messages;
    std::string folder = boxtest::freshFolder();
    testsupport::ThreadUsbTally usb{*ftdi};
    std::unique_ptr<TfrmMain> frm;
    CountedWindow(const std::string& scenario, bool busThread) : SimulatedBox(scenario) {
        frm = scannertest::makeWindow(usb, clock, messages, folder, busThread);
    }
};

// What a start-up leaves: the result, the window's names and read-backs, the log, the message
// boxes, the chip's writes and whether the box is still held.
struct EndState {
    TfrmMain::StartResult result = TfrmMain::StartResult::Quit;
    std::string nimName, boxName, synthesiser, gencfg;
    std::vector<std::string> memo, messages;
    std::vector<sim::SimDemodulator::Write> writes;
    bool boxOpen = false, visible = false;
    bool operator==(const EndState&) const = default;
};

EndState endState(CountedWindow& w, TfrmMain::StartResult result) {
    EndState e;
    e.result = result;
    TfrmMain& f = *w.frm;
    e.nimName = f.ScanNimNameTxt->text().toStdString();
    e.boxName = f.MiniVortlexNameTxt->text().toStdString();
    e.synthesiser = f.sweepPanel()->ScanPanelDebug->ScanSyntheziserName->text().toStdString();
    e.gencfg = f.debugPanel()->GENCFGtxt->text().toStdString();
    for (const QString& l : f.ScanMemo1->Lines().Strings()) e.memo.push_back(l.toStdString());
    e.messages = w.messages.texts();
    if (sim::SimDemodulator* d = w.demod()) e.writes = d->writeLog();
    e.boxOpen = w.box->isOpen(0);
    e.visible = f.isVisible();
    return e;
}

const char* kDualPath = "[chip demod]\ntype = stv0910\naddress = 0xD2\n[chip tuner]\ntype = stv6120\nbehind = demod\n";

TEST(ScannerStartUpThread, EndsAsAStartUpInPlaceWithNoTransferOnTheWindowsThread) {
    struct Case {
        const char* name;
        std::string scenario;
        TfrmMain::StartResult result;
    };
    const Case cases[] = {
        {"default box", sim::Scenario::builtinText("default"), TfrmMain::StartResult::Run},
        {"pro2 box", std::string("[box]\nmodel = pro2\n") + kDualPath, TfrmMain::StartResult::Run},
        {"no chip answers", "[box]\nmodel = pro\n", TfrmMain::StartResult::Quit},
        {"channels held", "[box]\nmodel = pro\n[bridge]\nheld = A, B\n[bridge]\nheld = A, B\n",
         TfrmMain::StartResult::Quit},
        {"board refused by the gate", "[box]\nmodel = v1\n[chip demod]\ntype = stv0903\n", TfrmMain::StartResult::Quit},
        {"hardware incompatible", std::string("[box]\nmodel = v1\n") + kDualPath, TfrmMain::StartResult::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedWindow here(c.scenario, false);
        const EndState expected = endState(here, here.frm->FormCreate());
        EXPECT_EQ(expected.result, c.result);
        ASSERT_GT(here.usb.transfers(), 0u);  // in place: all of it on this thread

        CountedWindow elsewhere(c.scenario, true);
        const EndState got = endState(elsewhere, elsewhere.frm->FormCreate());
        EXPECT_EQ(elsewhere.usb.transfers(), 0u) << "the start-up used the bus on the window's thread";
        EXPECT_EQ(elsewhere.messages.offThread(), 0) << "a message box was shown off the window's thread";
        EXPECT_FALSE(elsewhere.frm->startingUp());
        EXPECT_EQ(got.memo, expected.memo);
        EXPECT_EQ(got.messages, expected.messages);
        EXPECT_EQ(got.writes, expected.writes);
        EXPECT_EQ(got, expected);
        if (c.result == TfrmMain::StartResult::Run) {
            ASSERT_NE(elsewhere.frm->busWorker(), nullptr);
            EXPECT_TRUE(elsewhere.frm->busWorker()->Threaded());
        }
    }
}

// The program's start-up (scanner/main.cpp): StartUp, the window shown in `done`, the quit signals
// taken from then on; this thread serves the start-up's calls and its events as the program's
// loop does until `over` holds, `turn` running at each turn.
struct ProgramRun {
    CountedWindow& w;
    controls::QuitOnSignals quitSignals;
    std::optional<TfrmMain::StartResult> result;
    std::uint64_t transfersAtEnd = 0;
    explicit ProgramRun(CountedWindow& window) : w(window) {
        quitSignals.setQuit([this] { w.frm->btnExitClick(); });
        QObject::connect(w.frm.get(), &TfrmMain::quitAsked, &quitSignals, &controls::QuitOnSignals::Request);
    }
    bool run(const std::function<bool()>& over, const std::function<void()>& turn = {}) {
        w.frm->StartUp([this](TfrmMain::StartResult r) {
            result = r;
            transfersAtEnd = w.usb.transfers();
            if (r != TfrmMain::StartResult::Run) return;
            w.frm->show();
            quitSignals.WindowRunning();
        });
        // The window's events and the test's own turn between the calls served.
        return testsupport::ServeUntil(
            vortle::MainThreadCalls::instance(),
            [&] {
                QCoreApplication::processEvents();
                if (turn) turn();
                return over();
            },
            std::chrono::seconds(60));
    }
};

TEST(ScannerStartUpThread, TheWindowsThreadServesItsEventsAndShowsTheProgressMeanwhile) {
    CountedWindow w(sim::Scenario::builtinText("default"), true);
    ProgramRun p(w);
    testsupport::ProgressWatch seen([&] { return w.frm->startingUp(); });
    ASSERT_TRUE(p.run([&] { return p.result.has_value(); }, [&] { seen.look(w.frm->startupProgress()); }));
    EXPECT_EQ(*p.result, TfrmMain::StartResult::Run);
    EXPECT_EQ(p.transfersAtEnd, 0u);
    EXPECT_GT(w.box->mpsse(0).traffic().reads, 500u);
    EXPECT_GT(seen.turnsDuring, 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.title, "Scan&Vortle");
    EXPECT_GE(seen.passedMost, scanner::ScannerStartup::kSteps / 2);
    // The step shown is a line of the log, as it goes.
    EXPECT_GT(seen.steps.size(), 3u);
    std::vector<std::string> memo;
    for (const QString& l : w.frm->ScanMemo1->Lines().Strings()) memo.push_back(l.toStdString());
    EXPECT_EQ(seen.unlogged(memo), std::vector<std::string>{});
    // At the end the display is gone and the window shown.
    EXPECT_EQ(w.frm->startupProgress(), nullptr);
    EXPECT_TRUE(w.frm->isVisible());
}

// A quit asked while the box is brought up (a signal, the progress display closed) lets the
// start-up end with nothing cut, then ends the program through the Quit button's shut-down; a
// window destroyed meanwhile waits for the start-up and lets the box go.
TEST(ScannerStartUpThread, AQuitAskedDuringTheStartUpIsTakenOnceItIsOver) {
    CountedWindow plain(sim::Scenario::builtinText("default"), false);
    ASSERT_EQ(plain.frm->FormCreate(), TfrmMain::StartResult::Run);
    const std::vector<sim::SimDemodulator::Write> startUpWrites = plain.demod()->writeLog();
    ASSERT_FALSE(startUpWrites.empty());

    enum class Ask { Signal, DisplayClosed, WindowDestroyed };
    const std::pair<const char*, Ask> cases[] = {
        {"SIGTERM", Ask::Signal}, {"display closed", Ask::DisplayClosed}, {"window destroyed", Ask::WindowDestroyed}};
    for (const auto& [name, ask] : cases) {
        SCOPED_TRACE(name);
        CountedWindow w(sim::Scenario::builtinText("default"), true);
        ProgramRun p(w);
        ASSERT_TRUE(p.quitSignals.installed());
        bool asked = false, askedDuringStartUp = false;
        const bool ended = p.run([&] { return !w.frm || w.frm->state().Destroyed; }, [&] {
            controls::StartupProgress* d = w.frm ? w.frm->startupProgress() : nullptr;
            if (asked || !d || d->passed() < 3) return;
            asked = true;
            askedDuringStartUp = w.frm->startingUp();
            switch (ask) {
            case Ask::Signal:
                std::raise(SIGTERM);
                break;
            case Ask::DisplayClosed:
                d->close();
                break;
            case Ask::WindowDestroyed:
                w.frm.reset();
                break;
            }
        });
        ASSERT_TRUE(asked);
        EXPECT_TRUE(askedDuringStartUp);
        ASSERT_TRUE(ended);
        // The start-up ran to its end: every write of a start-up, in order, before the shut-down's.
        const std::vector<sim::SimDemodulator::Write>& writes = w.demod()->writeLog();
        ASSERT_GE(writes.size(), startUpWrites.size());
        EXPECT_TRUE(std::equal(startUpWrites.begin(), startUpWrites.end(), writes.begin()));
        // Then the shut-down, once: the window gone, the box let go.
        if (w.frm) {
            EXPECT_EQ(p.result, TfrmMain::StartResult::Run);
            EXPECT_FALSE(w.frm->isVisible());
        }
        EXPECT_FALSE(w.box->isOpen(0));
    }
}

}  // namespace
