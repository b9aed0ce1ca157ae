// The payload pie chart: series 0 refilled with the packet slices, automatic colours, title and
// custom radius.
#include "controls/instruments/PieChart.h"

#include "InstrumentsTestSupport.h"

#include <QtCharts/QChart>
#include <QtCharts/QPieSeries>

#include <gtest/gtest.h>

#include <set>

using namespace instruments;
using namespace insttest;

TEST(PieChart, SlicesFromThePacketStatistics) {
    app();
    TPieChart chart;
    const vortle::display::PacketRates r{200, 50, 500, 100};
    const auto slices = vortle::display::PayloadSlices(r, vortle::display::PacketShares{20, 50, 10, 5}, 1000);
    chart.SetSlices(slices);
    ASSERT_EQ(chart.SliceCount(), 5);
    EXPECT_EQ(chart.SliceLabel(0), "Video");
    EXPECT_DOUBLE_EQ(chart.SliceValue(0), 500);
    EXPECT_EQ(chart.SliceLabel(4), "Overhead");
    EXPECT_DOUBLE_EQ(chart.SliceValue(4), 150);
    std::set<QRgb> colours;
    for (int i = 0; i < chart.SliceCount(); ++i) colours.insert(chart.SliceColor(i).rgb());
    EXPECT_EQ(colours.size(), 5u);  // each slice its own automatic colour

    // Refilling replaces the slices instead of adding to them.
    chart.SetSlices(slices);
    EXPECT_EQ(chart.SliceCount(), 5);
    // New values under the same labels: the values follow, each slice keeps its colour.
    std::vector<QRgb> before;
    for (int i = 0; i < chart.SliceCount(); ++i) before.push_back(chart.SliceColor(i).rgb());
    auto later = slices;
    later[0].value = 700;
    later[4].value = 90;
    chart.SetSlices(later);
    ASSERT_EQ(chart.SliceCount(), 5);
    EXPECT_DOUBLE_EQ(chart.SliceValue(0), 700);
    EXPECT_DOUBLE_EQ(chart.SliceValue(4), 90);
    EXPECT_DOUBLE_EQ(chart.SliceValue(1), slices[1].value);
    for (int i = 0; i < chart.SliceCount(); ++i) EXPECT_EQ(chart.SliceColor(i).rgb(), before[static_cast<std::size_t>(i)]);
    // Other labels: the new slices alone.
    chart.SetSlices({{"Video", 1}, {"Null", 3}});
    ASSERT_EQ(chart.SliceCount(), 2);
    EXPECT_EQ(chart.SliceLabel(1), "Null");
    EXPECT_DOUBLE_EQ(chart.SliceValue(1), 3);
    chart.ClearSeries();
    EXPECT_EQ(chart.SliceCount(), 0);
    EXPECT_EQ(chart.SliceLabel(0), "");

    chart.setTitle("Payload Diagram\rNew Station");
    EXPECT_EQ(chart.Title(), "Payload Diagram<br>New Station");
}

TEST(PieChart, CustomRadiusSetsThePieSize) {
    app();
    TPieChart chart;
    chart.resize(400, 300);
    chart.show();
    QCoreApplication::processEvents();
    chart.SetCustomRadius(75, 75);
    const double side = std::min(chart.Chart()->plotArea().width(), chart.Chart()->plotArea().height());
    ASSERT_GT(side, 150);
    EXPECT_NEAR(chart.Series()->pieSize(), 150 / side, 1e-9);
    chart.SetCustomRadius(40, 60);  // the smaller radius: the pie stays round
    EXPECT_NEAR(chart.Series()->pieSize(), 80 / side, 1e-9);
    chart.SetCustomRadius(0, 0);
    EXPECT_DOUBLE_EQ(chart.Series()->pieSize(), 0.7);
}

