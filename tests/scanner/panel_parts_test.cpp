// Presets' rules and tables, the derotator trace ring, the needle meter and spin button geometry,
// the search-state texts, and the sweep pause button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <numbers>

#include "controls/zcCenterSpinBtn.h"
#include "controls/zcDinMeter.h"
#include "controls/zGradBtn.h"
#include "scanner/DebugPanel.h"
#include "scanner/DerotatorTrace.h"
#include "scanner/Presets.h"

namespace {
// Widgets need a QApplication before they are built, so each GUI test calls this first; argc and
// argv are static because QApplication keeps references to them for as long as it lives.
void ensureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_scanner";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
}  // namespace

TEST(ScannerPresets, offset_input_and_position_rules) {
    struct {
        long long v;
        bool minus;
        // A zero offset still reports minus; the text is always the magnitude padded to eight
        // digits.
        const char* text;
    } offsets[] = {{-9750000, true, "09750000"}, {0, true, "00000000"}, {9750000, false, "09750000"}};
    for (const auto& c : offsets) {
        const scanner::OffsetShown o = scanner::OffsetRule(c.v);
        EXPECT_EQ(o.minus, c.minus) << c.v;
        EXPECT_EQ(o.text, c.text) << c.v;
    }
    EXPECT_EQ(scanner::ParsePresetNumber("-09750000"), -9750000);
    // Parsing rejects an empty string, a lone sign, letters, a decimal point and a leading space.
    for (const char* bad : {"", "-", "12a", "1.5", " 12"}) EXPECT_FALSE(scanner::ParsePresetNumber(bad)) << bad;

    struct {
        const char *fplug, *volts, *tone;
        int f, l, t;
    } inputs[] = {{"B", "18", "TS", 1, 2, 1}, {"A", "13", "On", 0, 1, 1}, {"b", "12", "on", 0, 0, 0}, {"", "", "", 0, 0, 0}};
    // The inputs match case-sensitively: "B" gives fplug 1 but "b" gives 0, and "On" gives tone 1
    // but "on" gives 0; volts 18 gives lnb 2, 13 gives 1, anything else 0.
    for (const auto& c : inputs) {
        const scanner::InputItems in = scanner::InputRule(c.fplug, c.volts, c.tone);
        EXPECT_EQ(in.fplug, c.f) << c.fplug;
        EXPECT_EQ(in.lnb, c.l) << c.volts;
        EXPECT_EQ(in.tone, c.t) << c.tone;
    }
    struct {
        long long y;
        int pos;
    } positions[] = {{200, 56}, {0, 6}, {174, 180}, {175, 56}, {-1, 56}};
    // The cases pin the ends: from 0 to 174 the position is y + 6 (0 → 6, 174 → 180), while -1,
    // 175 and 200 fall back to 56.
    for (const auto& c : positions) EXPECT_EQ(scanner::SpectrumPositionFor(c.y), c.pos) << c.y;
    EXPECT_EQ(scanner::Format8(10493625), "10493625");
    EXPECT_EQ(scanner::Format5(66), "00066");
}

TEST(ScannerPresets, built_in_tables) {
    // QO-100: sweep starts at centre - width / 2 inside the narrowband transponder.
    for (const scanner::QO100Preset& p : scanner::kQO100Presets) {
        // Both edges of each sweep must stay within 10,490,000..10,500,000 kHz.
        EXPECT_GE(p.centreKHz - p.widthKHz / 2, 10490000u) << p.caption;
        EXPECT_LE(p.centreKHz + p.widthKHz / 2, 10500000u) << p.caption;
        // positionFirst is set exactly when the preset's spectrum position is 56.
        EXPECT_EQ(p.positionFirst, p.spectrumPosition == 56) << p.caption;
    }
    EXPECT_STREQ(scanner::kQO100Presets[3].caption, "RB TV");
    EXPECT_EQ(scanner::kQO100Presets[3].centreKHz, 10497750u);
    // F8 tunes 10,493,625 kHz; F1 and F75 are the ends of the table.
    EXPECT_EQ(scanner::kOscarBaseKHz + scanner::kOscarFrequencies[7], 10493625u);
    EXPECT_EQ(scanner::kOscarFrequencies.front(), 91500);
    EXPECT_EQ(scanner::kOscarFrequencies.back(), 98500);
    // Every offset in the table lies within 91,500..99,375, not just the two ends.
    for (int f : scanner::kOscarFrequencies) {
        EXPECT_GE(f, 91500);
        EXPECT_LE(f, 99375);
    }
    EXPECT_EQ(scanner::kOscarSymbolRates, (std::array<int, 10>{2000, 1500, 1000, 500, 333, 250, 166, 125, 100, 66}));
}

TEST(ScannerDerotatorTrace, ring_wraps_without_skipping_a_slot) {
    ensureApp();
    for (auto path : {scanner::DerotatorTrace::Path::Scan, scanner::DerotatorTrace::Path::Receive}) {
        // Four rows: Count stops at 4 however many values are memorised.
        scanner::DerotatorTrace t(path, 20, 4);
        t.Init();
        for (int v = 1; v <= 4; ++v) t.Memorise(v);
        EXPECT_EQ(t.Count(), 4);
        EXPECT_EQ(t.Newest(0), 4);
        EXPECT_EQ(t.Newest(3), 1);
        // Two more: the two oldest leave; every row still holds a distinct, recent value.
        t.Memorise(5);
        t.Memorise(6);
        EXPECT_EQ(t.Count(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Newest(i), 6 - i) << i;
        // While SpeedAsked is set, Memorise drops its value, so the newest stays 6.
        t.SpeedAsked = true;
        t.Memorise(99);
        EXPECT_EQ(t.Newest(0), 6);
    }
}

TEST(ScannerDerotatorTrace, columns_and_spans) {
    ensureApp();
    using P = scanner::DerotatorTrace::Path;
    // Each step halves the span: Receive goes from 8000 at 0 to 8000 / 2^4 = 500 at 4, and Scan
    // from 32000 at 0 to 32000 / 2^8 = 125 at 8.
    EXPECT_DOUBLE_EQ(scanner::DerotatorTrace::SpanKHz(P::Receive, 4), 500.0);
    EXPECT_DOUBLE_EQ(scanner::DerotatorTrace::SpanKHz(P::Receive, 0), 8000.0);
    EXPECT_DOUBLE_EQ(scanner::DerotatorTrace::SpanKHz(P::Scan, 0), 32000.0);
    EXPECT_DOUBLE_EQ(scanner::DerotatorTrace::SpanKHz(P::Scan, 8), 125.0);
    scanner::DerotatorTrace rx(P::Receive, 364, 130);
    // Centred on the target: one span below reaches the left edge, one above the right edge.
    EXPECT_EQ(rx.X(-1200, -1200, 500), 182);
    EXPECT_EQ(rx.X(-1700, -1200, 500), 0);
    EXPECT_EQ(rx.X(-700, -1200, 500), 364);
    scanner::DerotatorTrace scan(P::Scan, 364, 130);
    // On the scan path the trace centres on 0, not on the second argument: 0 maps to the middle
    // column 182 and -1000 (one span below) to 0.
    EXPECT_EQ(scan.X(0, 300, 1000), 182);
    EXPECT_EQ(scan.X(-1000, 300, 1000), 0);
    // The receive trace is initialised on its first draw and stores from the next one.
    rx.Draw(10, 0, 500);
    EXPECT_TRUE(rx.Initialised());
    EXPECT_EQ(rx.Count(), 0);
    rx.Draw(20, 0, 500);
    EXPECT_EQ(rx.Count(), 1);
    EXPECT_EQ(rx.Newest(0), 20);
    // The newest value is drawn in yellow on the bottom row.
    EXPECT_EQ(rx.Image().pixelColor(rx.X(20, 0, 500), 129), QColor(255, 255, 0));
}

TEST(ScannerNeedleMeter, needle_angle_range_and_square_bounds) {
    ensureApp();
    using controls::TzcDinMeter;
    constexpr double pi = std::numbers::pi;
    // The needle turns through a quarter turn, from pi at Min to 1.5 pi at Max.
    EXPECT_DOUBLE_EQ(TzcDinMeter::NeedleAngle(0, 0, 100), pi);
    EXPECT_DOUBLE_EQ(TzcDinMeter::NeedleAngle(100, 0, 100), 1.5 * pi);
    EXPECT_DOUBLE_EQ(TzcDinMeter::NeedleAngle(50, 0, 100), 1.25 * pi);
    // Percent steps: 3 of 0..7 is 42 %.
    EXPECT_DOUBLE_EQ(TzcDinMeter::NeedleAngle(3, 0, 7), 242 * 2 * pi / 400);
    TzcDinMeter m;
    // A maximum equal to Min is bumped to Min + 1, so the range is never empty.
    m.setMax(m.Min());
    EXPECT_EQ(m.Max(), m.Min() + 1);
    m.setMax(100);
    // setValue clamps into Min..Max: 150 becomes 100 and -5 becomes 0.
    m.setValue(150);
    EXPECT_EQ(m.Value(), 100);
    m.setValue(-5);
    EXPECT_EQ(m.Value(), 0);
    // At Min the needle points left from the pivot (80, 80 for width 100), at Max straight up.
    EXPECT_EQ(m.NeedleTip(), QPoint(80 - 72 - 1, 80 - 1));
    m.setValue(100);
    // cos(1.5 pi) is a hair below zero: the truncation lands one pixel left of the pivot.
    EXPECT_EQ(m.NeedleTip().x(), 78);
    EXPECT_LT(m.NeedleTip().y(), 80 - 70);
    // The meter stays square on its smaller side, but never below 40: 30 x 10 gives 40 x 40 and 81
    // x 200 gives 81 x 81.
    m.SetBounds(0, 0, 30, 10);
    EXPECT_EQ(m.size(), QSize(40, 40));
    m.SetBounds(0, 0, 81, 200);
    EXPECT_EQ(m.size(), QSize(81, 81));
    EXPECT_TRUE(TzcDinMeter::MajorTick(TzcDinMeter::ScaleType::st3, 5));
    EXPECT_FALSE(TzcDinMeter::MajorTick(TzcDinMeter::ScaleType::st3, 4));
}

TEST(ScannerSpinButton, zones_and_repeat) {
    ensureApp();
    using B = controls::TzcCenterSpinBtn;
    // The zone height follows the button's height: 21 gives 8 and 12 gives 4, and at 12 the glyph
    // size drops to 0.
    EXPECT_EQ(B::ZonesFor(16, 21).z, 8);
    EXPECT_EQ(B::ZonesFor(16, 12).z, 4);
    EXPECT_EQ(B::ZonesFor(16, 12).glyph, 0);
    B b;
    b.resize(16, 21);
    // At height 21, row 8 is still Up, row 9 is Centre and row 14 is Down.
    EXPECT_EQ(b.ZoneAt(8), B::Up);
    EXPECT_EQ(b.ZoneAt(9), B::Centre);
    EXPECT_EQ(b.ZoneAt(14), B::Down);
    // Bounds below the minimum grow to 7 x 12.
    b.SetBounds(0, 0, 3, 5);
    EXPECT_EQ(b.size(), QSize(7, 12));
}

TEST(ScannerSwitches, search_state_texts) {
    EXPECT_EQ(scanner::SearchStateText(0), "Blind scan at Freq_init");
    EXPECT_EQ(scanner::SearchStateText(24), "Warm start");
    EXPECT_EQ(scanner::SearchStateText(31), "Reset");
    // States without a text, such as 2 and 25, give an empty string.
    EXPECT_EQ(scanner::SearchStateText(2), "");
    EXPECT_EQ(scanner::SearchStateText(25), "");
}

TEST(ScannerSwitches, found_frequency_and_adapted_offset) {
    // IF found = offset + tuner read-back - asked IF x ppm; 10 ppm of 1,000,000 kHz is 10 kHz.
    EXPECT_EQ(scanner::FoundFrequencyKHz(-120, 1000000, 1000000, 10.0, 9750000, true), 10749870);
    // With the last flag false the offset is subtracted instead: 1,000,000 - 130 - 9,750,000.
    EXPECT_EQ(scanner::FoundFrequencyKHz(-120, 1000000, 1000000, 10.0, 9750000, false), 1000000 - 130 - 9750000);
    // A result of exactly zero shows "-"; a negative one "+" with its magnitude.
    const scanner::AdaptedOffset zero = scanner::AdaptLnbOffset(1000000, 1000000, 0.0, 0, 1000000);
    EXPECT_TRUE(zero.minus);
    EXPECT_EQ(zero.magnitude, 0);
    // 10,491,500 - 741,500 gives an offset of 9,750,000, shown with minus.
    const scanner::AdaptedOffset high = scanner::AdaptLnbOffset(10491500, 741500, 0.0, 0, 741500);
    EXPECT_TRUE(high.minus);
    EXPECT_EQ(high.magnitude, 9750000);
    const scanner::AdaptedOffset low = scanner::AdaptLnbOffset(1000, 0, 0.0, 500, 2000);
    EXPECT_FALSE(low.minus);
    EXPECT_EQ(low.magnitude, 1500);
}

TEST(ScannerSwitches, pause_button_toggles_the_sweep_in_scan_mode_only) {
    ensureApp();
    QTimer sweep, measures;
    controls::TzGradBtn pause;
    pause.setCaption("START");
    // Only the sweep timer, the measure timer and the pause button are given; the remaining
    // pointers are null and both hooks are empty.
    scanner::SwitchPanel p({&sweep, &measures, &pause, nullptr, nullptr, {}, {}});
    pause.Click();
    EXPECT_TRUE(sweep.isActive());
    EXPECT_EQ(pause.Caption(), "STOP");
    pause.Click();
    EXPECT_FALSE(sweep.isActive());
    EXPECT_EQ(pause.Caption(), "START");
    // Item 1 leaves scan mode, so a click neither starts the sweep nor changes the caption.
    p.ScanFreqModeRg->setItemIndex(1);
    pause.Click();
    EXPECT_FALSE(sweep.isActive());
    EXPECT_EQ(pause.Caption(), "START");
}

TEST(ScannerSwitches, record_udp_and_expert_switches) {
    ensureApp();
    std::vector<std::string> lines;
    scanner::SwitchPanel p({nullptr, nullptr, nullptr, nullptr, nullptr,
                            [&](const std::string& s) { lines.push_back(s); }, {}});
    int closes = 0, polls = 0, sleeps = 0;
    // Stopping a recording calls closeRecording; starting it does not.
    p.hooks.closeRecording = [&] { ++closes; };
    p.RecordOnOffBtnClick();
    EXPECT_TRUE(p.RecordRequested);
    EXPECT_EQ(closes, 0);
    p.RecordOnOffBtnClick();
    EXPECT_FALSE(p.RecordRequested);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Recording ready to start  ", "Recording stopped."}));

    bool fileButtons = true;
    p.hooks.fileButtonsEnabled = [&](bool on) { fileButtons = on; };
    p.hooks.playerExists = [] { return true; };
    p.hooks.playerStop = [] {};
    // The player reports playing for three polls and then stops, so switching UDP off waits
    // through three 100 ms sleeps.
    p.hooks.playerPlaying = [&] { return ++polls <= 3; };
    p.hooks.sleepMs = [&](int ms) {
        EXPECT_EQ(ms, 100);
        ++sleeps;
    };
    // Turning UDP sending on disables the file buttons, and turning it off enables them again.
    p.UDPswitch();
    EXPECT_TRUE(p.UDPSendEnabled);
    EXPECT_FALSE(fileButtons);
    p.UDPswitch();
    EXPECT_FALSE(p.UDPSendEnabled);
    EXPECT_TRUE(fileButtons);
    EXPECT_EQ(sleeps, 3);

    p.ExpertOnOffswitch();
    EXPECT_TRUE(p.ExpertOn());
    // A second toggle leaves expert mode on, as the check below shows.
    p.ExpertOnOffswitch();
    EXPECT_TRUE(p.ExpertOn());
}
