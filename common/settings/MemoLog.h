// Where the settings and calibration code write their log lines: the window's log memo in the
// programs, a vector in tests. A missing function drops the lines.
#pragma once

#include <functional>
#include <string>

namespace vortle {

using MemoLog = std::function<void(const std::string&)>;

inline void LogTo(const MemoLog& log, const std::string& line) {
    if (log) log(line);
}

}  // namespace vortle
