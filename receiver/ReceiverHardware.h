// The receiver's hardware objects are the box's (three-phase I2C profile).
#pragma once

#include "common/box/BoxHardware.h"

namespace receiver {

using ReceiverHardware = vortle::box::BoxHardware;

}  // namespace receiver
