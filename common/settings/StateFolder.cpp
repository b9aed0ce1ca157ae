#include "common/settings/StateFolder.h"

#include <cstdlib>

namespace vortle::settings {

std::filesystem::path ProgramStateFolder(std::string_view program) {
    namespace fs = std::filesystem;
    // A relative value is not a state folder (it would follow the current folder).
    const auto absolute = [](const char* v) { return v && *v && fs::path(v).is_absolute(); };
    if (const char* state = std::getenv("XDG_STATE_HOME"); absolute(state)) return fs::path(state) / program;
    if (const char* home = std::getenv("HOME"); absolute(home)) return fs::path(home) / ".local/state" / program;
    return {};
}

}  // namespace vortle::settings
