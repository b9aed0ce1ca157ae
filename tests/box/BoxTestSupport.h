// Helpers of the tests that reach a simulated box without a window: a fresh state folder per
// test, the box from scenario text, and checks on the memo lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/chips/SimDemodulator.h"

namespace boxtest {

inline std::string freshFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto p = std::filesystem::temp_directory_path() / ("vortle-receiver-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

// A simulated box from scenario text (the state folder is added).
struct SimulatedBox {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;

    explicit SimulatedBox(const std::string& scenario) {
        const std::string text = "[box]\nstate_folder = " + freshFolder() + "\n" + stripBoxHeader(scenario);
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
    }
    sim::SimDemodulator* demod(const std::string& id = "demod") {
        return dynamic_cast<sim::SimDemodulator*>(box->chip(id));
    }

private:
    // The scenario's own [box] keys follow ours in one section.
    static std::string stripBoxHeader(const std::string& s) {
        const auto pos = s.find("[box]");
        if (pos == std::string::npos) return s;
        return s.substr(0, pos) + s.substr(pos + 5);
    }
};

// The wanted lines appear in this order (others may lie between them).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace boxtest
