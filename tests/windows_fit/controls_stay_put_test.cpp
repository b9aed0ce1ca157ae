// The receiver's controls stay where a user aims at them: on a 1366 x 768 desktop of the test's
// own (Xvfb, openbox, xcb), every visible control of the main window stands at the same place
// while the box searches and while it is locked with a picture playing, with the QO-100 panel open,
// and before and after "Demod" is chosen in the stream's "TS from".
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>

#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"
#include "receiver/Tuning.h"
#include "sim/Scenario.h"
#include "tests/rx_tuning/TuningTestSupport.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

// Measurement ticks as the timer gives them (the timers are stopped in these tests).
void Ticks(rcvtest::Window& w, int n) {
    for (int i = 0; i < n; ++i) {
        w.clock.advance(200000);
        w.frm->measurement().AfficheMesures();
        w.frm->mainThreadCalls().serve();
    }
}

}  // namespace

TEST(ReceiverOnRealScreen, controls_stay_put_when_the_lock_changes) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-stay-put-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Playback& p = f.playback();
    receiver::Measurement& m = f.measurement();
    if (!f.settings().OscarPanel2->isVisibleTo(&f)) f.stations().Oscar100Btn->Click();
    // The picture areas change with the picture by design; the controls around and over them do not.
    const std::vector<QWidget*> videos{p.pnlVideo, p.Panel_video};

    // Locked, a 720 x 576 picture playing: its size and format found as the measurement finds them.
    ASSERT_EQ(m.LedLockDefinitif->Tag(), 1) << "the box did not lock";
    p.ShowPictureSize(720, 576);
    p.ShowPictureFormat("4/3", 0);
    Ticks(w, 8);
    Settle(true);
    const auto playing = ControlPlaces(f, videos);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::currentPath() + "/stay_put_playing.png");

    // Searching: another frequency, where the box finds no carrier; the picture gone.
    receiver::Tuning& t = f.tuning();
    rxtuning::typeInto(t.mskFrequency, "10480000");
    rxtuning::pressEnter(t.mskFrequency);
    Ticks(w, 40);
    Settle(true);
    ASSERT_EQ(m.LedLockDefinitif->Tag(), 0) << "the box did not lose the lock";
    const auto searching = ControlPlaces(f, videos);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::currentPath() + "/stay_put_searching.png");
    ExpectSamePlaces(playing, searching, "the lock was lost and the picture went");

    // Locked again, and the stream's rate read from the demodulator ("Demod" in "TS from").
    rxtuning::typeInto(t.mskFrequency, "10491500");
    rxtuning::pressEnter(t.mskFrequency);
    Ticks(w, 40);
    p.ShowPictureSize(720, 576);
    p.ShowPictureFormat("4/3", 0);
    Settle(true);
    ASSERT_EQ(m.LedLockDefinitif->Tag(), 1) << "the box did not lock again";
    const auto before = ControlPlaces(f, videos);
    ExpectSamePlaces(playing, before, "the lock came back");
    QRadioButton* demod = f.stream().rate().TSdisplayModeRg->Buttons(3);
    ASSERT_TRUE(demod);
    demod->click();
    Ticks(w, 8);
    Settle(true);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::currentPath() + "/stay_put_demod.png");
    ExpectSamePlaces(before, ControlPlaces(f, videos), "\"Demod\" was chosen in \"TS from\"");
}
