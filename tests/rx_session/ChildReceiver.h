// The receiver program run as a child process in a folder of its own (its settings files and
// recordings there), on the simulated box.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rxsession {

class ChildReceiver {
public:
    // A fresh program folder named after the running test, with a copy of the program in it (the
    // program looks for its settings beside itself).
    ChildReceiver();
    ~ChildReceiver();  // a child still running is killed

    const std::filesystem::path& folder() const { return folder_; }
    void writeFile(const std::string& name, const std::string& text) const;

    // Starts the program with the working folder as current folder and these variables added to
    // the environment (VORTLE_SIM=default unless given; an empty value leaves it out). Output goes
    // to "output.log".
    void start(const std::map<std::string, std::string>& environment = {});
    void signal(int signalNumber) const;
    // The exit status (as waitpid gives it) once the child has ended, or nothing at the time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    std::string output() const;
    // The recordings ("*.TS") in the folder.
    std::vector<std::filesystem::path> recordings() const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

std::vector<unsigned char> readAll(const std::filesystem::path& path);

}  // namespace rxsession
