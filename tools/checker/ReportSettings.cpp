#include "tools/checker/ReportSettings.h"

#include <string>

#include "common/receiver/settings/ReceiverSettings.h"
#include "common/settings/ProfileFile.h"

namespace checker {

vortle::report::ReportHost ConfiguredReportHost(const std::filesystem::path& folder) {
    const auto path = vortle::settings::FindFileInFolder(folder, vortle::settings::kDefaultSettingsFileName);
    if (!path) return {};
    const auto file = vortle::settings::ProfileFile::Load(*path);
    return vortle::report::ParseReportHost(QString::fromStdString(file.ReadString("WebMonitoring", "ReportHost", "")));
}

}  // namespace checker
