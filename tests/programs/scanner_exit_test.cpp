// The scanner ends promptly whatever it is doing. The program itself, on the simulated box and on
// an X server of the test's own with a window manager (Xvfb, openbox), is taken into each state a
// user leaves it in (as started, the player showing the test station; sweeping; receiving a found
// station from its station button; recording it; its picture large) and ended each way a user
// ends it (its Quit button, the window's close button in the title bar, SIGTERM as a logout sends
// it). From the request to the end of the process at most 3 s, a normal exit with code 0, and a
// recording that the end stopped holds whole transport-stream packets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/support/Operator.h"
#include "tests/support/ProgramExit.h"
#include "tests/support/XFrame.h"

using namespace std::chrono_literals;
using testsupport::NameOf;
using testsupport::NumberIn;
using testsupport::PacketFault;
using testsupport::Until;
using testsupport::Way;

namespace {

using Clock = std::chrono::steady_clock;

// Each state is reached from the one before it.
enum class State { Idle, Sweeping, Receiving, Recording, PictureLarge };
const State kStates[] = {State::Idle, State::Sweeping, State::Receiving, State::Recording, State::PictureLarge};
const char* NameOf(State s) {
    switch (s) {
    case State::Idle: return "idle";
    case State::Sweeping: return "sweeping";
    case State::Receiving: return "receiving";
    case State::Recording: return "recording";
    case State::PictureLarge: return "picture large";
    }
    return "";
}

constexpr auto kExitLimit = 3000ms;

// The recordings ("video_" + date and time + ".TS") in the program's folder.
std::vector<std::filesystem::path> Recordings(const testsupport::ChildProgram& p) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(p.folder())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("video_", 0) == 0 && e.path().extension() == ".TS") out.push_back(e.path());
    }
    return out;
}

class ScannerSession {
public:
    // An X server with its window manager for each of the runs that go side by side (as each
    // user has a screen of their own), and the demo stream (a moving picture the player decodes)
    // that the simulated box of each run plays.
    explicit ScannerSession(std::size_t screens) : screens_(screens) {
        why_ = screens_.why();
        missing_ = screens_.missing();
        if (!why_.empty()) return;
        folder_ = std::filesystem::temp_directory_path() / ("vortle-scanner-exit-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string make = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" +
                                 demoStream().string() + "' > /dev/null";
        if (std::system(make.c_str()) != 0) {
            why_ = "the demo stream cannot be made (ffmpeg missing?)";
            missing_ = true;
        }
    }
    ~ScannerSession() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    // Empty when the session is ready.
    const std::string& why() const { return why_; }
    // Not ready for want of a program that scripts/setup installs (else the machine failed it).
    bool missing() const { return missing_; }
    const std::string& display(std::size_t screen) const { return screens_.display(screen); }

    // Starts the scanner of `p` on that screen; its simulated box keeps its state in the program's
    // folder and plays the demo stream; its UDP output and player use a loopback port of its own.
    // Returns that port.
    std::string start(testsupport::ChildProgram& p, std::size_t screen) const {
        const std::filesystem::path state = p.folder() / "sim-state";
        std::filesystem::create_directories(state);
        std::filesystem::create_hard_link(demoStream(), state / "demo.ts");
        const std::string port = std::to_string(testsupport::FreeLoopbackPort());
        p.writeFile("Scan&Vortle.ini",
                    "[UDP]\r\nConf_LocalIP=127.0.0.1\r\nConf_AddrUDP=127.0.0.1\r\nConf_Port=" + port + "\r\n");
        // On a desktop the program loads D-Bus and plugins that keep what they allocate to the
        // end: in the sanitizer build only the leak check is left out.
        const char* asan = std::getenv("ASAN_OPTIONS");
        p.start(testsupport::OperatorEnvironment(
            {{"DISPLAY", display(screen)},
             {"QT_QPA_PLATFORM", "xcb"},
             {"VORTLE_SIM_STATE", state.string()},
             {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"}}));
        return port;
    }

private:
    std::filesystem::path demoStream() const { return folder_ / "demo.ts"; }

    testsupport::Screens screens_;
    std::filesystem::path folder_;
    std::string why_;
    bool missing_ = false;
};

// The controls that tell the state, as the operator read them; empty text when not found.
struct Readings {
    std::map<std::string, testsupport::ReadControl> c;
    const std::string& text(const std::string& n) { return c[n].text; }
    bool shown(const std::string& n) { return c[n].shown; }
};

std::optional<Readings> ReadAll(const testsupport::ChildProgram& p) {
    const auto r = testsupport::Read(p, {"ScanPauseBtn", "scanStation1Btn2", "UDPaddressTxt", "BitRateTxt", "is_playingTxt",
                                         "input_bitrateTxt", "ILGlassPanel1", "Panel_video"});
    if (!r) return std::nullopt;
    return Readings{*r};
}

// The player plays the stream that the receive path delivers now: its input rate is that of the
// receive path's stream, to within a half.
bool PlayerPlaysTheStream(Readings& r) {
    const std::optional<long> stream = NumberIn(r.text("BitRateTxt"));        // bit/s
    const std::optional<long> input = NumberIn(r.text("input_bitrateTxt"));  // kbit/s
    return r.text("is_playingTxt") == "media present" && stream && input && *stream > 0 &&
           std::abs(*input * 1000 - *stream) * 2 < *stream;
}

// A scanner run, taken from one state into the next.
class ScannerRun {
public:
    // Bound for `state`, ended `way`; on the screen of its state.
    ScannerRun(const ScannerSession& session, State state, Way way)
        : session_(session),
          state_(state),
          way_(way),
          screen_(static_cast<std::size_t>(state)),
          p_(SCANANDVORTLE_EXE, "ScanAndVortle", std::to_string(static_cast<int>(way)) + "-" + std::to_string(screen_)) {}

    State state() const { return state_; }
    testsupport::ChildProgram& program() { return p_; }
    void start() { port_ = session_.start(p_, screen_); }

    // From the state before `s` (from the start for Idle) into `s`; fails the test when the
    // state is not reached within its bound.
    void Enter(State s) {
        const auto got = [&] {
            std::string read;
            if (r_)
                for (const auto& [name, c] : r_->c) read += name + (c.shown ? " shown: " : " hidden: ") + c.text + "\n";
            return "\nlast read:\n" + read + "operator:\n" + testsupport::OperatorLog(p_) + "output:\n" + p_.output();
        };
        switch (s) {
        case State::Idle: {
            // Shown, its first showing over (at its end it stops the sweep, then connects the
            // UDP output, whose address it shows), the test station received and played.
            const testsupport::XServer x(session_.display(screen_).c_str());
            ASSERT_TRUE(Until([&] { return x.frameOfProcess(p_.pid()).has_value(); }, 60s)) << "no window" << got();
            ASSERT_TRUE(Until(
                [&] { return seen([&](Readings& v) { return v.text("UDPaddressTxt") == "127.0.0.1:" + port_; }); }, 60s))
                << "the first showing did not end" << got();
            ASSERT_TRUE(Until([&] { return seen(PlayerPlaysTheStream); }, 60s)) << "the player does not play" << got();
            break;
        }
        case State::Sweeping:
            testsupport::Press(p_, "ScanPauseBtn");
            ASSERT_TRUE(Until([&] { return seen([](Readings& v) { return v.text("ScanPauseBtn") == "STOP"; }); }, 20s))
                << "the sweep did not start" << got();
            break;
        case State::Receiving: {
            // Station 1 found by the sweep, then received by its button: the analysis names it
            // after its service and the player plays its stream.
            ASSERT_TRUE(Until(
                [&] { return seen([](Readings& v) { return v.text("scanStation1Btn2").rfind("Station1", 0) == 0; }); },
                60s))
                << "the sweep found no station 1" << got();
            const std::string rateBefore = r_->text("BitRateTxt");
            testsupport::Press(p_, "scanStation1Btn2");
            ASSERT_TRUE(Until(
                [&] {
                    return seen([&](Readings& v) {
                        return v.text("scanStation1Btn2").find("VORTLE") != std::string::npos &&
                               v.text("BitRateTxt") != rateBefore && PlayerPlaysTheStream(v);
                    });
                },
                60s))
                << "station 1 is not received" << got();
            break;
        }
        case State::Recording:
            testsupport::Press(p_, "RecordOnOffBtn");
            ASSERT_TRUE(Until(
                [&] {
                    const auto files = Recordings(p_);
                    return files.size() == 1 && std::filesystem::file_size(files[0]) >= 20 * 1316;
                },
                20s))
                << "no recording grows" << got();
            break;
        case State::PictureLarge:
            testsupport::Type(p_, "Escape");
            ASSERT_TRUE(Until(
                [&] {
                    return seen([](Readings& v) {
                        return v.shown("ILGlassPanel1") && v.shown("Panel_video") && PlayerPlaysTheStream(v);
                    });
                },
                20s))
                << "the picture is not shown large" << got();
            break;
        }
    }

    // Asks the program to end its way; the seconds from the request to the end of the process
    // (the test fails when it has not ended within 30 s), and how it ended.
    std::optional<double> End(int& status) {
        return testsupport::EndProgram(p_, way_, session_.display(screen_), "ScanBtnQuitter", status);
    }

private:
    bool seen(const std::function<bool(Readings&)>& test) {
        r_ = ReadAll(p_);
        return r_ && test(*r_);
    }

    const ScannerSession& session_;
    State state_;
    Way way_;
    std::size_t screen_;
    testsupport::ChildProgram p_;
    std::string port_;
    std::optional<Readings> r_;
};

struct Outcome {
    State state;
    Way way;
    double seconds;
};

}  // namespace

// The five runs of a way go side by side (each its own screen, box, folder and port), each taken
// into its own state, the states reached one after the other; then they are ended one by one.
TEST(ScannerExit, scanner_exits_within_three_seconds) {
    ScannerSession session(std::size(kStates));
    if (session.missing()) GTEST_SKIP() << session.why();
    ASSERT_TRUE(session.why().empty()) << session.why();
    std::vector<Outcome> outcomes;
    for (const Way way : testsupport::kWays) {
        SCOPED_TRACE(NameOf(way));
        std::vector<std::unique_ptr<ScannerRun>> runs;
        for (const State state : kStates) {
            runs.push_back(std::make_unique<ScannerRun>(session, state, way));
            runs.back()->start();
        }
        for (const State s : kStates) {
            for (auto& run : runs) {
                if (run->state() < s) continue;
                SCOPED_TRACE(NameOf(run->state()));
                run->Enter(s);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
        for (auto& run : runs) {
            SCOPED_TRACE(NameOf(run->state()));
            int status = 0;
            const std::optional<double> took = run->End(status);
            ASSERT_TRUE(took) << "not ended";
            outcomes.push_back({run->state(), way, *took});
            EXPECT_LE(*took, std::chrono::duration<double>(kExitLimit).count()) << "the exit took " << *took << " s";
            testsupport::ChildProgram& p = run->program();
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                           << p.output();
            EXPECT_EQ(WEXITSTATUS(status), 0) << p.output();
            // A recording that the end stopped is closed on a packet's end.
            const auto files = Recordings(p);
            if (run->state() >= State::Recording) {
                EXPECT_FALSE(files.empty()) << "the recording is gone";
            }
            for (const auto& f : files) EXPECT_EQ(PacketFault(f), "") << f;
        }
    }
    std::ostringstream table;
    for (const Outcome& o : outcomes)
        table << std::left << std::setw(15) << NameOf(o.state) << std::setw(15) << NameOf(o.way) << std::fixed
              << std::setprecision(2) << o.seconds << " s\n";
    std::cout << "time from the request to the end of the process:\n" << table.str();
}
