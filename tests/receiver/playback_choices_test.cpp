// The playback choices live in the core: a choice made in code shows on its control and runs the
// control's work, the operator's change of a control reaches the core before anything reads it,
// and the values are held within what the controls can show.
#include "ReceiverTestSupport.h"

#include <QSlider>

#include "common/receiver/PlaybackChoices.h"
#include "receiver/ImageSwitch.h"
#include "receiver/Layout.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"

using vortle::rx::PlaybackChoices;

TEST(PlaybackChoices, ValuesStayWithinWhatTheControlsShowAndEverySetIsAnnounced) {
    PlaybackChoices c;
    int announced = 0;
    c.rendererChanged.connect([&] { ++announced; });
    struct Case {
        int asked, held;
    } renderers[] = {{1, 1}, {2, 1}, {-5, -1}, {0, 0}, {0, 0}};
    for (const Case& r : renderers) {
        c.chooseRenderer(r.asked);
        EXPECT_EQ(c.renderer(), r.held) << r.asked;
    }
    EXPECT_EQ(announced, 5);  // the same value again is shown again
    c.choosePictureFormat(9);
    EXPECT_EQ(c.pictureFormat(), 3);
    c.chooseZoom(3);
    EXPECT_EQ(c.zoom(), 2);
    c.chooseVideoCodec(3);
    EXPECT_EQ(c.videoCodec(), 2);
    c.chooseAudioCodec(-2);
    EXPECT_EQ(c.audioCodec(), -1);
    c.chooseReportPicture(7);
    EXPECT_EQ(c.reportPicture(), vortle::rx::kReportPictureStop);
    EXPECT_FALSE(c.reportPictureSent());
    c.setVolume(70000);
    EXPECT_EQ(c.volume(), 65535);
    c.setVolume(-1);
    EXPECT_EQ(c.volume(), 0);
    c.choosePlayerAspect(5);
    EXPECT_EQ(c.playerAspect(), 2);
}

TEST(PlaybackChoices, CodeChoicesShowOnTheControlsAndTheOperatorsReachTheCore) {
    rcvtest::Window w;
    receiver::Playback& p = w.frm->playback();
    receiver::Layout& l = w.frm->layout();
    PlaybackChoices& c = w.frm->state().Playback;
    auto* volume = w.find<QSlider>("tbAppVolume");
    auto* mute = w.find<controls::TzcCheckBox>("AppMuteChk");
    ASSERT_TRUE(volume && mute);

    // Choices made in code: the controls show them.
    c.choosePictureFormat(1);
    EXPECT_EQ(p.RgFormat->ItemIndex(), 1);
    // ... and the control's own work ran: the layout shows the format.
    EXPECT_EQ(p.FormatTxt->text(), "16/9");
    c.chooseZoom(0);
    EXPECT_EQ(l.RgAffichage->ItemIndex(), 0);
    c.setAutoPid(true);
    EXPECT_EQ(p.AutoPIDbtn->Tag(), 1);
    EXPECT_EQ(p.AutoPIDbtn->Picture(), "BoutonOrangeInCyan");
    c.setHardwareAcceleration(true);
    EXPECT_TRUE(p.HardwareAcceleratorChk->Checked());
    c.setVolume(1000);
    EXPECT_EQ(volume->value(), 1000);
    c.setMuted(true);
    EXPECT_TRUE(mute->Checked());
    c.chooseVideoCodec(2);
    EXPECT_EQ(p.control().ChoixCodecVideo->ItemIndex(), 2);
    c.chooseAudioCodec(1);
    EXPECT_EQ(p.control().ChoixCodecAudio->ItemIndex(), 1);
    receiver::Reports& r = w.frm->reports();
    c.chooseReportPicture(1);
    EXPECT_EQ(r.ChoixImage->ItemIndex(), 1);
    c.showWebPictures(true);
    EXPECT_TRUE(r.VoirPhoto->Checked());
    c.chooseRenderer(1);
    EXPECT_EQ(p.RendererTypeRg->ItemIndex(), 1);
    EXPECT_EQ(p.RendererItem(), 1);
    c.choosePlayerAspect(1);
    EXPECT_EQ(p.VLCAspectRatioRg->ItemIndex(), 1);
    c.showPidTexts("00513", "00514");
    EXPECT_EQ(p.mskVideoPid->text(), "00513");
    EXPECT_EQ(p.mskAudioPid->text(), "00514");

    // The operator's changes: the core holds them.
    p.RgFormat->setItemIndex(0);
    EXPECT_EQ(c.pictureFormat(), 0);
    EXPECT_EQ(p.FormatTxt->text(), "4/3");
    l.RgAffichage->setItemIndex(2);
    EXPECT_EQ(c.zoom(), 2);
    p.HardwareAcceleratorChk->setChecked(false);
    EXPECT_FALSE(c.hardwareAcceleration());
    volume->setValue(20000);
    EXPECT_EQ(c.volume(), 20000);
    mute->setChecked(false);
    EXPECT_FALSE(c.muted());
    p.RendererTypeRg->setItemIndex(0);
    EXPECT_EQ(c.renderer(), 0);
    p.control().ChoixCodecVideo->setItemIndex(1);
    EXPECT_EQ(c.videoCodec(), 1);
    p.control().ChoixCodecAudio->setItemIndex(2);
    EXPECT_EQ(c.audioCodec(), 2);
    r.ChoixImage->setItemIndex(0);
    EXPECT_EQ(c.reportPicture(), 0);
    EXPECT_TRUE(c.reportPictureSent());
    r.VoirPhoto->setChecked(false);
    EXPECT_FALSE(c.webPicturesShown());
    p.VLCAspectRatioRg->setItemIndex(0);
    EXPECT_EQ(c.playerAspect(), 0);
    // A PID typed is kept as it stands, the other field's unchanged.
    p.mskVideoPid->setText("00600");
    EXPECT_EQ(c.videoPidText(), "00600");
    EXPECT_EQ(c.audioPidText(), "00514");
    // The capture speed's whole seconds become the photo interval (3 s when unreadable, 1 s for
    // 0), and the field shows them.
    const struct {
        const char* typed;
        int ms;
        const char* shown;
    } speeds[] = {{"5", 5000, "5"}, {"", 3000, "3"}, {"0", 1000, "1"}};
    for (const auto& s : speeds) {
        r.VitesseCaptureTxt->setText(s.typed);
        EXPECT_EQ(c.captureIntervalMs(), s.ms) << s.typed;
        EXPECT_EQ(w.frm->TimerPhoto->interval(), s.ms) << s.typed;
        EXPECT_EQ(r.VitesseCaptureTxt->text(), s.shown) << s.typed;
    }
}
