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

}  // namespace receiver
