// The monitoring service the checker's web test asks: the setting ReportHost of the receiver's
// settings file in the checker's working folder, found as the receiver finds its own file (the
// name "minivortleConfig.ini", exactly or else in any case of its letters).
#pragma once

#include <filesystem>

#include "common/report/ReportPoster.h"
#include "common/settings/MemoLog.h"

namespace checker {

// No file, or no ReportHost in it: an empty host. A file that is there but cannot be read is said
// to `log` as the receiver says it.
vortle::report::ReportHost ConfiguredReportHost(const std::filesystem::path& folder, const vortle::MemoLog& log = {});

}  // namespace checker
