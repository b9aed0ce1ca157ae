// The author's mark: frames of its own, played in a loop on the quit panel's picture from start-up.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <set>

#include "receiver/AuthorMark.h"
#include "receiver/Layout.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::AuthorMark;

TEST(AuthorMark, FramesDifferAndPlayInALoop) {
    rcvtest::app();
    const std::vector<QImage> frames = AuthorMark::Frames();
    ASSERT_EQ(frames.size(), std::size_t(AuthorMark::kFrameCount));
    std::set<qint64> keys;
    for (const QImage& f : frames) {
        EXPECT_EQ(f.size(), QSize(AuthorMark::kWidth, AuthorMark::kHeight));
        keys.insert(qHashBits(f.constBits(), static_cast<std::size_t>(f.sizeInBytes())));
    }
    EXPECT_EQ(keys.size(), frames.size());  // every frame is a picture of its own

    QLabel picture;
    AuthorMark mark;
    mark.Start(&picture);
    EXPECT_TRUE(mark.Running());
    EXPECT_EQ(mark.CurrentFrame(), 0);
    EXPECT_EQ(picture.pixmap().toImage().convertToFormat(frames[0].format()), frames[0]);

    // Played for a little more than a full loop: every frame was shown and it goes round.
    std::set<int> seen;
    QTimer probe;
    probe.setInterval(AuthorMark::kFrameMs / 3);
    QObject::connect(&probe, &QTimer::timeout, [&] { seen.insert(mark.CurrentFrame()); });
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(AuthorMark::kFrameMs * (AuthorMark::kFrameCount + 2), &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(seen.size(), std::size_t(AuthorMark::kFrameCount));

    mark.Stop();
    EXPECT_FALSE(mark.Running());
    const int stoppedAt = mark.CurrentFrame();
    QTimer::singleShot(AuthorMark::kFrameMs * 2, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(mark.CurrentFrame(), stoppedAt);
}

TEST(AuthorMark, StartUpPlaysItOnTheQuitPanel) {
    rcvtest::Window w;
    ASSERT_EQ(w.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
    receiver::Layout& l = w.frm->layout();
    EXPECT_TRUE(l.AuthorAnimation.Running());
    EXPECT_FALSE(l.byQAZLOpicture->pixmap().isNull());
}
