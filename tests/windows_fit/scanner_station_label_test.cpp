// The scanner's station labels above the spectrum as a user's desktop draws them (Xvfb, openbox,
// xcb): once the service analysis has named a found station, its label shows the whole short name
// the analysis gave it, not the part of it that fits the size of the "-1-" it first showed.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>

#include <map>
#include <vector>

#include "scanner/ServiceNaming.h"
#include "scanner/SweepPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/ScannerOnScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

// Which columns of `area` hold ink: a pixel that stands out from the area's commonest colour (its
// background).
std::vector<bool> InkColumns(const QImage& area) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y) | 0xFF000000u];
    QRgb back = 0;
    int most = 0;
    for (const auto& [c, n] : counts)
        if (n > most) back = c, most = n;
    std::vector<bool> ink(static_cast<std::size_t>(area.width()), false);
    for (int x = 0; x < area.width(); ++x)
        for (int y = 0; y < area.height() && !ink[static_cast<std::size_t>(x)]; ++y)
            ink[static_cast<std::size_t>(x)] = contrast(area.pixel(x, y), back) >= 2.0;
    return ink;
}

// Checks that the window draws `label`'s whole text `shown`: where the label's text goes, the
// window has ink in the columns where the text drawn alone (the label's font and colour, the same
// background) has it, to its last one. The screen is kept in the artefacts as `picture`.
void ExpectDrawnWhole(QWidget& window, QLabel* label, const QString& shown, const QString& picture) {
    const QImage shot = window.grab().toImage();
    QDir().mkpath(QDir::currentPath() + "/artefacts");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::currentPath() + "/artefacts/" + picture + ".png");
    const int advance = label->fontMetrics().horizontalAdvance(shown);
    const QRect area = QRect(inWindow(label).topLeft(), QSize(advance + 8, label->height())).intersected(shot.rect());
    const QImage drawn = shot.copy(area);
    QImage alone(area.size(), QImage::Format_ARGB32);
    alone.fill(drawn.pixel(0, 0));
    {
        QPainter painter(&alone);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(QPalette::WindowText));
        painter.drawText(alone.rect(), static_cast<int>(label->alignment()), shown);
    }
    const std::vector<bool> want = InkColumns(alone), got = InkColumns(drawn);
    const auto near = [](const std::vector<bool>& ink, int x) {
        for (int d = -1; d <= 1; ++d)
            if (x + d >= 0 && x + d < static_cast<int>(ink.size()) && ink[static_cast<std::size_t>(x + d)]) return true;
        return false;
    };
    int last = -1;
    for (int x = 0; x < static_cast<int>(want.size()); ++x)
        if (want[static_cast<std::size_t>(x)]) last = x;
    ASSERT_GT(last, advance / 2) << "the text drew no ink on its own";
    QString differing;
    for (int x = 0; x <= last; ++x)
        if ((want[static_cast<std::size_t>(x)] && !near(got, x)) || (got[static_cast<std::size_t>(x)] && !near(want, x)))
            differing += QString(" %1").arg(x);
    EXPECT_TRUE(differing.isEmpty()) << "\"" << shown.toStdString() << "\" not drawn as a whole; columns differing:"
                                   << differing.toStdString();
}

}  // namespace

TEST(ScannerOnRealScreen, found_station_name_shows_whole) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    const auto onScreen = ScannerShown(display, sim::Scenario::builtinText("default"));
    ASSERT_TRUE(onScreen);
    scannertest::WindowOnBox& s = *onScreen;
    // A sweep of the default box's band finds its stations; station 1's label shows "-1-".
    scanner::SweepPanel& p = *s.frm->sweepPanel();
    SweepOnce(p);
    ASSERT_FALSE(p.station(1).Free()) << "the sweep found no station 1";
    QLabel* label = p.BtcallTxt[0];
    Settle(true);
    ASSERT_TRUE(label->isVisibleTo(s.frm.get()));

    // The analysis names station 1 after the demo stream's service.
    const QString service = "VORTLE DEMO";
    emit s.frm->serviceNaming()->stationNamed(1, service.left(8), scanner::StationButtonText(service, "00333"),
                                              scanner::StationLabel(service, 1));
    Settle(true);
    const QString shown = scanner::StationLabel(service, 1);
    ASSERT_EQ(shown, "VORTLE");
    EXPECT_GE(label->width(), label->sizeHint().width()) << "\"" << shown.toStdString() << "\" cut";

    // As drawn: the whole text.
    ExpectDrawnWhole(*s.frm, label, shown, "scanner station label");
}

// A station near the top of the band, named with a long short name: its label, placed where the
// carrier lies and as wide as its text, would reach past the strip's right edge (into the band's
// start frequency beside it) and be cut there; it stays inside the strip, whole.
TEST(ScannerOnRealScreen, station_names_stay_whole_inside_the_strip) {
    // The default box with one more carrier just below the top of the 6 MHz band it starts with
    // (743500 to 749500 kHz at the NIM's input).
    const std::string scenario = sim::Scenario::builtinText("default") +
                                 "\n[carrier near-top]\ninput = A\nfrequency_khz = 749200\nsymbol_rate_ks = 333\n"
                                 "standard = dvbs\ncode_rate = 3/4\ncn_db = 10\nlevel_dbm = -50\n";
    std::unique_ptr<testsupport::VirtualDisplay> display;
    const auto onScreen = ScannerShown(display, scenario);
    ASSERT_TRUE(onScreen);
    scannertest::WindowOnBox& s = *onScreen;
    scanner::SweepPanel& p = *s.frm->sweepPanel();
    SweepOnce(p);
    // The station the sweep placed furthest right.
    int top = 0;
    for (int k = 1; k <= 8; ++k)
        if (!p.station(k).Free() && (!top || p.BtcallTxt[k - 1]->x() > p.BtcallTxt[top - 1]->x())) top = k;
    ASSERT_NE(top, 0) << "the sweep found no station";
    QLabel* label = p.BtcallTxt[static_cast<std::size_t>(top - 1)];
    QWidget* strip = label->parentWidget();
    const int placedAt = label->x();
    ASSERT_GT(placedAt, strip->width() * 9 / 10) << "station " << top << " is not near the strip's end";

    // Named by the analysis: the label shows the first six characters of the service's name.
    const QString service = "ABCDEFGH";
    const QString shown = scanner::StationLabel(service, top);
    ASSERT_EQ(shown, "ABCDEF");
    emit s.frm->serviceNaming()->stationNamed(top, service.left(8), scanner::StationButtonText(service, "00333"), shown);
    Settle(true);
    EXPECT_EQ(label->text(), shown);
    EXPECT_GE(label->width(), label->sizeHint().width()) << "\"" << shown.toStdString() << "\" cut";
    EXPECT_TRUE(strip->rect().contains(label->geometry()))
        << "label at " << label->x() << ", " << label->width() << " wide, on a strip " << strip->width() << " wide";
    ExpectDrawnWhole(*s.frm, label, shown, "scanner station label near the strip's end");

    // Named again with a shorter text, the label goes back towards where the sweep placed it.
    emit s.frm->serviceNaming()->stationNamed(top, "A", scanner::StationButtonText("A", "00333"), "A");
    Settle(true);
    EXPECT_GE(label->x(), placedAt);
    EXPECT_TRUE(strip->rect().contains(label->geometry()));
}
