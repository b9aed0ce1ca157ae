#include "platform/ProcessList.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace platform {

namespace {
// The kernel marks the link of a program whose file was removed or replaced (an update or a
// rebuild while it runs) with this suffix; the process is still that program.
constexpr std::string_view kDeletedSuffix = " (deleted)";
}  // namespace

std::vector<std::string> ProcProcessList::processNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        std::error_code linkEc;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkEc);
        if (!linkEc) {
            std::string name = exe.filename().string();
            if (name.size() > kDeletedSuffix.size() && name.ends_with(kDeletedSuffix))
                name.resize(name.size() - kDeletedSuffix.size());
            if (!name.empty()) {
                names.push_back(name);
                continue;
            }
        }
        // Someone else's process, or a kernel thread: the kernel's short name (at most 15
        // characters) is all there is.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) names.push_back(name);
    }
    return names;
}

}  // namespace platform
