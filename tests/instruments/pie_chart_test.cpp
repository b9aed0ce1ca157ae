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

