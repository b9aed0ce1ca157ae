// The receiver's live displays on a user's desktop (Xvfb, openbox, xcb), the window made as the
// program makes it: its services as its main makes them (the default simulated box, the system
// clock, the bus thread, the media graph), the starter settings beside it, a plain start with
// nothing clicked. What the X server shows is read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/MessageSink.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/ReceiverServices.h"
#include "receiver/StartupShutdown.h"
#include "receiver/TfrmMain.h"
#include "tests/support/PumpUntil.h"
#include "tests/windows_fit/ConstellationPicture.h"
#include "tests/windows_fit/RealScreen.h"

using namespace fittest;
using vortle::session::Lamp;

namespace {

// The program's window in a folder of its own (the starter settings beside it, the simulated box's
// state there), started as the program starts it and shown.
struct ProgramWindow {
    std::filesystem::path folder;
    std::unique_ptr<receiver::ProgramServices> services;
    platform::RecordingMessageSink messages;  // a box would wait for a click: recorded instead
    std::unique_ptr<receiver::TfrmMain> frm;
    std::uint64_t ticks = 0;  // measurement ticks shown
    std::size_t listener = 0;

    explicit ProgramWindow(const std::string& prefix) {
        folder = boxtest::freshFolder(prefix);
        std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
        std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << in.rdbuf();
        ::setenv("VORTLE_SIM", "default", 1);
        ::setenv("VORTLE_SIM_STATE", (folder / "sim-state").c_str(), 1);
        services = receiver::MakeProgramServices((folder / "MiniVortle").string());
        services->services.messages = &messages;
        services->services.stateFolder = (folder / "state").string();
        frm = std::make_unique<receiver::TfrmMain>(services->services, std::vector<std::string>{});
        listener = frm->core().measurement().published.connect([this](const auto&, bool tick) { ticks += tick; });
    }
    ~ProgramWindow() {
        if (frm) frm->core().measurement().published.disconnect(listener);
        frm.reset();
    }
    // As the program's main: the box brought up, then the window shown and running.
    bool start() {
        bool running = false, quit = false;
        frm->StartUp([&](receiver::TfrmMain::StartResult r) {
            if (r == receiver::TfrmMain::StartResult::Quit) {
                quit = true;
                return;
            }
            frm->show();
            frm->startup().WindowRunning();
            running = true;
        });
        return testsupport::pumpUntil([&] { return running || quit; }, 60000) && running;
    }
    bool locked() const { return frm->core().measurement().snapshot().lamp(Lamp::Definitive); }
    std::string log() const {
        std::string out;
        for (const std::string& l : frm->memoLines()) out += l + "\n";
        for (const std::string& m : messages.texts()) out += "box: " + m + "\n";
        return out;
    }
};

}  // namespace

// Once the box is locked, the constellation square shows its green cross and circle and the yellow
// samples within two measurement ticks, whatever the phase of the sample timer to the tick: with
// the expert layout (the one that holds the square) shown from the start, and entered after the
// receiver ran in the default layout.
TEST(windows_fit_on_real_screen, constellation_drawn_from_the_start) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    for (const bool expertFromTheStart : {true, false}) {
        SCOPED_TRACE(expertFromTheStart ? "expert layout from the start" : "expert layout after the default one");
        ProgramWindow p("vortle-live-displays-");
        ASSERT_TRUE(p.start()) << p.log();
        receiver::TfrmMain& f = *p.frm;
        receiver::Layout& l = f.layout();
        if (expertFromTheStart) l.ExpertOnOffClick();
        // Locked (the definitive lock lamp lit by a tick).
        ASSERT_TRUE(testsupport::pumpUntil([&] { return p.locked(); }, 60000)) << p.log();
        std::uint64_t from = p.ticks;
        if (!expertFromTheStart) {
            // A few ticks in the default layout, where the square is not shown; then the expert one.
            ASSERT_TRUE(testsupport::pumpUntil([&] { return p.ticks >= from + 5; }, 30000));
            ASSERT_FALSE(l.zConstell->isVisible());
            l.ExpertOnOffClick();
            from = p.ticks;
        }
        ASSERT_TRUE(l.zConstell->isVisible());
        // Looked at every 20 ms until it shows or the third tick from here has been shown.
        Constellation seen;
        QElapsedTimer sinceLook;
        sinceLook.start();
        const bool shown = testsupport::pumpUntil(
            [&] {
                if (p.ticks >= from + 3) return true;
                if (sinceLook.elapsed() < 20) return false;
                sinceLook.restart();
                const QImage img = ShownOnScreen(l.zConstell);
                seen = Read(img);
                return seen.shown(img);
            },
            30000);
        ASSERT_TRUE(shown) << "no third tick within 30 s";
        const QImage last = ShownOnScreen(l.zConstell);
        seen = Read(last);
        EXPECT_TRUE(seen.shown(last)) << Describe(seen) << " after " << p.ticks - from << " ticks";
        last.save(QString::fromStdString((p.folder / "constellation.png").string()));
    }
}

// The I/Q scope, once the box is locked: the I power in lime and the Q power in yellow, both beams
// drawn over its grid as the X server shows them (their samples, not only their empty history).
TEST(windows_fit_on_real_screen, iq_scope_draws_both_beams) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    ProgramWindow p("vortle-iq-scope-");
    ASSERT_TRUE(p.start()) << p.log();
    receiver::TfrmMain& f = *p.frm;
    if (!f.measurement().zScope1->isVisible()) f.layout().ExpertOnOffClick();
    ASSERT_TRUE(f.measurement().zScope1->isVisible());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return p.locked(); }, 60000)) << p.log();
    // Looked at every 20 ms until both beams show or the thirtieth tick from here has been shown: the
    // beams scroll in a sample a tick, and where the I and Q powers agree the Q beam is drawn over the
    // I beam, so a few samples may show only a few lime pixels.
    const QRgb lime = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0);
    int limePixels = 0, yellowPixels = 0;
    QImage img;
    const std::uint64_t from = p.ticks;
    QElapsedTimer sinceLook;
    sinceLook.start();
    testsupport::pumpUntil(
        [&] {
            if (p.ticks >= from + 30) return true;
            if (sinceLook.elapsed() < 20) return false;
            sinceLook.restart();
            img = ShownOnScreen(f.measurement().zScope1);
            limePixels = yellowPixels = 0;
            // Above the bottom rows, where a beam of no samples yet lies.
            for (int y = 0; y < img.height() - 2; ++y)
                for (int x = 0; x < img.width(); ++x) {
                    limePixels += img.pixel(x, y) == lime;
                    yellowPixels += img.pixel(x, y) == yellow;
                }
            return limePixels >= 10 && yellowPixels >= 10;
        },
        60000);
    // The scope as shown, kept for the reader of a failure.
    const QString dir = QDir::currentPath() + "/artefacts/iq_scope";
    QDir().mkpath(dir);
    img.save(dir + "/iq-scope.png");
    EXPECT_GE(limePixels, 10) << "the I beam; the picture: " << (dir + "/iq-scope.png").toStdString();
    EXPECT_GE(yellowPixels, 10) << "the Q beam; the picture: " << (dir + "/iq-scope.png").toStdString();
}
