#include "platform/ProcessList.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace platform {

std::vector<std::string> ProcProcessList::processNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        std::error_code linkEc;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkEc);
        if (!linkEc) {
            names.push_back(exe.filename().string());
            continue;
        }
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) names.push_back(name);
    }
    return names;
}

}  // namespace platform
