// The programs over the libftdi1 back-end on the USB-level emulation of the bridge: the receiver
// (run as the program itself) identifies the Pro box from its 93C66, locks and records; the
// scanner accepts a 93C66 board and refuses a 93C56 one (also one whose image names a 93C66),
// saying why; the calibration record written by the
// scanner is read back and found by a later run, the rest of the EEPROM left as it was.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "common/box/BoxHardware.h"
#include "common/calibration/CalibrationReader.h"
#include "common/calibration/PpmRecord.h"
#include "scanner/CalibrationRecord.h"
#include "scanner/ScannerStartup.h"
#include "sim/scenarios/Builtin.h"
#include "tests/rx_session/ChildReceiver.h"
#include "tests/usb/UsbTestSupport.h"

using namespace std::chrono_literals;
using usbtest::EmulatedBox;

namespace {

const char* kDualPath =
    "[box]\nmodel = pro\n[chip demod]\ntype = stv0910\naddress = 0xD2\n[chip tuner]\ntype = stv6120\nbehind = demod\n";

struct ScannerOnEmulation {
    platform::RecordingMessageSink messages;
    vortle::box::BoxState st;
    vortle::box::BoxHardware hw;
    std::vector<std::string> lines;
    scanner::ScannerStartup startup;
    explicit ScannerOnEmulation(EmulatedBox& b)
        : hw(*b.lib, messages, platform::systemClock(), hw::I2cProfile::TwoPhase()),
          startup(hw, st, messages, [this](const std::string& s) { lines.push_back(s); }) {}
};

}  // namespace

TEST(EmulatedPrograms, receiver_locks_on_emulated_bridge) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b(*sim::builtinScenarioText("default"));
    ASSERT_EQ(b.box->eeprom(0).chipBytes(), 512u) << "the Pro carries a 93C66";
    rxsession::ChildReceiver rx;
    rx.writeFile("minivortleConfig.ini", "[buttons]\nrecord_switch=1\n");
    // In the sanitizer build the program keeps umockdev's preload library and GLib, whose
    // allocations live as long as the process: their leak report would end it with an error.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "detect_leaks=0";
    // Without a renderer in the settings the program plays the stream through its media graph. Its
    // sound output, trying every sound device, would fill umockdev's table of the device files it
    // follows, and the bridge's would then go unserved: the sound sinks that open devices are left
    // out of the graph's choice.
    rx.start({{"QT_QPA_PLATFORM", "offscreen"},
              {"VORTLE_SIM", ""},
              {"ASAN_OPTIONS", asan},
              {"GST_PLUGIN_FEATURE_RANK", "pulsesink:0,alsasink:0,openalsink:0,osssink:0,oss4sink:0,jackaudiosink:0"}});
    // The box is found, identified as a Pro (a smaller user area ends the start-up: "Hardware
    // incompatible"), locks and streams into the recording.
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    std::uintmax_t size = 0;
    while (size < 20 * 1316 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        const auto files = rx.recordings();
        size = files.empty() ? 0 : std::filesystem::file_size(files[0]);
    }
    ASSERT_GE(size, 20u * 1316) << rx.output();
    rx.signal(SIGTERM);
    const std::optional<int> status = rx.waitForExit(60s);
    ASSERT_TRUE(status) << rx.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << rx.output();
    EXPECT_NE(rx.output().find("FTDI back-end: libftdi1"), std::string::npos) << rx.output();
    const auto files = rx.recordings();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<unsigned char> rec = rxsession::readAll(files[0]);
    EXPECT_EQ(rec.size() % 1316, 0u) << rec.size();
    for (std::size_t i = 0; i < rec.size(); i += 188) ASSERT_EQ(rec[i], 0x47) << "packet at " << i;
}

TEST(EmulatedPrograms, scanner_starts_on_emulated_bridge) {
    USBTEST_NEED_EMULATION();
    {
        EmulatedBox b(kDualPath);
        ScannerOnEmulation s(b);
        const scanner::StartupOutcome out = s.startup.Run();
        EXPECT_EQ(out.kind, scanner::StartupOutcome::Kind::Ready) << out.Message;
        EXPECT_EQ(out.Naming.BoxName.value_or(""), "MiniVortlexPro V1");
        EXPECT_EQ(s.st.UserAreaSize, 256u);
        s.startup.Shutdown();
    }
    // A 93C56, and a 93C56 whose image names a 93C66 (its reads wrap at 256 bytes): refused, and
    // the cause is said beside the refusal before it.
    for (const char* bridge : {"eeprom = 93C56\n", "eeprom = 93C56\neeprom_image = 93C66\n"}) {
        SCOPED_TRACE(bridge);
        EmulatedBox b(std::string(kDualPath) + "[bridge]\n" + bridge);
        const std::vector<std::uint8_t> image = b.box->eeprom(0).image();
        ScannerOnEmulation s(b);
        const scanner::StartupOutcome out = s.startup.Run();
        EXPECT_EQ(out.kind, scanner::StartupOutcome::Kind::Incompatible);
        EXPECT_EQ(out.Message, "Hardware incompatible, we quit");
        EXPECT_LT(s.st.UserAreaSize, 150u);
        ASSERT_EQ(s.messages.texts().size(), 1u);
        EXPECT_EQ(s.messages.texts()[0], "The EEPROM user area of this box holds " + std::to_string(s.st.UserAreaSize) +
                                              " bytes; this program needs the user area of the newer boards (150 "
                                              "bytes or more, on a 93C66 EEPROM)");
        EXPECT_EQ(b.box->eeprom(0).image(), image);
    }
}

TEST(EmulatedPrograms, CalibrationRecordIsFoundByALaterRunAndTheRestOfTheEepromIsKept) {
    USBTEST_NEED_EMULATION();
    const std::string state = boxtest::freshFolder("vortle-usb-state-");
    std::vector<std::uint8_t> before, after;
    {
        EmulatedBox b(kDualPath, state);
        before = b.box->eeprom(0).image();
        platform::RecordingMessageSink sink;
        hw::D2XXUnit2devices ft(*b.lib, sink);
        ASSERT_EQ(ft.GetFTDeviceCount(), platform::FT_OK);
        ASSERT_EQ(ft.OpenFTDeviceA(0), platform::FT_OK);
        scanner::FtdiUserAreaStore store(ft);
        scanner::CalibrationRecordWriter writer(store, {});
        const auto result = writer.scanWritePPMbtnClick(-1.25, "-1.25", [](const std::string&) { return true; });
        EXPECT_EQ(result.Outcome, scanner::RecordWriteOutcome::Written);
        EXPECT_DOUBLE_EQ(result.CalibrationPPM, -1.25);
        after = b.box->eeprom(0).image();
    }
    // The record and the zeros after it in the upper half; nothing else changed.
    ASSERT_EQ(after.size(), before.size());
    const std::size_t written = hw::D2XXUnit2devices::kUserAreaReadSize;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= 256 && i < 256 + written) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_TRUE(std::all_of(after.begin() + 256 + vortle::calibration::kRecordSize, after.begin() + 256 + written,
                            [](std::uint8_t v) { return v == 0; }));
    // A later run (a new box from the same state, a new back-end) finds it as the receiver reads it.
    EmulatedBox later(kDualPath, state);
    EXPECT_EQ(later.box->eeprom(0).image(), after);
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft(*later.lib, sink);
    ASSERT_EQ(ft.GetFTDeviceCount(), platform::FT_OK);
    ASSERT_EQ(ft.OpenFTDeviceA(0), platform::FT_OK);
    vortle::calibration::FtdiUserArea area(ft);
    const auto ppm = vortle::calibration::ReadEEpromAndDecodPPM(area, vortle::calibration::ReceiverRecordTexts(), false, {});
    ASSERT_TRUE(ppm.has_value());
    EXPECT_DOUBLE_EQ(*ppm, -1.25);
}
