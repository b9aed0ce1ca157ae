// The programs' message boxes as a user's desktop shows them: on an X server of the test's own
// (Xvfb) with a window manager that draws a title bar around each box (openbox), the "No USB
// device" box of each program shows the program's name whole in its title bar. The title's width
// is read from the screen's pixels: the columns of the title bar that change when the title is
// blanked, in the box and in a wide window with the same title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/MessageBoxes.h"
#include "receiver/ReceiverServices.h"
#include "scanner/ScannerServices.h"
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
// above the window itself. Null while the window has no frame around it.
QImage TitleBar(const QWidget& window) {
    const testsupport::XServer x;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::optional<QRect> frame = x.frameOf(id);
    const std::optional<QPoint> origin = x.originOf(id);
    if (!frame || !origin || origin->y() <= frame->top()) return {};
    const QRect bar(frame->left(), frame->top(), frame->width(), origin->y() - frame->top());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The title bar once the window manager has finished drawing it (two looks alike); `unlike` a
// picture it is to differ from. Null when it does not settle within the bound.
QImage SettledTitleBar(const QWidget& window, const QImage& unlike = {}) {
    QImage last;
    QImage settled;
    testsupport::pumpUntil(
        [&] {
            const QImage now = TitleBar(window);
            if (!now.isNull() && now == last && now != unlike) settled = now;
            last = now;
            return !settled.isNull();
        },
        10000);
    return settled;
}

// Width in pixels of the window's title as its title bar shows it: from the first to the last
// column that changes when the title is blanked (-1 when it cannot be read).
int ShownTitleWidth(QWidget& window) {
    const bool framed = testsupport::pumpUntil(
        [&] { return window.isActiveWindow() && !TitleBar(window).isNull(); }, 10000);
    EXPECT_TRUE(framed) << "no active, framed window";
    if (!framed) return -1;
    const QString title = window.windowTitle();
    const QImage titled = SettledTitleBar(window);
    window.setWindowTitle(" ");
    const QImage blank = SettledTitleBar(window, titled);
    window.setWindowTitle(title);
    EXPECT_FALSE(titled.isNull() || blank.isNull()) << "the title bar did not settle";
    EXPECT_EQ(titled.size(), blank.size()) << "the frame changed with the title";
    if (titled.isNull() || titled.size() != blank.size()) return -1;
    int first = -1, last = -1;
    for (int x = 0; x < titled.width(); ++x)
        for (int y = 0; y < titled.height(); ++y)
            if (titled.pixel(x, y) != blank.pixel(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    if (first < 0) {
        titled.save(Artefact("unread title " + title));
        return -1;
    }
    return last - first + 1;
}

// The title's width in a window wide enough for any title bar to show it whole.
int WholeTitleWidth(const QString& title) {
    QWidget wide;
    wide.setWindowTitle(title);
    wide.resize(900, 120);
    wide.show();
    wide.activateWindow();
    return ShownTitleWidth(wide);
}

// Shows `text` through the sink as the program does (a modal box, the call returns once it is
// closed) and gives the width its title shows on the screen.
int ShownBoxTitleWidth(platform::MessageSink& sink, const std::string& text, platform::MessageKind kind) {
    int width = -1;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        testsupport::pumpUntil([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 10000);
        if (!box) return;
        seen = true;
        width = ShownTitleWidth(*box);
        QGuiApplication::primaryScreen()->grabWindow(0).save(Artefact(box->windowTitle()));
        if (auto* b = qobject_cast<QMessageBox*>(box)) b->done(QMessageBox::Ok);
        else box->close();
    });
    sink.show(text, kind);
    EXPECT_TRUE(seen) << "no box was shown";
    return width;
}

}  // namespace

TEST(MessageBoxesOnRealScreen, usb_box_title_shows_whole) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(fittest::UpOnRealScreen("1366x768", display));
    // The programs' services on the simulated box, its state in a folder of the test's own.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ::setenv("VORTLE_SIM", "default", 1);
    ::setenv("VORTLE_SIM_STATE", state.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    const std::unique_ptr<receiver::ProgramServices> receiverServices = receiver::MakeProgramServices("MiniVortle");
    const std::unique_ptr<scanner::ScannerProgramServices> scannerServices = scanner::MakeScannerServices("ScanAndVortle");
    // The tools make their sink in their main.
    controls::DialogMessageSink checker("CheckMiniVortleDriverAndFilters", controls::BoxIcons::Information);

    const struct {
        const char* title;
        platform::MessageSink* sink;
    } programs[] = {
        {"MiniVortle", receiverServices->messages.get()},
        {"Scan&Vortle", scannerServices->messages.get()},
        {"CheckMiniVortleDriverAndFilters", &checker},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.title);
        const int whole = WholeTitleWidth(p.title);
        ASSERT_GT(whole, 0);
        const int shown = ShownBoxTitleWidth(*p.sink, "No USB device", platform::MessageKind::Error);
        // A title cut short ("Min…tle") is narrower than the whole one.
        EXPECT_EQ(shown, whole);
    }
}
