#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The processes that hold a file: another program that has it open is named with its process
// number (here a child of this test, under this program's name); this process is not counted, nor
// is a file nobody holds.
TEST(ProcessesHolding, NamesTheOtherProcessesThatHaveTheFileOpen) {
    const auto dir = std::filesystem::temp_directory_path() / ("holding_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string held = (dir / "held").string(), free = (dir / "free").string();
    for (const std::string& f : {held, free}) std::fclose(std::fopen(f.c_str(), "w"));
    FILE* mine = std::fopen(held.c_str(), "r");
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(platform::processesHolding(held).empty()) << "this process itself";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::fclose(mine);
        FILE* f = std::fopen(held.c_str(), "r");
        const char c = f ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto holders = platform::processesHolding(held);
    const auto none = platform::processesHolding(free);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fclose(mine);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(c, 'y');
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, pid);
    EXPECT_EQ(holders[0].name, "test_platform");
    EXPECT_TRUE(none.empty());
}

}  // namespace
