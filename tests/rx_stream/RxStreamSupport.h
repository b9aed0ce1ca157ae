// Helpers of the stream-intake and player tests of the receiver's window: the window on a
// simulated box with the local addresses the test chooses, a player library stand-in that records
// the calls made to it, a tap on the simulated box's stream source, a loopback datagram receiver
// and the main-thread serving that the synchronised calls of the stream thread need.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../receiver/ReceiverTestSupport.h"
#include "receiver/ReceiverServices.h"
#include "receiver/Measurement.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"
#include "tests/box/StreamTap.h"
#include "tests/mixer/FakeSoundOutputs.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/support/ScopedCurrentDir.h"

namespace rxstream {

using Bytes = std::vector<std::uint8_t>;

// Forgets what the player library stand-in recorded and was told (every window starts with it).
void ResetStub();

// The window on a simulated box (as rcvtest::Window, with the machine's local addresses and the
// player loader given by the test).
struct StreamWindow : rcvtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    rcvtest::FixedProcessList processes;
    std::unique_ptr<receiver::TfrmMain> frm;

    using Loader = std::function<bool(vortle::VlcLibrary&)>;
    StreamWindow(const std::string& scenario, std::vector<std::string> localAddresses, Loader loader)
        : rcvtest::SimulatedBox(scenario) {
        rcvtest::app();
        ResetStub();
        receiver::ReceiverServices s;
        s.ftdi = ftdi.get();
        s.clock = &clock;
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [localAddresses] { return localAddresses; };
        s.loadPlayerLibrary = std::move(loader);
        s.soundOutputs = std::make_shared<mixertest::FakeSoundOutputs>(mixertest::OneTestCard());
        frm = std::make_unique<receiver::TfrmMain>(s, std::vector<std::string>{});
    }
    ~StreamWindow() { frm.reset(); }

    template <class W>
    W* find(const char* name) const {
        return frm->findChild<W*>(name);
    }
    std::vector<std::string> memo() const { return frm->memoLines(); }
    // Start-up and first showing.
    void start() {
        ASSERT_EQ(frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
        frm->show();
        frm->tmrUpdate->stop();
        frm->TmrConstell->stop();
    }
    // Runs the calls the threads asked of the main thread, for at most `ms` of real time or until
    // done() holds.
    bool serveUntil(const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            frm->mainThreadCalls().serve();
            if (done()) return true;
            frm->mainThreadCalls().waitForWork(2000);
        }
        return done();
    }
    // One measurement tick of 200 ms.
    void tick() {
        clock.advance(200000);
        frm->measurement().AfficheMesures();
        frm->mainThreadCalls().serve();
    }
    // One measurement tick of 200 ms in which the stream thread takes the 200 ms of stream that a
    // box sends meanwhile: the box's clock moves on in steps no longer than the stream may lag
    // behind it, each once the stream thread has caught up with the step before (the channel's
    // stream up to the box's time and its queue read). False when the thread did not catch up
    // within 5 s of a step.
    bool tickWithStream() {
        const std::int64_t step = sim::SimBox::kLongestStreamLagMicros;
        for (std::int64_t moved = 0; moved < 200000; moved += step) {
            clock.advance(step);
            const bool caughtUp = serveUntil(
                [&] {
                    std::lock_guard<std::recursive_mutex> lock(box->mutex());
                    return box->streamLagMicros(1) < 1000 && box->streamQueue(0).size() < 8 * 1316;
                },
                5000);
            if (!caughtUp) return false;
        }
        frm->measurement().AfficheMesures();
        frm->mainThreadCalls().serve();
        return true;
    }
    // Ticks until done() holds, at most n.
    bool ticksUntil(const std::function<bool()>& done, int n) {
        for (int i = 0; i < n && !done(); ++i) tick();
        return done();
    }
    // The default carrier (1255000 kHz, 1500 kS/s, no LNB offset) entered in the tuning fields.
    void tuneToTheCarrier() {
        receiver::Tuning& t = frm->tuning();
        rcvtest::Enter(t.mskSymbolRate, "01500");
        rcvtest::Enter(t.MskLNBOffset, "00000000");
        rcvtest::Enter(t.mskFrequency, "01255000");
    }
    // Tuned to the default carrier, and ticked until the measurement loop released the stream
    // thread (at most 40 ticks). True when it did.
    bool tuneAndRelease() {
        tuneToTheCarrier();
        return ticksUntil([&] { return frm->state().TSThreadRunning.load(); }, 40);
    }
};

// The operator's click on a control: a left button pressed and released at its centre.
void Click(QWidget* w);
// The window's service analysis switched on by the operator (its switch off first when it is
// on), the stream thread running and locked, and the analysis ring holding the whole blocks of
// `ts` that it takes.
void FillAnalysisRing(StreamWindow& w, const Bytes& ts);

// ---- the player library stand-in ----

struct StubPlayer {
    std::vector<std::string> calls;
    int isPlayingAnswers = 2;  // how many times is_playing answers 1 after a stop (-1: always)
    int width = 0, height = 0;
    int mute = 0;
    int volume = -1;  // the last volume set (-1: none)
    int videoTrack = -1, audioTrack = -1;
    std::string aspect;  // "" : none (null)
    float inputBitrate = 0;
    bool failInstance = false;
    std::vector<std::string> missing;  // names the stand-in does not export
    bool playing = false;
};

StubPlayer& Stub();
// Binds the stand-in (a resolver over the names it exports).
bool BindStub(vortle::VlcLibrary& lib);
// The calls recorded from the index-th on.
std::vector<std::string> CallsFrom(std::size_t index);

// ---- loopback datagrams, the simulated box's stream, the current directory ----

using testsupport::FreeLoopbackPort;
using testsupport::LoopbackCollector;
using boxtest::TapSource;
using testsupport::ScopedCurrentDir;

Bytes ReadFile(const std::string& path);

// A folder of its own under the system's temporary folder (other runs of the same test may be
// going on at the same time), removed with the object.
struct TempWorkFolder {
    TempWorkFolder();
    ~TempWorkFolder();
    std::string path;
};
// The recordings (".TS" files) in a folder.
std::vector<std::string> TsFilesIn(const std::string& dir);

}  // namespace rxstream
