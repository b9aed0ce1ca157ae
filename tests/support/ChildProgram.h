// A program of the project run as a child process in a folder of its own (its settings files,
// recordings and output there), on the simulated box; the child is killed if it still runs when
// the object goes.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProgram {
public:
    // A fresh folder named after the running test, with a link to (or copy of) the program in it
    // under `name` (the programs look for their settings beside themselves). Programs that a test
    // runs side by side each have a `tag` of their own.
    ChildProgram(const std::filesystem::path& exe, const std::string& name, const std::string& tag = "") : name_(name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("vortle-" + name + "-" + info->test_suite_name() + "-" + info->name() + "-" +
                   std::to_string(::getpid()) + (tag.empty() ? "" : "-" + tag));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::error_code ec;
        std::filesystem::create_hard_link(exe, folder_ / name, ec);
        if (ec) std::filesystem::copy_file(exe, folder_ / name);
    }
    ~ChildProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The running program's process id (-1 before it starts and once it has ended).
    pid_t pid() const { return pid_; }
    // Puts the file in place whole (written beside it, then renamed): the operator inside the
    // program looks for its request files every 50 ms and never reads one half written.
    void writeFile(const std::string& name, const std::string& text) const {
        const std::filesystem::path part = folder_ / (name + ".part");
        {
            std::ofstream out(part, std::ios::binary);
            out << text;
        }
        std::filesystem::rename(part, folder_ / name);
    }

    // Starts the program with its folder as current folder and these variables added to the
    // environment (VORTLE_SIM=default unless given; an empty value leaves it out). Output goes to
    // "output.log".
    void start(const std::map<std::string, std::string>& environment = {}) {
        const std::string exe = (folder_ / name_).string();
        const std::string log = (folder_ / "output.log").string();
        const std::string dir = folder_.string();
        // The environment is made before the fork: the child only calls what is safe there.
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const auto eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        vars["VORTLE_SIM"] = "default";
        for (const auto& [k, v] : environment) vars[k] = v;
        // An empty VORTLE_SIM runs the program on the libftdi1 back-end.
        if (vars["VORTLE_SIM"].empty()) vars.erase("VORTLE_SIM");
        std::vector<std::string> texts;
        for (const auto& [k, v] : vars) texts.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (std::string& t : texts) envp.push_back(t.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            // The signals a test sends must reach the program with their default meaning (unless
            // the test has them inherited ignored).
            struct sigaction sa {};
            sa.sa_handler = SIG_DFL;
            for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
            sigset_t blocked;
            sigemptyset(&blocked);
            for (int s : inheritedIgnored_) {
                sa.sa_handler = SIG_IGN;
                ::sigaction(s, &sa, nullptr);
                sigaddset(&blocked, s);
            }
            ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
            char* const argv[] = {const_cast<char*>(exe.c_str()), nullptr};
            ::execve(exe.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
    // The signal comes to the program ignored and blocked, as a launcher may leave it (a shell
    // starts a background job with SIGINT ignored). Before start().
    void inheritIgnoredAndBlocked(int signalNumber) { inheritedIgnored_.push_back(signalNumber); }
    void signal(int signalNumber) const {
        if (pid_ > 0) ::kill(pid_, signalNumber);
    }
    // True once the program catches every one of these signals (its handlers are installed), false
    // when it ended or `timeout` passed first.
    bool waitUntilCatching(std::initializer_list<int> numbers, std::chrono::milliseconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) != 0) continue;
                const std::uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
                bool all = true;
                for (int s : numbers) all = all && (caught >> (s - 1) & 1u);
                if (all) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The exit status (as waitpid gives it) once the child has ended, or nothing at the time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    std::string output() const {
        std::ifstream in(folder_ / "output.log", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string name_;
    std::filesystem::path folder_;
    std::vector<int> inheritedIgnored_;
    pid_t pid_ = -1;
};

}  // namespace testsupport
