// The receiver's start-up quits as a desktop session ends them: the real program on a simulated box
// that makes it quit, its first message box left open by the operator inside it (a Qt plugin the
// test has it load), and one SIGTERM: the box closes and the program ends, without a second box
// waiting for the operator (a failed FTDI call, and the incompatible box's cause, have a box of
// their own before the quit's).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/scenarios/Builtin.h"
#include "tests/receiver/CoreTestSupport.h"
#include "tests/rx_session/SessionSetup.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;

namespace {

// The boxes the operator saw (its log's lines "box <text>").
int BoxesSeen(const std::string& operatorLog) {
    std::istringstream lines(operatorLog);
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("box ", 0) == 0) ++n;
    return n;
}

}  // namespace

TEST(StartupQuitSignal, one_signal_ends_every_startup_quit) {
    const std::string faultAlways = "channel = any\nstatus = 2\nafter = 0\ntimes = 0\n";
    const struct Case {
        const char* name;
        std::string scenario;
        const char* firstBox;  // the box open when the signal comes
        int exitCode;
        bool playerMissing = false;
    } cases[] = {
        {"driver missing", std::string(rcvtest::kProBox) + "[fault]\nop = GetLibraryVersion\n" + faultAlways,
         "FT_GetLibraryVersion - Device not found", 1},
        {"no device", std::string(rcvtest::kProBox) + "[fault]\nop = ListDevicesCount\n" + faultAlways,
         "GetFTDeviceCount - Device not found", 1},
        {"channel A held", std::string(rcvtest::kProBox) + "[bridge]\nheld = A\n",
         "Device already used, No Handle for the device, we quit", 1},
        {"I2C dead", std::string(rcvtest::kProBox) + "[fault]\nop = Write\nchannel = A\nstatus = 4\nafter = 0\ntimes = 0\n",
         "I2C controler INIT FAILED", 1},
        {"no demodulator", "[box]\nmodel = pro\n", "NIM not detected, we quit", 1},
        // A Pro whose user area is too small: its cause first, then the quit's own box.
        {"incompatible",
         "[bridge]\ndescription = MiniVortlex_Pro_TS2\nserial = VX9\nuser_area_size = 96\ngpio_high = 0x0B\n"
         "[chip demod]\ntype = stv0910\n",
         "The EEPROM user area of this box holds", 1},
        // The player's library missing at the first showing.
        {"player library missing", *sim::builtinScenarioText("default"), "Load vlc library failed", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildReceiver rx;
        rx.writeFile("box.scenario", c.scenario);
        rx.writeFile("leave-boxes", "");
        std::map<std::string, std::string> env{{"VORTLE_SIM", (rx.folder() / "box.scenario").string()},
                                               {"VORTLE_SIM_STATE", (rx.folder() / "sim-state").string()}};
        if (c.playerMissing) env = rxsession::WithUnloadablePlayer(rx, env);
        rx.start(rxsession::WithOperator(env));
        ASSERT_TRUE(rxsession::AwaitOperator(rx, std::string("box ") + c.firstBox, 60s))
            << rxsession::OperatorLog(rx) << rx.output();

        rx.signal(SIGTERM);
        const std::optional<int> status = rx.waitForExit(30s);
        ASSERT_TRUE(status) << "still running after one signal\n" << rxsession::OperatorLog(rx) << rx.output();
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        EXPECT_EQ(WEXITSTATUS(*status), c.exitCode) << rx.output();
        // No box came after the one the signal closed.
        EXPECT_EQ(BoxesSeen(rxsession::OperatorLog(rx)), 1) << rxsession::OperatorLog(rx);
    }
}
