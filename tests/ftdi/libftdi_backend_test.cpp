// The libftdi1 back-end: the parts that work without a bridge (EEPROM user area, bulk-in status
// bytes, stream queue) and the device list on a machine with no box.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hwaccess/D2XXUnit2devices.h"
#include "platform/ftdi/LibFtdiLibrary.h"

using namespace platform;
using namespace platform::libftdi;

namespace {

void putWord(std::vector<std::uint8_t>& img, std::size_t at, std::uint16_t w) {
    img[at] = static_cast<std::uint8_t>(w & 0xFF);
    img[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

// Writes a string descriptor (length byte, 0x03, UTF-16LE) at `offset` and its pointer/length
// pair into the header at `ptr`; `stored` is the pointer as the header holds it.
void putString(std::vector<std::uint8_t>& img, std::size_t ptr, std::size_t offset, std::uint8_t stored,
               const std::string& text) {
    const std::size_t len = 2 + 2 * text.size();
    img[ptr] = stored;
    img[ptr + 1] = static_cast<std::uint8_t>(len);
    img[offset] = static_cast<std::uint8_t>(len);
    img[offset + 1] = 0x03;
    for (std::size_t i = 0; i < text.size(); ++i) {
        img[offset + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        img[offset + 3 + 2 * i] = 0;
    }
}

// An EEPROM image as a dual bridge carries it: manufacturer, product and serial packed from 0x1A
// (ending at 0x4E), a valid checksum in the last word. In a 128-byte EEPROM the pointers carry
// bit 7 (0x9A means 0x1A); in a 256-byte one they are plain offsets.
std::vector<std::uint8_t> boxImage(int size) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(size), 0);
    putWord(img, 0x00, 0x0808);
    putWord(img, 0x02, 0x0403);
    putWord(img, 0x04, 0x6010);
    putWord(img, 0x06, 0x0700);
    const std::uint8_t high = size == 128 ? 0x80 : 0x00;
    putString(img, 0x0E, 0x1A, static_cast<std::uint8_t>(0x1A | high), "FTDI");
    putString(img, 0x10, 0x24, static_cast<std::uint8_t>(0x24 | high), "MiniVortlex");
    putString(img, 0x12, 0x3C, static_cast<std::uint8_t>(0x3C | high), "VT000123");
    putWord(img, 0x18, 0x0056);
    putWord(img, static_cast<std::size_t>(size) - 2, eepromChecksum(img.data(), img.size()));
    return img;
}

TEST(FtdiEeprom, ChecksumMatchesAHandComputedImage) {
    // 0xAAAA ^ 0x0001 = 0xAAAB, rotated left once: 0x5557; 62 zero words rotate it 62 more times
    // (= right by 2): 0xD555.
    std::vector<std::uint8_t> img(128, 0);
    img[0] = 0x01;
    EXPECT_EQ(eepromChecksum(img.data(), img.size()), 0xD555);
    // The last word is not part of its own sum; a change anywhere before it is caught.
    auto box = boxImage(128);
    EXPECT_TRUE(eepromChecksumValid(box.data(), box.size()));
    box[0x7E] ^= 0xFF;
    EXPECT_FALSE(eepromChecksumValid(box.data(), box.size()));
    box = boxImage(128);
    box[0x50] ^= 0x01;
    EXPECT_FALSE(eepromChecksumValid(box.data(), box.size()));
}

TEST(FtdiEeprom, UserAreaLiesBetweenTheStringsAndTheChecksumWord) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        int chipSize;
        FT_STATUS status;
        std::size_t start, end;
    };
    auto noStrings = boxImage(256);
    noStrings[0x0F] = noStrings[0x11] = noStrings[0x13] = 0;
    auto overlong = boxImage(128);
    overlong[0x13] = 0x60;  // serial from 0x3C running past the checksum word
    const std::vector<Case> cases = {
        {"93C46", boxImage(128), 128, FT_OK, 0x4E, 0x7E},
        {"93C56", boxImage(256), 256, FT_OK, 0x4E, 0xFE},
        {"no strings", noStrings, 256, FT_OK, kEepromHeaderEnd, 0xFE},
        {"strings into checksum", overlong, 128, FT_OK, 0x7E, 0x7E},
        {"blank", std::vector<std::uint8_t>(256, 0xFF), -1, FT_EEPROM_NOT_PROGRAMMED, 0, 0},
    };
    for (const auto& c : cases) {
        UserArea ua;
        EXPECT_EQ(locateUserArea(c.image.data(), c.chipSize, &ua), c.status) << c.what;
        EXPECT_EQ(ua.start, c.start) << c.what;
        EXPECT_EQ(ua.end, c.end) << c.what;
    }
    UserArea big;
    ASSERT_EQ(locateUserArea(boxImage(256).data(), 256, &big), FT_OK);
    EXPECT_GE(big.size(), 150u) << "a 256-byte EEPROM leaves room for the newer boards' record";
}

TEST(FtdiEeprom, UserAreaReadGivesAtMostTheArea) {
    auto img = boxImage(128);
    for (std::size_t i = 0x4E; i < 0x7E; ++i) img[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> buf(150, 0xEE);
    std::uint32_t got = 0;
    ASSERT_EQ(readUserArea(img, 128, buf.data(), 150, &got), FT_OK);
    EXPECT_EQ(got, 48u);
    EXPECT_EQ(buf[0], 0x4E);
    EXPECT_EQ(buf[47], 0x7D);
    EXPECT_EQ(buf[48], 0xEE);
    ASSERT_EQ(readUserArea(img, 128, buf.data(), 4, &got), FT_OK);
    EXPECT_EQ(got, 4u);
}

// An EEPROM behind the word interface; faults on demand.
class FakeEeprom final : public EepromWordAccess {
public:
    explicit FakeEeprom(const std::vector<std::uint8_t>& img) {
        for (std::size_t i = 0; i < img.size(); i += 2) words.push_back(static_cast<std::uint16_t>(img[i] | img[i + 1] << 8));
    }
    std::vector<std::uint16_t> words;
    std::vector<std::uint32_t> writes;
    std::map<std::uint32_t, std::uint32_t> alsoFlips;  // a write to key also flips a bit of value
    std::uint32_t ignoreWriteTo = ~0u;
    bool failWrites = false;
    bool failReads = false;

    FT_STATUS readWord(std::uint32_t a, std::uint16_t* v) override {
        if (failReads || a >= words.size()) return FT_EEPROM_READ_FAILED;
        *v = words[a];
        return FT_OK;
    }
    FT_STATUS writeWord(std::uint32_t a, std::uint16_t v) override {
        if (failWrites || a >= words.size()) return FT_EEPROM_WRITE_FAILED;
        writes.push_back(a);
        if (a != ignoreWriteTo) words[a] = v;
        auto it = alsoFlips.find(a);
        if (it != alsoFlips.end()) words[it->second] ^= 0x0100;
        return FT_OK;
    }
    std::vector<std::uint8_t> image() const {
        std::vector<std::uint8_t> img;
        for (auto w : words) {
            img.push_back(static_cast<std::uint8_t>(w & 0xFF));
            img.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        return img;
    }
};

TEST(FtdiEeprom, UserAreaWriteChangesOnlyTheAreaAndTheChecksumWrittenLast) {
    const auto before = boxImage(256);
    FakeEeprom eeprom(before);
    const std::uint8_t record[] = {'P', 'P', 'M', '+', '1', '2', '.', '5'};
    ASSERT_EQ(writeUserArea(eeprom, before, 256, record, sizeof record), FT_OK);

    const auto after = eeprom.image();
    EXPECT_TRUE(eepromChecksumValid(after.data(), after.size()));
    EXPECT_EQ(std::memcmp(after.data() + 0x4E, record, sizeof record), 0);
    for (std::size_t i = 0; i < 0xFE; ++i) {
        if (i < 0x4E || i >= 0x4E + sizeof record) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    const std::vector<std::uint32_t> expected = {0x27, 0x28, 0x29, 0x2A, 0x7F};
    EXPECT_EQ(eeprom.writes, expected);

    std::uint32_t got = 0;
    std::vector<std::uint8_t> back(150);
    ASSERT_EQ(readUserArea(after, 256, back.data(), 150, &got), FT_OK);
    EXPECT_EQ(got, 150u);
    EXPECT_EQ(std::memcmp(back.data(), record, sizeof record), 0);
}

TEST(FtdiEeprom, UserAreaWriteFailuresAreReportedAndRefusalsWriteNothing) {
    const auto good = boxImage(128);
    const std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        std::function<void(FakeEeprom&)> arrange;
        std::vector<std::uint8_t> image;
        std::uint32_t len;
        FT_STATUS status;
        bool writesNothing;
    };
    auto badSum = good;
    badSum[0x7E] ^= 1;
    const std::vector<Case> cases = {
        {"a write disturbs the product string", [](FakeEeprom& e) { e.alsoFlips[0x27] = 0x12; }, good, 6,
         FT_EEPROM_WRITE_FAILED, false},
        {"a user-area word does not take", [](FakeEeprom& e) { e.ignoreWriteTo = 0x28; }, good, 6,
         FT_EEPROM_WRITE_FAILED, false},
        {"the bridge refuses the write", [](FakeEeprom& e) { e.failWrites = true; }, good, 6, FT_EEPROM_WRITE_FAILED,
         true},
        {"the read-back fails", [](FakeEeprom& e) { e.failReads = true; }, good, 6, FT_EEPROM_READ_FAILED, false},
        {"more than the area holds", [](FakeEeprom&) {}, good, 49, FT_INVALID_PARAMETER, true},
        {"checksum already wrong", [](FakeEeprom&) {}, badSum, 6, FT_EEPROM_NOT_PROGRAMMED, true},
    };
    std::vector<std::uint8_t> big(49, 7);
    for (const auto& c : cases) {
        FakeEeprom eeprom(c.image);
        c.arrange(eeprom);
        const std::uint8_t* src = c.len > sizeof data ? big.data() : data;
        EXPECT_EQ(writeUserArea(eeprom, c.image, 128, src, c.len), c.status) << c.what;
        if (c.writesNothing) {
            EXPECT_TRUE(eeprom.writes.empty()) << c.what;
            EXPECT_EQ(eeprom.image(), c.image) << c.what;
        }
    }
    // Exactly the area's size is accepted.
    FakeEeprom eeprom(good);
    EXPECT_EQ(writeUserArea(eeprom, good, 128, big.data(), 48), FT_OK);
}

TEST(FtdiStream, StatusBytesAreDroppedFromEveryPacket) {
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> expected;
    for (std::size_t packet : {512u, 512u, 100u}) {
        in.push_back(0x32);
        in.push_back(0x60);
        for (std::size_t i = 2; i < packet; ++i) {
            const auto b = static_cast<std::uint8_t>(in.size() * 7);
            in.push_back(b);
            expected.push_back(b);
        }
    }
    std::vector<std::uint8_t> out(in.size());
    ASSERT_EQ(stripStatusBytes(in.data(), in.size(), 512, out.data()), expected.size());
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(stripStatusBytes(in.data(), 2, 512, out.data()), 0u) << "an idle poll carries no data";
    EXPECT_EQ(stripStatusBytes(in.data(), 64 + 2, 64, out.data()), 62u) << "full-speed packets";
}

TEST(FtdiStream, ByteRingKeepsOrderAcrossTheWrapAndTakesOnlyWhatFits) {
    ByteRing ring(8);
    const std::uint8_t a[] = {1, 2, 3, 4, 5, 6};
    std::uint8_t out[16] = {};
    EXPECT_EQ(ring.push(a, 6), 6u);
    EXPECT_EQ(ring.pop(out, 4), 4u);
    EXPECT_EQ(ring.push(a, 6), 6u);  // wraps
    EXPECT_EQ(ring.push(a, 6), 0u);  // full
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.pop(out, 16), 8u);
    const std::uint8_t expected[] = {5, 6, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_EQ(ring.size(), 0u);
}

TEST(FtdiVersions, DriverWordIsTheLowestThatTheDriverCheckAccepts) {
    auto tooOld = [](std::uint32_t v) { return ((v >> 16) & 0xFF) < 2 && ((v >> 8) & 0xFF) < 12; };
    EXPECT_FALSE(tooOld(kDriverVersionWord));
    for (std::uint32_t v = 0; v < kDriverVersionWord; ++v) ASSERT_TRUE(tooOld(v)) << v;
}

bool ftdiBridgePlugged() {
    std::error_code ec;
    for (const auto& dev : std::filesystem::directory_iterator("/sys/bus/usb/devices", ec)) {
        std::ifstream vendor(dev.path() / "idVendor");
        std::string v;
        if (vendor >> v && v == "0403") return true;
    }
    return false;
}

TEST(LibFtdiBackend, WithNoBoxTheListIsEmptyAndNothingIsShown) {
    if (ftdiBridgePlugged()) GTEST_SKIP() << "an FTDI bridge is plugged in";
    auto lib = createLibFtdiLibrary();
    RecordingMessageSink sink;
    hw::D2XXUnit2devices unit(*lib, sink);

    EXPECT_EQ(unit.GetFTDeviceCount(), FT_OK);
    EXPECT_EQ(unit.deviceCount(), 0u);
    EXPECT_EQ(unit.CreateFTDeviceInfoList(), FT_OK);
    EXPECT_EQ(unit.deviceCount(), 0u);
    EXPECT_TRUE(sink.texts().empty());

    std::uint32_t version = 0;
    EXPECT_EQ(unit.GetFTLibraryVersion(&version), FT_OK);
    EXPECT_EQ(version >> 8, 0x0105u) << "libftdi1 1.5";

    // Nothing to open; calls on a channel that is not open fail cleanly.
    unit.setErrorDisplay(false);
    EXPECT_EQ(unit.OpenFTDeviceA(0), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(unit.GetFTDeviceDescription(0), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(unit.GetFTQueueStatusB(), FT_INVALID_HANDLE);
    EXPECT_EQ(unit.ReadFTBufferB(1316), 0u);
    EXPECT_EQ(unit.lastReadStatus(hw::Channel::B), FT_INVALID_HANDLE);
    std::uint32_t driver = 0;
    EXPECT_EQ(unit.GetFTDriverVersion(&driver), FT_INVALID_HANDLE);
}

}  // namespace
