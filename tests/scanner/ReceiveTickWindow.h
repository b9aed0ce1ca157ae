// The scanner's window on the simulated box with its receive path ticked by hand, with or without
// its bus thread, and what the ticks left on its panels, lamps, lines and chip: the fixture of the
// tests that compare the receive path's work on the bus thread with the same work made in place.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/RadioGroup.h"
#include "controls/instruments/Gauges.h"
#include "controls/zcMemo.h"
#include "scanner/DebugPanel.h"
#include "scanner/ReceivePanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/BusJobs.h"
#include "tests/support/ThreadUsbTally.h"
#include "tests/support/ThreadWaitTally.h"

namespace scannertest {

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
    testsupport::ThreadWaitTally waits{clock};  // the window's thread's
    platform::RecordingMessageSink messages;
    std::string folder = boxtest::freshFolder();
    std::unique_ptr<scanner::TfrmMain> frm;
    Seen seen;
    std::uint32_t bytes = 0;
    long windowUsb = 0;  // the window's thread's USB transfers during the ticks

    // No test station and no first preset: the test tunes.
    static constexpr const char* kNoStation =
        "[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=none\n";

    // ownSearchAgain: the search again that a lost lock asks for is the window's own (made by the
    // receive tuning); otherwise it is only counted. `ini`: the settings file it starts with;
    // `showing`, when given, shows the window in place of show().
    TickedWindow(bool busThread, bool panels, bool ownSearchAgain = false, const std::string& ini = kNoStation,
                 const std::function<void(TickedWindow&)>& showing = {})
        : SimulatedBox(sim::Scenario::builtinText("default")) {
        std::ofstream(folder + "/Scan&Vortle.ini") << ini;
        frm = scannertest::makeWindow(usb, waits, messages, folder, busThread);
        if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run) return;
        if (showing) {
            showing(*this);
        } else {
            // Shown, and its first showing's tuning made (on the bus thread, when there is one)
            // and shown.
            frm->show();
            EXPECT_TRUE(testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()));
        }
        frm->AfficheMesuresTmr->stop();  // ticked by hand
        frm->state().UdpOutputOn = false;
        ReceiveMeasurement& r = m();
        r.hooks.releaseStreamThread = [this](const auto&) { return ++seen.releases, true; };
        r.hooks.holdStreamThread = [this] { return ++seen.holds, true; };
        r.hooks.streamByteTotal = [this] { return bytes; };
        r.hooks.playerPlaying = [] { return false; };
        // What the tick asks of the receive path's loop settings: the carrier-loop presets of a
        // DVB-S2 MODCOD (made, and counted here) and the loop coefficients read back with it
        // (counted here only); the search again that a lost lock asks for too, unless it is the
        // window's own.
        if (!ownSearchAgain) QObject::disconnect(&r, &ReceiveMeasurement::reSearchWanted, frm.get(), nullptr);
        QObject::connect(&r, &ReceiveMeasurement::reSearchWanted, [this] { ++seen.reSearches; });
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
        // The tuning made (on the bus thread, when there is one) and shown; its writes are not
        // the ticks'.
        EXPECT_TRUE(testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()));
        demod()->clearWriteLog();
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
            // The choices: the item, and whether the group can be chosen.
            for (controls::TRadioGroup* g : under->findChildren<controls::TRadioGroup*>())
                if (!g->objectName().isEmpty())
                    s.shown[g->objectName().toStdString()] =
                        "item " + std::to_string(g->ItemIndex()) + (g->isEnabled() ? "" : " (disabled)");
        };
        labels(r.panel());
        labels(r.PanelDerotator);
        labels(r.ExtraReadouts);
        labels(frm->debugPanel());
        labels(frm->receivePanel());
        // The receive path's memos (the search's lines among them).
        for (const char* memo : {"ScanMemo1", "Memo2", "Memo1"})
            if (auto* m = frm->findChild<controls::TzcMemo*>(memo))
                for (const QString& l : m->Lines().Strings()) s.lines.push_back(memo + (": " + l.toStdString()));
        for (int l = 0; l < static_cast<int>(ReceiveLamp::Count); ++l)
            s.shown["lamp " + std::to_string(l)] = std::to_string(r.lampImage(static_cast<ReceiveLamp>(l))->Tag());
        for (controls::TzLed* led : {r.zLedCarrier, r.zLedSync, r.zLedTSdataStatus})
            s.shown[led->objectName().toStdString()] = std::to_string(static_cast<int>(led->LEDColor()));
        s.shown["DVB-S counter types shown"] = std::to_string(r.ErrTypeGroupDVBS->isVisibleTo(r.panel()));
        s.shown["DVB-S2 counter types shown"] = std::to_string(r.ErrTypeGroupDVBS2->isVisibleTo(r.panel()));
        s.shown["search counter"] = std::to_string(frm->receivePanel()->receiveState().SearchCounter);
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
inline Seen run(TickedWindow& w, const Carrier& c, std::string& failed) {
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

}  // namespace scannertest
