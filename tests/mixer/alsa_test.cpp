// The ALSA back-end: device names, element names to line kinds, and a card
// that does not exist.
#include "controls/mixer/AlsaMixerBackend.h"
#include "controls/mixer/zMM.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace controls;

TEST(AlsaMixer, DeviceIndicesAndElementNames) {
    EXPECT_EQ(AlsaMixerBackend::deviceName(0), "default");
    EXPECT_EQ(AlsaMixerBackend::deviceName(1), "hw:0");
    EXPECT_EQ(AlsaMixerBackend::deviceName(7), "hw:6");
    EXPECT_EQ(AlsaMixerBackend::deviceName(8), "");
    EXPECT_EQ(AlsaMixerBackend::deviceName(-1), "");

    const struct {
        const char* name;
        std::uint32_t kind;
    } names[] = {
        {"PCM", mixerline::SrcWaveOut},      {"pcm", mixerline::SrcWaveOut},  {"CD", mixerline::SrcCompactDisc},
        {"Mic", mixerline::SrcMicrophone},   {"Beep", mixerline::SrcPcSpeaker}, {"IEC958", mixerline::SrcDigital},
        {"Front", mixerline::SrcUndefined},  {"PCM 1", mixerline::SrcUndefined},
    };
    for (const auto& n : names) EXPECT_EQ(AlsaMixerBackend::sourceKindOfName(n.name), n.kind) << n.name;
}

TEST(AlsaMixer, ACardThatDoesNotExistGivesTheOpenErrorAndTheProgramGoesOn) {
    static int argc = 1;
    static char name[] = "test_mixer";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);

    AlsaMixerBackend raw;
    EXPECT_FALSE(raw.open(7));
    EXPECT_EQ(raw.destinationCount(), 0u);
    EXPECT_TRUE(raw.notificationDescriptors().empty());

    TzcMMMixer m;  // ALSA behind it
    int errors = 0;
    QObject::connect(&m, &TzcMMMixer::OnError, [&] { ++errors; });
    m.setSoundCard(7);  // hw:6: no machine here has seven sound cards
    EXPECT_FALSE(m.Started());
    EXPECT_EQ(m.LastError(), zcMMOpenMixerError);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(m.IsSupportedMute(zc_SRC_WAVEOUT));
    m.SetMute(zc_SRC_WAVEOUT, true);
    EXPECT_FALSE(m.GetMute(zc_SRC_WAVEOUT));
    m.CloseMixer();
    EXPECT_EQ(m.LastError(), zcMMOK);
}
