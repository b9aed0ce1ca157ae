/*
 * Finds the receiver's settings file in the folder and parses its ReportHost value; when no file
 * is found, the host is default-constructed.
 */
#include "tools/checker/ReportSettings.h"

#include <string>

#include "common/receiver/settings/ReceiverSettings.h"
#include "common/settings/BadValues.h"
#include "common/settings/ProfileFile.h"

namespace checker {

vortle::report::ReportHost ConfiguredReportHost(const std::filesystem::path& folder, const vortle::MemoLog& log) {
    const auto path = vortle::settings::FindSettingsFile(folder, vortle::settings::kDefaultSettingsFileName);
    if (!path) return {};
    vortle::settings::BadValues said(log);
    const auto file = said.Load(*path);
    // An absent key reads as an empty string, and ParseReportHost receives that string.
    return vortle::report::ParseReportHost(QString::fromStdString(file.ReadString("WebMonitoring", "ReportHost", "")));
}

}  // namespace checker
