// The mixer component over a table-driven card: what opening finds, the
// setter rule, the card's notifications, the echo of our own writes, errors,
// peak meters and attached line panels.
#include "controls/mixer/ApplicationMixerBackend.h"
#include "controls/mixer/zMM.h"
#include "tests/mixer/FakeMixerBackend.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

using namespace controls;
using namespace mixertest;

namespace {

// Makes the application only once per process and reuses one made elsewhere, because every mixer
// in these tests needs an event loop for its notifier.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_mixer";
    static char* argv[] = {name, nullptr};
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
    return *a;
}

// Every event of a mixer, in order, as short texts.
struct EventLog {
    std::vector<std::string> events;
    // Connected before the fixture calls Loaded, so any event raised while the mixer opens would
    // be caught too.
    explicit EventLog(TzcMMMixer& m) {
        QObject::connect(&m, &TzcMMMixer::OnError, [this] { events.push_back("error"); });
        QObject::connect(&m, &TzcMMMixer::OnUpdate, [this] { events.push_back("update"); });
        QObject::connect(&m, &TzcMMMixer::OnVolumeChange,
                         [this](zcMMMixKindType k) { events.push_back("vol " + std::to_string(k)); });
        QObject::connect(&m, &TzcMMMixer::OnAdvVolumeChange, [this](quint32 l, zcMMMixKindType k) {
            events.push_back("advvol " + std::to_string(l) + " " + std::to_string(k));
        });
        QObject::connect(&m, &TzcMMMixer::OnMuteChange, [this] { events.push_back("mute"); });
        QObject::connect(&m, &TzcMMMixer::OnAdvMuteChange, [this](quint32 l, zcMMMixKindType k) {
            events.push_back("advmute " + std::to_string(l) + " " + std::to_string(k));
        });
        QObject::connect(&m, &TzcMMMixer::OnBasChange, [this] { events.push_back("bas"); });
        QObject::connect(&m, &TzcMMMixer::OnTrebleChange, [this] { events.push_back("treble"); });
    }
    // Counts exact matches, so "vol 4" and "vol 19" are counted apart.
    int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// card is not owned: the mixer owns the backend after the move, so the pointer is valid only while
// mixer lives.
struct Fixture {
    FakeMixerBackend* card;
    std::unique_ptr<TzcMMMixer> mixer;
    std::unique_ptr<EventLog> log;

    // With load false, a test can set designing or call setters before the mixer opens.
    explicit Fixture(std::unique_ptr<FakeMixerBackend> f = typicalCard(), bool load = true) {
        app();
        card = f.get();
        mixer = std::make_unique<TzcMMMixer>(nullptr, std::move(f));
        log = std::make_unique<EventLog>(*mixer);
        if (load) mixer->Loaded();
    }
};

}  // namespace

// The expected values are the ones typicalCard stores.
TEST(Mixer, OpeningFindsTheLinesTheirControlsAndValuesQuietly) {
    Fixture f;
    TzcMMMixer& m = *f.mixer;
    ASSERT_TRUE(m.Started());
    EXPECT_EQ(m.LastError(), zcMMOK);
    EXPECT_EQ(f.card->openedCard, 0);
    EXPECT_TRUE(f.log->events.empty()) << "no event while opening";

    // Destinations and their names, cut to 64 and 16 characters.
    EXPECT_EQ(m.NumberOfLines(), 2u);
    // 64 and 16 are the limits: "Recording Control Short" is cut to "Recording Contro".
    EXPECT_EQ(m.LongTargetName(0), "Speakers");
    EXPECT_EQ(m.ShortTargetName(0), "Spk");
    EXPECT_EQ(m.LongTargetName(1), QString(kLongRecordingName).left(64));
    EXPECT_EQ(m.ShortTargetName(1), "Recording Contro");

    // Speakers: master volume and mute, bass and treble.
    EXPECT_TRUE(m.IsSupportedVol(zc_DST_SPEAKERS));
    EXPECT_EQ(m.GetLeftVol(zc_DST_SPEAKERS), 40000);
    EXPECT_EQ(m.GetRightVol(zc_DST_SPEAKERS), 30000);
    EXPECT_EQ(m.GetMaxVal(zc_DST_SPEAKERS), 65535);
    EXPECT_TRUE(m.IsSupportedMute(zc_DST_SPEAKERS));
    EXPECT_FALSE(m.GetMute(zc_DST_SPEAKERS));
    EXPECT_TRUE(m.IsSupportedBas());
    EXPECT_EQ(m.GetBas(), 1000);
    EXPECT_EQ(m.GetMaxValBas(), 65535);
    EXPECT_TRUE(m.IsSupportedTreble());
    EXPECT_EQ(m.GetTreble(), 2000);

    // Wave out on line 0, both as a kind and as a line of the speakers.
    EXPECT_TRUE(m.IsSupportedVol(zc_SRC_WAVEOUT));
    EXPECT_EQ(m.GetLeftVol(zc_SRC_WAVEOUT), 20000);
    EXPECT_EQ(m.GetRightAdvVol(0, zc_SRC_WAVEOUT), 21000);
    // WaveMute starts at 1, so wave out reads as muted.
    EXPECT_TRUE(m.GetMute(zc_SRC_WAVEOUT));
    EXPECT_TRUE(m.GetAdvMute(0, zc_SRC_WAVEOUT));
    EXPECT_TRUE(m.IsSupportedAdvPeak(0, zc_SRC_WAVEOUT));
    EXPECT_EQ(m.GetAdvMinPeakVal(0, zc_SRC_WAVEOUT), -32768);
    EXPECT_EQ(m.GetAdvVolChannels(0, zc_SRC_WAVEOUT), 2);
    EXPECT_EQ(m.LongAdvName(0, zc_SRC_WAVEOUT), "Wave Volume");

    // CD: a mono volume (one channel read into both sides) and no mute.
    EXPECT_EQ(m.GetAdvVolChannels(0, zc_SRC_COMPACTDISC), 1);
    // One stored channel, 50, is read into both the left and the right side.
    EXPECT_EQ(m.GetLeftAdvVol(0, zc_SRC_COMPACTDISC), 50);
    EXPECT_EQ(m.GetRightAdvVol(0, zc_SRC_COMPACTDISC), 50);
    EXPECT_EQ(m.GetAdvMaxVal(0, zc_SRC_COMPACTDISC), 100);
    EXPECT_FALSE(m.IsSupportedMute(zc_SRC_COMPACTDISC));

    // The microphone belongs to line 1 only; absent kinds read as nothing.
    EXPECT_TRUE(m.IsSupportedAdvVol(1, zc_SRC_MICROPHONE));
    EXPECT_FALSE(m.IsSupportedAdvVol(0, zc_SRC_MICROPHONE));
    // A kind the card lacks reads as 0 and as an empty name, not as an error.
    EXPECT_EQ(m.GetAdvVolChannels(0, zc_SRC_LINE), 0);
    EXPECT_EQ(m.GetMaxVal(zc_SRC_LINE), 0);
    EXPECT_EQ(m.ShortAdvName(0, zc_SRC_LINE), "");
    // Out-of-range lines are no lines.
    EXPECT_FALSE(m.IsSupportedAdvVol(100, zc_SRC_WAVEOUT));
    EXPECT_EQ(m.LongTargetName(5000), "");
}

// The failed open raises one error, and afterwards setters write nothing.
TEST(Mixer, AFailedOpenReportsOnceAndALaterOpenStartsClean) {
    auto card = typicalCard();
    card->openOk = false;
    Fixture f(std::move(card));
    TzcMMMixer& m = *f.mixer;
    EXPECT_FALSE(m.Started());
    EXPECT_EQ(m.LastError(), zcMMOpenMixerError);
    EXPECT_EQ(f.log->events, std::vector<std::string>{"error"});
    EXPECT_FALSE(m.IsSupportedMute(zc_SRC_WAVEOUT));
    m.SetMute(zc_SRC_WAVEOUT, true);
    EXPECT_TRUE(f.card->writes.empty());

    // Another card that opens: no error left over from the first attempt.
    f.card->openOk = true;
    // The new card succeeds and LastError returns to OK, but the count still holds the one earlier
    // error event.
    m.setSoundCard(3);
    EXPECT_EQ(f.card->openedCard, 3);
    EXPECT_TRUE(m.Started());
    EXPECT_EQ(m.LastError(), zcMMOK);
    EXPECT_EQ(f.log->count("error"), 1);
    // The same card again does not reopen; a card outside 0..7 is refused.
    const int opens = f.card->opens;
    // Choosing card 3 again does not reopen it, and card 8 is refused without opening; SoundCard
    // stays 3.
    m.setSoundCard(3);
    m.setSoundCard(8);
    EXPECT_EQ(f.card->opens, opens);
    EXPECT_EQ(m.SoundCard(), 3);
}

// Destination 0 fails, so its source wave out has no controls. The microphone under destination 1
// still opens and keeps line index 1, and the failure is kept as LastError.
TEST(Mixer, ALineThatCannotBeQueriedIsReportedAndTheOthersStillOpen) {
    auto card = typicalCard();
    card->failDestination = {0};
    Fixture f(std::move(card));
    EXPECT_TRUE(f.mixer->Started());
    EXPECT_EQ(f.mixer->LastError(), zcMMOpenLineInfoError);
    EXPECT_EQ(f.log->count("error"), 1);
    EXPECT_FALSE(f.mixer->IsSupportedVol(zc_SRC_WAVEOUT));
    EXPECT_TRUE(f.mixer->IsSupportedAdvVol(1, zc_SRC_MICROPHONE));
}

// A setter writes only when the control exists and the value differs. A stereo write carries the
// untouched side, for example right 30000 in the left-volume case. A mono control is written with
// one channel.
TEST(Mixer, SettersWriteOnlyANewValueOfAnExistingControl) {
    using W = FakeMixerBackend::Write;
    struct Case {
        const char* name;
        std::function<void(TzcMMMixer&)> act;
        std::vector<W> writes;
        std::function<bool(const TzcMMMixer&)> stored;
    };
    const std::vector<Case> cases = {
        {"same volume", [](auto& m) { m.SetLeftVol(zc_DST_SPEAKERS, 40000); }, {}, nullptr},
        {"left volume", [](auto& m) { m.SetLeftVol(zc_DST_SPEAKERS, 1234); }, {W{ids::MasterVol, 2, 1234, 30000}},
         [](auto& m) { return m.GetLeftVol(zc_DST_SPEAKERS) == 1234; }},
        {"right line volume", [](auto& m) { m.SetRightAdvVol(0, zc_SRC_WAVEOUT, 5); },
         {W{ids::WaveVol, 2, 20000, 5}}, [](auto& m) { return m.GetRightAdvVol(0, zc_SRC_WAVEOUT) == 5; }},
        {"mono volume", [](auto& m) { m.SetLeftAdvVol(0, zc_SRC_COMPACTDISC, 60); }, {W{ids::CdVol, 1, 60, 0}},
         [](auto& m) { return m.GetLeftAdvVol(0, zc_SRC_COMPACTDISC) == 60; }},
        {"unmute", [](auto& m) { m.SetMute(zc_SRC_WAVEOUT, false); }, {W{ids::WaveMute, 1, 0, 0}},
         [](auto& m) { return !m.GetMute(zc_SRC_WAVEOUT); }},
        {"same mute", [](auto& m) { m.SetMute(zc_SRC_WAVEOUT, true); }, {}, nullptr},
        {"no mute control", [](auto& m) { m.SetMute(zc_SRC_COMPACTDISC, true); }, {},
         [](auto& m) { return !m.GetMute(zc_SRC_COMPACTDISC); }},
        {"line mute", [](auto& m) { m.SetAdvMute(1, zc_SRC_MICROPHONE, true); }, {W{ids::MicMute, 1, 1, 0}},
         [](auto& m) { return m.GetAdvMute(1, zc_SRC_MICROPHONE); }},
        {"same bass", [](auto& m) { m.SetBas(1000); }, {}, nullptr},
        {"bass", [](auto& m) { m.SetBas(7); }, {W{ids::Bass, 1, 7, 0}}, [](auto& m) { return m.GetBas() == 7; }},
        {"treble", [](auto& m) { m.SetTreble(9); }, {W{ids::Treble, 1, 9, 0}},
         [](auto& m) { return m.GetTreble() == 9; }},
        {"no volume control", [](auto& m) { m.SetLeftVol(zc_SRC_LINE, 1); }, {},
         [](auto& m) { return m.GetLeftVol(zc_SRC_LINE) == 0; }},
        {"line out of range", [](auto& m) { m.SetLeftAdvVol(500, zc_SRC_WAVEOUT, 1); }, {}, nullptr},
    };
    // Each case gets a fresh card and mixer, so writes start empty and no case sees another's
    // changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.act(*f.mixer);
        EXPECT_EQ(f.card->writes, c.writes);
        if (c.stored) {
            EXPECT_TRUE(c.stored(*f.mixer));
        }
        // A missing control, a repeated value and an out-of-range line are all skipped without
        // setting an error.
        EXPECT_EQ(f.mixer->LastError(), zcMMOK);
    }
}

// Before Loaded, and after CloseMixer has cleared the tables, setters have no control to write to.
TEST(Mixer, NothingIsWrittenBeforeOpeningAfterClosingOrWhileDesigned) {
    {
        Fixture f(typicalCard(), /*load=*/false);
        f.mixer->SetBas(5);
        EXPECT_TRUE(f.card->writes.empty());
        f.mixer->Loaded();
        f.mixer->CloseMixer();
        EXPECT_EQ(f.mixer->LastError(), zcMMOK);
        EXPECT_FALSE(f.mixer->IsSupportedBas()) << "closing clears the tables";
        f.mixer->SetBas(5);
        EXPECT_TRUE(f.card->writes.empty());
    }
    {
        Fixture f(typicalCard(), /*load=*/false);
        // A designed mixer reports as started but never opens or closes the card and writes
        // nothing.
        f.mixer->setDesigning(true);
        f.mixer->Loaded();
        EXPECT_TRUE(f.mixer->Started()) << "a designed mixer counts as open";
        EXPECT_EQ(f.mixer->LastError(), zcMMOK);
        EXPECT_EQ(f.card->opens, 0);
        f.mixer->SetLeftVol(zc_DST_SPEAKERS, 1);
        f.mixer->CloseMixer();
        EXPECT_EQ(f.card->closes, 0);
        EXPECT_TRUE(f.card->writes.empty());
    }
}

// Each case waits for the notifier to deliver the change and then checks both the events and the
// value read back.
TEST(Mixer, AChangeOnTheCardRefreshesTheTablesAndFiresItsEvents) {
    Fixture f;
    TzcMMMixer& m = *f.mixer;
    auto& ev = f.log->events;

    // The wave volume is the kind's and the line's control: both are read.
    f.card->externalChange(ids::WaveVol, 111, 222);
    ASSERT_TRUE(pumpUntil([&] { return !ev.empty(); }));
    EXPECT_EQ(ev, (std::vector<std::string>{"update", "vol 19", "update", "advvol 0 19"}));
    EXPECT_EQ(m.GetLeftVol(zc_SRC_WAVEOUT), 111);
    EXPECT_EQ(m.GetRightAdvVol(0, zc_SRC_WAVEOUT), 222);

    ev.clear();
    f.card->externalChange(ids::MicMute, 1);
    ASSERT_TRUE(pumpUntil([&] { return !ev.empty(); }));
    EXPECT_EQ(ev, (std::vector<std::string>{"update", "mute", "update", "advmute 1 14"}));
    EXPECT_TRUE(m.GetAdvMute(1, zc_SRC_MICROPHONE));

    ev.clear();
    f.card->externalChange(ids::Treble, 77);
    ASSERT_TRUE(pumpUntil([&] { return !ev.empty(); }));
    // Treble belongs to no line, so only one pair of events follows.
    EXPECT_EQ(ev, (std::vector<std::string>{"update", "treble"}));
    EXPECT_EQ(m.GetTreble(), 77);

    // A control the mixer does not keep changes nothing.
    ev.clear();
    // Id 999 is not kept, so the test waits on the backend's queue instead of on an event.
    f.card->externalChange(999, 1);
    ASSERT_TRUE(pumpUntil([&] { return !f.card->hasPending(); }));
    EXPECT_TRUE(ev.empty());
}

TEST(Mixer, OurOwnWritesDoNotComeBackAsChanges) {
    Fixture f;
    TzcMMMixer& m = *f.mixer;
    auto& ev = f.log->events;

    m.SetLeftVol(zc_DST_SPEAKERS, 5);
    m.SetMute(zc_SRC_WAVEOUT, false);
    m.SetBas(3);
    // delivered is 3 with no pumping yet, so the mixer took each echo inside its own setter, while
    // its suppression of that control still held.
    EXPECT_EQ(f.card->delivered, 3) << "the card did echo each write";
    // Pumps for a while with a condition that never becomes true, so any late event would show up.
    pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(ev.empty());
    EXPECT_EQ(m.GetLeftVol(zc_DST_SPEAKERS), 5);
    EXPECT_FALSE(m.GetMute(zc_SRC_WAVEOUT));

    // The suppression ends with the write: the next change from outside is seen.
    f.card->externalChange(ids::MasterVol, 9, 9);
    ASSERT_TRUE(pumpUntil([&] { return !ev.empty(); }));
    EXPECT_EQ(ev, (std::vector<std::string>{"update", "vol 4"}));
}

TEST(Mixer, FailedReadsAndWritesAreReportedThroughOnError) {
    Fixture f;
    TzcMMMixer& m = *f.mixer;

    // A refused write sets zcMMCantSetValue and fires one error.
    f.card->failSet = {ids::MasterVol};
    m.SetRightVol(zc_DST_SPEAKERS, 1);
    EXPECT_EQ(m.LastError(), zcMMCantSetValue);
    EXPECT_EQ(f.log->events, std::vector<std::string>{"error"});

    // A mute that cannot be read counts as muted.
    f.log->events.clear();
    m.ClearError();
    f.card->failGet = {ids::MasterMute};
    // The card reports a change to 0, but the read fails, so the stored mute becomes true and the
    // error comes first.
    f.card->externalChange(ids::MasterMute, 0);
    ASSERT_TRUE(pumpUntil([&] { return !f.log->events.empty(); }));
    EXPECT_EQ(m.LastError(), zcMMCantGetValue);
    EXPECT_EQ(f.log->events.front(), "error");
    EXPECT_TRUE(m.GetMute(zc_DST_SPEAKERS));

    // A failed read while opening is reported once, when the open ends.
    auto card = typicalCard();
    card->failGet = {ids::CdVol};
    Fixture g(std::move(card));
    EXPECT_TRUE(g.mixer->Started());
    EXPECT_EQ(g.mixer->LastError(), zcMMCantGetValue);
    EXPECT_EQ(g.log->events, std::vector<std::string>{"error"});
    EXPECT_EQ(g.mixer->GetLeftAdvVol(0, zc_SRC_COMPACTDISC), 0);
}

// After a failed close the mixer is stopped and the error is kept in LastError with no event, and
// the closed card offers no descriptor.
TEST(Mixer, AFailedCloseIsKeptInLastErrorWithoutAnEvent) {
    Fixture f;
    f.card->closeOk = false;
    f.mixer->CloseMixer();
    EXPECT_EQ(f.mixer->LastError(), zcMMCloseError);
    EXPECT_FALSE(f.mixer->Started());
    EXPECT_TRUE(f.log->events.empty());
    // Closed: no notification is taken any more.
    f.card->externalChange(ids::MasterVol, 1, 1);
    pumpUntil([] { return false; }, 30);
    EXPECT_TRUE(f.log->events.empty());
}

// Peaks are read from the card on each call: WavePeak is stored as -5 and 7.
TEST(Mixer, PeakMetersAreReadFromTheCard) {
    Fixture f;
    TzcMMMixer& m = *f.mixer;
    qint32 l = 1, r = 1;
    m.GetAdvPeak(0, zc_SRC_WAVEOUT, l, r);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(r, 7);
    // CD has no peak meter, so both outputs are set to 0 and not left at their earlier values.
    m.GetAdvPeak(0, zc_SRC_COMPACTDISC, l, r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);

    // A failed peak read zeroes the outputs and reports the error.
    f.card->failGet = {ids::WavePeak};
    m.GetAdvPeak(0, zc_SRC_WAVEOUT, l, r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(m.LastError(), zcMMCantGetValue);
    EXPECT_EQ(f.log->events, std::vector<std::string>{"error"});

    // After CloseMixer the outputs are zeroed with no card read.
    m.CloseMixer();
    l = r = 1;
    m.GetAdvPeak(0, zc_SRC_WAVEOUT, l, r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
}

namespace {

// Records each callback by name so a test can check their order.
struct RecordingLine : TzcCustomMMMixerLine {
    std::vector<std::string> calls;
    void AdvVolumeChanged(QObject*, quint32 l, zcMMMixKindType k) override {
        calls.push_back("vol " + std::to_string(l) + " " + std::to_string(k));
    }
    void AdvMuteChanged(QObject*, quint32 l, zcMMMixKindType k) override {
        calls.push_back("mute " + std::to_string(l) + " " + std::to_string(k));
    }

protected:
    void SettingsChanged() override { calls.push_back("settings"); }
    void ColorChanged() override { calls.push_back("color"); }
};

}  // namespace

// Panels are bound to a mixer. gone is deleted before any change, and the changes must still reach
// panel alone.
TEST(MixerLine, AttachedPanelsHearOfLineChangesUntilEitherSideGoes) {
    Fixture f;
    auto* panel = new RecordingLine;
    auto* gone = new RecordingLine;
    panel->setMixer(f.mixer.get());
    gone->setMixer(f.mixer.get());
    panel->setChannel(1);
    panel->setLine(zc_SRC_MICROPHONE);
    // setMixer, setChannel and setLine each report a settings change once.
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"settings", "settings", "settings"}));
    // Only the second color is reported, so setting clBtnFace gives no color call here.
    panel->setColor(gdi::clBtnFace);
    panel->setColor(0x0000FF);
    EXPECT_EQ(panel->calls.back(), "color");
    EXPECT_EQ(std::count(panel->calls.begin(), panel->calls.end(), "color"), 1);
    panel->resize(300, 40);
    EXPECT_EQ(panel->size(), QSize(71, 250));

    // Deleting gone before the changes shows that a deleted panel is no longer called back.
    delete gone;
    panel->calls.clear();
    f.card->externalChange(ids::MicVol, 1, 2);
    f.card->externalChange(ids::MicMute, 1);
    ASSERT_TRUE(pumpUntil([&] { return panel->calls.size() >= 2; }));
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"vol 1 14", "mute 1 14"}));

    // Destroying the mixer clears the panel's mixer pointer, so the panel can be deleted
    // afterwards.
    f.mixer.reset();
    EXPECT_EQ(panel->Mixer(), nullptr);
    delete panel;
}

// Here the backend is the program's own volume, not a card: wave out maps to vol and there is no
// master volume.
TEST(ApplicationMixer, TheWaveOutLineIsTheProgramsOwnVolumeAndMute) {
    app();
    ApplicationVolume vol;
    vol.setVolume(1000, 2000);
    TzcMMMixer m(nullptr, std::make_unique<ApplicationMixerBackend>(vol));
    EventLog log(m);
    m.Loaded();
    ASSERT_TRUE(m.Started());
    ASSERT_TRUE(m.IsSupportedMute(zc_SRC_WAVEOUT));
    EXPECT_FALSE(m.GetMute(zc_SRC_WAVEOUT));
    EXPECT_EQ(m.GetLeftVol(zc_SRC_WAVEOUT), 1000);
    EXPECT_EQ(m.GetMaxVal(zc_SRC_WAVEOUT), 65535);
    EXPECT_FALSE(m.IsSupportedVol(zc_DST_SPEAKERS)) << "no master volume to reach";

    // The mixer's mute and volume are the program's, without echo.
    m.SetMute(zc_SRC_WAVEOUT, true);
    // The value packs left in the low 16 bits and right in the high 16: 1000 | (3000 << 16).
    m.SetRightVol(zc_SRC_WAVEOUT, 3000);
    EXPECT_TRUE(vol.muted());
    EXPECT_EQ(vol.value(), 1000u | (3000u << 16));
    pumpUntil([] { return false; }, 30);
    EXPECT_TRUE(log.events.empty());

    // The wave volume's write shows on the mixer as a change.
    TzcWaveVolume wave(nullptr, &vol);
    wave.setLeftVolume(65535);
    wave.setRightVolume(65535);
    ASSERT_TRUE(wave.SetData());
    ASSERT_TRUE(pumpUntil([&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"update", "vol 19", "update", "advvol 0 19"}));
    EXPECT_EQ(m.GetRightAdvVol(0, zc_SRC_WAVEOUT), 65535);

    // Only device 0 exists.
    m.setSoundCard(1);
    EXPECT_EQ(m.LastError(), zcMMOpenMixerError);
}
