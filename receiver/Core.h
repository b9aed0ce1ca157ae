// The receiver core (common/receiver) under the names the window's concerns use.
#pragma once

#include "common/receiver/BoxCore.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/TuningCore.h"
#include "common/receiver/ReceiverCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"

namespace receiver {

namespace rx = vortle::rx;
using vortle::rx::ReceiverCore;
using vortle::rx::ReceiverState;
using vortle::box::BoxModelFlags;
using vortle::rx::kDefaultSettingsFileName;
using vortle::rx::kReceiverExecutableName;

}  // namespace receiver
