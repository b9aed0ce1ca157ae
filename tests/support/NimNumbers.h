// Tests name NIM types by their numbers, as the settings file, the logs and the type table do.
#pragma once

#include <stdexcept>
#include <string>

#include "hwaccess/nim/NimProfile.h"

inline hw::NimType Nim(int number) {
    const auto type = hw::NimTypeFromNumber(number);
    if (!type) throw std::out_of_range("no NIM type " + std::to_string(number));
    return *type;
}
