// The simulated box behind the FTDI device layer: device list, ownership, unplug, injected
// statuses, reads with time-out, stream queues and the EEPROM kept between runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <fstream>

#include "sim/stream/PacedTsSource.h"
#include "sim/stream/TsGenerator.h"
#include "tests/sim/SimTestSupport.h"

using platform::FT_HANDLE;
using platform::FT_OK;
using simtest::freshFolder;

namespace {

// The stream follows the box's clock alone: what a stream channel holds is a matter of box time.
struct Box {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> lib;
    explicit Box(const std::string& text)
        : box(std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), clock,
                                            sim::SimBox::Options{.paceClock = &clock})),
          lib(std::make_unique<sim::SimFtdiLibrary>(box)) {}
    std::string field(std::uint32_t i, platform::ListField which) {
        char buf[64];
        EXPECT_EQ(lib->ListDeviceByIndex(i, which, buf, sizeof buf), FT_OK);
        return std::string(buf, strnlen(buf, sizeof buf));
    }
    std::uint32_t count() {
        std::uint32_t n = 99;
        EXPECT_EQ(lib->ListDevicesCount(&n), FT_OK);
        return n;
    }
    FT_HANDLE open(std::uint32_t i) {
        FT_HANDLE h = 0;
        EXPECT_EQ(lib->Open(i, &h), FT_OK);
        return h;
    }
};

// A box of a preset model; boxKeys go into [box], sections follow it.
std::string scenario(const std::string& model, const std::string& sections = {}, const std::string& boxKeys = {},
                     const std::string& state = "/nonexistent-vortle-sim") {
    return "[box]\nmodel = " + model + "\nstate_folder = " + state + "\n" + boxKeys + sections;
}

// Bytes at a fixed rate: one byte every `period` microseconds, counting up.
class CountingSource : public sim::StreamSource {
public:
    explicit CountingSource(std::int64_t period) : period_(period) {}
    void produce(std::int64_t now, sim::StreamSink& sink) override {
        if (start_ < 0) start_ = now;
        const std::int64_t due = (now - start_) / period_;
        while (made_ < due) {
            const std::uint8_t b = static_cast<std::uint8_t>(made_++);
            sink.push(&b, 1);
        }
    }

private:
    std::int64_t period_;
    std::int64_t start_ = -1;
    std::int64_t made_ = 0;
};

}  // namespace

TEST(SimFtdi, OneAndTwoBridgeBoxesListOneEntryPerChannel) {
    struct Case {
        const char* model;
        std::vector<std::string> descriptions;
        std::vector<std::string> serials;
    };
    const Case cases[] = {
        {"v2", {"MiniVortlex A", "MiniVortlex B"}, {"VX1231A", "VX1231B"}},
        {"v1", {"USB <-> NIM tuner A", "USB <-> NIM tuner B"}, {"VX1230A", "VX1230B"}},
        {"express", {"MiniVortlex-Express A", "MiniVortlex-Express B"}, {"VX1233A", "VX1233B"}},
        {"pro",
         {"MiniVortlex_Pro_TS2 A", "MiniVortlex_Pro_TS2 B", "MiniVortlex_Pro_TS1 A", "MiniVortlex_Pro_TS1 B"},
         {"VX1234A", "VX1234B", "VX1235A", "VX1235B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Box b(scenario(c.model));
        ASSERT_EQ(b.count(), c.descriptions.size());
        std::uint32_t infoCount = 0;
        ASSERT_EQ(b.lib->CreateDeviceInfoList(&infoCount), FT_OK);
        ASSERT_EQ(infoCount, c.descriptions.size());
        for (std::uint32_t i = 0; i < infoCount; ++i) {
            EXPECT_EQ(b.field(i, platform::ListField::Description), c.descriptions[i]);
            EXPECT_EQ(b.field(i, platform::ListField::SerialNumber), c.serials[i]);
            platform::FT_DEVICE_LIST_INFO_NODE node;
            ASSERT_EQ(b.lib->GetDeviceInfoDetail(i, &node), FT_OK);
            EXPECT_EQ(std::string(node.Description), c.descriptions[i]);
            EXPECT_EQ(std::string(node.SerialNumber), c.serials[i]);
            EXPECT_EQ(node.ftHandle, 0u);
        }
        char buf[64];
        EXPECT_EQ(b.lib->ListDeviceByIndex(infoCount, platform::ListField::Description, buf, sizeof buf),
                  platform::FT_DEVICE_NOT_FOUND);
    }
}

TEST(SimFtdi, FullLengthDescriptionAndSerialAreNotTerminated) {
    const std::string desc64(64, 'D');
    Box b(scenario("v2", "[bridge]\ndescription_a = " + desc64 + "\nserial_a = SERIAL0123456789\n"));
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(b.lib->ListDeviceByIndex(0, platform::ListField::Description, buf, sizeof buf), FT_OK);
    EXPECT_EQ(std::string(buf, sizeof buf), desc64);
    char serial[16];
    ASSERT_EQ(b.lib->ListDeviceByIndex(0, platform::ListField::SerialNumber, serial, sizeof serial), FT_OK);
    EXPECT_EQ(std::string(serial, sizeof serial), "SERIAL0123456789");
}

TEST(SimFtdi, DeviceInfoShowsAHandleOnlyForChannelsThisProcessHasOpen) {
    Box b(scenario("v2"));
    sim::SimFtdiLibrary other(b.box);  // a second program on the same box
    const FT_HANDLE a = b.open(0);
    ASSERT_NE(a, 0u);
    std::uint32_t n = 0;
    platform::FT_DEVICE_LIST_INFO_NODE mine, theirs, closed;
    ASSERT_EQ(b.lib->CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(b.lib->GetDeviceInfoDetail(0, &mine), FT_OK);
    ASSERT_EQ(b.lib->GetDeviceInfoDetail(1, &closed), FT_OK);
    ASSERT_EQ(other.CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(other.GetDeviceInfoDetail(0, &theirs), FT_OK);
    EXPECT_EQ(mine.ftHandle, a);
    EXPECT_TRUE(mine.Flags & platform::FT_FLAGS_OPENED);
    EXPECT_EQ(theirs.ftHandle, 0u);
    EXPECT_TRUE(theirs.Flags & platform::FT_FLAGS_OPENED);
    EXPECT_EQ(closed.ftHandle, 0u);
    EXPECT_FALSE(closed.Flags & platform::FT_FLAGS_OPENED);
}

TEST(SimFtdi, OpenIsRefusedWhileAnotherProgramOrThisOneHoldsTheChannel) {
    Box b(scenario("v2", "[bridge]\nheld = B\n"));
    FT_HANDLE h = 123;
    EXPECT_EQ(b.lib->Open(1, &h), platform::FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(h, 0u);
    const FT_HANDLE a = b.open(0);
    EXPECT_EQ(b.lib->Open(0, &h), platform::FT_DEVICE_NOT_OPENED);  // already open here
    sim::SimFtdiLibrary other(b.box);
    EXPECT_EQ(other.Open(0, &h), platform::FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(b.lib->Close(a), FT_OK);
    EXPECT_EQ(other.Open(0, &h), FT_OK);
    b.box->setHeldByOtherProgram(1, false);
    EXPECT_EQ(b.lib->Open(1, &h), FT_OK);
    EXPECT_EQ(b.lib->Open(7, &h), platform::FT_DEVICE_NOT_FOUND);
}

TEST(SimFtdi, AfterUnplugEveryCallOnAnOpenHandleFailsWithIoErrorAndTheListIsEmpty) {
    Box b(scenario("pro"));
    const FT_HANDLE a = b.open(0), s = b.open(1);
    b.box->unplug();
    std::uint8_t buf[8] = {0xAA};
    std::uint32_t n = 0;
    EXPECT_EQ(b.lib->Write(a, buf, 1, &n), platform::FT_IO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(b.lib->Read(s, buf, 8, &n), platform::FT_IO_ERROR);
    EXPECT_EQ(b.lib->GetQueueStatus(a, &n), platform::FT_IO_ERROR);
    EXPECT_EQ(b.lib->SetBitMode(a, 0, 2), platform::FT_IO_ERROR);
    EXPECT_EQ(b.lib->EE_UASize(a, &n), platform::FT_IO_ERROR);
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.lib->CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 0u);
    FT_HANDLE h = 0;
    EXPECT_EQ(b.lib->Open(0, &h), platform::FT_DEVICE_NOT_FOUND);

    b.box->replug();
    EXPECT_EQ(b.count(), 4u);
    EXPECT_EQ(b.lib->GetQueueStatus(a, &n), platform::FT_IO_ERROR);  // a handle from before stays dead
    EXPECT_EQ(b.lib->Close(a), platform::FT_IO_ERROR);                // and is freed by its close
    EXPECT_EQ(b.lib->Close(a), platform::FT_INVALID_HANDLE);
    const FT_HANDLE again = b.open(0);
    EXPECT_EQ(b.lib->GetQueueStatus(again, &n), FT_OK);
}

TEST(SimFtdi, ScheduledUnplugAndReplugFollowTheBoxClock) {
    Box b(scenario("v2", {}, "unplug_at_ms = 50\nreplug_at_ms = 80\n"));
    const FT_HANDLE a = b.open(0);
    std::uint32_t n = 0;
    b.clock.advance(49999);
    EXPECT_EQ(b.lib->GetQueueStatus(a, &n), FT_OK);
    b.clock.advance(1);
    EXPECT_EQ(b.lib->GetQueueStatus(a, &n), platform::FT_IO_ERROR);
    EXPECT_EQ(b.count(), 0u);
    b.clock.advance(30000);
    EXPECT_EQ(b.count(), 2u);
}

TEST(SimFtdi, InjectedStatusesHitTheChosenCallsOnly) {
    Box b(scenario("v2", "[fault]\nop = FT_GetQueueStatus\nchannel = B\nstatus = 4\nafter = 1\ntimes = 2\n"));
    const FT_HANDLE a = b.open(0), s = b.open(1);
    std::uint32_t n = 0;
    std::vector<platform::FT_STATUS> got;
    for (int i = 0; i < 4; ++i) got.push_back(b.lib->GetQueueStatus(s, &n));
    EXPECT_EQ(got, (std::vector<platform::FT_STATUS>{FT_OK, 4, 4, FT_OK}));
    EXPECT_EQ(b.lib->GetQueueStatus(a, &n), FT_OK);  // channel A is not counted

    b.box->injectStatus({"Open", -1, platform::FT_INSUFFICIENT_RESOURCES, 0, 0});
    FT_HANDLE h = 0;
    EXPECT_EQ(b.lib->Close(a), FT_OK);
    EXPECT_EQ(b.lib->Open(0, &h), platform::FT_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(b.lib->Open(0, &h), platform::FT_INSUFFICIENT_RESOURCES);  // times 0: every call
    b.box->clearInjectedStatuses();
    EXPECT_EQ(b.lib->Open(0, &h), FT_OK);
}

TEST(SimFtdi, StreamReadReturnsWhatArrivedWithinTheTimeOutAndNeverMore) {
    Box b(scenario("v2"));
    const FT_HANDLE s = b.open(1);
    std::uint8_t buf[4096];
    std::uint32_t n = 0;
    ASSERT_EQ(b.lib->SetTimeouts(s, 5, 5), FT_OK);
    // No source: nothing, after the time-out.
    const std::int64_t t0 = b.clock.nowMicros();
    ASSERT_EQ(b.lib->Read(s, buf, 100, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(b.clock.nowMicros() - t0, 5000);

    b.box->setStreamSource(0, std::make_shared<CountingSource>(100));  // 10 bytes per ms
    ASSERT_EQ(b.lib->Read(s, buf, 1000, &n), FT_OK);
    EXPECT_EQ(n, 50u);  // 5 ms worth
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[49], 49);
    b.clock.advance(100000);  // 1000 bytes wait
    ASSERT_EQ(b.lib->GetQueueStatus(s, &n), FT_OK);
    EXPECT_EQ(n, 1000u);
    ASSERT_EQ(b.lib->Read(s, buf, 10, &n), FT_OK);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(buf[0], 50);
}

// Virtual time that counts the sleeps of whoever waits on it.
class CountingClock final : public platform::Clock {
public:
    std::int64_t nowMicros() const override { return inner.nowMicros(); }
    void sleepMicros(std::int64_t us) override {
        ++sleeps;
        inner.sleepMicros(us);
    }
    bool waitMicroseconds(std::int64_t us) override { return inner.waitMicroseconds(us); }
    platform::VirtualClock inner;
    int sleeps = 0;
};

// Channel B of a v2 box on `clock`, its stream paced by `pace`, open with read time-outs of 1 s.
struct StreamChannel {
    std::shared_ptr<sim::SimBox> box;
    sim::SimFtdiLibrary lib;
    FT_HANDLE s = 0;
    StreamChannel(platform::Clock& clock, platform::Clock& pace)
        : box(std::make_shared<sim::SimBox>(sim::Scenario::parse(scenario("v2"), "<test>"), clock,
                                            sim::SimBox::Options{.paceClock = &pace})),
          lib(box) {
        EXPECT_EQ(lib.Open(1, &s), FT_OK);
        EXPECT_EQ(lib.SetTimeouts(s, 1000, 1000), FT_OK);
    }
};

TEST(SimFtdi, StreamReadSleepsUntilThePacedBytesAreDueNotEveryMillisecond) {
    CountingClock clock;
    StreamChannel c(clock, clock);
    sim::SimBox* box = c.box.get();
    sim::SimFtdiLibrary& lib = c.lib;
    const FT_HANDLE s = c.s;
    const std::uint64_t rate = 41500;  // a 333 kS/s carrier's stream: 1316 bytes in about 32 ms
    auto source = std::make_shared<sim::PacedTsSource>(std::make_shared<sim::TsGenerator>(sim::TsServiceConfig{}, rate), rate);
    box->setStreamSource(0, source);
    std::uint32_t n = 0;
    std::uint8_t buf[1316];
    std::uint8_t want[1316];
    const std::int64_t start = clock.nowMicros();
    std::uint64_t pos = 0;
    for (int block = 0; block < 3; ++block) {
        clock.sleeps = 0;
        ASSERT_EQ(lib.Read(s, buf, sizeof buf, &n), FT_OK);
        ASSERT_EQ(n, sizeof buf);
        pos += n;
        // The read ends on the first millisecond at which the block is due, as a 1 ms poll would,
        // after a sleep per 16 ms rather than one per millisecond.
        const std::int64_t due = start + static_cast<std::int64_t>(pos * 1000000 / rate);
        EXPECT_GE(clock.nowMicros(), due) << block;
        EXPECT_LE(clock.nowMicros(), due + 1000) << block;
        EXPECT_LE(clock.sleeps, 3) << block;
        sim::TsGenerator(sim::TsServiceConfig{}, rate).read(pos - n, want, sizeof want);
        EXPECT_EQ(std::memcmp(want, buf, sizeof buf), 0) << block;
    }
    // A source that sends nothing (no lock) lets the read sleep in 16 ms steps up to its time-out.
    source->setFlowing(false);
    clock.sleeps = 0;
    const std::int64_t t0 = clock.nowMicros();
    ASSERT_EQ(lib.Read(s, buf, sizeof buf, &n), FT_OK);
    EXPECT_EQ(clock.nowMicros() - t0, 1000000);
    EXPECT_LE(clock.sleeps, 1000000 / 16000 + 1);
}

// Under a clock that the program's own waits or a test move on at once, the box still sends its
// stream no faster than its pace clock lets it (the steady clock, unless a test names another):
// the stream follows the box's clock but never runs ahead of the pace; a look at the channel
// waits on the pace clock for the stream to catch up, so that a program that slept finds what the
// box sent meanwhile; box time far ahead of the stream passes with the stream paused; and pace
// time in which the box's clock stood still is not made up with a burst.
TEST(SimFtdi, StreamComesNoFasterThanThePaceWhateverTheBoxClockDoes) {
    platform::VirtualClock clock, pace;
    StreamChannel c(clock, pace);
    sim::SimBox* box = c.box.get();
    sim::SimFtdiLibrary& lib = c.lib;
    const FT_HANDLE s = c.s;
    box->setStreamSource(0, std::make_shared<CountingSource>(100));  // 10 bytes per ms
    const auto inChannel = [&] {
        box->pumpStreams();
        std::lock_guard<std::recursive_mutex> lock(box->mutex());
        return box->streamQueue(0).size();
    };
    constexpr std::int64_t kLag = sim::SimBox::kLongestStreamLagMicros;
    clock.advance(kLag / 2);  // box time at once: nothing yet
    EXPECT_EQ(inChannel(), 0u);
    pace.advance(kLag / 5);
    EXPECT_EQ(inChannel(), kLag / 5 / 100);

    // A look at the channel waits for the stream to catch up.
    std::uint32_t n = 0;
    std::int64_t paceBefore = pace.nowMicros();
    ASSERT_EQ(lib.GetQueueStatus(s, &n), FT_OK);
    EXPECT_EQ(pace.nowMicros() - paceBefore, kLag / 2 - kLag / 5);
    EXPECT_EQ(n, kLag / 2 / 100);
    paceBefore = pace.nowMicros();
    ASSERT_EQ(lib.GetQueueStatus(s, &n), FT_OK);  // caught up: no wait
    EXPECT_EQ(pace.nowMicros(), paceBefore);

    // A second of box time at once: the stream pauses beyond its longest lag, which it then sends
    // at the pace (not beyond the box's time).
    clock.advance(1000000);
    EXPECT_EQ(inChannel(), kLag / 2 / 100);
    pace.advance(5000000);
    EXPECT_EQ(inChannel(), (kLag / 2 + kLag) / 100);

    // A read of more than is there waits for the rest on the pace clock.
    std::vector<std::uint8_t> buf(1000 + (kLag / 2 + kLag) / 100);
    paceBefore = pace.nowMicros();
    ASSERT_EQ(lib.Read(s, buf.data(), static_cast<std::uint32_t>(buf.size()), &n), FT_OK);
    ASSERT_EQ(n, buf.size());
    EXPECT_GE(pace.nowMicros() - paceBefore, 100000);
    for (std::size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], static_cast<std::uint8_t>(i)) << i;

    // Pace time while the box's clock stands still is not banked: the box's next 10 ms come at
    // the pace again.
    pace.advance(1000000);
    const std::size_t before = inChannel();  // what the read's last wait brought beyond its bytes
    EXPECT_LT(before, 20u);
    clock.advance(10000);
    EXPECT_EQ(inChannel(), before);
    pace.advance(4000);
    EXPECT_EQ(inChannel(), before + 40);
}

TEST(SimFtdi, StreamQueueIsBoundedAndLosesWhatArrivesWhileTheTaskIsStopped) {
    Box b(scenario("pro", {}, "stream_queue_bytes = 300\n"));
    const FT_HANDLE d = b.open(3);  // channel D: the second bridge's stream
    b.box->setStreamSource(1, std::make_shared<CountingSource>(100));
    std::uint32_t n = 0;
    b.clock.advance(100000);  // 1000 bytes produced, 300 kept
    ASSERT_EQ(b.lib->GetQueueStatus(d, &n), FT_OK);
    EXPECT_EQ(n, 300u);
    EXPECT_EQ(b.box->streamQueue(1).dropped(), 700u);

    ASSERT_EQ(b.lib->Purge(d, platform::FT_PURGE_RX), FT_OK);
    ASSERT_EQ(b.lib->StopInTask(d), FT_OK);
    b.clock.advance(10000);
    ASSERT_EQ(b.lib->GetQueueStatus(d, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(b.lib->RestartInTask(d), FT_OK);
    b.clock.advance(1000);
    std::uint8_t buf[64];
    ASSERT_EQ(b.lib->Read(d, buf, sizeof buf, &n), FT_OK);
    ASSERT_EQ(n, 10u);  // only what came after the restart
    EXPECT_EQ(buf[0], static_cast<std::uint8_t>(1100));
    EXPECT_TRUE(b.box->settings(3).rxPurges == 1 && !b.box->settings(3).inTaskStopped);
}

TEST(SimFtdi, ChannelSettingsAndVersionsAreThoseGiven) {
    Box b(scenario("v2", {}, "driver_version = 0x00021104\nlibrary_version = 0x00030301\n"));
    const FT_HANDLE a = b.open(0);
    ASSERT_EQ(b.lib->ResetDevice(a), FT_OK);
    ASSERT_EQ(b.lib->SetTimeouts(a, 0, 1000), FT_OK);
    ASSERT_EQ(b.lib->SetUSBParameters(a, 64, 64), FT_OK);
    ASSERT_EQ(b.lib->SetLatencyTimer(a, 1), FT_OK);
    ASSERT_EQ(b.lib->SetBitMode(a, 0, 2), FT_OK);
    const sim::ChannelSettings s = b.box->settings(0);
    EXPECT_EQ(s.resets, 1);
    EXPECT_EQ(s.readTimeoutMs, 0u);
    EXPECT_EQ(s.writeTimeoutMs, 1000u);
    EXPECT_EQ(s.usbInSize, 64u);
    EXPECT_EQ(s.latencyMs, 1);
    EXPECT_EQ(s.bitMode, 2);
    std::uint32_t v = 0;
    ASSERT_EQ(b.lib->GetDriverVersion(a, &v), FT_OK);
    EXPECT_EQ(v, 0x00021104u);
    ASSERT_EQ(b.lib->GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v, 0x00030301u);
}

TEST(SimFtdi, UserAreaSizeAndReadFollowTheChip) {
    // The older boards' 93C46 keeps a few bytes after the strings; the Pro's 93C66 its upper half.
    for (const char* model : {"v1", "express", "pro"}) {
        SCOPED_TRACE(model);
        Box b(scenario(model));
        const FT_HANDLE a = b.open(0);
        std::uint32_t size = 0, got = 0;
        ASSERT_EQ(b.lib->EE_UASize(a, &size), FT_OK);
        if (std::string(model) == "pro") EXPECT_EQ(size, 256u);
        else EXPECT_LT(size, 150u);
        EXPECT_EQ(size, b.box->eeprom(0).userAreaSize());
        std::uint8_t buf[152];
        ASSERT_EQ(b.lib->EE_UARead(a, buf, 150, &got), FT_OK);
        EXPECT_EQ(got, std::min<std::uint32_t>(150, size));
    }
}

TEST(SimFtdi, UserAreaWriteIsReadBackByANewBoxFromTheSameStateFolder) {
    const std::string state = freshFolder("state");
    std::vector<std::uint8_t> record(160);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 3);
    {
        Box b(scenario("pro", {}, {}, state));
        const FT_HANDLE a = b.open(0);
        ASSERT_EQ(b.lib->EE_UAWrite(a, record.data(), 160), FT_OK);
        // Too long: refused, nothing changed.
        std::vector<std::uint8_t> longer(257, 0xEE);
        EXPECT_EQ(b.lib->EE_UAWrite(a, longer.data(), 257), platform::FT_INVALID_PARAMETER);
    }
    Box again(scenario("pro", {}, {}, state));
    const FT_HANDLE a = again.open(0);
    std::uint8_t buf[150];
    std::uint32_t got = 0;
    ASSERT_EQ(again.lib->EE_UARead(a, buf, 150, &got), FT_OK);
    ASSERT_EQ(got, 150u);
    EXPECT_TRUE(std::equal(buf, buf + 150, record.begin()));
    // The word read sees the same bytes where the user area lies.
    const std::uint32_t offset = again.box->eeprom(0).userAreaOffset();
    std::uint16_t w = 0;
    const std::uint32_t word = (offset + 1) / 2;  // first whole word inside the area
    ASSERT_EQ(again.lib->ReadEE(a, word, &w), FT_OK);
    const std::uint32_t k = 2 * word - offset;
    EXPECT_EQ(w, record[k] | (record[k + 1] << 8));
    // Addresses beyond the chip wrap around, as on the bridge.
    std::uint16_t first = 0;
    ASSERT_EQ(again.lib->ReadEE(a, 0, &first), FT_OK);
    ASSERT_EQ(again.lib->ReadEE(a, again.box->eeprom(0).wordCount(), &w), FT_OK);
    EXPECT_EQ(w, first);
    // The second bridge has its own EEPROM, its user area still erased.
    const FT_HANDLE c = again.open(2);
    ASSERT_EQ(again.lib->EE_UARead(c, buf, 150, &got), FT_OK);
    EXPECT_EQ(buf[0], 0xFF);
}

TEST(SimFtdi, DamagedStateFileIsSetAsideNotLost) {
    const std::string state = freshFolder("state");
    const std::string file = state + "/eeprom-VX1231.bin";
    { std::ofstream(file, std::ios::binary) << "not an eeprom image"; }
    Box b(scenario("v2", {}, {}, state));
    EXPECT_FALSE(b.box->eeprom(0).loadedFromFile());
    const FT_HANDLE a = b.open(0);
    const std::uint8_t one = 0x42;
    ASSERT_EQ(b.lib->EE_UAWrite(a, &one, 1), FT_OK);
    std::ifstream kept(file + ".bad");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not an eeprom image");
    EXPECT_EQ(std::filesystem::file_size(file), 512u);
}

TEST(SimFtdi, UnwritableStateFolderFailsTheWriteAndKeepsTheOldBytes) {
    const std::string state = freshFolder("state");
    { std::ofstream(state + "/blocker") << "x"; }  // a file where the folder should be
    Box b(scenario("v2", {}, {}, state + "/blocker/sub"));
    const FT_HANDLE a = b.open(0);
    const std::uint8_t one = 0x42;
    EXPECT_EQ(b.lib->EE_UAWrite(a, &one, 1), platform::FT_EEPROM_WRITE_FAILED);
    std::uint8_t back = 0xFF;
    std::uint32_t got = 0;
    ASSERT_EQ(b.lib->EE_UARead(a, &back, 1, &got), FT_OK);
    EXPECT_EQ(back, 0xFF) << "still erased";
}

TEST(SimFtdi, StreamThreadAndMpsseTrafficShareTheBox) {
    Box b(scenario("v2"));
    const FT_HANDLE a = b.open(0), s = b.open(1);
    ASSERT_EQ(b.lib->SetBitMode(a, 0, 2), FT_OK);
    ASSERT_EQ(b.lib->SetTimeouts(s, 2, 2), FT_OK);
    b.box->setStreamSource(0, std::make_shared<CountingSource>(10));
    std::atomic<std::uint64_t> streamed{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::uint8_t buf[1316];
        std::uint32_t n = 0;
        while (!stop) {
            if (b.lib->Read(s, buf, sizeof buf, &n) == FT_OK) streamed += n;
        }
    });
    int answers = 0;
    for (int i = 0; i < 500; ++i) {
        const std::uint8_t cmd[] = {0xAA};
        std::uint32_t n = 0;
        ASSERT_EQ(b.lib->Write(a, cmd, 1, &n), FT_OK);
        std::uint8_t reply[2];
        ASSERT_EQ(b.lib->Read(a, reply, 2, &n), FT_OK);
        answers += (n == 2 && reply[0] == 0xFA && reply[1] == 0xAA);
    }
    for (int k = 0; k < 10000000 && streamed < 1316; ++k) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(answers, 500);
    EXPECT_GE(streamed.load(), 1316u);
}
