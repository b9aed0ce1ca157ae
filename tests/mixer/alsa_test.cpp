// The ALSA back-end: device names, element names to line kinds, and a card
// that does not exist.
#include "controls/mixer/AlsaMixerBackend.h"
#include "controls/mixer/SoundOutputs.h"
#include "controls/mixer/zMM.h"
#include "tests/support/PumpUntil.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace controls;

namespace {

void app() {
    static int argc = 1;
    static char name[] = "test_mixer";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

}  // namespace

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
    app();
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

namespace {

// Points ALSA's "default" control at the in-memory test card for as long as
// it lives.
class TestCardConfig {
public:
    TestCardConfig() {
        path_ = dir_.filePath("asound.conf");
        QFile f(path_);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("ctl_type.vortletest { lib \"" VORTLE_TEST_CARD_PLUGIN "\" }\n"
                    "ctl.!default { type vortletest }\n");
        }
        snd_config_update_free_global();
        ::setenv("ALSA_CONFIG_PATH", path_.toLocal8Bit().constData(), 1);
    }
    ~TestCardConfig() {
        ::unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// The control of `type` on the source line of `kind` under destination `d`.
MixerControl sourceControl(MixerBackend& b, std::uint32_t d, std::uint32_t kind, std::uint32_t type) {
    MixerLine dest, src;
    MixerControl c;
    if (!b.destinationLine(d, dest)) return c;
    for (std::uint32_t s = 0; s < dest.connections; ++s)
        if (b.sourceLine(d, s, src) && src.componentType == kind && b.lineControl(src.lineId, type, c)) return c;
    return c;
}

using testsupport::pumpUntil;

}  // namespace

TEST(AlsaMixer, TheElementsOfACardBecomeLinesAndControls) {
    app();
    TestCardConfig config;
    TzcMMMixer m;
    m.Loaded();
    ASSERT_TRUE(m.Started()) << "the test card did not open";
    EXPECT_EQ(m.LastError(), zcMMOK);

    // Speakers (Master), headphones, recording (Capture).
    ASSERT_EQ(m.NumberOfLines(), 3u);
    EXPECT_EQ(m.LongTargetName(0), "Master");
    EXPECT_EQ(m.LongTargetName(1), "Headphone");
    EXPECT_EQ(m.LongTargetName(2), "Capture");

    EXPECT_EQ(m.GetLeftVol(zc_DST_SPEAKERS), 60);
    EXPECT_EQ(m.GetRightVol(zc_DST_SPEAKERS), 50);
    EXPECT_EQ(m.GetMaxVal(zc_DST_SPEAKERS), 87);
    EXPECT_TRUE(m.IsSupportedMute(zc_DST_SPEAKERS));
    EXPECT_FALSE(m.GetMute(zc_DST_SPEAKERS)) << "switch on = not muted";
    EXPECT_TRUE(m.IsSupportedBas());
    EXPECT_EQ(m.GetBas(), 7);
    EXPECT_EQ(m.GetMaxValBas(), 15);
    EXPECT_EQ(m.GetTreble(), 8);

    // Sources of the speakers: PCM is the wave output; CD is mono; an element
    // of no known kind is an undefined source.
    EXPECT_EQ(m.GetLeftAdvVol(0, zc_SRC_WAVEOUT), 200);
    EXPECT_EQ(m.GetRightAdvVol(0, zc_SRC_WAVEOUT), 190);
    EXPECT_EQ(m.GetAdvMaxVal(0, zc_SRC_WAVEOUT), 255);
    EXPECT_TRUE(m.IsSupportedMute(zc_SRC_WAVEOUT));
    EXPECT_EQ(m.GetAdvVolChannels(0, zc_SRC_COMPACTDISC), 1);
    EXPECT_EQ(m.GetRightAdvVol(0, zc_SRC_COMPACTDISC), 12);
    EXPECT_FALSE(m.IsSupportedAdvMute(0, zc_SRC_COMPACTDISC));
    EXPECT_EQ(m.GetLeftAdvVol(0, zc_SRC_UNDEFINED), 40);
    EXPECT_FALSE(m.IsSupportedAdvPeak(0, zc_SRC_WAVEOUT));
    // The microphone is a source of both the speakers and the recording.
    EXPECT_EQ(m.GetLeftAdvVol(0, zc_SRC_MICROPHONE), 3);
    EXPECT_EQ(m.GetLeftAdvVol(2, zc_SRC_MICROPHONE), 20);
    EXPECT_EQ(m.GetAdvVolChannels(2, zc_SRC_MICROPHONE), 1);
}

TEST(AlsaMixer, WritesReachTheCardAndOnlyOtherWritersChangesComeBack) {
    app();
    TestCardConfig config;
    TzcMMMixer m;
    std::vector<std::string> ev;
    QObject::connect(&m, &TzcMMMixer::OnVolumeChange, [&](zcMMMixKindType k) { ev.push_back("vol " + std::to_string(k)); });
    QObject::connect(&m, &TzcMMMixer::OnMuteChange, [&] { ev.push_back("mute"); });
    QObject::connect(&m, &TzcMMMixer::OnError, [&] { ev.push_back("error"); });
    m.Loaded();
    ASSERT_TRUE(m.Started());

    // Another program on the same card sees what we write.
    AlsaMixerBackend other;
    ASSERT_TRUE(other.open(0));
    const MixerControl pcmVol = sourceControl(other, 0, mixerline::SrcWaveOut, mixercontrol::Volume);
    const MixerControl pcmMute = sourceControl(other, 0, mixerline::SrcWaveOut, mixercontrol::Mute);
    ASSERT_NE(pcmVol.id, 0u);
    ASSERT_NE(pcmMute.id, 0u);

    m.SetMute(zc_SRC_WAVEOUT, true);
    m.SetLeftVol(zc_SRC_WAVEOUT, 100);
    // The other program learns of our writes when it takes its events.
    ASSERT_TRUE(other.processNotifications());
    std::int32_t v[2] = {-1, -1};
    ASSERT_TRUE(other.getDetails(pcmMute.id, 1, v));
    EXPECT_EQ(v[0], 1);
    ASSERT_TRUE(other.getDetails(pcmVol.id, 2, v));
    EXPECT_EQ(v[0], 100);
    EXPECT_EQ(v[1], 190);
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(ev.empty()) << "our own writes came back as changes";

    // A change by the other program reaches us through the card's descriptor.
    const std::int32_t nv[2] = {7, 8};
    ASSERT_TRUE(other.setDetails(pcmVol.id, 2, nv));
    ASSERT_TRUE(pumpUntil([&] { return !ev.empty(); }));
    EXPECT_EQ(ev, std::vector<std::string>{"vol 19"});
    EXPECT_EQ(m.GetLeftAdvVol(0, zc_SRC_WAVEOUT), 7);
    EXPECT_EQ(m.GetRightVol(zc_SRC_WAVEOUT), 8);

    // A value outside the control's range is refused, not clamped.
    ev.clear();
    m.SetLeftVol(zc_SRC_WAVEOUT, 256);
    EXPECT_EQ(m.LastError(), zcMMCantSetValue);
    EXPECT_EQ(ev, std::vector<std::string>{"error"});

    // Leave the shared card as it was for the next test.
    const std::int32_t restore[2] = {200, 190}, unmute[1] = {0};
    other.setDetails(pcmVol.id, 2, restore);
    other.setDetails(pcmMute.id, 1, unmute);
}

TEST(SoundOutputs, CardsAreTakenFromTheKernelsList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto listed = [&](const char* text) {
        const QString path = dir.filePath("cards");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        return ListedSoundCards(path.toStdString());
    };
    // Two cards, each with its second line of details; a card id with a space inside its brackets.
    EXPECT_EQ(listed(" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                     "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                     " 2 [Audio Device   ]: USB-Audio - USB Audio Device\n"
                     "                      Generic USB Audio Device at usb-0000:00:14.0-2, full speed\n"),
              (std::vector<int>{0, 2}));
    EXPECT_TRUE(listed("--- no soundcards ---\n").empty());
    EXPECT_TRUE(ListedSoundCards(dir.filePath("absent").toStdString()).empty()) << "no sound core: no card";
}
