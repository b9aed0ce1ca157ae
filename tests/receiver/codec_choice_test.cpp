// The codec choices of the player: one control each, shared with the program choice, and the video
// codec applied again (through another item and back) when the bytes stop.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

#include "ReceiverTestSupport.h"
#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"
#include "receiver/ServiceTables.h"

namespace {

using rcvtest::Window;

// Runs the event loop until the timer has fired (bounded).
bool waitFor(QTimer* timer, int maxMs = 2000) {
    QElapsedTimer t;
    t.start();
    while (timer->isActive() && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !timer->isActive();
}

TEST(CodecChoice, OneControlEachSharedByThePlayerAndTheProgramChoice) {
    Window w;
    for (const char* name : {"ChoixCodecVideo", "ChoixCodecAudio"})
        EXPECT_EQ(w.frm->findChildren<controls::TRadioGroup*>(name).size(), 1) << name;
    for (const char* name : {"V_CodecTxt", "A_CodecTxt"})
        EXPECT_EQ(w.frm->findChildren<QLabel*>(name).size(), 1) << name;
    receiver::PlaybackControl& c = w.frm->playback().control();
    receiver::ServiceTables& t = w.frm->serviceTables();
    EXPECT_EQ(t.ChoixCodecVideo, c.ChoixCodecVideo);
    EXPECT_EQ(t.ChoixCodecAudio, c.ChoixCodecAudio);
    EXPECT_EQ(t.V_CodecTxt, c.V_CodecTxt);
    EXPECT_EQ(t.A_CodecTxt, c.A_CodecTxt);
}

TEST(CodecChoice, VideoCodecAppliedAgainThroughAnotherItemAndBack) {
    Window w;
    receiver::PlaybackControl& c = w.frm->playback().control();
    std::vector<int> clicks;
    QObject::connect(c.ChoixCodecVideo, &controls::TRadioGroup::OnClick,
                     [&] { clicks.push_back(c.ChoixCodecVideo->ItemIndex()); });
    struct Case {
        int from;
        std::vector<int> steps;
    } cases[] = {{1, {0, 1}}, {0, {1, 0}}, {2, {0, 2}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        c.ChoixCodecVideo->setItemIndex(k.from);
        clicks.clear();
        c.ReapplyVideoCodec();
        // The first change now, the step back on the timer, 100 ms later.
        EXPECT_EQ(clicks, std::vector<int>{k.steps[0]});
        ASSERT_TRUE(c.CodecReapplyTimer->isActive());
        EXPECT_EQ(c.CodecReapplyTimer->interval(), 100);
        ASSERT_TRUE(waitFor(c.CodecReapplyTimer));
        EXPECT_EQ(clicks, k.steps);
        EXPECT_EQ(c.ChoixCodecVideo->ItemIndex(), k.from);
    }

    // A second request while a step is pending starts from the item that step was to restore
    // (the group already shows the other item) and leaves one step back.
    c.ChoixCodecVideo->setItemIndex(2);
    clicks.clear();
    c.ReapplyVideoCodec();
    c.ReapplyVideoCodec();
    ASSERT_TRUE(waitFor(c.CodecReapplyTimer));
    EXPECT_EQ(clicks, (std::vector<int>{0, 2}));
    EXPECT_EQ(c.ChoixCodecVideo->ItemIndex(), 2);

    // No item chosen (only code can clear the group): nothing to apply again.
    w.frm->state().Playback.chooseVideoCodec(-1);
    EXPECT_EQ(c.ChoixCodecVideo->ItemIndex(), -1);
    clicks.clear();
    c.ReapplyVideoCodec();
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(c.CodecReapplyTimer->isActive());
}

// The reset button without the program choice (a control built alone) rebuilds the graph for the
// current codecs: the graph counts as playing for the codec change it runs.
TEST(CodecChoice, ResetWithoutTheProgramChoiceRebuildsForTheCurrentCodecs) {
    Window w;
    receiver::PlaybackControl& c = w.frm->playback().control();
    ASSERT_FALSE(w.frm->state().Playback.playerChosen());
    c.SetProgram1Click = nullptr;
    w.frm->state().GraphStartCount = 1;
    w.frm->state().GraphRunning = false;
    c.V_CodecTxt->setText("none");
    c.ResetGraphBtnClick();
    EXPECT_EQ(c.V_CodecTxt->text().toStdString(), "V_Mpeg2");
}

}  // namespace
