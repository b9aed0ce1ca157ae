// The constellation's picture (the ring's points as yellow dots on a black square with a green
// cross and circle) and the derotator trace's (the stored carrier offsets as a scrolling polyline
// against the expected offset). The core keeps the points and the offsets; these draw them.
#pragma once

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>

#include "common/receiver/ConstellationCore.h"

namespace receiver {

using vortle::rx::ConstellationRing;
using vortle::rx::DerotTrace;
using vortle::rx::IQPoint;

// The constellation picture of a width x height square from the ring's pixel offsets.
QImage DrawConstellationImage(const std::array<IQPoint, ConstellationRing::kPoints>& points, int width, int height);

// The trace picture, wt x ht: the centre line in the highlight colour and the yellow polyline of
// the stored offsets (newest at the bottom) against the target; scanWidthItem chooses the
// half-range (8000 kHz for item 0, halved at each item).
QImage DrawDerotTraceImage(const DerotTrace& trace, int wt, int ht, std::int32_t deviationTarget, int scanWidthItem,
                           const QColor& highlight);

}  // namespace receiver
