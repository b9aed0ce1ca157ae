// The receiver program run as a child process in a folder of its own (its settings files and
// recordings there), on the simulated box.
#pragma once

#include <filesystem>
#include <vector>

#include "tests/support/ChildProgram.h"

namespace rxsession {

class ChildReceiver : public testsupport::ChildProgram {
public:
    ChildReceiver() : ChildProgram(MINIVORTLE_EXE, "MiniVortle") {}

    // The recordings ("*.TS") in the folder.
    std::vector<std::filesystem::path> recordings() const;
};

std::vector<unsigned char> readAll(const std::filesystem::path& path);

}  // namespace rxsession
