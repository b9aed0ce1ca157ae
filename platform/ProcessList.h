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

}  // namespace platform
