// The programs' message boxes as a user's desktop shows them: on an X server of the test's own
// (Xvfb) with a window manager that draws a title bar around each box (openbox), the "No USB
// device" box of each program shows the program's name whole in its title bar. The title's width
// is read from the screen's pixels: the columns of the title bar that change when the title is
// blanked, in the box as it comes and in the same box widened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "controls/MessageBoxes.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XFrame.h"
#include "tests/windows_fit/RealScreen.h"

namespace {

// Where the screenshots go, for the reader of a failure.
QString Artefact(const QString& name) {
    const QString dir = QDir::currentPath() + "/artefacts/message_boxes_on_real_screen";
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

// The title bar over a framed top-level window, as the screen shows it: the rows of its frame
// above the window itself. Null while the window has no frame around it or the frame is not drawn.
QImage TitleBar(const QWidget& window) {
    const testsupport::XServer x;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::optional<QRect> frame = x.frameOf(id);
    const std::optional<QPoint> origin = x.originOf(id);
    if (!frame || !origin || origin->y() <= frame->top()) return {};
    const QRect bar(frame->left(), frame->top(), frame->width(), origin->y() - frame->top());
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // A frame not drawn yet (not mapped, or mapped and not painted) shows one colour.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != shown.pixel(0, 0)) return shown;
    return {};
}

// Gives the window `title` and returns its title bar once the window manager has taken the title
// (it names the window so) and finished drawing it (two looks alike). Null when that does not
// happen within the bound.
QImage Retitled(QWidget& window, const QString& title) {
    window.setWindowTitle(title);
    const testsupport::XServer x;
    const auto id = static_cast<xcb_window_t>(window.winId());
    QImage last;
    QImage settled;
    testsupport::pumpUntil(
        [&] {
            if (x.visibleNameOf(id) != title.toStdString()) return false;
            const QImage now = TitleBar(window);
            if (!now.isNull() && now == last) settled = now;
            last = now;
            return !settled.isNull();
        },
        10000);
    return settled;
}

// The first and the last column where two pictures of one size differ; nothing when alike.
std::optional<std::pair<int, int>> DifferingColumns(const QImage& a, const QImage& b) {
    int first = -1, last = -1;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    if (first < 0) return std::nullopt;
    return std::make_pair(first, last);
}

// Width in pixels of the window's title as its title bar shows it: from the first to the last
// column that changes when the title is blanked (-1 when it cannot be read). A round (titled,
// blank, titled again) during which the focus moved (the whole bar changes its colours, its ends
// too) is taken again.
int ShownTitleWidth(QWidget& window) {
    const QString title = window.windowTitle();
    QImage titled = Retitled(window, title);
    for (int round = 0; round < 5 && !titled.isNull(); ++round) {
        const QImage blank = Retitled(window, " ");
        const QImage again = Retitled(window, title);
        if (blank.isNull() || again.isNull() || blank.size() != again.size()) break;
        const int w = again.width(), h = again.height();
        const bool endsAlike = !DifferingColumns(again.copy(0, 0, 4, h), blank.copy(0, 0, 4, h)) &&
                               !DifferingColumns(again.copy(w - 4, 0, 4, h), blank.copy(w - 4, 0, 4, h));
        const std::optional<std::pair<int, int>> ink = DifferingColumns(again, blank);
        if (ink && again == titled && endsAlike) return ink->second - ink->first + 1;
        titled = again;
    }
    window.setWindowTitle(title);
    titled.save(Artefact("unread title " + title));
    ADD_FAILURE() << "the title could not be read off the screen";
    return -1;
}

struct TitleWidths {
    int shown = -1;  // in the box as it came
    int whole = -1;  // in the same box made wide enough for any title bar
};

// Shows `text` through the sink as the program does (a modal box; the call returns once it is
// closed) and reads its title off the screen, as the box came and widened.
TitleWidths BoxTitleWidths(platform::MessageSink& sink, const std::string& text, platform::MessageKind kind) {
    TitleWidths widths;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        testsupport::pumpUntil([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 10000);
        if (!box) return;
        seen = true;
        widths.shown = ShownTitleWidth(*box);
        QGuiApplication::primaryScreen()->grabWindow(0).save(Artefact(box->windowTitle()));
        box->setFixedWidth(900);
        EXPECT_TRUE(testsupport::pumpUntil([&] { return TitleBar(*box).width() >= 900; }, 10000)) << "not widened";
        widths.whole = ShownTitleWidth(*box);
        if (auto* b = qobject_cast<QMessageBox*>(box)) b->done(QMessageBox::Ok);
        else box->close();
    });
    sink.show(text, kind);
    EXPECT_TRUE(seen) << "no box was shown";
    return widths;
}

}  // namespace

TEST(MessageBoxesOnRealScreen, usb_box_title_shows_whole) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(fittest::UpOnRealScreen("1366x768", display));
    // Each program's sink as its services or its main make it: titled with its name, the tools'
    // boxes all information.
    const struct {
        const char* title;
        controls::BoxIcons icons;
    } programs[] = {
        {"MiniVortle", controls::BoxIcons::ByKind},
        {"Scan&Vortle", controls::BoxIcons::ByKind},
        {"CheckMiniVortleDriverAndFilters", controls::BoxIcons::Information},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.title);
        controls::DialogMessageSink sink(p.title, p.icons);
        const TitleWidths title = BoxTitleWidths(sink, "No USB device", platform::MessageKind::Error);
        ASSERT_GT(title.whole, 0);
        // A title cut short ("Min…tle") is narrower than the whole one.
        EXPECT_EQ(title.shown, title.whole);
    }
}
