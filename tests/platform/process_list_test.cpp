#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ProcessList.h"

namespace {

bool listed(const std::string& name) {
    const auto names = platform::ProcProcessList().processNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ProcProcessList, FindsTheTestProgramItself) {
    EXPECT_TRUE(listed("test_platform"));
}

// A program with a name longer than the kernel's 15-character short name, whose file has been
// removed while it runs (as after an update), is still listed under its full name.
TEST(ProcProcessList, ListsARunningProgramByItsFullNameAfterItsFileWasRemoved) {
    const std::string name = "vortle_long_program_name";
    const auto dir = std::filesystem::temp_directory_path() / ("proclist_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto exe = dir / name;
    std::filesystem::copy_file("/bin/sleep", exe, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);

    std::string path = exe.string();
    std::string seconds = "30";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);

    // Wait (bounded) until the child runs the copied program, then remove its file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code ec;
    while (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != exe &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::filesystem::remove_all(dir);

    const auto names = platform::ProcProcessList().processNames();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), name + " (deleted)"), names.end());
}

}  // namespace
