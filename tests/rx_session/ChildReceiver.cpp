#include "tests/rx_session/ChildReceiver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace rxsession {

ChildReceiver::ChildReceiver() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("vortle-rxsession-") + info->test_suite_name() + "-" + info->name() + "-" +
               std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::filesystem::path exe = MINIVORTLE_EXE;
    std::error_code ec;
    std::filesystem::create_hard_link(exe, folder_ / "MiniVortle", ec);
    if (ec) std::filesystem::copy_file(exe, folder_ / "MiniVortle");
}

ChildReceiver::~ChildReceiver() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void ChildReceiver::writeFile(const std::string& name, const std::string& text) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << text;
}

void ChildReceiver::start(const std::map<std::string, std::string>& environment) {
    const std::string exe = (folder_ / "MiniVortle").string();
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
        // The signals this test sends must reach the program with their default meaning.
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char* const argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
}

void ChildReceiver::signal(int signalNumber) const {
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

std::optional<int> ChildReceiver::waitForExit(std::chrono::milliseconds timeout) {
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

std::string ChildReceiver::output() const {
    std::ifstream in(folder_ / "output.log", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::filesystem::path> ChildReceiver::recordings() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
        if (e.path().extension() == ".TS") out.push_back(e.path());
    return out;
}

std::vector<unsigned char> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rxsession
