// What the exit tests of the programs share: X servers of the test's own with a window manager (a
// screen for each program run side by side, as each user has a screen of their own), the ways a
// user ends a program (its Quit button, the close button in the window's title bar, SIGTERM as a
// logout sends it) and the time from the request to the end of the process, the numbers of
// read-outs and whole transport-stream packets in a recording.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/Operator.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XFrame.h"

namespace testsupport {

// A read-out's number: "2,383 kb/s" is 2383, "436707" 436707; nothing when it holds none.
inline std::optional<long> NumberIn(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
        else if (c != ',') break;
    }
    if (digits.empty()) return std::nullopt;
    return std::stol(digits);
}

// Whole 188-byte packets, each beginning with the sync byte; empty when so, else what is wrong.
inline std::string PacketFault(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return "empty";
    if (bytes.size() % 188 != 0) return std::to_string(bytes.size()) + " bytes, not whole packets";
    for (std::size_t i = 0; i < bytes.size(); i += 188)
        if (static_cast<unsigned char>(bytes[i]) != 0x47) return "no sync byte at " + std::to_string(i);
    return {};
}

// X servers (Xvfb, 1366 x 768) each with its window manager (openbox).
class Screens {
public:
    explicit Screens(std::size_t count) {
        const std::optional<std::string> xvfb = FindProgram("Xvfb");
        const std::optional<std::string> wm = FindProgram("openbox");
        if (!xvfb || !wm) {
            why_ = "Xvfb and openbox are missing: scripts/setup installs them";
            missing_ = true;
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            displays_.push_back(std::make_unique<VirtualDisplay>(*xvfb, "1366x768x24"));
            if (displays_.back()->name().empty() || !displays_.back()->startWindowManager(*wm)) {
                why_ = "Xvfb with openbox did not come up";
                return;
            }
        }
    }
    // Empty when every screen is up.
    const std::string& why() const { return why_; }
    // Not up for want of a program that scripts/setup installs (else the machine failed it).
    bool missing() const { return missing_; }
    const std::string& display(std::size_t screen) const { return displays_.at(screen)->name(); }

private:
    std::vector<std::unique_ptr<VirtualDisplay>> displays_;
    std::string why_;
    bool missing_ = false;
};

// The ways a user ends a program.
enum class Way { QuitButton, WindowClose, Sigterm };
inline constexpr Way kWays[] = {Way::QuitButton, Way::WindowClose, Way::Sigterm};
inline const char* NameOf(Way w) {
    switch (w) {
    case Way::QuitButton: return "Quit button";
    case Way::WindowClose: return "window closed";
    case Way::Sigterm: return "SIGTERM";
    }
    return "";
}

// Asks the program on `display` to end `way` (its Quit button is the control `quitButton`, pressed
// by the operator inside it); false (and the test failed) when its window could not be closed.
inline bool AskToEnd(ChildProgram& p, Way way, const std::string& display, const std::string& quitButton) {
    switch (way) {
    case Way::QuitButton: Press(p, quitButton); break;
    case Way::WindowClose:
        if (!XServer(display.c_str()).closeWindowOfProcess(p.pid())) {
            ADD_FAILURE() << "the program has no window to close";
            return false;
        }
        break;
    case Way::Sigterm: p.signal(SIGTERM); break;
    }
    return true;
}

// The program on `display` asked to end `way`; the seconds from the request to the end of the
// process, and its exit status in `status`. Nothing (and the test failed) when it still runs 30 s
// after the request, or its window could not be closed.
inline std::optional<double> EndProgram(ChildProgram& p, Way way, const std::string& display,
                                        const std::string& quitButton, int& status) {
    const auto asked = std::chrono::steady_clock::now();
    if (!AskToEnd(p, way, display, quitButton)) return std::nullopt;
    const pid_t pid = p.pid();
    const std::optional<int> ended = p.waitForExit(std::chrono::seconds(30));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_TRUE(ended) << "process " << pid << " still runs 30 s after the request\n" << OperatorLog(p) << p.output();
    if (!ended) return std::nullopt;
    status = *ended;
    return took;
}

}  // namespace testsupport
