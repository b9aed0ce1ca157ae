// An X server of the test's own (Xvfb) on a free display number that it chooses itself and tells
// through a pipe (-displayfd), optionally with a window manager (openbox) that frames the windows
// with title bars as a user's desktop does. Both end with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// A program on the PATH, or nothing.
inline std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path p = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

namespace detail {

// Ends a child process: SIGTERM, then SIGKILL when it is still there after two seconds.
inline void EndChild(pid_t pid) {
    using namespace std::chrono_literals;
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

// The child's output to /dev/null.
inline void Quiet() {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
}

}  // namespace detail

class VirtualDisplay {
public:
    // screen: "WIDTHxHEIGHTxDEPTH". A server that does not come up (it ended, or gave no display
    // number within 20 s: a machine under heavy load) is ended and started once more, up to three
    // times in all.
    explicit VirtualDisplay(const std::string& program, const std::string& screen = "1600x1000x24") {
        for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt) {
            if (startServer(program, screen)) break;
            detail::EndChild(pid_);
            pid_ = -1;
        }
    }
    ~VirtualDisplay() {
        detail::EndChild(wm_);
        detail::EndChild(pid_);
        if (!wmUp_.empty()) std::filesystem::remove(wmUp_);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not come up.
    const std::string& name() const { return name_; }

    // Starts the window manager `program` (openbox) on the display; true once it manages the
    // screen (it runs its start-up command then), within 20 s; one that does not is ended and
    // started once more, up to three times in all.
    bool startWindowManager(const std::string& program) {
        if (name_.empty()) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startWindowManagerOnce(program)) return true;
            detail::EndChild(wm_);
            wm_ = -1;
        }
        return false;
    }

private:
    bool startServer(const std::string& program, const std::string& screen) {
        using namespace std::chrono_literals;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            detail::Quiet();
            ::execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                    "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        // The display number and a new line, once the server takes connections (bounded).
        std::string text;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (text.find('\n') == std::string::npos) return false;
        name_ = ":" + text.substr(0, text.find('\n'));
        return true;
    }

    bool startWindowManagerOnce(const std::string& program) {
        using namespace std::chrono_literals;
        wmUp_ = (std::filesystem::temp_directory_path() / ("vortle-wm-up-" + std::to_string(::getpid()) + name_.substr(1)))
                    .string();
        std::filesystem::remove(wmUp_);
        const std::string startup = "touch " + wmUp_;
        wm_ = ::fork();
        if (wm_ == 0) {
            detail::Quiet();
            ::setenv("DISPLAY", name_.c_str(), 1);
            ::execl(program.c_str(), program.c_str(), "--sm-disable", "--startup", startup.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (wm_ < 0) return false;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (std::filesystem::exists(wmUp_)) return true;
            int status = 0;
            if (::waitpid(wm_, &status, WNOHANG) == wm_) {
                wm_ = -1;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    pid_t pid_ = -1;
    pid_t wm_ = -1;
    std::string name_;
    std::string wmUp_;
};

}  // namespace testsupport
