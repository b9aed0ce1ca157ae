// The receive path's measurement tick with the scanner's bus thread running for real: while the
// lock is found, kept, lost and absent, the window's thread makes no USB transfer for it, and the
// ticks leave the panels, the lamps, the lines and the chip as the same ticks made in place leave
// them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/instruments/Gauges.h"
#include "scanner/DebugPanel.h"
#include "scanner/ReceivePanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/BusJobs.h"
#include "tests/support/ThreadUsbTally.h"

namespace {

using scanner::ReceiveLamp;
using scanner::ReceiveMeasurement;

// What the ticks left: every label and bar of the measurement, derotator, extra and debug panels
// (by object name), the lamps, the lines the loop emitted, what it asked of the stream thread and
// the player, and the chip's writes.
struct Seen {
    std::map<std::string, std::string> shown;
    std::vector<std::string> lines;
    int releases = 0, holds = 0, reSearches = 0;
    std::vector<sim::SimDemodulator::Write> writes;
    bool operator==(const Seen&) const = default;
};

struct TickedWindow : boxtest::SimulatedBox {
    testsupport::ThreadUsbTally usb{*ftdi};
    platform::RecordingMessageSink messages;
    std::string folder = boxtest::freshFolder();
    std::unique_ptr<scanner::TfrmMain> frm;
    Seen seen;
    std::uint32_t bytes = 0;
    long windowUsb = 0;  // the window's thread's USB transfers during the ticks

    TickedWindow(bool busThread, bool panels) : SimulatedBox(sim::Scenario::builtinText("default")) {
        // No test station and no first preset: the test tunes.
        std::ofstream(folder + "/Scan&Vortle.ini")
            << "[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=none\n";
        frm = scannertest::makeWindow(usb, clock, messages, folder, busThread);
        if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run) return;
        frm->show();
        frm->AfficheMesuresTmr->stop();  // ticked by hand
        frm->state().UdpOutputOn = false;
        ReceiveMeasurement& r = m();
        r.hooks.releaseStreamThread = [this](const auto&) { return ++seen.releases, true; };
        r.hooks.holdStreamThread = [this] { return ++seen.holds, true; };
        r.hooks.streamByteTotal = [this] { return bytes; };
        r.hooks.playerPlaying = [] { return false; };
        // What the tick asks of the receive path's tuning and loop settings is theirs (they write
        // the chip on this thread): the search again that a lost lock asks for, the carrier-loop
        // presets of a DVB-S2 MODCOD and the loop coefficients read back with it, counted here.
        QObject::disconnect(&r, &ReceiveMeasurement::reSearchWanted, frm.get(), nullptr);
        QObject::connect(&r, &ReceiveMeasurement::reSearchWanted, [this] { ++seen.reSearches; });
        QObject::disconnect(&r, &ReceiveMeasurement::pllCorrectionPresets, frm->receivePanel(), nullptr);
        QObject::connect(&r, &ReceiveMeasurement::pllCorrectionPresets, [this](const vortle::display::CarrierLoopPresets& p) {
            seen.lines.push_back("presets: " + std::to_string(p.qpsk));
        });
        QObject::disconnect(frm->debugPanel(), &scanner::DebugPanel::s2LoopsRead, frm->receivePanel(), nullptr);
        auto line = [this](const char* kind) {
            return [this, kind](const QString& l) { seen.lines.push_back(kind + l.toStdString()); };
        };
        QObject::connect(&r, &ReceiveMeasurement::debugLine, line("debug: "));
        QObject::connect(&r, &ReceiveMeasurement::logLine, line("log: "));
        QObject::connect(&r, &ReceiveMeasurement::stationLine, line("station: "));
        QObject::connect(&r, &ReceiveMeasurement::puncturesRead, line("PRVIT: "));
        QObject::connect(frm->debugPanel(), &scanner::DebugPanel::s2LoopsRead,
                         [this](const scanner::S2LoopReadback&) { seen.lines.push_back("s2 loops read"); });
        if (panels) {
            frm->receivePanel()->controlValues().debugVisible = true;
            r.ExtraReadouts->show();
            r.PanelDerotator->show();
        } else {
            r.PanelDerotator->hide();
        }
    }
    bool ready() const { return frm && frm->hardware() && frm->busWorker(); }
    ReceiveMeasurement& m() { return *frm->receiveMeasurement(); }
    bool locked() { return m().lampOn(ReceiveLamp::LockDefinitif); }
    bool streaming() { return m().lampOn(ReceiveLamp::GetTsThreadOn); }

    void tune(std::uint32_t kHz, std::uint32_t srKs) {
        const std::string noOffset = "00000000";
        frm->receivePanel()->DetectStation(kHz, srKs, &noOffset);
        demod()->clearWriteLog();  // the tuning's writes are not the ticks'
    }
    // One tick 200 ms after the last, its reading made and shown (and any wait it posted done).
    bool tick() {
        clock.advance(200000);
        if (m().lockState().TSThreadReleased) bytes += 5000;
        usb.reset();
        m().AfficheMesuresP2();
        const bool done = testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance());
        windowUsb += static_cast<long>(usb.transfers());
        return done;
    }

    Seen after() {
        Seen s = seen;
        ReceiveMeasurement& r = m();
        auto labels = [&s](QWidget* under) {
            for (QLabel* l : under->findChildren<QLabel*>())
                if (!l->objectName().isEmpty())
                    s.shown[l->objectName().toStdString()] =
                        l->text().toStdString() + (l->isVisibleTo(under) ? "" : " (hidden)");
            for (QSlider* b : under->findChildren<QSlider*>())
                if (!b->objectName().isEmpty()) s.shown[b->objectName().toStdString()] = std::to_string(b->value());
            for (instruments::TProgressBar* g : under->findChildren<instruments::TProgressBar*>())
                s.shown[g->objectName().toStdString()] = std::to_string(g->Position());
            for (instruments::TAngularGauge* g : under->findChildren<instruments::TAngularGauge*>())
                s.shown[g->objectName().toStdString()] =
                    std::to_string(g->Position()) + " of " + std::to_string(g->PositionMax());
        };
        labels(r.panel());
        labels(r.PanelDerotator);
        labels(r.ExtraReadouts);
        labels(frm->debugPanel());
        for (int l = 0; l < static_cast<int>(ReceiveLamp::Count); ++l)
            s.shown["lamp " + std::to_string(l)] = std::to_string(r.lampImage(static_cast<ReceiveLamp>(l))->Tag());
        for (controls::TzLed* led : {r.zLedCarrier, r.zLedSync, r.zLedTSdataStatus})
            s.shown[led->objectName().toStdString()] = std::to_string(static_cast<int>(led->LEDColor()));
        s.shown["DVB-S counter types shown"] = std::to_string(r.ErrTypeGroupDVBS->isVisibleTo(r.panel()));
        s.shown["DVB-S2 counter types shown"] = std::to_string(r.ErrTypeGroupDVBS2->isVisibleTo(r.panel()));
        s.writes = demod()->writeLog();
        return s;
    }
};

struct Carrier {
    const char* name;
    std::uint32_t kHz, srKs;
    bool panels;  // the debug view, the extra panel and the derotator panel shown
    std::vector<std::string> lines;  // lines the ticks are to emit among others
};

// The ticks of one run: on the carrier until the lock is found and the stream thread released,
// then locked; then tuned where no carrier is until the lock is lost and the thread held, then
// with no lock. (On the bus thread the stream thread's lamp follows the waits a tick later.)
Seen run(TickedWindow& w, const Carrier& c, std::string& failed) {
    w.tune(c.kHz, c.srKs);
    for (int i = 0; i < 12; ++i)
        if (!w.tick()) failed = "a tick's reading did not end";
    if (!w.locked() || !w.streaming()) failed = "the lock was not found";
    w.tune(1300000, c.srKs);
    for (int i = 0; i < 12; ++i)
        if (!w.tick()) failed = "a tick's reading did not end";
    if (w.locked() || w.streaming()) failed = "the lock was not lost";
    return w.after();
}

class ScannerTickOnBusThread : public ::testing::TestWithParam<Carrier> {};

TEST_P(ScannerTickOnBusThread, NoUsbOnTheWindowsThreadAndTheSameDisplaysAsInPlace) {
    const Carrier& c = GetParam();
    Seen expected, got;
    {
        TickedWindow inPlace(false, c.panels);
        ASSERT_TRUE(inPlace.ready());
        ASSERT_FALSE(inPlace.frm->busWorker()->Threaded());
        std::string failed;
        expected = run(inPlace, c, failed);
        ASSERT_EQ(failed, "");
        // The scene crossed what it is meant to: the thread released and held, a search asked.
        EXPECT_GE(expected.releases, 1);
        EXPECT_GE(expected.holds, 1);
        EXPECT_GE(expected.reSearches, 1);
        EXPECT_GT(inPlace.windowUsb, 0) << "in place the window's thread reads the box";
        for (const std::string& l : c.lines)
            EXPECT_NE(std::find(expected.lines.begin(), expected.lines.end(), l), expected.lines.end()) << l;
    }
    TickedWindow threaded(true, c.panels);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    std::string failed;
    got = run(threaded, c, failed);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(threaded.windowUsb, 0) << "the tick used the bus on the window's thread";
    EXPECT_EQ(got.lines, expected.lines);
    for (const auto& [name, text] : expected.shown) {
        const auto g = got.shown.find(name);
        EXPECT_TRUE(g != got.shown.end() && g->second == text)
            << name << ": " << (g == got.shown.end() ? "(none)" : g->second) << " instead of " << text;
    }
    EXPECT_EQ(got.shown.size(), expected.shown.size());
    EXPECT_EQ(got.writes, expected.writes);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Carriers, ScannerTickOnBusThread,
                         ::testing::Values(
                             // DVB-S 3/4 with no panel shown.
                             Carrier{"dvbs", 1255000, 1500, false, {}},
                             // DVB-S2 8PSK 2/3 with the debug view (LDPC switch, FEC values, MODCOD,
                             // delineator read-backs) and the extra and derotator panels.
                             Carrier{"dvbs2_panels", 1268000, 2000, true,
                                     {"debug: Set registres des fec DVBS2 du STV0910 tous \xC3\xA0 ON => MODCOSLST=$00",
                                      "debug: lecture du registre PRVIT fait par GetSTV0903 fec values",
                                      "debug: affichage du FEC, modcod et roll off", "s2 loops read"}}),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });

// The window goes while a tick's reading waits behind other bus work: the bus thread ends before
// the box and the stream thread go, and the reading is never shown.
TEST(ScannerTickOnBusThread, AReadingStillQueuedWhenTheWindowGoesIsDropped) {
    TickedWindow w(true, true);
    ASSERT_TRUE(w.ready());
    w.tune(1255000, 1500);
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        ASSERT_TRUE(gate.reached());
        w.clock.advance(200000);
        w.m().AfficheMesuresP2();
        EXPECT_TRUE(w.frm->busWorker()->Pending(ReceiveMeasurement::kTickReadJob));
    }
    w.frm.reset();
    vortle::MainThreadCalls::instance().serve();
}

}  // namespace
