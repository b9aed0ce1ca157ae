// The scanner's preset buttons as a user's desktop draws them (Xvfb, openbox, xcb): the scan, the
// receive and the symbol-rate presets are captioned from the settings file, with the built-in
// captions where a key is missing; an operator's caption longer than a button shows whole, and the
// window still lies on its 1366 x 768 screen with every control usable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QScreen>

#include <memory>
#include <string>
#include <vector>

#include "scanner/PresetPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

const std::string kLong = "QO-100 wideband beacon 10491.5";
// Wider than three of the widest built-in captions: shown on more lines.
const std::string kLonger = "QO-100 narrowband transponder, upper beacon at 10489.750 MHz";

// A caption as the button shows it, its line breaks and spaces left out.
QString Unbroken(QString text) { return text.remove(QRegularExpression("\\s")); }

}  // namespace

TEST(ScannerOnRealScreen, preset_captions_come_from_the_settings) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen("1366x768", display);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The receive presets shown (PresetsView); some captions set, others left to their defaults.
    const std::string ini = "[VortlexOptions]\nPresetsView=1\n"
                            "[ScannerFreqPresetButtons]\nscanFreq2Text=Narrow band\nscanFreq5Text=" + kLong + "\n"
                            "[VortlexFreqPresetButtons]\nFreq1Text=Beacon\nFreq8Text=" + kLonger + "\n"
                            "[VortlexSRPresetButtons]\nSR3Text=SR 1500\nSR8Text=" + kLong + "\n";
    scannertest::WindowOnBox s(sim::Scenario::builtinText("default"), ini);
    s.start();
    s.frm->show();
    Settle(true);
    scanner::PresetPanel& p = *s.frm->presetPanel();
    ASSERT_TRUE(p.PanelVortlexPresets->isVisible());

    struct Case {
        const char* row;
        int n;
        std::string caption;  // what the button shows
    };
    const std::vector<Case> cases = {
        {"scan", 1, "10496500kHz"}, {"scan", 2, "Narrow band"}, {"scan", 3, "10495MHz"}, {"scan", 5, kLong},
        {"scan", 6, "2410MHz"},     {"freq", 1, "Beacon"},      {"freq", 4, "11538 Mhz"}, {"freq", 5, "11597 MHz"},
        {"freq", 8, kLonger},       {"SR", 3, "SR 1500"},       {"SR", 5, "SR22000"},     {"SR", 7, "SR333"},
        {"SR", 8, kLong},
    };
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QDir::currentPath() + "/artefacts");
    shot.save(QDir::currentPath() + "/artefacts/scanner preset captions.png");
    for (const Case& c : cases) {
        const std::string row = c.row;
        const auto i = static_cast<std::size_t>(c.n - 1);
        QWidget* b = row == "scan" ? static_cast<QWidget*>(p.ScanFreqBtn[i])
                     : row == "freq" ? static_cast<QWidget*>(p.FreqBtn[i])
                                     : static_cast<QWidget*>(p.SRBtn[i]);
        const QString what = QString("%1 preset %2 \"%3\"").arg(c.row).arg(c.n).arg(textOf(b));
        SCOPED_TRACE(what.toStdString());
        EXPECT_EQ(Unbroken(textOf(b)), Unbroken(QString::fromStdString(c.caption)));
        // Large enough for each of its lines, and for all of them.
        const QFontMetrics fm = b->fontMetrics();
        const QStringList lines = textOf(b).split(QRegularExpression("[\r\n]"));
        for (const QString& l : lines) {
            EXPECT_GE(b->width(), fm.horizontalAdvance(l) + 4) << l.toStdString() << " cut";
            // No wider than three of the widest built-in captions: a longer caption goes on more lines.
            EXPECT_LE(fm.horizontalAdvance(l), 3 * fm.horizontalAdvance("10496500kHz")) << l.toStdString();
        }
        // One line inside the bevels (two pixels at the top and at the bottom); several lines inside
        // the caption's rectangle (5 pixels below the top, 4 above the bottom), where they are cut.
        EXPECT_GE(b->height(), static_cast<int>(lines.size()) * fm.lineSpacing() + (lines.size() > 1 ? 10 : 4))
            << "lines cut";
        // Drawn on the screen as the button draws itself: nothing over it.
        ASSERT_TRUE(b->isVisible());
        const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_EQ(Differing(shot.copy(onScreen), b->grab().toImage().convertToFormat(QImage::Format_RGB32)), 0)
            << "the screen does not show the button";
    }
    // The window with these captions: on the screen, every control inside its panel, uncovered and
    // as large as its text.
    CheckWindow(*s.frm, QGuiApplication::primaryScreen()->availableGeometry(), "scanner with the settings' captions");
}
