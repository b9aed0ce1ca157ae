// The offscreen platform's screen as the smallest desktop the windows are made for, 1366 x 768,
// in place of its 800 x 800 default, so that window tests place windows as on a real screen.
// Under any other platform the arguments stay as they are.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// The application's command line: the program name, then "-platform offscreen:configfile=..."
// when the tests run on the offscreen platform.
struct DesktopArguments {
    explicit DesktopArguments(const char* program) : name(program) {
        argv[0] = name.data();
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform && std::string(platform) == "offscreen") {
            const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                               ("vortle-desktop-1366x768-" + std::to_string(::getpid()) + ".json");
            std::ofstream(file) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
            option = "-platform";
            value = "offscreen:configfile=" + file.string();
            argv[1] = option.data();
            argv[2] = value.data();
            argc = 3;
        }
    }
    std::string name, option, value;
    int argc = 1;
    char* argv[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace testsupport
