// The signal sections of the built-in scenario "default": the carriers at RF input A and the
// stream of channel B. The built-in scenario text appends them.
#pragma once

#include <string>

namespace sim {

const std::string& DefaultSignalSections();

// Transport-stream bit rate of the default carrier (DVB-S, 1500 kS/s, 3/4): the rate at which
// the demo stream file is muxed (bit/s).
constexpr long kDefaultCarrierTsBitRate = 2073529;

}  // namespace sim
