// The measurement tick's lock logic on the simulated box (virtual time), the receiver core driven
// with no window: the lock lamps as a carrier is acquired, the stream thread released only on a
// stream lock with data and held when it is lost, the re-search after a lost definitive lock, the
// stream watchdog and the French status text. One window test checks the lamps drawn.
#include <gtest/gtest.h>

#include <QLabel>

#include "MeasureSupport.h"
#include "common/receiver/TuningCore.h"

namespace {

using rxmtest::MeasureCore;
using rxmtest::MeasureWindow;
using vortle::session::Lamp;

TEST(MeasureLock, LedsLightInLockOrderAndTheStreamThreadIsReleased) {
    MeasureCore w(rxmtest::kSignalBox);
    ASSERT_TRUE(w.startup.running());
    w.st().InfoProgramTxt.clear();  // no standard chosen: the first lock gives it
    w.tuneAndSearch(1255000, 1500);

    // Tick index at which each indicator first shows the lock.
    enum { Carrier, Timing, Definitive, Fec, StreamLock, ThreadLed, Count };
    int first[Count] = {-1, -1, -1, -1, -1, -1};
    for (int t = 0; t < 400 && first[ThreadLed] < 0; ++t) {
        w.tick(2);
        const bool now[Count] = {w.lamp(Lamp::Carrier),    w.lamp(Lamp::Timing),
                                 w.lamp(Lamp::Definitive), w.lamp(Lamp::ViterbiOrLdpc),
                                 w.tsDataGreen(),          w.lamp(Lamp::StreamThread)};
        for (int k = 0; k < Count; ++k)
            if (now[k] && first[k] < 0) first[k] = t;
        if (first[Carrier] < 0) {
            EXPECT_TRUE(w.threadHeld) << "thread released before the carrier lock";
        }
    }
    for (int k = 0; k < Count; ++k) ASSERT_GE(first[k], 0) << "indicator " << k << " never lit";
    for (int k = 1; k < Count; ++k) EXPECT_GE(first[k], first[k - 1]) << "indicator " << k << " out of order";
    EXPECT_LT(first[Carrier], first[Definitive]);
    EXPECT_LT(first[Definitive], first[StreamLock]);

    // Locked in DVB-S with the stream thread running and the box's stream LED on.
    EXPECT_EQ(w.snap().demodState, "DVB-S");
    EXPECT_EQ(w.st().InfoProgramTxt, "DVB-S");
    EXPECT_EQ(w.snap().errorFigure, "Vber");
    EXPECT_EQ(w.st().LockedDvbMode.load(), 1);
    EXPECT_TRUE(w.lamp(Lamp::Fec));
    EXPECT_TRUE(w.lamp(Lamp::DataPresent));
    EXPECT_TRUE(w.st().TSLocked.load());
    EXPECT_TRUE(w.st().TSThreadRunning.load());
    EXPECT_FALSE(w.threadHeld);
    // The first definitive lock takes the carrier's offset from the tuner as the target (the
    // STV0910's offset is negated), and the deviation display shows the same offset.
    EXPECT_NEAR(w.st().DeviationTarget, 1255000.0 - w.tunerKHz, 2.0);
    EXPECT_NEAR(w.st().CarrierDeviation, 1255000.0 - w.tunerKHz, 2.0);
    EXPECT_FALSE(w.st().NewTuningFlag);
    EXPECT_EQ(w.tuning().panel().deviationTarget, std::to_string(w.st().DeviationTarget) + "kHz");
    // Later ticks with the lock kept leave the target alone until the next tuning request.
    w.st().DeviationTarget = 12345;
    for (int t = 0; t < 3; ++t) w.tick(2);
    EXPECT_EQ(w.st().DeviationTarget, 12345);
    EXPECT_NEAR(w.st().MeasuredSymbolRate + w.st().SymbolRateDeviation, 1500000.0, 1500.0);
    EXPECT_EQ(w.snap().symbolRateFound, "1500 kS/s");
    // The RF level of the carrier (-45 dBm at the input) on the text and the meter.
    const std::string level = w.snap().level;
    ASSERT_TRUE(level.size() > 3 && level.ends_with("dBm")) << level;
    const int dbm = std::stoi(level.substr(0, level.size() - 3));
    EXPECT_NEAR(dbm, -45, 3) << level;
    ASSERT_TRUE(w.snap().levelMeter.position.has_value());
    EXPECT_EQ(static_cast<int>(*w.snap().levelMeter.position), dbm);
}

// TSSTATUS bit 7 says the stream is locked, bit 0 that data flows: only both release the thread;
// losing them holds it again.
TEST(MeasureLock, StreamThreadFollowsTsStatusBits7And0) {
    MeasureCore w;
    ASSERT_TRUE(w.startup.running());
    w.reportDefinitiveLock();
    struct Step {
        std::uint8_t tsstatus;
        bool held;
        bool green;
        int dataLed;
    };
    const Step steps[] = {
        {0x00, true, false, 0},   // nothing
        {0x80, true, false, 0},   // locked, no data yet
        {0x01, true, false, 0},   // data bit alone
        {0x81, false, true, 1},   // locked with data: released
        {0x81, false, true, 1},   // kept
        {0x80, true, false, 0},   // data gone: held again
        {0x81, false, true, 1},   // and released again
    };
    int i = 0;
    for (const Step& s : steps) {
        w.setStatus(rxmtest::kTsStatus, s.tsstatus);
        w.tick();
        SCOPED_TRACE("step " + std::to_string(i++));
        EXPECT_EQ(w.threadHeld, s.held);
        EXPECT_EQ(w.st().TSThreadRunning.load(), !s.held);
        EXPECT_EQ(w.tsDataGreen(), s.green);
        EXPECT_EQ(w.lamp(Lamp::DataPresent), s.dataLed == 1);
        EXPECT_EQ(w.lamp(Lamp::StreamThread), !s.held);
    }
}

// Cold start: a kept stream lock clears TSLocked until a cold-start lock with Viterbi/LDPC lock has
// set the warm-start flag; with that flag set it stays.
TEST(MeasureLock, KeptStreamLockNeedsTheWarmStartFlag) {
    MeasureCore w;
    ASSERT_TRUE(w.startup.running());
    w.reportDefinitiveLock();
    w.setStatus(rxmtest::kTsStatus, 0x81);
    w.tick();
    ASSERT_TRUE(w.st().TSLocked.load());
    w.st().WarmStartFlag = false;
    w.tick();
    EXPECT_FALSE(w.st().TSLocked.load());
    EXPECT_FALSE(w.threadHeld);  // the thread keeps running
    w.st().WarmStartFlag = true;
    w.tick();
    EXPECT_TRUE(w.st().TSLocked.load());
}

TEST(MeasureLock, LostCarrierStartsOneResearchAndHoldsTheStreamThread) {
    MeasureCore w(rxmtest::kSignalBox);
    ASSERT_TRUE(w.startup.running());
    // What one re-search writes on this box.
    w.demod()->clearWriteLog();
    w.tuning().OnesearchClick();
    const int perSearch = w.searchStarts();
    ASSERT_GE(perSearch, 1) << "the re-search starts no search";

    w.tuneAndSearch(1255000, 1500);
    for (int t = 0; t < 400 && !(w.tsDataGreen() && w.lamp(Lamp::StreamThread)); ++t) w.tick(2);
    ASSERT_FALSE(w.threadHeld);
    ASSERT_TRUE(w.lamp(Lamp::Definitive));

    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->setCarrierPresent(0, false));
    w.demod()->clearWriteLog();
    for (int t = 0; t < 20; ++t) w.tick(50);

    EXPECT_EQ(w.searchStarts(), perSearch);  // one re-search, not one per tick
    EXPECT_TRUE(w.threadHeld);
    EXPECT_FALSE(w.st().TSThreadRunning.load());
    EXPECT_FALSE(w.st().TSLocked.load());
    EXPECT_FALSE(w.tsDataGreen());
    EXPECT_FALSE(w.lamp(Lamp::Definitive));
    EXPECT_FALSE(w.lamp(Lamp::DataPresent));
    EXPECT_FALSE(w.lamp(Lamp::StreamThread));
    EXPECT_EQ(w.st().LockedDvbMode.load(), 0);
    EXPECT_TRUE(w.st().NewTuningFlag);
    EXPECT_EQ(w.snap().codeRate, "   ??????   ");
}

// The watchdog is armed when the stream lock is first reported; a second later, without data, it
// resets and searches again once and disables itself. With data it only disables itself.
TEST(MeasureLock, StreamWatchdogFiresOnceAndDisablesItself) {
    struct Case {
        std::uint8_t tsstatus;
        bool research;
    };
    for (const Case c : {Case{0x80, true}, Case{0x81, false}}) {
        SCOPED_TRACE(c.tsstatus);
        MeasureCore w;
        ASSERT_TRUE(w.startup.running());
        w.reportDefinitiveLock();
        w.setStatus(rxmtest::kTsStatus, c.tsstatus);
        w.tick();
        ASSERT_TRUE(w.lamp(Lamp::StreamLockReported));
        ASSERT_TRUE(w.watchdogArmed);

        w.demod()->clearWriteLog();
        w.clock.advance(1000000);
        w.measurement().TimerLedTS_OKTimer();  // its second has passed
        EXPECT_FALSE(w.watchdogArmed);
        const int searches = w.searchStarts();
        if (c.research) EXPECT_GE(searches, 1);
        else EXPECT_EQ(searches, 0);

        // The lock stays reported: the watchdog is not armed again.
        for (int t = 0; t < 5; ++t) w.tick();
        EXPECT_FALSE(w.watchdogArmed);
        // Lost and reported again: armed again.
        w.setStatus(rxmtest::kTsStatus, 0x00);
        w.tick();
        EXPECT_FALSE(w.watchdogArmed);
        w.setStatus(rxmtest::kTsStatus, 0x80);
        w.tick();
        EXPECT_TRUE(w.watchdogArmed);
    }
}

TEST(MeasureLock, SearchingTextFollowsTheLanguageSetting) {
    const struct {
        const char* langue;
        const char* text;
    } cases[] = {{"Fran\xC3\xA7" "ais", "recherche"}, {"English", "searching"}, {"Francais", "searching"}, {"", "searching"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langue);
        MeasureCore w;
        ASSERT_TRUE(w.startup.running());
        w.core->fullInitialisation().store().Set("Langue", c.langue);
        w.setStatus(rxmtest::kDmdState, 0x00);
        w.tick();
        EXPECT_EQ(w.snap().demodState, c.text);
    }
}

// The window draws the core's lamps and the stream thread's state: lit green on the lock, the
// thread running; its watchdog timer follows the core's word.
TEST(MeasureLockWindow, LampsThreadAndWatchdogFollowTheCore) {
    MeasureWindow w;
    w.start();
    w.reportDefinitiveLock();
    w.setStatus(rxmtest::kTsStatus, 0x81);
    w.tick();
    receiver::Measurement& m = w.m();
    EXPECT_EQ(m.LedCar_lock->Tag(), 1);
    EXPECT_EQ(m.LedCar_lock->PictureHolder(), "ledVerteSky");
    EXPECT_EQ(m.LedGetTSthreadON->Tag(), 1);
    EXPECT_EQ(m.LedGetTSthreadON->PictureHolder(), "LedVerteCyan");
    EXPECT_EQ(m.DemodStateTxt->text(), "DVB-S");
    EXPECT_TRUE(w.tsDataGreen());
    EXPECT_FALSE(w.threadHeld());
    QTimer* watchdog = w.frm->TimerLedTS_OK;
    EXPECT_TRUE(watchdog->isActive());
    EXPECT_EQ(watchdog->interval(), 1000);
    auto* target = w.frm->findChild<QLabel*>("DeviationCibleTxt");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text().toStdString(), w.frm->core().tuning().panel().deviationTarget);
    // Data gone: the thread held again and its lamp dark.
    w.setStatus(rxmtest::kTsStatus, 0x80);
    w.tick();
    EXPECT_TRUE(w.threadHeld());
    EXPECT_EQ(m.LedGetTSthreadON->Tag(), 0);
}

}  // namespace
