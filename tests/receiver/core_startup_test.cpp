// The receiver core's start-up with no window: the quit it names for each box fault, the log lines
// in their order, the failed bus call named, the program directory and the instance count; its
// shut-down: the box let go once, its LEDs and LNB supplies switched off first.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "common/box/BoxHardware.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/nim/NimProfile.h"
#include "sim/MpsseEngine.h"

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

// The shut-down switches the stream LEDs (active low, high GPIO bits 5 and 6) and the LNB supply
// of input A (high bits 4 and 7) off and keeps the other high bits; on Pro2 and S boxes also the
// supply of input B (the low byte's upper nibble). Seen as the box's pins stand before the NIM
// reset pulse, which writes the whole high byte anew when the debug panel is hidden.
TEST(CoreShutdown, shutdown_switches_off_leds_and_lnb) {
    const std::string chips = "[chip demod]\ntype = stv0910\n[chip tuner]\ntype = stv6120\nbehind = demod\n";
    const struct Box {
        const char* model;
        bool secondLnb;
    } boxes[] = {{"pro", false}, {"pro2", true}, {"s", true}};
    struct Pins {
        sim::GpioPort port;
        std::uint8_t before, after;
    };
    for (const Box& b : boxes)
        for (const bool byQuit : {true, false})
            for (const bool debug : {false, true}) {
                SCOPED_TRACE(std::string(b.model) + (byQuit ? ", Quit" : ", destroyed") +
                             (debug ? ", debug panel shown" : ""));
                std::vector<Pins> pins;  // outlives the box that reports to it
                CoreOnBox core("[box]\nmodel = " + std::string(b.model) + "\n" + chips);
                ASSERT_TRUE(core.startup.running());
                core.box->addGpioObserver([&pins](int bridge, sim::GpioPort port, std::uint8_t o, std::uint8_t n) {
                    if (bridge == 0) pins.push_back({port, o, n});
                });
                // The LEDs lit, 18 V on input A (and on input B where there is one).
                vortle::rx::TuningCore& t = core.core->tuning();
                // The lines of the low byte's upper nibble set on the Pro too, which has no second
                // LNB there: its shut-down leaves them.
                auto& i2c = core.core->hardware()->i2c;
                if (b.secondLnb) {
                    t.chooseRfInput(1);
                    t.chooseLnbSupply(2);
                    t.chooseRfInput(0);
                } else {
                    ASSERT_TRUE(i2c.SetGPIOLowNibble(0x30));
                }
                t.chooseLnbSupply(2);
                ASSERT_TRUE(hw::SetTSLeds(i2c, true, true));
                auto last = [&pins](sim::GpioPort port, std::size_t end) -> int {
                    for (std::size_t i = end; i-- > 0;)
                        if (pins[i].port == port) return pins[i].after;
                    return -1;
                };
                const int highOn = last(sim::GpioPort::High, pins.size());
                ASSERT_EQ(highOn & 0xF0, 0x90) << "LEDs lit, supply of A on at 18 V";
                // (Bits 6 and 7 of the low byte are the board's straps on the Pro.)
                ASSERT_EQ(last(sim::GpioPort::Low, pins.size()) & 0x30, 0x30) << "supply of B on at 18 V";

                const std::size_t mark = pins.size();
                core.core->panels.debug = debug;
                vortle::rx::ShutdownSide none;
                core.core->ShutDown(none, byQuit);
                // The pins as the NIM reset pulse finds them (or as the shut-down leaves them).
                std::size_t pulse = pins.size();
                for (std::size_t i = mark; i < pins.size(); ++i)
                    if (pins[i].port == sim::GpioPort::High && (pins[i].before & 1) && !(pins[i].after & 1)) {
                        pulse = i;
                        break;
                    }
                EXPECT_EQ(pulse < pins.size(), !debug) << "the NIM reset pulse only with the debug panel hidden";
                const int high = last(sim::GpioPort::High, pulse);
                EXPECT_EQ(high & 0xF0, 0x60) << "LEDs dark, supply of A off";
                EXPECT_EQ(high & 0x0F, highOn & 0x0F) << "the other high bits kept";
                const int low = last(sim::GpioPort::Low, pulse);
                if (b.secondLnb) {
                    EXPECT_EQ(low & 0xF0, 0x00) << "supply of B off";
                } else {
                    EXPECT_EQ(low & 0x30, 0x30) << "the Pro's low byte left alone";
                }
            }
}

}  // namespace
