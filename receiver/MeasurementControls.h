// Control kinds of the measurement displays: the image LEDs (state in Tag, one of two pictures
// from the window's hidden picture holders), the gauges and the payload pie chart.
#pragma once

#include "controls/instruments/Gauges.h"
#include "controls/instruments/ImageControls.h"
#include "controls/instruments/PieChart.h"
#include "controls/zScope.h"
#include "controls/zcSpectrum.h"

namespace receiver {

using ImageLed = instruments::TImage;
// Needle meters and bar gauges share their position interface.
using Gauge = instruments::TPositionControl;
using PieChart = instruments::TPieChart;

}  // namespace receiver
