// The receiver ends promptly whatever it is doing. The program itself, on the simulated box and on
// an X server of the test's own with a window manager (Xvfb, openbox), is taken into each state a
// user leaves it in (as started, the picture playing; searching a carrier that is not there;
// recording; just after a burst of programme choices) through either renderer and either layout,
// and ended each way a user ends it (its Quit button, the window's close button in the title bar,
// SIGTERM as a logout sends it). From the request to the end of the process at most 3 s, a normal
// exit with code 0, and a recording that the end stopped holds whole transport-stream packets and
// every byte the UDP output sent, no more. Where no player plays (the media graph, or no carrier),
// the end is the program's own work alone, and it waits for nothing that runs one after another:
// at most 1 s even with other work on the cores (about 0.2 s on a quiet machine).
#include <gtest/gtest.h>

#ifdef VORTLE_HAVE_XCB

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rx_session/SessionSetup.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/support/ProgramExit.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using rxsession::UdpListener;
using testsupport::NameOf;
using testsupport::NumberIn;
using testsupport::Until;
using testsupport::Way;

namespace {

using Clock = std::chrono::steady_clock;

enum class State { Idle, Searching, Recording, AfterChoices };
const State kStates[] = {State::Idle, State::Searching, State::Recording, State::AfterChoices};
const char* NameOf(State s) {
    switch (s) {
    case State::Idle: return "idle";
    case State::Searching: return "searching";
    case State::Recording: return "recording";
    case State::AfterChoices: return "after choices";
    }
    return "";
}

constexpr auto kExitLimit = 3000ms;
// Without a player playing: no library call that waits for the player's own threads.
constexpr auto kOwnExitLimit = 1000ms;

// What a run is set to: its renderer (the player or the media graph; the recording's runs use the
// media graph, so that the test hears the UDP output the player would otherwise take) and its
// layout. Each state meets both renderers and both layouts over the three ways.
struct Setting {
    bool player;
    bool expert;
};
Setting SettingOf(State s, Way w) {
    static const Setting kSettings[][3] = {
        /* idle */ {{true, false}, {false, true}, {true, true}},
        /* searching */ {{false, true}, {true, false}, {true, true}},
        /* recording */ {{false, true}, {false, false}, {false, true}},
        /* after choices */ {{true, true}, {false, false}, {true, true}},
    };
    return kSettings[static_cast<int>(s)][static_cast<int>(w)];
}

class ReceiverSession {
public:
    // An X server with its window manager for each run that goes side by side, the demo stream
    // (a moving picture) and the scenario of four programmes.
    explicit ReceiverSession(std::size_t screens) : screens_(screens) {
        why_ = screens_.why();
        missing_ = screens_.missing();
        if (!why_.empty()) return;
        const std::string make = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" +
                                 demoStream().string() + "' > /dev/null";
        if (std::system(make.c_str()) != 0) {
            why_ = "the demo stream cannot be made (ffmpeg missing?)";
            missing_ = true;
            return;
        }
        const std::optional<std::string> four = rxsession::FourProgrammeScenario(folder_.path / "programs.ts", why_);
        if (four) fourProgrammes_ = *four;
        else missing_ = true;
    }
    const std::string& why() const { return why_; }
    // Not ready for want of a program that scripts/setup installs (else the machine failed it).
    bool missing() const { return missing_; }
    const std::string& display(std::size_t screen) const { return screens_.display(screen); }

    // Starts the receiver of `rx` set for `state` on that screen; its UDP output goes to `port` on
    // loopback.
    void start(ChildReceiver& rx, State state, const Setting& set, int port, std::size_t screen) const {
        const std::filesystem::path simState = rx.folder() / "sim-state";
        std::filesystem::create_directories(simState);
        std::filesystem::create_hard_link(demoStream(), simState / "demo.ts");
        std::string buttons = "[buttons]\nudp_switch=1\nRenderer=" + std::string(set.player ? "VG" : "GV") +
                              "\nExpert_switch=" + (set.expert ? "1" : "0") + "\n";
        if (state == State::Recording) buttons += "record_switch=1\n";
        // Preset 1 on a frequency where the box finds no carrier.
        if (state == State::Searching) buttons += "[FreqPresetButtons]\nFreq1Value=1300000\nFreq1Offset=0\n";
        rx.writeFile("minivortleConfig.ini", buttons);
        rx.writeFile("MinivortleConfig.ini", "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_LocalIP=127.0.0.1\nTS_Port=" +
                                                 std::to_string(port) + "\nTS_Port_auto_incremented=no\n");
        std::map<std::string, std::string> env{{"DISPLAY", display(screen)},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"VORTLE_SIM_STATE", simState.string()}};
#ifdef SLOW_PLAYER_FOLDER
        // The player library as slow as on a busy machine.
        if (set.player) env = rxsession::WithSlowPlayer(std::move(env));
#endif
        if (state == State::AfterChoices) {
            rx.writeFile("four.scenario", fourProgrammes_);
            env["VORTLE_SIM"] = (rx.folder() / "four.scenario").string();
        }
        // On a desktop the program loads D-Bus and plugins that keep what they allocate to the
        // end: in the sanitizer build only the leak check is left out.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
        rx.start(testsupport::OperatorEnvironment(env));
    }

private:
    std::filesystem::path demoStream() const { return folder_.path / "demo.ts"; }

    testsupport::Screens screens_;
    psitest::TempDir folder_;
    std::string fourProgrammes_;
    std::string why_;
    bool missing_ = false;
};

// A receiver run, taken into its state.
class ReceiverRun {
public:
    ReceiverRun(const ReceiverSession& session, State state, Way way, std::size_t screen)
        : session_(session), state_(state), way_(way), set_(SettingOf(state, way)), screen_(screen) {}

    State state() const { return state_; }
    Way way() const { return way_; }
    const Setting& setting() const { return set_; }
    ChildReceiver& program() { return rx_; }
    void start() {
        // The media graph's runs send to the test, the player's to a port the player listens on.
        int port = testsupport::FreeLoopbackPort();
        if (!set_.player) {
            udp_ = std::make_unique<UdpListener>();
            udp_->start();
            port = udp_->port();
        }
        session_.start(rx_, state_, set_, port, screen_);
    }

    // Into its state; fails the test when the state is not reached within its bound.
    void Enter() {
        const testsupport::XServer x(session_.display(screen_).c_str());
        ASSERT_TRUE(Until([&] { return x.frameOfProcess(rx_.pid()).has_value(); }, 90s)) << "no window" << got();
        switch (state_) {
        case State::Idle:
            ASSERT_TRUE(Until([&] { return plays(); }, 90s)) << "the picture does not play" << got();
            break;
        case State::Searching:
            // The measurement ticks show the demodulator searching.
            ASSERT_TRUE(Until([&] { return seen("DemodStateTxt") == "recherche"; }, 90s)) << "no search" << got();
            break;
        case State::Recording:
            ASSERT_TRUE(Until(
                [&] {
                    const auto files = rx_.recordings();
                    return plays() && files.size() == 1 && std::filesystem::file_size(files[0]) >= 20 * 1316;
                },
                90s))
                << "no recording grows" << got();
            break;
        case State::AfterChoices: {
            const char* panel = set_.player ? "Panel_video" : "pnlVideo";
            ASSERT_TRUE(Until(
                [&] {
                    const auto c = testsupport::LookAt(rx_, panel);
                    return c && testsupport::Near(*c, {255, 0, 0});
                },
                90s))
                << "the first programme never played" << got();
            // Blue, Red, Green, ... 120 clicks 30 ms apart; the end comes right after the last.
            std::vector<std::string> clicks;
            for (int i = 0; i < 40; ++i)
                for (const char* b : {rxsession::kBlueButton, rxsession::kRedButton, rxsession::kGreenButton}) clicks.push_back(b);
            testsupport::Burst(rx_, clicks, 30);
            ASSERT_TRUE(testsupport::AwaitOperator(rx_, "burst 120\nburst done", 60s)) << "no burst" << got();
            break;
        }
        }
    }

    // Asks the program to end its way.
    void AskToEnd() {
        asked_ = Clock::now();
        testsupport::AskToEnd(rx_, way_, session_.display(screen_), "BtnQuitter");
    }
    // True once the process has ended (its status and the seconds from the request then known).
    bool Ended() {
        if (status_) return true;
        status_ = rx_.waitForExit(0ms);
        if (status_) took_ = std::chrono::duration<double>(Clock::now() - asked_).count();
        return status_.has_value();
    }
    std::optional<int> status() const { return status_; }
    double took() const { return took_; }
    // What the UDP output sent (the media graph's runs), once what was on its way has come.
    std::vector<unsigned char> sent() {
        if (!udp_) return {};
        udp_->stop(300ms);
        return udp_->bytes();
    }

private:
    // The stream flows and the renderer plays it: the player reports the rate it reads, the
    // media graph was built and the UDP output reaches the test.
    bool plays() {
        if (set_.player) {
            const std::optional<long> rate = NumberIn(seen("Input_bitrateTxt"));
            return rate && *rate > 0;
        }
        return seen("NbGraphStartTxt") == "1" && udp_->datagrams() >= 100;
    }
    std::string seen(const std::string& control) {
        const auto r = testsupport::Read(rx_, {control});
        if (!r) return {};
        last_[control] = r->at(control).text;
        return last_[control];
    }
    std::string got() const {
        std::string read;
        for (const auto& [name, text] : last_) read += name + ": " + text + "\n";
        return "\nlast read:\n" + read + "operator:\n" + testsupport::OperatorLog(rx_) + "output:\n" + rx_.output();
    }

    const ReceiverSession& session_;
    State state_;
    Way way_;
    Setting set_;
    std::size_t screen_;
    ChildReceiver rx_{std::to_string(static_cast<int>(state_)) + "-" + std::to_string(static_cast<int>(way_))};
    std::unique_ptr<UdpListener> udp_;
    std::map<std::string, std::string> last_;
    Clock::time_point asked_;
    std::optional<int> status_;
    double took_ = 0;
};

struct Outcome {
    State state;
    Way way;
    Setting setting;
    double seconds;
};

}  // namespace

// The four runs of a way go side by side (each its own screen, box, folder and port), each taken
// into its own state; then they are ended one by one.
TEST(ReceiverExit, receiver_exits_promptly_in_every_state) {
    ReceiverSession session(std::size(kStates));
    if (session.missing()) GTEST_SKIP() << session.why();
    ASSERT_TRUE(session.why().empty()) << session.why();
    std::vector<Outcome> outcomes;
    for (const Way way : testsupport::kWays) {
        SCOPED_TRACE(NameOf(way));
        std::vector<std::unique_ptr<ReceiverRun>> runs;
        for (const State state : kStates) {
            runs.push_back(std::make_unique<ReceiverRun>(session, state, way, runs.size()));
            runs.back()->start();
        }
        for (auto& run : runs) {
            SCOPED_TRACE(NameOf(run->state()));
            run->Enter();
            if (HasFatalFailure()) return;
        }
        for (auto& run : runs) {
            SCOPED_TRACE(NameOf(run->state()));
            ChildReceiver& rx = run->program();
            run->AskToEnd();
            Until([&] { return run->Ended(); }, 30s);
            ASSERT_TRUE(run->status()) << "still running 30 s after the request\n" << testsupport::OperatorLog(rx) << rx.output();
            const int status = *run->status();
            outcomes.push_back({run->state(), way, run->setting(), run->took()});
            EXPECT_LE(run->took(), std::chrono::duration<double>(kExitLimit).count())
                << "the exit took " << run->took() << " s\n" << rx.output();
            const bool playerPlays = run->setting().player && run->state() != State::Searching;
            if (!playerPlays) {
                EXPECT_LE(run->took(), std::chrono::duration<double>(kOwnExitLimit).count())
                    << "the exit took " << run->took() << " s with no player playing\n" << rx.output();
            }
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                           << rx.output();
            EXPECT_EQ(WEXITSTATUS(status), 0) << rx.output();
            // A recording that the end stopped is closed on a packet's end and holds what the UDP
            // output sent.
            const auto files = rx.recordings();
            if (run->state() != State::Recording) {
                EXPECT_TRUE(files.empty());
                continue;
            }
            ASSERT_EQ(files.size(), 1u) << "the recording is gone";
            EXPECT_EQ(testsupport::PacketFault(files[0]), "") << files[0];
            const std::vector<unsigned char> recorded = rxsession::readAll(files[0]);
            const std::vector<unsigned char> sent = run->sent();
            EXPECT_EQ(recorded.size(), sent.size());
            EXPECT_TRUE(recorded == sent) << "the recording differs from the UDP output";
        }
    }
    std::ostringstream table;
    for (const Outcome& o : outcomes)
        table << std::left << std::setw(15) << NameOf(o.state) << std::setw(15) << NameOf(o.way) << std::setw(8)
              << (o.setting.player ? "VLCdll" : "Graph") << std::setw(8) << (o.setting.expert ? "expert" : "plain")
              << std::fixed << std::setprecision(2) << o.seconds << " s\n";
    std::cout << "time from the request to the end of the process:\n" << table.str();
}

#endif
