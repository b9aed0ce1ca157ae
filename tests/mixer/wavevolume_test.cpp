// The wave volume is the program's own output volume: what it reads and
// writes is the application volume object that the players apply.
#include "controls/mixer/zMM.h"

#include <gtest/gtest.h>

using namespace controls;

// The packed value keeps the left channel in the low 16 bits and the right in the high 16: left
// 65535 with right 0 gives 0x0000FFFF, and 0x80004000 reads back as left 0x4000, right 0x8000.
TEST(WaveVolume, ReadsAndWritesTheApplicationVolume) {
    ApplicationVolume v;
    v.setVolume(100, 200);
    TzcWaveVolume w(nullptr, &v);
    EXPECT_TRUE(w.IsSupported());
    EXPECT_EQ(w.LeftVolume(), 100);
    EXPECT_EQ(w.RightVolume(), 200);

    int changes = 0;
    QObject::connect(&v, &ApplicationVolume::changed, [&] { ++changes; });
    // The setters only change properties; the application volume is written by SetData alone, and
    // a repeat with the same volume emits no change.
    w.setLeftVolume(65535);
    w.setRightVolume(0);
    EXPECT_EQ(changes, 0) << "the properties alone write nothing";
    EXPECT_TRUE(w.SetData());
    EXPECT_EQ(v.value(), 0x0000FFFFu);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(w.SetData());
    EXPECT_EQ(changes, 1) << "the same volume is no change";

    v.setValue(0x80004000u);
    w.GetData();
    EXPECT_EQ(w.LeftVolume(), 0x4000);
    EXPECT_EQ(w.RightVolume(), 0x8000);
}

// Once the volume object has been deleted, w reports itself unsupported, SetData returns false and
// GetData leaves both channels at 0. A w made with no volume object behaves the same way.
TEST(WaveVolume, WithoutAVolumeToControlNothingIsReadOrWritten) {
    ApplicationVolume* v = new ApplicationVolume;
    TzcWaveVolume w(nullptr, v);
    delete v;
    EXPECT_FALSE(w.IsSupported());
    w.setLeftVolume(1);
    EXPECT_FALSE(w.SetData());
    w.GetData();
    EXPECT_EQ(w.LeftVolume(), 0);
    EXPECT_EQ(w.RightVolume(), 0);
    TzcWaveVolume none(nullptr, nullptr);
    EXPECT_FALSE(none.SetData());
}

// A channel's gain is its volume over 65535, and gain() is the mean of the two channels: (1.0 +
// 0.0) / 2 = 0.5. Muting forces the gains to 0 but keeps the volumes. A repeated setMuted(true)
// emits changed only once.
TEST(ApplicationVolume, PlayersGetLinearGainsThatMuteSilences) {
    ApplicationVolume v;
    EXPECT_DOUBLE_EQ(v.gain(), 1.0) << "full volume at start";
    v.setVolume(65535, 0);
    EXPECT_DOUBLE_EQ(v.leftGain(), 1.0);
    EXPECT_DOUBLE_EQ(v.rightGain(), 0.0);
    EXPECT_DOUBLE_EQ(v.gain(), 0.5);

    int changes = 0;
    QObject::connect(&v, &ApplicationVolume::changed, [&] { ++changes; });
    v.setMuted(true);
    v.setMuted(true);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(v.leftGain(), 0.0);
    EXPECT_DOUBLE_EQ(v.gain(), 0.0);
    EXPECT_EQ(v.left(), 65535) << "muting keeps the volume";
    v.setMuted(false);
    EXPECT_DOUBLE_EQ(v.leftGain(), 1.0);
}
