// The receiver core's start-up with no window: the quit it names for each box fault, the log lines
// in their order, the failed bus call named, the program directory and the instance count.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "hwaccess/nim/NimProfile.h"

namespace {

using rcvtest::CoreOnBox;
using vortle::rx::StartupQuit;

TEST(CoreStartup, EachBoxFaultNamesItsQuitAndMessage) {
    struct Case {
        const char* name;
        std::string scenario;
        bool withFtdi;
        std::function<void(CoreOnBox&)> prepare;
        StartupQuit quit;
        const char* message;
    } cases[] = {
        {"no library", rcvtest::kProBox, false, {}, StartupQuit::NoLibrary, "Driver FTDI or DLL not found"},
        {"no device", rcvtest::kProBox, true, [](CoreOnBox& c) { c.box->unplug(); }, StartupQuit::NoDevice,
         "No USB device"},
        {"channel A held", std::string(rcvtest::kProBox) + "[bridge]\nheld = A\n", true, {}, StartupQuit::ChannelInUse,
         "Device already used, No Handle for the device, we quit"},
        {"I2C dead", rcvtest::kProBox, true, [](CoreOnBox& c) { c.box->setMute(0, true); }, StartupQuit::I2CFailed,
         "I2C controler INIT FAILED"},
        {"no demodulator", "[box]\nmodel = pro\n", true, {}, StartupQuit::NimNotDetected, "NIM not detected, we quit"},
        {"incompatible",
         "[bridge]\ndescription = MiniVortlex_Pro_TS2\nserial = VX9\nuser_area_size = 96\ngpio_high = 0x0B\n"
         "[chip demod]\ntype = stv0910\n",
         true, {}, StartupQuit::HardwareIncompatible, "Hardware incompatible, we quit"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreOnBox core(c.scenario, /*start=*/false, c.withFtdi);
        if (c.prepare) c.prepare(core);
        const vortle::rx::StartupResult r = core.core->StartUp();
        EXPECT_FALSE(r.running());
        EXPECT_EQ(r.quit, c.quit);
        EXPECT_EQ(r.message, c.message);
        // The incompatible Pro's cause, said beside the quit: its small user area (a Pro with a
        // 93C66 would run).
        const std::string userAreaCause = "The EEPROM user area of this box holds " +
                                          std::to_string(core.st().UserAreaSize) +
                                          " bytes; this program needs the user area of the newer boards (150 bytes "
                                          "or more, on a 93C66 EEPROM)";
        EXPECT_EQ(r.cause, c.quit == StartupQuit::HardwareIncompatible ? userAreaCause : "");
        // The core says the quit to its caller: no message box of its own.
        EXPECT_TRUE(core.messages.texts().empty());
    }
}

// A channel A that stops answering during the detection is not reported as a missing NIM only:
// the log names the call that failed; a NIM that is simply absent gets no such line.
TEST(CoreStartup, NimDetectionNamesAFailedBusCall) {
    const struct {
        const char* name;
        std::string scenario;
        platform::FT_STATUS status;
        const char* op;
        const char* line;     // "": none
        std::uint32_t after;  // calls of op that pass first: the box comes up, then the bus stops
    } cases[] = {
        {"write fails", rcvtest::kProBox, platform::FT_IO_ERROR, "Write",
         "NIM not detected: FT_Write A status 4 - General IO error...", 3},
        {"queue status fails", rcvtest::kProBox, platform::FT_IO_ERROR, "GetQueueStatus",
         "NIM not detected: FT_GetQueueStatus A status 4 - General IO error...", 5},
        {"no demodulator", "[box]\nmodel = pro\n", platform::FT_OK, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreOnBox core(c.scenario, /*start=*/false);
        if (*c.op) core.box->injectStatus({c.op, 0, c.status, c.after, 1000000});
        const vortle::rx::StartupResult r = core.core->StartUp();
        EXPECT_EQ(r.quit, StartupQuit::NimNotDetected);
        // The bus error goes with the quit's message, in a box of its own.
        EXPECT_EQ(r.cause.empty(), !*c.line) << r.cause;
        const bool named = std::any_of(core.log.begin(), core.log.end(),
                                       [](const std::string& l) { return l.rfind("NIM not detected: ", 0) == 0; });
        if (*c.line) {
            EXPECT_TRUE(core.logged(c.line)) << ::testing::PrintToString(core.log);
        } else {
            EXPECT_FALSE(named);
        }
    }
}

TEST(CoreStartup, LogLinesInOrder) {
    CoreOnBox core;
    ASSERT_TRUE(core.startup.running());
    const std::string x70(70, 'x');
    EXPECT_TRUE(rcvtest::InOrder(
        core.log,
        {x70, "DLL version: 3.2.19", x70, "                    USB channels detection                                ",
         std::string(70, '-'), "we have found 4 device(s)", std::string(44, '.'), "device 0:",
         "device named: MiniVortlex_Pro_TS2 A", "For I2C, we can use this device", "Serial number for A: VX1234A",
         "device 1:", "For TS, we can use this device", "Serial number for  B: VX1234B", "device 3:",
         "USB driver version: 2.12.24", "                    I2C initialisation                                ",
         "I2C controler INIT success", "OK MPSSE is empty", "Init MPSSE I2C done!",
         "                     MiniVortlexPro detected", "             ------ NIM and Demodulator detection  ------",
         "STV0910 Identification correct : chip_ident($5), release($1).", "writing test OK:255",
         "Serit FTS-433x NIM detected", "Monitor Number: 1", "initializing STV0903STV/0913/0910", "STV0910 init OK",
         "                 ------ Synthesizer detection ------", "STV6120 init OK",
         "           ------ LNA booster detection ------", "LNA not found "}));
    // Not shown with the debug panel hidden.
    EXPECT_EQ(rcvtest::count(core.log, "lancement FULL INITIALISATION"), 0);
    EXPECT_EQ(core.st().NimState, hw::NimType::STV0910At0xD2);
    EXPECT_EQ(core.st().GraphFileName, "decod Mpeg2MPA.grf");
    EXPECT_TRUE(core.st().AnalysisResetRequest);
}

TEST(CoreStartup, ProgramDirectoryAndInstanceCount) {
    boxtest::SimulatedBox box(rcvtest::kProBox);
    rcvtest::FixedProcessList processes;
    processes.names = {"MiniVortle", "/usr/local/bin/MiniVortle", "MiniVortle.sh"};
    vortle::rx::CoreServices s;
    s.ftdi = box.ftdi.get();
    s.clock = &box.clock;
    s.processes = &processes;
    s.executablePath = "/opt/MiniVortle/Bin/MiniVortle";
    vortle::rx::ReceiverCore core(s);
    ASSERT_TRUE(core.StartUp().running());
    // The folder's case is kept: file names are case-sensitive here.
    EXPECT_EQ(core.state().ProgramDirectory, "/opt/MiniVortle/Bin/");
    EXPECT_EQ(core.state().InstanceCount, 2);
    vortle::rx::ShutdownSide none;
    core.ShutDown(none, true);
}

// The shut-down with no window lets the box go as the window's does: the NIM reset pulse, the
// queues purged, both channels closed; a second one leaves the released box alone.
TEST(CoreShutdown, ReleasesTheBoxOnce) {
    CoreOnBox core;
    ASSERT_TRUE(core.startup.running());
    ASSERT_TRUE(core.box->isOpen(0));
    const int pulses = core.demod()->resetCount();
    vortle::rx::ShutdownSide none;
    core.core->ShutDown(none, false);
    EXPECT_EQ(core.demod()->resetCount(), pulses + 1);
    EXPECT_FALSE(core.box->isOpen(0));
    EXPECT_FALSE(core.box->isOpen(1));
    core.core->ShutDown(none, false);
    EXPECT_EQ(core.demod()->resetCount(), pulses + 1);
}

}  // namespace
