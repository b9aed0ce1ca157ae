// Decisions of the receiver's start-up that need no window: the command line here, and the box's
// own (channels, box model, NIM report, instance count) under the receiver's names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/box/BoxLogic.h"
#include "receiver/Core.h"

namespace receiver {

using vortle::box::BoxModelInput;
using vortle::box::CountRunningInstances;
using vortle::box::DecideBoxModel;
using vortle::box::DriverTooOld;
using vortle::box::IsChannelACandidate;
using vortle::box::IsChannelBCandidate;
using vortle::box::Line70x;
using vortle::box::LogFunction;
using vortle::box::MakeNimReport;
using vortle::box::NimReport;
using vortle::box::Repeat;
using vortle::box::SerialsPair;
using vortle::box::VersionText;

// ---- command line ----
struct CommandLineResult {
    std::string SettingsFileName;
    // The message box to show ("parameter no conform: (...)"), when the parameter was refused.
    std::optional<std::string> Message;
};
// params: the parameters without the program name.
CommandLineResult ParseCommandLine(const std::vector<std::string>& params);

}  // namespace receiver
