// The scanner as one program, offscreen on the simulated box: a station the sweep finds is tuned on
// path 2 and the measurement loop shows its lock; a station button and the typed entry tune alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>

#include <fstream>

#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "sim/signal/SignalDemodulator.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct Scanner : scannertest::WindowOnBox {
    explicit Scanner(const std::string& ini = {}, const std::string& scenario = sim::Scenario::builtinText("default"))
        : WindowOnBox(scenario, ini) {
        start();
        frm->show();
        frm->AfficheMesuresTmr->stop();  // the tests tick by hand on the simulated clock
    }
    scanner::SweepPanel& sweep() { return *frm->sweepPanel(); }
    scanner::ReceiveMeasurement& meas() { return *frm->receiveMeasurement(); }
    scanner::ReceivePanel& receive() { return *frm->receivePanel(); }
    void fullSweep() {
        for (int guard = 0; guard < 1000; ++guard) {
            sweep().AfficheScan();
            if (sweep().sweep()->SweepPosition == 0) return;
        }
        FAIL() << "the sweep never ended";
    }
    // Measurement ticks every 200 ms until the definitive lock lamp is on or `limitMs` has passed;
    // the time of the ticks it took, or -1. (The ticks count, not the box's clock: the stream
    // thread's own waits move that on too, as fast as it runs.)
    std::int64_t tickUntilLocked(std::int64_t limitMs) {
        for (std::int64_t took = 200; took <= limitMs + 200; took += 200) {
            clock.advance(200000);
            meas().AfficheMesuresP2();
            if (meas().LedLockDefinitif->Tag() == 1) return took;
        }
        return -1;
    }
    // What a tuning left on path 2 and in the receive path's state.
    struct Tuned {
        std::uint64_t askedIF;
        std::int64_t tunerIF;
        std::uint32_t srHz;
        std::uint8_t sfrInit1, sfrInit0, cfrInit1, cfrInit0;
        bool operator==(const Tuned&) const = default;
    };
    Tuned tuned() {
        const scanner::ReceiveState& rs = receive().receiveState();
        const auto reg2 = [&](std::uint16_t r) { return demod()->reg(static_cast<std::uint16_t>(r - hw::reg::kPath2Offset)); };
        return {rs.AskedIF,          rs.ReceiveIF,         rs.ReceiveSymbolRateHz, reg2(hw::reg::SFRINIT1),
                reg2(0xF45F), reg2(hw::reg::CFRINIT1), reg2(hw::reg::CFRINIT0)};
    }
};

// The carrier of the scenario nearest to a frequency (RF, kHz) with the default LNB.
const sim::Carrier* carrierNear(sim::SignalDemodulator& chip, std::uint32_t rfKHz, std::uint32_t within) {
    for (const sim::Carrier& c : chip.carriers()) {
        const std::int64_t f = static_cast<std::int64_t>(c.frequencyKHz) + 9750000;
        if (std::llabs(f - rfKHz) <= within) return &c;
    }
    return nullptr;
}

// The default box with three carriers of the band the scanner sweeps at start, apart in frequency,
// symbol rate and standard (the 333 kS/s one QPSK 2/3).
std::string ThreeCarriers() {
    return "[box]\nmodel = pro\n[chip demod]\ntype = stv0910-signal\nbus = nim\naddress = 0xD2\n"
           "[chip tuner]\ntype = stv6120\nbus = nim\naddress = 0xC0\nbehind = demod\n[signal]\nseed = 5\n"
           "[carrier one]\nfrequency_khz = 742000\nsymbol_rate_ks = 1000\nstandard = dvbs2\nmodcod = 6\n"
           "cn_db = 11\nlevel_dbm = -50\n"
           "[carrier three]\nfrequency_khz = 747250\nsymbol_rate_ks = 333\nstandard = dvbs2\nmodcod = 6\n"
           "cn_db = 10\nlevel_dbm = -55\n"
           "[carrier two]\nfrequency_khz = 745000\nsymbol_rate_ks = 500\nstandard = dvbs\ncode_rate = 2/3\n"
           "cn_db = 10\nlevel_dbm = -52\n";
}

}  // namespace

TEST(ScannerStationLock, scanner_locks_station_on_path2) {
    // No test station and no first frequency preset: path 2 has nothing to lock until the sweep
    // asks for a station.
    Scanner w("[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=none\n");
    ASSERT_NE(w.frm->hardware(), nullptr);
    scanner::SweepPanel& p = w.sweep();
    scanner::ReceiveMeasurement& m = w.meas();
    EXPECT_EQ(w.tickUntilLocked(1000), -1);
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);

    p.ScanDetectionChk2[0]->setChecked(true);
    w.fullSweep();  // station 1 is created and, being ticked, asked of path 2
    const scanner::StationInfo& st = p.station(1);
    ASSERT_FALSE(st.Free());
    EXPECT_EQ(w.frm->state().CurrentStation, 1);
    ASSERT_TRUE(w.frm->ScanTimerArretDetection->isActive());
    const int waitMs = w.frm->ScanTimerArretDetection->interval();

    // The station's fields went into the receive path's entries and path 2 was tuned there.
    const scanner::ReceiveControls& rc = w.receive().controlValues();
    EXPECT_EQ(rc.frequencyText, st.FreqTxt);
    EXPECT_EQ(rc.symbolRateText, st.SRTxt);
    EXPECT_EQ(rc.offsetText, p.ScanMskLNBOffset->text().toStdString());
    EXPECT_EQ(w.receive().receiveState().ReceiveFrequency, st.Freq_used);
    EXPECT_EQ(w.receive().receiveState().ReceiveSymbolRate, st.SR_used);

    // Within the lock wait the measurement loop shows the lock of that station.
    const std::int64_t took = w.tickUntilLocked(waitMs);
    ASSERT_GE(took, 0) << "no lock within " << waitMs << " ms";
    EXPECT_LE(took, waitMs);
    for (auto* led : {m.LedCar_lock, m.LedTimingLock, m.LedLockDefinitif})
        EXPECT_EQ(led->Tag(), 1) << led->objectName().toStdString();
    EXPECT_EQ(m.zLedCarrier->LEDColor(), controls::TzLed::lctGreen);
    EXPECT_EQ(m.zLedSync->LEDColor(), controls::TzLed::lctGreen);
    EXPECT_TRUE(m.DemodStateTxt->text() == "DVB-S" || m.DemodStateTxt->text() == "DVB-S2");
    EXPECT_TRUE(m.LockTimeTxt->text().endsWith(" ms"));

    // The lock is of the station's carrier, and the sweep's record keeps what path 2 found.
    const sim::Carrier* c = carrierNear(*chip, st.Freq_used, std::max<std::uint32_t>(st.SR_used / 2, 50));
    ASSERT_NE(c, nullptr);
    const std::uint32_t rf = static_cast<std::uint32_t>(c->frequencyKHz) + 9750000;
    EXPECT_EQ(st.Freq_found, static_cast<std::uint32_t>(m.lockState().FoundFrequency));
    EXPECT_EQ(st.SR_found, m.lockState().FoundSymbolRate);
    EXPECT_NEAR(double(st.Freq_found), double(rf), c->symbolRate / 1000.0 / 10 + 5);
}

TEST(ScannerStationLock, StationButtonAndTypedEntryTuneAlike) {
    Scanner w;
    ASSERT_NE(w.frm->hardware(), nullptr);
    scanner::SweepPanel& p = w.sweep();
    w.fullSweep();
    const scanner::StationInfo& st = p.station(1);
    ASSERT_FALSE(st.Free());

    // The station button.
    w.receive().controlValues().fplugItem = 1;
    p.scanStationBtn2[0]->click();
    const Scanner::Tuned byButton = w.tuned();
    EXPECT_EQ(byButton.srHz, st.SR_used * 1000);
    // The button gives the receive path the scan path's input.
    EXPECT_EQ(w.receive().controlValues().fplugItem, w.receive().controlValues().scanFplugItem);

    // Somewhere else, then the same station typed into the receive path's entries.
    scanner::ReceivePanel& r = w.receive();
    r.mskFrequency->setText("10492500");
    r.mskSymbolRate->setText("02000");
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(r.mskSymbolRate, &out);
    ASSERT_FALSE(w.tuned() == byButton);
    r.mskFrequency->setText(QString::fromStdString(st.FreqTxt));
    r.MskLNBOffset->setText(p.ScanMskLNBOffset->text());
    r.mskSymbolRate->setText(QString::fromStdString(st.SRTxt));
    QCoreApplication::sendEvent(r.mskSymbolRate, &out);
    EXPECT_EQ(w.tuned(), byButton);
}

// Each station of the sweep received in turn (by its button): when its stream's data comes, the
// log names the station with the frequency and symbol rate of its own carrier, not those of the
// station received before; its record keeps them too. With the derotator panel hidden (the
// window's view without the "DerotatorView" setting) and shown.
TEST(ScannerStationLock, station_lines_name_their_own_frequency) {
    for (const bool derotatorView : {false, true}) {
        SCOPED_TRACE(derotatorView ? "derotator panel shown" : "derotator panel hidden");
        Scanner w(std::string("[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=none\n") +
                      "[VortlexOptions]\nDerotatorView=" + (derotatorView ? "1" : "0") + "\n",
                  ThreeCarriers());
        ASSERT_NE(w.frm->hardware(), nullptr);
        scanner::SweepPanel& p = w.sweep();
        scanner::ReceiveMeasurement& m = w.meas();
        ASSERT_EQ(m.PanelDerotator->isHidden(), !derotatorView);
        auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
        ASSERT_NE(chip, nullptr);
        // The stream's byte count as the box delivers it: none until a test step sends data.
        std::uint32_t bytes = 0;
        m.hooks.streamByteTotal = [&bytes] { return bytes; };
        w.fullSweep();

        // The stations found on carriers of the box, two of them at least, apart in frequency and
        // symbol rate.
        struct Station {
            int n;
            std::uint32_t rfKHz, srKs;
        };
        std::vector<Station> stations;
        for (int n = 1; n <= 8; ++n) {
            const scanner::StationInfo& st = p.station(n);
            if (st.Free()) continue;
            const sim::Carrier* c = carrierNear(*chip, st.Freq_used, std::max<std::uint32_t>(st.SR_used / 2, 50));
            if (c && c->symbolRate >= 250000)
                stations.push_back({n, static_cast<std::uint32_t>(c->frequencyKHz) + 9750000, c->symbolRate / 1000});
        }
        ASSERT_GE(stations.size(), 2u);
        ASSERT_NE(stations[0].srKs, stations[1].srKs);
        // Each in turn, then the first again.
        stations.push_back(stations.front());
        for (const Station& s : stations) {
            SCOPED_TRACE("station " + std::to_string(s.n));
            // The data of the station before has stopped.
            m.AfficheMesuresP2();
            ASSERT_EQ(m.LedBytesReceived->Tag(), 0);
            p.scanStationBtn2[static_cast<std::size_t>(s.n - 1)]->click();
            ASSERT_EQ(w.frm->state().CurrentStation, s.n);
            ASSERT_GE(w.tickUntilLocked(10000), 0) << "no lock";
            // Its first data.
            bytes += 5000;
            w.clock.advance(200000);
            m.AfficheMesuresP2();
            ASSERT_EQ(m.LedBytesReceived->Tag(), 1);
            const QStringList lines = p.scanMemo4->Lines().Strings();
            ASSERT_GE(lines.size(), 4);
            const QString detected = lines[lines.size() - 3];
            const QString prefix = "station" + QString::number(s.n) + " detected at ";
            ASSERT_TRUE(detected.startsWith(prefix)) << detected.toStdString();
            const double f = detected.mid(prefix.size()).section(' ', 0, 0).toDouble();
            EXPECT_NEAR(f, double(s.rfKHz), s.srKs / 10.0 + 5) << detected.toStdString();
            const QString sr = lines[lines.size() - 2];
            ASSERT_TRUE(sr.startsWith("using SR ")) << sr.toStdString();
            EXPECT_NEAR(sr.mid(9).section(' ', 0, 0).toDouble(), double(s.srKs), s.srKs / 100.0 + 1) << sr.toStdString();
            // The record keeps what the lines say.
            const scanner::StationInfo& st = p.station(s.n);
            EXPECT_NEAR(double(st.Freq_found), double(s.rfKHz), s.srKs / 10.0 + 5);
            EXPECT_NEAR(double(st.SR_found), double(s.srKs), s.srKs / 100.0 + 1);
        }
    }
}
