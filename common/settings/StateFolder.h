// The folder where a program keeps what it must remember between runs and the user does not
// edit (the XDG state folder): $XDG_STATE_HOME/<program>, else $HOME/.local/state/<program>.
#pragma once

#include <filesystem>
#include <string_view>

namespace vortle::settings {

// Empty when neither variable gives an absolute folder. The folder is not created here.
std::filesystem::path ProgramStateFolder(std::string_view program);

}  // namespace vortle::settings
