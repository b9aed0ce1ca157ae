// Snapshot of running processes (from /proc).
#pragma once

#include <string>
#include <vector>

namespace platform {

class ProcessList {
public:
    virtual ~ProcessList() = default;
    // Executable names (file name of /proc/<pid>/exe, or comm when that is unreadable).
    virtual std::vector<std::string> processNames() const = 0;
};

class ProcProcessList final : public ProcessList {
public:
    std::vector<std::string> processNames() const override;
};

// A process that has a file open.
struct FileHolder {
    int pid = 0;
    std::string name;  // as ProcProcessList names it
};
// The processes other than this one that have the file at `path` open (for a device file: the
// device, under whatever name), as far as /proc tells: another user's processes do not show their
// files.
std::vector<FileHolder> processesHolding(const std::string& path);

}  // namespace platform
