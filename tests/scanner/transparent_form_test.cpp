// The scanner's overlay window: made hidden as the program makes it, a frameless stay-on-top tool
// window that leaves its transparent colour undrawn, shown only by the main window over the video
// panel, its clicks handed to the main window.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QMouseEvent>

#include "scanner/TransparentForm.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

// What the form draws over an opaque red background.
QImage drawn(scanner::TTransparentForm& f) {
    QImage img(f.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    f.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

void click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

}  // namespace

TEST(ScannerTransparentForm, made_hidden_frameless_on_top_at_design_size) {
    scannertest::app();
    scanner::TTransparentForm f;
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.isWindow());
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(f.size(), QSize(475, 341));
    EXPECT_EQ(f.Color(), 0x00FF00u);
    EXPECT_EQ(f.TransparentColorValue(), 0x00FF00u);
    EXPECT_TRUE(f.TransparentColor());
    EXPECT_FALSE(f.OverlayShown());
    EXPECT_EQ(f.font().pointSize(), 8);
    if (QFontDatabase::families().contains("Tahoma", Qt::CaseInsensitive)) {
        EXPECT_EQ(f.font().family(), "Tahoma");
    } else {
        EXPECT_EQ(f.font().styleHint(), QFont::SansSerif);
    }
}

TEST(ScannerTransparentForm, the_transparent_colour_is_left_undrawn) {
    scannertest::app();
    scanner::TTransparentForm f;
    // Lime is the transparent colour: nothing is left of the form, not even the background.
    const QImage clear = drawn(f);
    for (QPoint p : {QPoint(0, 0), QPoint(237, 170), QPoint(474, 340)}) EXPECT_EQ(qAlpha(clear.pixel(p)), 0) << p.x();
    // With the transparency off the lime shows.
    f.setTransparentColor(false);
    EXPECT_EQ(QColor(drawn(f).pixel(10, 10)), QColor(0, 255, 0));
    // Another colour is drawn even with the transparency on ($BBGGRR).
    f.setTransparentColor(true);
    f.setColor(0x0000FF);
    EXPECT_EQ(QColor(drawn(f).pixel(10, 10)), QColor(255, 0, 0));
}

TEST(ScannerTransparentForm, shown_only_by_its_handler_over_the_video_panel) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), "[TestStation]\nTestFrequency=none\n");
    w.start();
    ASSERT_NE(w.frm->hardware(), nullptr);
    // Without the overlay the handler does nothing.
    w.frm->ShowTransparentForm();

    // Made after the main window, hidden; the first showing leaves it hidden.
    scanner::TTransparentForm overlay;
    w.frm->setTransparentForm(&overlay);
    w.frm->show();
    w.frm->AfficheMesuresTmr->stop();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.OverlayShown());

    overlay.setTransparentColor(false);
    QWidget* video = w.frm->player()->Panel_video;
    video->resize(320, 180);
    w.frm->ShowTransparentForm();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.OverlayShown());
    EXPECT_TRUE(overlay.TransparentColor());
    EXPECT_EQ(overlay.geometry(), QRect(video->mapToGlobal(QPoint(0, 0)), QSize(320, 180)));

    // Its click goes to the main window once, however often the handler ran.
    int clicks = 0;
    QObject::connect(w.frm.get(), &scanner::TfrmMain::videoPanelClicked, [&clicks] { ++clicks; });
    w.frm->ShowTransparentForm();
    click(&overlay, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // A press outside the overlay released on it is no click.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), overlay.mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&overlay, &release);
    EXPECT_EQ(clicks, 1);
    overlay.hide();
}
