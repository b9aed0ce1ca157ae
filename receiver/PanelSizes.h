// The sizes of the window's panels, as their arrangement fills them and the layout places them.
#pragma once

namespace receiver {

// Widths of the panels' contents (their frames included).
constexpr int kTunerPanelWidth = 436;
constexpr int kSettingsPanelWidth = 600;
constexpr int kDecodingPanelWidth = 312;
// Height of the tuning, settings and decoding panels; of the meters panel.
constexpr int kMainPanelHeight = 566;
constexpr int kMetersPanelHeight = 158;
// The settings panel: its controls in an upper band of this height, the derotator trace below it
// on the left (over the small video's height), the trace's picture of this size.
constexpr int kSettingsBandHeight = 192;
constexpr int kTraceWidth = 236;

}  // namespace receiver
