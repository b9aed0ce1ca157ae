// The host the web test asks: the ReportHost of the receiver's settings file in the working
// folder, whatever the case of the file's name, the exact name first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/checker/ReportSettings.h"

namespace {

struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("vortle-checker-settings-" + std::to_string(::getpid()));
    Folder() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& host) const {
        std::ofstream(path / name) << "[WebMonitoring]\r\nReportHost=" << host << "\r\n";
    }
};

}  // namespace

TEST(CheckerReportSettings, TheReceiversFileIsFoundInAnyCase) {
    for (const char* file : {"minivortleConfig.ini", "MinivortleConfig.ini", "MINIVORTLECONFIG.INI"}) {
        SCOPED_TRACE(file);
        Folder f;
        f.write(file, "monitor.test:8080");
        const vortle::report::ReportHost h = checker::ConfiguredReportHost(f.path);
        EXPECT_EQ(h.Host, "monitor.test");
        EXPECT_EQ(h.Port, 8080);
    }
    // The receiver's own name wins over another case of it.
    Folder both;
    both.write("MinivortleConfig.ini", "shared.test");
    both.write("minivortleConfig.ini", "own.test");
    EXPECT_EQ(checker::ConfiguredReportHost(both.path).Host, "own.test");
    // No file: no host.
    Folder none;
    EXPECT_TRUE(checker::ConfiguredReportHost(none.path).Host.isEmpty());
}
