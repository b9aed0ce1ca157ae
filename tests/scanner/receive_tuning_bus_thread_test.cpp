// The receive path's tuning with the scanner's bus thread running for real: the search again that
// a lost lock asks for is made there (no USB transfer on the window's thread) and leaves the
// window as the same search made in place; a retune never decides on a tick's reading made before
// it.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include "scanner/ServiceNaming.h"
#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scanner::ReceiveLamp;
using scanner::ReceiveMeasurement;
using scannertest::Carrier;
using scannertest::Seen;
using scannertest::TickedWindow;

class ScannerSearchAgainOnBusThread : public ::testing::TestWithParam<Carrier> {};

// Locked on the carrier, then tuned where no carrier is: the ticks lose the lock and the window's
// own search again follows, with and without the bus thread.
TEST_P(ScannerSearchAgainOnBusThread, NoUsbOnTheWindowsThreadAndTheSameWindowAsInPlace) {
    const Carrier& c = GetParam();
    Seen expected, got;
    {
        TickedWindow inPlace(false, c.panels, true);
        ASSERT_TRUE(inPlace.ready());
        std::string failed;
        expected = scannertest::run(inPlace, c, failed);
        ASSERT_EQ(failed, "");
        ASSERT_GE(expected.reSearches, 1) << "no lock was lost";
        EXPECT_GT(inPlace.windowUsb, 0);
    }
    TickedWindow threaded(true, c.panels, true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    std::string failed;
    got = scannertest::run(threaded, c, failed);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(got.reSearches, expected.reSearches);
    EXPECT_EQ(threaded.windowUsb, 0) << "the ticks or the search again used the bus on the window's thread";
    EXPECT_EQ(got.lines, expected.lines);
    for (const auto& [name, text] : expected.shown) {
        const auto g = got.shown.find(name);
        EXPECT_TRUE(g != got.shown.end() && g->second == text)
            << name << ": " << (g == got.shown.end() ? "(none)" : g->second) << " instead of " << text;
    }
    EXPECT_EQ(got.writes, expected.writes);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Carriers, ScannerSearchAgainOnBusThread,
                         ::testing::Values(Carrier{"dvbs", 1255000, 1500, false, {}},
                                           // With the debug view: the derotator start's read-outs.
                                           Carrier{"dvbs2_panels", 1268000, 2000, true, {}}),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });

// The receive path's retunes with the bus thread running: tuning to a carrier the sweep found
// (DetectStation), the symbol-rate entry and the offset search make no USB transfer on the
// window's thread, and leave the window and the chip's writes as the same retune made in place,
// right after it and once the ticks have looked for the lock. Asked while the bus is held, each
// retune follows the one before on the bus and the window shows them all, in order, ending with
// the last, as when they are made in place; a handler that works on the window's thread makes
// those still queued there first, in their turn.
struct Asked {
    const char* name;
    bool panels;
    std::function<void(TickedWindow&)> before;  // made and shown before the count starts
    std::vector<std::function<void(TickedWindow&)>> retunes;
    bool locks;          // the last one is on a carrier
    bool here = false;   // the last one is made on the window's thread
    std::string ini = TickedWindow::kNoStation;
};

// Receive presets: 2 on the DVB-S carrier with its inputs (input A, 13 V, 22 kHz on, Doppler),
// 3 on the same carrier through an LNB offset that OSCAR-100 F8 (10,493,625 kHz) keeps.
const std::string kPresets = std::string(TickedWindow::kNoStation) +
                             "Freq2Value=01255000\nFreq2Offset=00000000\nFreq2Fplug=A\nFreq2LNBvoltage=13\n"
                             "Freq2_22kHz=On\nFreq2Doppler=yes\n"
                             "Freq3Value=10493625\nFreq3Offset=-09238625\n";
std::function<void(TickedWindow&)> frequencyPreset(int n) {
    return [n](TickedWindow& w) { w.frm->presetPanel()->btnConfigureFreqClick(n); };
}

std::function<void(TickedWindow&)> station(std::uint32_t kHz, std::uint32_t srKs) {
    return [kHz, srKs](TickedWindow& w) {
        const std::string noOffset = "00000000";
        w.frm->receivePanel()->DetectStation(kHz, srKs, &noOffset);
    };
}

// The receive panel's choices as the operator makes them.
std::function<void(TickedWindow&)> dvbMode(int item) {
    return [item](TickedWindow& w) { w.frm->receivePanel()->DVBmodeRg->setItemIndex(item); };
}
std::function<void(TickedWindow&)> codeRate(int item) {
    return [item](TickedWindow& w) { w.frm->receivePanel()->FecSQPSKrg->setItemIndex(item); };
}
std::function<void(TickedWindow&)> selectMode(int item) {
    return [item](TickedWindow& w) { w.frm->receivePanel()->Select2ModRg->setItemIndex(item); };
}
// Each made and shown before the next.
std::function<void(TickedWindow&)> inTurn(std::vector<std::function<void(TickedWindow&)>> all) {
    return [all](TickedWindow& w) {
        for (const auto& f : all) {
            f(w);
            EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        }
    };
}

class ScannerRetuneOnBusThread : public ::testing::TestWithParam<Asked> {};

TEST_P(ScannerRetuneOnBusThread, NoUsbOnTheWindowsThreadAndTheSameWindowAsInPlace) {
    const Asked& p = GetParam();
    struct Run {
        Seen tuned, ticked;
        long windowUsb = 0;
        bool locked = false;
    };
    auto run = [&](bool busThread) {
        Run r;
        TickedWindow w(busThread, p.panels, true, p.ini);
        EXPECT_TRUE(w.ready());
        if (!w.ready()) return r;
        EXPECT_EQ(w.frm->busWorker()->Threaded(), busThread);
        if (p.before) {
            p.before(w);
            EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        }
        w.demod()->clearWriteLog();
        w.usb.reset();
        {
            // Held while the retunes are asked: each is posted behind the one before.
            std::optional<testsupport::BusGate> gate;
            if (busThread) gate.emplace(*w.frm->busWorker());
            for (const auto& retune : p.retunes) retune(w);
            if (busThread && !p.here) {
                EXPECT_TRUE(w.frm->receivePanel()->tuning().tuningJobPending());
            }
        }
        // Each retune shown hands the next one to the bus thread.
        for (std::size_t i = 0; i <= p.retunes.size(); ++i)
            EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        r.windowUsb = static_cast<long>(w.usb.transfers());
        EXPECT_FALSE(w.frm->receivePanel()->tuning().tuningJobPending());
        r.tuned = w.after();
        for (int i = 0; i < 12; ++i) EXPECT_TRUE(w.tick());
        r.locked = w.locked();
        r.ticked = w.after();
        return r;
    };
    const Run inPlace = run(false);
    EXPECT_GT(inPlace.windowUsb, 0);
    EXPECT_EQ(inPlace.locked, p.locks);
    ASSERT_FALSE(inPlace.tuned.writes.empty());
    const Run threaded = run(true);
    if (p.here) EXPECT_GT(threaded.windowUsb, 0);
    else EXPECT_EQ(threaded.windowUsb, 0) << "the retune used the bus on the window's thread";
    EXPECT_EQ(threaded.locked, p.locks);
    for (const auto& [name, text] : inPlace.tuned.shown) {
        const auto g = threaded.tuned.shown.find(name);
        EXPECT_TRUE(g != threaded.tuned.shown.end() && g->second == text)
            << name << ": " << (g == threaded.tuned.shown.end() ? "(none)" : g->second) << " instead of " << text;
    }
    EXPECT_EQ(threaded.tuned.lines, inPlace.tuned.lines);
    EXPECT_EQ(threaded.tuned.writes, inPlace.tuned.writes);
    EXPECT_EQ(threaded.tuned, inPlace.tuned);
    EXPECT_EQ(threaded.ticked, inPlace.ticked);
}

INSTANTIATE_TEST_SUITE_P(
    Retunes, ScannerRetuneOnBusThread,
    ::testing::Values(Asked{"station_dvbs", false, {}, {station(1255000, 1500)}, true},
                      // With the debug view: the search's and the symbol rate's read-outs.
                      Asked{"station_dvbs2_panels", true, {}, {station(1268000, 2000)}, true},
                      Asked{"two_stations", true, {}, {station(1268000, 2000), station(1255000, 1500)}, true},
                      Asked{"station_then_nothing", false, {}, {station(1255000, 1500), station(1300000, 1500)}, false},
                      // The symbol-rate field's entry, on the carrier's frequency.
                      Asked{"symbol_rate_entry",
                            true,
                            station(1268000, 1500),
                            {[](TickedWindow& w) {
                                w.frm->receivePanel()->controlValues().symbolRateText = "02000";
                                w.frm->receivePanel()->tuning().SymbolRateEntered();
                            }},
                            true},
                      // The offset search on the carrier, then a station asked behind it.
                      Asked{"offset_search_then_station",
                            true,
                            station(1255000, 1500),
                            {[](TickedWindow& w) { w.frm->receivePanel()->tuning().OffsetFrequencyChangeP2(300); },
                             station(1268000, 2000)},
                            true},
                      // The low-symbol-rate switch works on the window's thread: the station
                      // queued before it is made there first.
                      Asked{"station_then_low_symbol_rate_switch",
                            true,
                            [](TickedWindow& w) { w.frm->receivePanel()->controlValues().lowSR = true; },
                            {station(1255000, 1500), [](TickedWindow& w) { w.frm->receivePanel()->tuning().LowSRonoff(); }},
                            true,
                            true},
                      Asked{"offset_search",
                            false,
                            station(1255000, 1500),
                            {[](TickedWindow& w) { w.frm->receivePanel()->tuning().OffsetFrequencyChangeP2(-400); }},
                            true},
                      // The demodulator settings' controls, locked on the carrier: their chip work
                      // follows the tunings on the bus thread (a station asked just before them).
                      Asked{"settings_after_a_station",
                            true,
                            station(1255000, 1500),
                            {station(1268000, 2000),
                             [](TickedWindow& w) { w.frm->receivePanel()->AGC1RefBar->setValue(50); },
                             [](TickedWindow& w) { w.frm->receivePanel()->TrackBarACLCe->setValue(7); },
                             [](TickedWindow& w) { w.frm->receivePanel()->bit7->setChecked(false); },
                             [](TickedWindow& w) { w.frm->receivePanel()->RgDCoffsetComp->setItemIndex(1); },
                             [](TickedWindow& w) { w.frm->receivePanel()->AlgoDeRechercheP2->setItemIndex(2); }},
                            true},
                      // The tuner's and the LNB's controls likewise.
                      Asked{"tuner_and_lnb_after_a_station",
                            true,
                            station(1255000, 1500),
                            {station(1268000, 2000),
                             [](TickedWindow& w) { w.frm->receivePanel()->TbarBaseBandGain->setValue(9); },
                             [](TickedWindow& w) { w.frm->receivePanel()->RgLNB->setItemIndex(1); },
                             [](TickedWindow& w) { w.frm->receivePanel()->Rg22kHz->setItemIndex(1); },
                             [](TickedWindow& w) { w.frm->receivePanel()->FplugChoiceRg->setItemIndex(1); }},
                            true},
                      // The DVB-mode and code-rate choices (blind mode): each sets DMDCFGMD, the
                      // error counters' form and the search anew, then searches; asked behind a
                      // station, they follow it.
                      Asked{"dvb_mode_s2_after_a_station", true, station(1255000, 1500),
                            {station(1268000, 2000), dvbMode(1)}, true},
                      Asked{"dvb_mode_s_after_a_station", false, station(1268000, 2000),
                            {station(1255000, 1500), dvbMode(0)}, true},
                      Asked{"dvb_mode_auto_after_a_station", true, inTurn({station(1268000, 2000), dvbMode(0)}),
                            {station(1255000, 1500), dvbMode(2)}, true},
                      Asked{"code_rate_after_a_station", true, inTurn({station(1268000, 2000), dvbMode(0)}),
                            {station(1255000, 1500), codeRate(3)}, true},
                      // On their own, one behind the other.
                      Asked{"dvb_mode_s2_alone", false, station(1268000, 2000), {dvbMode(1)}, true},
                      Asked{"dvb_modes_and_a_code_rate_in_turn", true, station(1255000, 1500),
                            {dvbMode(1), dvbMode(0), codeRate(3), dvbMode(2)}, true},
                      // "solo fec" turns Auto into DVB-S within the choice; "complet" writes the
                      // fixed mode words.
                      Asked{"dvb_mode_auto_with_solo_fec", true,
                            inTurn({station(1255000, 1500), selectMode(1), dvbMode(0)}), {dvbMode(2)}, true},
                      Asked{"dvb_mode_s2_complet", false, inTurn({station(1268000, 2000), selectMode(2)}),
                            {dvbMode(1)}, true},
                      // The found frequency copied into the field, then a symbol-rate preset (each
                      // a retune as its last step).
                      Asked{"copied_frequency_then_preset",
                            false,
                            station(1255000, 1500),
                            {[](TickedWindow& w) { w.frm->CopyFreqBtnClickP2(); },
                             [](TickedWindow& w) { w.frm->presetPanel()->QuickSymbolRateClick(2000); }},
                            true},
                      // A frequency preset: the tuning, then its inputs and the bandwidth's
                      // read-back in the same job; then a symbol-rate preset.
                      Asked{"frequency_preset_with_inputs",
                            true,
                            station(1268000, 2000),
                            {frequencyPreset(2), [](TickedWindow& w) { w.frm->presetPanel()->QuickSymbolRateClick(1500); }},
                            true,
                            false,
                            kPresets},
                      // Its offset, then OSCAR-100 F8 on the same carrier.
                      Asked{"oscar_preset_after_a_frequency_preset",
                            false,
                            station(1268000, 2000),
                            {frequencyPreset(3),
                             [](TickedWindow& w) {
                                 w.frm->presetPanel()->btnConfigureFreqOscarClick(w.frm->presetPanel()->OscarFreqBtn[7]);
                             },
                             [](TickedWindow& w) { w.frm->presetPanel()->QuickSymbolRateClick(1500); }},
                            true,
                            false,
                            kPresets}),
    [](const ::testing::TestParamInfo<Asked>& i) { return std::string(i.param.name); });

// A choice the operator makes while a retune is under way on the bus thread stands once the
// retune is shown: the window takes from it only what the retune changed.
TEST(ScannerRetuneMeanwhile, AnOperatorsChoiceMadeWhileItRunsStands) {
    TickedWindow w(true, false, true);
    ASSERT_TRUE(w.ready());
    scanner::ReceivePanel& panel = *w.frm->receivePanel();
    ASSERT_FALSE(panel.controlValues().doppler);
    ASSERT_NE(panel.receiveState().ReceiveFrequency, 1255000u);
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        ASSERT_TRUE(gate.reached());
        station(1255000, 1500)(w);
        ASSERT_TRUE(panel.tuning().tuningJobPending());
        panel.DopplerCheckbox->setChecked(true);
    }
    ASSERT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
    ASSERT_FALSE(panel.tuning().tuningJobPending());
    EXPECT_TRUE(panel.controlValues().doppler) << "the operator's choice was undone by the retune";
    EXPECT_TRUE(panel.DopplerCheckbox->Checked());
    // And what the retune changed is there.
    EXPECT_EQ(panel.receiveState().ReceiveFrequency, 1255000u);
    EXPECT_EQ(panel.receiveState().ReceiveSymbolRate, 1500u);
    EXPECT_EQ(panel.controlValues().frequencyColour, scanner::entry_colour::Accepted);
}

// Retunes posted ahead of the queued ones (the first showing's own) keep their order among
// themselves behind one handed over, and pass a hold that keeps the operator's queued until it is
// released.
TEST(ScannerRetunesAhead, KeepTheirOrderAndPassTheHold) {
    TickedWindow w(true, false, true);
    ASSERT_TRUE(w.ready());
    scanner::ReceiveTuning& t = w.frm->receivePanel()->tuning();
    const auto& st = w.frm->receivePanel()->receiveState();
    auto drained = [&w] { return testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()); };
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        ASSERT_TRUE(gate.reached());
        station(1255000, 1500)(w);
        const scanner::ReceiveTuning::AheadOfQueued ahead(t);
        station(1268000, 2000)(w);
        station(1300000, 1500)(w);
    }
    ASSERT_TRUE(drained());
    EXPECT_EQ(st.ReceiveFrequency, 1300000u) << "the retunes posted ahead were made out of their order";

    t.HoldRetunes(true);
    station(1255000, 1500)(w);  // the operator's, held
    ASSERT_TRUE(drained());
    EXPECT_TRUE(t.tuningJobPending());
    EXPECT_EQ(st.ReceiveFrequency, 1300000u) << "a held retune was handed over";
    {
        const scanner::ReceiveTuning::AheadOfQueued ahead(t);
        station(1268000, 2000)(w);
    }
    ASSERT_TRUE(drained());
    EXPECT_EQ(st.ReceiveFrequency, 1268000u) << "the retune posted ahead waited behind the held one";
    t.HoldRetunes(false);
    ASSERT_TRUE(drained());
    EXPECT_FALSE(t.tuningJobPending());
    EXPECT_EQ(st.ReceiveFrequency, 1255000u);
}

// The carrier-loop presets a tick's DVB-S2 MODCOD asks for move the receive panel's bars: their chip
// work is made on the bus thread, after a retune still pending, with the same writes and bars as
// in place.
TEST(ScannerLoopPresets, AskedByATickTheyWriteTheChipOnTheBusThreadAsInPlace) {
    struct Out {
        long windowUsb = 0;
        Seen seen;
        int aclcE = 0, psk8 = 0, pllQPSK = 0;
    };
    auto run = [](bool busThread) {
        Out o;
        TickedWindow w(busThread, true, true);
        EXPECT_TRUE(w.ready());
        if (!w.ready()) return o;
        w.tune(1255000, 1500);
        w.usb.reset();
        {
            std::optional<testsupport::BusGate> gate;
            if (busThread) gate.emplace(*w.frm->busWorker());
            station(1268000, 2000)(w);
            vortle::display::CarrierLoopPresets p;
            p.qpsk = 5;
            p.psk8 = 4;
            emit w.m().pllCorrectionPresets(p);
        }
        EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        o.windowUsb = static_cast<long>(w.usb.transfers());
        o.seen = w.after();
        const scanner::ReceiveControls& c = w.frm->receivePanel()->controlValues();
        o.aclcE = c.aclcE;
        o.psk8 = c.pllS2[1];
        o.pllQPSK = c.pllQPSK;
        return o;
    };
    const Out inPlace = run(false), threaded = run(true);
    EXPECT_GT(inPlace.windowUsb, 0);
    EXPECT_EQ(threaded.windowUsb, 0) << "the loop presets used the bus on the window's thread";
    // The bars moved (the QPSK correction sets the ACLC exponent too).
    EXPECT_EQ(std::make_tuple(inPlace.aclcE, inPlace.psk8, inPlace.pllQPSK), std::make_tuple(5, 4, 5));
    EXPECT_EQ(std::make_tuple(threaded.aclcE, threaded.psk8, threaded.pllQPSK),
              std::make_tuple(inPlace.aclcE, inPlace.psk8, inPlace.pllQPSK));
    EXPECT_EQ(threaded.seen.writes, inPlace.seen.writes);
    // (The lines differ in order only: the presets' count is taken when they are asked.)
    EXPECT_EQ(threaded.seen.shown, inPlace.seen.shown);
}

// The search again a lost lock asks for while only a setting's job is pending is made, after it
// (that job does not search); while a retune or a DVB-mode choice (which searches) is pending it
// is left to that one.
TEST(ScannerSearchAgainDecided, FollowsASettingsJobAndGivesWayToARetune) {
    auto searchesAfter = [](const std::function<void(TickedWindow&)>& pending) {
        TickedWindow w(true, false, true);
        EXPECT_TRUE(w.ready());
        if (!w.ready()) return -1;
        w.tune(1255000, 1500);
        scanner::ReceivePanel& panel = *w.frm->receivePanel();
        const int before = panel.receiveState().SearchCounter;
        {
            testsupport::BusGate gate(*w.frm->busWorker());
            EXPECT_TRUE(gate.reached());
            pending(w);
            EXPECT_TRUE(panel.tuning().tuningJobPending());
            panel.tuning().reSearchDecided();
        }
        EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        EXPECT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        return panel.receiveState().SearchCounter - before;
    };
    const int afterSetting = searchesAfter([](TickedWindow& w) { w.frm->receivePanel()->AGC1RefBar->setValue(50); });
    const int afterRetune = searchesAfter(station(1255000, 1500));
    const int afterDvbMode = searchesAfter(dvbMode(0));
    EXPECT_GE(afterSetting, 1) << "the search again was dropped behind a setting's job";
    // The retune's own search counts; no search again follows it.
    EXPECT_EQ(afterRetune, 1);
    EXPECT_EQ(afterDvbMode, 1);
}

// A retune made while a tick's reading, made on the carrier just as the lock comes, waits to be
// shown: that reading is never decided on (the lock lamps stay dark until a reading made after the
// retune finds a lock).
struct Retune {
    const char* name;
    std::function<void(TickedWindow&)> make;
};

class ScannerRetune : public ::testing::TestWithParam<Retune> {};

TEST_P(ScannerRetune, ATickReadingMadeBeforeItIsNotDecidedOn) {
    // The ticks after the tuning until the first that finds the lock.
    int ticksToLock = 0;
    {
        TickedWindow count(true, false);
        ASSERT_TRUE(count.ready());
        count.tune(1255000, 1500);
        while (!count.locked() && ticksToLock < 30) {
            ASSERT_TRUE(count.tick());
            ++ticksToLock;
        }
        ASSERT_TRUE(count.locked());
    }
    TickedWindow w(true, false);
    ASSERT_TRUE(w.ready());
    w.tune(1255000, 1500);
    for (int i = 1; i < ticksToLock; ++i) ASSERT_TRUE(w.tick());
    ASSERT_FALSE(w.locked());
    // The tick that finds the lock: its reading made, its result still to be shown.
    w.clock.advance(200000);
    w.m().AfficheMesuresP2();
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        ASSERT_TRUE(gate.reached());
        GetParam().make(w);
    }
    ASSERT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
    EXPECT_FALSE(w.locked()) << "the lock was decided on a reading made before the retune";
    EXPECT_FALSE(w.m().lampOn(ReceiveLamp::CarLock));
}

INSTANTIATE_TEST_SUITE_P(
    Retunes, ScannerRetune,
    ::testing::Values(Retune{"station_elsewhere",
                             [](TickedWindow& w) {
                                 const std::string noOffset = "00000000";
                                 w.frm->receivePanel()->DetectStation(1300000, 1500, &noOffset);
                             }},
                      Retune{"search_start", [](TickedWindow& w) { w.frm->receivePanel()->tuning().StartSearchClickP2(); }},
                      Retune{"search_again", [](TickedWindow& w) { w.frm->receivePanel()->tuning().OneSearchClickP2(); }}),
    [](const ::testing::TestParamInfo<Retune>& i) { return std::string(i.param.name); });

// A frequency typed into the receive path's field blanks the station's name and provider, whether
// the entry tunes, does not convert or lies outside the tuner; with Auto PID already on (so that
// switching it on does not do it), in place and with the bus thread.
TEST(ScannerFrequencyEntry, frequency_entry_blanks_the_names) {
    for (const bool busThread : {false, true}) {
        SCOPED_TRACE(busThread ? "bus thread" : "in place");
        TickedWindow w(busThread, false);
        ASSERT_TRUE(w.ready());
        w.tune(1255000, 1500);
        ASSERT_TRUE(w.frm->receivePanel()->controlValues().autoPidTag);
        scanner::ServiceNaming& naming = *w.frm->serviceNaming();
        QLineEdit* field = w.frm->receivePanel()->mskFrequency;
        for (const char* entry : {"01262000", "01249x00", "00100000"}) {
            SCOPED_TRACE(entry);
            naming.ProgramCALLtxt->setText("F4ABC");
            naming.ProviderTxt->setText("QO-100 ATV");
            field->setText(entry);
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(field, &out);
            ASSERT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
            EXPECT_EQ(naming.ProgramCALLtxt->text(), "- - - - -");
            EXPECT_EQ(naming.ProviderTxt->text(), "- - - - -");
        }
    }
}

}  // namespace
