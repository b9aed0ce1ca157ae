// The libftdi1 back-end over a USB-level FT2232H (umockdev's usbfs emulation under the real libusb):
// the device list and the EEPROM as the chip holds it, a reply per USB round trip, the command
// processor's "bad command" answer, the stream at a high rate with several transfers in flight,
// unplug, and the message for a bridge the user has no permission on.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "sim/usb/CountingSource.h"
#include "tests/usb/UsbTestSupport.h"

using namespace platform;
using usbtest::EmulatedBox;
using usbtest::EmulatedBus;
using namespace std::chrono_literals;

namespace {

const char* kPro = "[box]\nmodel = pro\n[chip demod]\ntype = stv0910\naddress = 0xD2\n";

std::string field(FtdiLibrary& lib, std::uint32_t i, ListField f) {
    char buf[65] = {};
    if (lib.ListDeviceByIndex(i, f, buf, 64) != FT_OK) return "(failed)";
    return buf;
}


}  // namespace

TEST(EmulatedBridge, ListsTheBoxAndFindsTheUserAreaOfEachChip) {
    USBTEST_NEED_EMULATION();
    struct Case {
        const char* scenario;
        const char* description;
        bool newer;  // 150 bytes or more
    };
    const Case cases[] = {
        {"[box]\nmodel = pro\n", "MiniVortlex_Pro_TS2", true},
        {"[box]\nmodel = pro\n[bridge]\neeprom = 93C56\n", "MiniVortlex_Pro_TS2", false},
        {"[box]\nmodel = v1\n", "USB <-> NIM tuner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        EmulatedBox b(c.scenario);
        std::uint32_t count = 0;
        ASSERT_EQ(b.lib->ListDevicesCount(&count), FT_OK);
        ASSERT_EQ(count, 2u * static_cast<std::uint32_t>(b.box->bridgeCount()));
        EXPECT_EQ(field(*b.lib, 0, ListField::Description), std::string(c.description) + " A");
        EXPECT_EQ(field(*b.lib, 1, ListField::Description), std::string(c.description) + " B");
        EXPECT_EQ(field(*b.lib, 0, ListField::SerialNumber), b.box->serial(0));
        FT_HANDLE a = 0;
        ASSERT_EQ(b.lib->Open(0, &a), FT_OK);
        std::uint32_t size = 0;
        ASSERT_EQ(b.lib->EE_UASize(a, &size), FT_OK);
        EXPECT_EQ(size, b.box->eeprom(0).userAreaSize());
        EXPECT_EQ(size >= 150, c.newer) << size;
        std::vector<std::uint8_t> ua(150);
        std::uint32_t got = 0;
        ASSERT_EQ(b.lib->EE_UARead(a, ua.data(), 150, &got), FT_OK);
        EXPECT_EQ(got, std::min<std::uint32_t>(150, size));
        EXPECT_EQ(b.lib->Close(a), FT_OK);
    }
}

TEST(EmulatedBridge, UserAreaWriteChangesNothingElseOfTheImage) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b(kPro);
    const std::vector<std::uint8_t> before = b.box->eeprom(0).image();
    FT_HANDLE a = 0;
    ASSERT_EQ(b.lib->Open(0, &a), FT_OK);
    std::vector<std::uint8_t> record(150);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    ASSERT_EQ(b.lib->EE_UAWrite(a, record.data(), 150), FT_OK);
    const std::vector<std::uint8_t> after = b.box->eeprom(0).image();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool inRecord = i >= 256 && i < 256 + record.size();
        ASSERT_EQ(after[i], inRecord ? record[i - 256] : before[i]) << "byte " << i;
    }
    std::vector<std::uint8_t> back(150);
    std::uint32_t got = 0;
    ASSERT_EQ(b.lib->EE_UARead(a, back.data(), 150, &got), FT_OK);
    EXPECT_EQ(back, record);
}

// Through the real back-end on the chip's packets: a register read is one bulk-out transfer with
// all its commands and one bulk-in transfer with its five replies (four acknowledges and the data
// byte), none waiting for the latency timer's empty packet; a batch of 32 reads one write and one
// read as well; a tuner read three of each (the repeater's opening, the tuner, the closing).
TEST(EmulatedBridge, ATransactionIsOneUsbRoundTrip) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b(std::string(kPro) + "[chip tuner]\ntype = stv6120\naddress = 0xC0\nbehind = demod\n");
    EmulatedBus bus(b);
    std::uint8_t id = 0;
    b.usb->resetCounters();
    ASSERT_TRUE(bus.tx.ReadDemodRegister(0xD2, 0xF100, id));
    auto c = b.usb->counters();
    EXPECT_EQ(id, 0x51);
    EXPECT_EQ(c.bulkOut, 1u);
    EXPECT_EQ(c.bulkIn, 1u);
    EXPECT_EQ(c.control, 0u);

    std::vector<hw::DemodTransfer> reads(32, hw::DemodTransfer::Read(0xD2, 0xF100));
    b.usb->resetCounters();
    EXPECT_TRUE(bus.tx.RunDemodTransfers(reads));
    c = b.usb->counters();
    // One write of the back-end, which libftdi1 sends in bulk-out transfers of 4096 bytes.
    EXPECT_EQ(c.bulkOut, 2u);
    EXPECT_EQ(c.bulkIn, 1u);
    for (const auto& r : reads) EXPECT_EQ(r.bytes[0], 0x51);

    b.usb->resetCounters();
    EXPECT_TRUE(bus.tx.ReadTunerRegister(hw::RepeaterRead{0xD2, hw::repeater::kOpen, 0xD2, hw::repeater::kClosed, true}, 0xC0, 0, id));
    c = b.usb->counters();
    EXPECT_EQ(c.bulkOut, 3u);
    EXPECT_EQ(c.bulkIn, 3u);
}

TEST(EmulatedBridge, UnknownCommandsAreAnsweredWithBadCommand) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b(kPro);
    FT_HANDLE a = 0;
    ASSERT_EQ(b.lib->Open(0, &a), FT_OK);
    ASSERT_EQ(b.lib->SetTimeouts(a, 500, 1000), FT_OK);
    ASSERT_EQ(b.lib->SetLatencyTimer(a, 1), FT_OK);
    ASSERT_EQ(b.lib->SetBitMode(a, 0, 0), FT_OK);
    ASSERT_EQ(b.lib->SetBitMode(a, 0, FT_BITMODE_MPSSE), FT_OK);
    for (std::uint8_t op : {0xAA, 0xAB, 0x15, 0x9E}) {
        std::uint32_t n = 0;
        ASSERT_EQ(b.lib->Write(a, &op, 1, &n), FT_OK);
        std::uint8_t reply[2] = {};
        ASSERT_EQ(b.lib->Read(a, reply, 2, &n), FT_OK);
        ASSERT_EQ(n, 2u) << "opcode " << int(op);
        EXPECT_EQ(reply[0], 0xFA);
        EXPECT_EQ(reply[1], op);
    }
    // The programs' falling-edge clock-in (0x25) is taken: one byte comes back after 0x87, no 0xFA.
    const std::uint8_t in[] = {0x25, 0x00, 0x00, 0x87};
    std::uint32_t n = 0;
    ASSERT_EQ(b.lib->Write(a, in, sizeof in, &n), FT_OK);
    std::uint8_t reply[2] = {};
    ASSERT_EQ(b.lib->Read(a, reply, 1, &n), FT_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(b.box->mpsse(0).badOpcodes() == (std::vector<std::uint8_t>{0xAA, 0xAB, 0x15, 0x9E}));
}

TEST(EmulatedBridge, StreamAtAHighRateLosesNothingWhileTheMainThreadIsBusy) {
    USBTEST_NEED_EMULATION();
    // 4 Mbit/s, above what the QO-100 transmissions use, with room for a loaded test machine;
    // bench_bridge_timing holds the highest rate for a minute.
    // The sanitizers slow every USB exchange of the emulation several times; the property shown is
    // the same at the QO-100 rates.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr std::uint64_t kRate = 250'000;  // bytes per second
#else
    constexpr std::uint64_t kRate = 500'000;  // bytes per second
#endif
    EmulatedBox b("[box]\nmodel = pro\n");
    auto source = std::make_shared<sim::usb::CountingSource>(kRate);
    FT_HANDLE h = 0;
    ASSERT_EQ(b.lib->Open(1, &h), FT_OK);
    ASSERT_EQ(b.lib->SetTimeouts(h, 100, 100), FT_OK);
    ASSERT_EQ(b.lib->Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    b.box->setStreamSource(0, source);

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> firstGap{~0ull};
    std::atomic<FT_STATUS> readStatus{FT_OK};
    std::thread reader([&] {
        std::vector<std::uint8_t> block(1316 * 8);
        std::uint64_t at = 0;
        while (!stop) {
            std::uint32_t got = 0;
            const FT_STATUS st = b.lib->Read(h, block.data(), static_cast<std::uint32_t>(block.size()), &got);
            if (st != FT_OK) {
                readStatus = st;
                break;
            }
            for (std::uint32_t i = 0; i < got; ++i, ++at)
                if (block[i] != sim::usb::CountingSource::byteAt(at) && firstGap == ~0ull) firstGap = at;
            received += got;
        }
    });
    // The main thread is busy elsewhere (it reads nothing) for two seconds; it does not take a
    // core from the emulation while it waits.
    std::this_thread::sleep_for(2s);
    stop = true;
    reader.join();

    EXPECT_EQ(readStatus.load(), FT_OK);
    EXPECT_EQ(b.usb->bridge(0).fifoLost(), 0u) << "the bridge's buffer overflowed";
    EXPECT_EQ(firstGap.load(), ~0ull) << "a byte missing or out of order";
    const auto c = b.usb->counters();
    EXPECT_GT(received.load(), kRate) << "about two seconds of stream; " << c.bulkIn << " transfers, produced "
                                      << source->sent();
    EXPECT_EQ(b.lib->Close(h), FT_OK);
}

TEST(EmulatedBridge, UnplugEndsTheStreamAndFailsTheChannels) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b("[box]\nmodel = pro\n");
    b.box->setStreamSource(0, std::make_shared<sim::usb::CountingSource>(1'000'000));
    FT_HANDLE a = 0, s = 0;
    ASSERT_EQ(b.lib->Open(0, &a), FT_OK);
    ASSERT_EQ(b.lib->Open(1, &s), FT_OK);
    ASSERT_EQ(b.lib->SetTimeouts(s, 200, 200), FT_OK);
    std::vector<std::uint8_t> buf(4096);
    std::uint32_t got = 0;
    // The stream flows (a loaded machine may take more than one read timeout for the first bytes).
    const auto flowing = std::chrono::steady_clock::now() + 5s;
    while (got == 0 && std::chrono::steady_clock::now() < flowing)
        ASSERT_EQ(b.lib->Read(s, buf.data(), 4096, &got), FT_OK);
    EXPECT_GT(got, 0u);
    b.usb->unplug(0);
    FT_STATUS st = FT_OK;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (st == FT_OK && std::chrono::steady_clock::now() < deadline) st = b.lib->Read(s, buf.data(), 4096, &got);
    EXPECT_EQ(st, FT_IO_ERROR);
    // Channel A notices too (its receive task finds the bridge gone).
    std::uint32_t q = 0;
    st = FT_OK;
    while (st == FT_OK && std::chrono::steady_clock::now() < deadline + 5s) st = b.lib->GetQueueStatus(a, &q);
    EXPECT_EQ(st, FT_IO_ERROR);
}

// Without permission on the bridge's device file the strings cannot be read: the lookups fail (the
// box is not taken for a nameless one) and say why, with the README's udev rule.
TEST(EmulatedBridge, NoPermissionOnTheBridgeIsSaidAsSuch) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b("[box]\nmodel = pro\n");
    // The testbed open to every user (its event socket is made by the user of libusb); the device
    // files of the bridges for root only.
    const bool root = ::geteuid() == 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(b.usb->rootDir())) {
        if (e.is_directory()) std::filesystem::permissions(e.path(), std::filesystem::perms(0777));
        else if (e.is_regular_file()) std::filesystem::permissions(e.path(), std::filesystem::perms(0644));
        else if (e.is_socket()) std::filesystem::permissions(e.path(), std::filesystem::perms(0777));
    }
    std::filesystem::permissions(b.usb->rootDir(), std::filesystem::perms(0777));
    for (int i = 0; i < b.box->bridgeCount(); ++i) b.usb->setDeviceMode(i, root ? 0600 : 0000);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        auto lib = createLibFtdiLibrary();
        RecordingMessageSink sink;
        hw::D2XXUnit2devices ft(*lib, sink);
        std::string report;
        if (ft.GetFTDeviceCount() != FT_OK || ft.deviceCount() != 4) {
            const std::string why = "listed " + std::to_string(ft.deviceCount()) + " channels\n";
            if (::write(fds[1], why.data(), why.size()) < 0) ::_exit(5);
            ::_exit(4);
        }
        report += "description=" + std::to_string(ft.GetFTDeviceDescription(0)) + "\n";
        report += "detail=" + ft.lastFailureDetail() + "\n";
        for (const auto& t : sink.texts()) report += "box=" + t + "\n";
        FT_HANDLE h = 0;
        report += "openA=" + std::to_string(lib->Open(0, &h)) + "\n";
        report += "openDetail=" + lib->LastErrorDetail() + "\n";
        if (::write(fds[1], report.data(), report.size()) < 0) ::_exit(5);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << report;
    EXPECT_NE(report.find("description=3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("detail=no permission to use the USB bridge " + b.usb->deviceNode(0) + " (permission denied)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("With a real box"), std::string::npos) << report;
    EXPECT_NE(report.find("box=GetFTDeviceDescription - Device not opened...\nno permission"), std::string::npos)
        << report;
    EXPECT_NE(report.find("openA=3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("openDetail=no permission to use the USB bridge"), std::string::npos) << report;
}
