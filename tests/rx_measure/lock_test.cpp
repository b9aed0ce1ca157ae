// The measurement tick's lock logic on the simulated box (offscreen, virtual time): the lock LEDs
// as a carrier is acquired, the stream thread released only on a stream lock with data and held
// when it is lost, the re-search after a lost definitive lock, the stream watchdog and the French
// status text.
#include <gtest/gtest.h>

#include "MeasureSupport.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Tuning.h"

namespace {

using rxmtest::MeasureWindow;

TEST(MeasureLock, LedsLightInLockOrderAndTheStreamThreadIsReleased) {
    MeasureWindow w(rxmtest::kSignalBox);
    w.start();
    w.st().InfoProgramTxt.clear();  // no standard chosen: the first lock gives it
    w.tuneAndSearch(1255000, 1500);
    receiver::Measurement& m = w.m();

    // Tick index at which each indicator first shows the lock.
    enum { Carrier, Timing, Definitive, Fec, StreamLock, ThreadLed, Count };
    int first[Count] = {-1, -1, -1, -1, -1, -1};
    for (int t = 0; t < 400 && first[ThreadLed] < 0; ++t) {
        w.tick(2);
        const bool now[Count] = {m.LedCar_lock->Tag() == 1,      m.LedTimingLock->Tag() == 1,
                                 m.LedLockDefinitif->Tag() == 1, m.LedViterbiOuLDPC->Tag() == 1,
                                 w.tsDataGreen(),                m.LedGetTSthreadON->Tag() == 1};
        for (int k = 0; k < Count; ++k)
            if (now[k] && first[k] < 0) first[k] = t;
        if (first[Carrier] < 0) {
            EXPECT_TRUE(w.threadHeld()) << "thread released before the carrier lock";
        }
    }
    for (int k = 0; k < Count; ++k) ASSERT_GE(first[k], 0) << "indicator " << k << " never lit";
    for (int k = 1; k < Count; ++k) EXPECT_GE(first[k], first[k - 1]) << "indicator " << k << " out of order";
    EXPECT_LT(first[Carrier], first[Definitive]);
    EXPECT_LT(first[Definitive], first[StreamLock]);

    // Locked in DVB-S with the stream thread running and the box's stream LED on.
    EXPECT_EQ(m.DemodStateTxt->text(), "DVB-S");
    EXPECT_EQ(w.st().InfoProgramTxt, "DVB-S");
    EXPECT_EQ(m.StVber->text(), "Vber");
    EXPECT_EQ(w.st().LockedDvbMode.load(), 1);
    EXPECT_EQ(m.ledFEC->Tag(), 1);
    EXPECT_EQ(m.LedTSDataPresent->Tag(), 1);
    EXPECT_TRUE(w.st().TSLocked.load());
    EXPECT_TRUE(w.st().TSThreadRunning.load());
    EXPECT_FALSE(w.threadHeld());
    EXPECT_EQ(m.LedCar_lock->PictureHolder(), "ledVerteSky");
    EXPECT_EQ(m.LedGetTSthreadON->PictureHolder(), "LedVerteCyan");
    // The first definitive lock takes the carrier's offset from the tuner as the target (the
    // STV0910's offset is negated), and the deviation display shows the same offset.
    EXPECT_NEAR(w.st().DeviationTarget, 1255000.0 - w.tunerKHz, 2.0);
    EXPECT_NEAR(w.st().CarrierDeviation, 1255000.0 - w.tunerKHz, 2.0);
    EXPECT_FALSE(w.st().NewTuningFlag);
    if (auto* target = w.frm->findChild<QLabel*>("DeviationCibleTxt")) {
        EXPECT_EQ(target->text(), QString::number(w.st().DeviationTarget) + "kHz");
    }
    // Later ticks with the lock kept leave the target alone until the next tuning request.
    w.st().DeviationTarget = 12345;
    for (int t = 0; t < 3; ++t) w.tick(2);
    EXPECT_EQ(w.st().DeviationTarget, 12345);
    EXPECT_NEAR(w.st().MeasuredSymbolRate + w.st().SymbolRateDeviation, 1500000.0, 1500.0);
    EXPECT_EQ(m.SRtrouveTxt->text(), "1500 kS/s");
    // The RF level of the carrier (-45 dBm at the input) on the text and the meter.
    const QString level = m.StNiveaudBm->text();
    ASSERT_TRUE(level.endsWith("dBm")) << level.toStdString();
    EXPECT_NEAR(level.chopped(3).toInt(), -45, 3) << level.toStdString();
    EXPECT_EQ(m.MeterLevel1->Position(), level.chopped(3).toInt());
}

// TSSTATUS bit 7 says the stream is locked, bit 0 that data flows: only both release the thread;
// losing them holds it again.
TEST(MeasureLock, StreamThreadFollowsTsStatusBits7And0) {
    MeasureWindow w;
    w.start();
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
        EXPECT_EQ(w.threadHeld(), s.held);
        EXPECT_EQ(w.st().TSThreadRunning.load(), !s.held);
        EXPECT_EQ(w.tsDataGreen(), s.green);
        EXPECT_EQ(w.m().LedTSDataPresent->Tag(), s.dataLed);
        EXPECT_EQ(w.m().LedGetTSthreadON->Tag(), s.held ? 0 : 1);
    }
}

// Cold start: a kept stream lock clears TSLocked until a cold-start lock with Viterbi/LDPC lock has
// set the warm-start flag; with that flag set it stays.
TEST(MeasureLock, KeptStreamLockNeedsTheWarmStartFlag) {
    MeasureWindow w;
    w.start();
    w.reportDefinitiveLock();
    w.setStatus(rxmtest::kTsStatus, 0x81);
    w.tick();
    ASSERT_TRUE(w.st().TSLocked.load());
    w.st().WarmStartFlag = false;
    w.tick();
    EXPECT_FALSE(w.st().TSLocked.load());
    EXPECT_FALSE(w.threadHeld());  // the thread keeps running
    w.st().WarmStartFlag = true;
    w.tick();
    EXPECT_TRUE(w.st().TSLocked.load());
}

TEST(MeasureLock, LostCarrierStartsOneResearchAndHoldsTheStreamThread) {
    MeasureWindow w(rxmtest::kSignalBox);
    w.start();
    // What one re-search writes on this window.
    w.demod()->clearWriteLog();
    w.frm->tuning().OnesearchClick();
    const int perSearch = w.searchStarts();
    ASSERT_GE(perSearch, 1) << "the re-search starts no search";

    w.tuneAndSearch(1255000, 1500);
    for (int t = 0; t < 400 && !(w.tsDataGreen() && w.m().LedGetTSthreadON->Tag() == 1); ++t) w.tick(2);
    ASSERT_FALSE(w.threadHeld());
    ASSERT_EQ(w.m().LedLockDefinitif->Tag(), 1);

    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->setCarrierPresent(0, false));
    w.demod()->clearWriteLog();
    for (int t = 0; t < 20; ++t) w.tick(50);

    EXPECT_EQ(w.searchStarts(), perSearch);  // one re-search, not one per tick
    EXPECT_TRUE(w.threadHeld());
    EXPECT_FALSE(w.st().TSThreadRunning.load());
    EXPECT_FALSE(w.st().TSLocked.load());
    EXPECT_FALSE(w.tsDataGreen());
    EXPECT_EQ(w.m().LedLockDefinitif->Tag(), 0);
    EXPECT_EQ(w.m().LedTSDataPresent->Tag(), 0);
    EXPECT_EQ(w.m().LedGetTSthreadON->Tag(), 0);
    EXPECT_EQ(w.st().LockedDvbMode.load(), 0);
    EXPECT_TRUE(w.st().NewTuningFlag);
    EXPECT_EQ(w.m().FecTxt->text(), "   ??????   ");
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
        MeasureWindow w;
        w.start();
        w.reportDefinitiveLock();
        QTimer* watchdog = w.frm->TimerLedTS_OK;
        w.setStatus(rxmtest::kTsStatus, c.tsstatus);
        w.tick();
        ASSERT_EQ(w.m().LedTS_OK->Tag(), 1);
        ASSERT_TRUE(watchdog->isActive());
        EXPECT_EQ(watchdog->interval(), 1000);

        w.demod()->clearWriteLog();
        w.clock.advance(1000000);
        w.m().TimerLedTS_OKTimer();  // its second has passed
        EXPECT_FALSE(watchdog->isActive());
        const int searches = w.searchStarts();
        if (c.research) EXPECT_GE(searches, 1);
        else EXPECT_EQ(searches, 0);

        // The lock stays reported: the watchdog is not armed again.
        for (int t = 0; t < 5; ++t) w.tick();
        EXPECT_FALSE(watchdog->isActive());
        // Lost and reported again: armed again.
        w.setStatus(rxmtest::kTsStatus, 0x00);
        w.tick();
        EXPECT_FALSE(watchdog->isActive());
        w.setStatus(rxmtest::kTsStatus, 0x80);
        w.tick();
        EXPECT_TRUE(watchdog->isActive());
    }
}

TEST(MeasureLock, SearchingTextFollowsTheLanguageSetting) {
    const struct {
        const char* langue;
        const char* text;
    } cases[] = {{"Fran\xC3\xA7" "ais", "recherche"}, {"English", "searching"}, {"Francais", "searching"}, {"", "searching"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langue);
        MeasureWindow w;
        w.start();
        w.frm->settings().settingsStore().Set("Langue", c.langue);
        w.setStatus(rxmtest::kDmdState, 0x00);
        w.tick();
        EXPECT_EQ(w.m().DemodStateTxt->text().toStdString(), c.text);
    }
}

}  // namespace
