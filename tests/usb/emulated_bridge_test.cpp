// The libftdi1 back-end over a USB-level FT2232H (umockdev's usbfs emulation under the real libusb):
// the device list and the EEPROM as the chip holds it (a part whose reads wrap included), replies
// as the chip clocks them, the command processor's "bad command" answer, the stream at a high
// rate with several transfers in flight, unplug, and the messages for a bridge the user has no
// permission on and for a channel another program holds.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "sim/usb/CountingSource.h"
#include "sim/usb/UsbBridge.h"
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

// A 93C56 carrying the image libftdi1's builder makes for a 93C66 (byte 0x18 names a 93C66, the
// checksum holds: one image file flashed onto boards with different parts). Its reads wrap at 256
// bytes, so it is a 93C56 whose user area is the few bytes after the strings: the calibration
// record is refused and every byte of the EEPROM stays, so the bridge comes up as the box again.
TEST(EmulatedBridge, APartWhoseReadsWrapIsTheSmallerChipWhateverItsImageNames) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b("[box]\nmodel = pro\n[bridge]\neeprom = 93C56\neeprom_image = 93C66\n");
    const std::vector<std::uint8_t> before = b.box->eeprom(0).image();
    ASSERT_EQ(before.size(), 256u);
    ASSERT_EQ(before[0x18], 0x66);
    FT_HANDLE a = 0;
    ASSERT_EQ(b.lib->Open(0, &a), FT_OK);
    std::uint32_t size = 0;
    ASSERT_EQ(b.lib->EE_UASize(a, &size), FT_OK);
    EXPECT_EQ(size, b.box->eeprom(0).userAreaSize());
    EXPECT_LT(size, 150u);
    for (std::uint32_t len : {150u, size}) {
        std::vector<std::uint8_t> record(len, 0x5A);
        EXPECT_EQ(b.lib->EE_UAWrite(a, record.data(), len), FT_NOT_SUPPORTED) << len;
        EXPECT_NE(b.lib->LastErrorDetail().find("93C56"), std::string::npos) << b.lib->LastErrorDetail();
    }
    EXPECT_EQ(b.box->eeprom(0).image(), before);
    EXPECT_TRUE(b.usb->bridge(0).configured());
    EXPECT_EQ(b.lib->Close(a), FT_OK);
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

// Channel A of the FT2232H at the USB level, on virtual time: after a quiet spell the latency
// timer has run out, so the first read gets a status-only packet at once; replies go up once they
// are clocked and the send-immediate after them is reached; a batch longer than the latency timer
// trickles out, one packet per latency period, never a byte before its bits were clocked.
TEST(EmulatedBridgeTiming, RepliesGoUpAsTheyAreClockedWithStatusPacketsMeanwhile) {
    platform::VirtualClock clock(1'000'000);
    auto box = std::make_shared<sim::SimBox>(
        sim::Scenario::parse("[box]\nmodel = pro\nstate_folder = /nonexistent-vortle-sim\n", "<test>"), clock);
    sim::usb::UsbBridge bridge(box, 0);
    auto vendor = [&](std::uint8_t request, std::uint16_t value) {
        std::uint8_t setup[8] = {0x40, request, static_cast<std::uint8_t>(value & 0xFF),
                                 static_cast<std::uint8_t>(value >> 8), 1, 0, 0, 0};
        return bridge.control(setup, nullptr);
    };
    ASSERT_EQ(vendor(0x09, 1), 0);       // latency timer 1 ms
    ASSERT_EQ(vendor(0x0B, 0x0200), 0);  // MPSSE
    auto out = [&](const std::vector<std::uint8_t>& b) { bridge.bulkOut(0, b.data(), b.size(), clock.nowMicros()); };
    out({0x8A, 0x8C, 0x86, 149, 0x00});  // the receiver's clock: 7.5 us per bit
    constexpr std::int64_t kByteMicros = 60;

    std::uint8_t buf[512];
    sim::usb::InTransfer t;
    std::deque<sim::usb::InTransfer*> waiting;
    auto submit = [&] {
        t = sim::usb::InTransfer{buf, sizeof buf, 0, false};
        waiting = {&t};
        bridge.serviceIn(0, waiting, clock.nowMicros());
    };
    auto after = [&](std::int64_t us) {
        clock.advance(us);
        bridge.serviceIn(0, waiting, clock.nowMicros());
    };

    clock.advance(5000);
    out({0x22, 0x07, 0x22, 0x07, 0x22, 0x07, 0x22, 0x07, 0x87});  // four bytes: 240 us
    submit();
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(t.filled, 2u) << "the stale timer's status-only packet";
    submit();
    after(kByteMicros * 4 - 1);
    EXPECT_FALSE(t.complete) << "three bytes clocked, the send-immediate not reached";
    after(1);
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(t.filled, 2u + 4u);

    // 200 bytes: 12 ms of clocking.
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 200; ++i) batch.insert(batch.end(), {0x22, 0x07});
    batch.push_back(0x87);
    const std::int64_t start = clock.nowMicros();
    out(batch);
    std::size_t got = 0;
    int reads = 0;
    while (got < 200 && clock.nowMicros() - start < 50000) {
        submit();
        while (!t.complete) after(10);
        ++reads;
        got += t.filled - 2;
        ASSERT_LE(got, static_cast<std::size_t>((clock.nowMicros() - start) / kByteMicros)) << "a byte before its bits";
    }
    EXPECT_EQ(got, 200u);
    EXPECT_EQ(reads, 12) << "one packet per millisecond of clocking";
    EXPECT_EQ(clock.nowMicros() - start, 200 * kByteMicros);
}

// Through the real back-end on the chip's packets: a transaction is one bulk-out transfer with all
// its commands, and its replies come as the chip clocks them at the receiver's 7.5 us per bit. A
// register read (five bytes of nine bits: 0.34 ms) takes one bulk-in transfer, or two when the
// first meets the status-only packet of a latency timer that ran out meanwhile; a batch of 32
// reads (10.8 ms) trickles out one latency period (1 ms) at a time and cannot end sooner; a tuner
// read is three round trips (the repeater's opening, the tuner, the closing).
TEST(EmulatedBridge, ATransactionIsOneUsbRoundTrip) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b(std::string(kPro) + "[chip tuner]\ntype = stv6120\naddress = 0xC0\nbehind = demod\n");
    EmulatedBus bus(b);
    sim::MpsseEngine& m = b.box->mpsse(0);
    constexpr std::int64_t kReadNanos = 45 * 7500;
    std::uint8_t id = 0;
    b.usb->resetCounters();
    m.resetTraffic();
    ASSERT_TRUE(bus.tx.ReadDemodRegister(0xD2, 0xF100, id));
    auto c = b.usb->counters();
    EXPECT_EQ(id, 0x51);
    EXPECT_EQ(m.clockingNanos(), kReadNanos);
    EXPECT_EQ(c.bulkOut, 1u);
    EXPECT_GE(c.bulkIn, 1u);
    EXPECT_LE(c.bulkIn, 2u);
    EXPECT_EQ(c.control, 0u);

    std::vector<hw::DemodTransfer> reads(32, hw::DemodTransfer::Read(0xD2, 0xF100));
    b.usb->resetCounters();
    m.resetTraffic();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(bus.tx.RunDemodTransfers(reads));
    const auto took = std::chrono::steady_clock::now() - t0;
    c = b.usb->counters();
    EXPECT_EQ(m.clockingNanos(), 32 * kReadNanos);
    EXPECT_GE(took, std::chrono::nanoseconds(32 * kReadNanos)) << "faster than the chip clocks";
    // One write of the back-end, which libftdi1 sends in bulk-out transfers of 4096 bytes.
    EXPECT_EQ(c.bulkOut, 2u);
    // At most a status-only packet, one per latency period of clocking, and the last.
    EXPECT_LE(c.bulkIn, 13u);
    for (const auto& r : reads) EXPECT_EQ(r.bytes[0], 0x51);

    b.usb->resetCounters();
    EXPECT_TRUE(bus.tx.ReadTunerRegister(hw::RepeaterRead{0xD2, hw::repeater::kOpen, 0xD2, hw::repeater::kClosed, true}, 0xC0, 0, id));
    c = b.usb->counters();
    EXPECT_EQ(c.bulkOut, 3u);
    EXPECT_GE(c.bulkIn, 3u);
    EXPECT_LE(c.bulkIn, 6u);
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

// A second program on the same box: the claim of channel A is refused while the first holds it,
// and the cause says so and names that program (here a child process of this test), not the
// kernel's driver. Channel B, which the first does not hold, opens; once the first has closed
// channel A, A opens.
TEST(EmulatedBridge, AChannelHeldByAnotherProgramIsSaidAsSuch) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b("[box]\nmodel = pro\n");
    int opened[2], release[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(opened[0]);
        ::close(release[1]);
        auto lib = createLibFtdiLibrary();
        std::uint32_t count = 0;
        FT_HANDLE h = 0;
        const char status = lib->ListDevicesCount(&count) == FT_OK && lib->Open(0, &h) == FT_OK ? 'y' : 'n';
        if (::write(opened[1], &status, 1) != 1) ::_exit(2);
        char go = 0;
        if (::read(release[0], &go, 1) < 0) ::_exit(3);
        lib->Close(h);
        ::_exit(0);
    }
    ::close(opened[1]);
    ::close(release[0]);
    char status = 0;
    ASSERT_EQ(::read(opened[0], &status, 1), 1);
    ASSERT_EQ(status, 'y') << "the first program could not open channel A";

    std::uint32_t count = 0;
    ASSERT_EQ(b.lib->ListDevicesCount(&count), FT_OK);
    FT_HANDLE a = 0, s = 0;
    EXPECT_EQ(b.lib->Open(0, &a), FT_DEVICE_NOT_OPENED);
    const std::string detail = b.lib->LastErrorDetail();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(detail.find("the USB bridge " + b.usb->deviceNode(0) + " (channel A) is in use by another program: " +
                          self + " (process " + std::to_string(pid) + ")"),
              std::string::npos)
        << detail;
    EXPECT_EQ(detail.find("driver"), std::string::npos) << detail;
    EXPECT_EQ(b.lib->Open(1, &s), FT_OK);

    const char go = 'x';
    EXPECT_EQ(::write(release[1], &go, 1), 1);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    ::close(opened[0]);
    ::close(release[1]);
    EXPECT_EQ(b.lib->Open(0, &a), FT_OK) << b.lib->LastErrorDetail();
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
