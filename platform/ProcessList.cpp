#include "platform/ProcessList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace platform {

namespace {
// The kernel marks the link of a program whose file was removed or replaced (an update or a
// rebuild while it runs) with this suffix; the process is still that program.
constexpr std::string_view kDeletedSuffix = " (deleted)";

bool isPidFolder(const std::filesystem::path& p) {
    const std::string pid = p.filename().string();
    return !pid.empty() && std::isdigit(static_cast<unsigned char>(pid[0]));
}

// The executable's file name, or the kernel's short name (at most 15 characters) for someone
// else's process or a kernel thread; empty when neither can be read.
std::string processName(const std::filesystem::path& pidFolder) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(pidFolder / "exe", ec);
    if (!ec) {
        std::string name = exe.filename().string();
        if (name.size() > kDeletedSuffix.size() && name.ends_with(kDeletedSuffix))
            name.resize(name.size() - kDeletedSuffix.size());
        if (!name.empty()) return name;
    }
    std::ifstream comm(pidFolder / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}
}  // namespace

std::vector<std::string> ProcProcessList::processNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        if (!isPidFolder(entry.path())) continue;
        std::string name = processName(entry.path());
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<FileHolder> processesHolding(const std::string& path) {
    std::vector<FileHolder> holders;
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0) return holders;
    // The same file, or the same device under another device file.
    auto same = [&wanted](const struct stat& st) {
        if (st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino) return true;
        const bool device = S_ISCHR(wanted.st_mode) || S_ISBLK(wanted.st_mode);
        return device && (st.st_mode & S_IFMT) == (wanted.st_mode & S_IFMT) && st.st_rdev == wanted.st_rdev;
    };
    const int self = static_cast<int>(::getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        if (!isPidFolder(entry.path())) continue;
        const int pid = std::atoi(entry.path().filename().c_str());
        if (pid == self) continue;
        std::error_code fdEc;
        for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fdEc)) {
            struct stat st {};
            if (::stat(fd.path().c_str(), &st) != 0 || !same(st)) continue;
            holders.push_back({pid, processName(entry.path())});
            break;
        }
    }
    return holders;
}

}  // namespace platform
