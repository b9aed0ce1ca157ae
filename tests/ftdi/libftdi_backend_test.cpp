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

// An image as libftdi1's builder makes it for a bridge carrying these strings.
std::vector<std::uint8_t> image(std::size_t chip, const std::string& product = "MiniVortlex_Pro_TS2",
                                const std::string& serial = "VX1234") {
    auto img = buildEepromImage(chip, "Vortlex", product, serial);
    EXPECT_EQ(img.size(), chip) << product;
    return img;
}

// What word reads at addresses 0..255 give on a chip holding `img`: the chip's size wraps them.
std::vector<std::uint8_t> probe(const std::vector<std::uint8_t>& img) {
    std::vector<std::uint8_t> p(kEepromProbeBytes);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = img[i % img.size()];
    return p;
}

TEST(FtdiEeprom, ChecksumMatchesAHandComputedImage) {
    // 0xAAAA ^ 0x0001 = 0xAAAB, rotated left once: 0x5557; 62 zero words rotate it 62 more times
    // (= right by 2): 0xD555.
    std::vector<std::uint8_t> img(128, 0);
    img[0] = 0x01;
    EXPECT_EQ(eepromChecksum(img.data(), 0x7E), 0xD555);
    // libftdi1's own images carry a checksum that holds; a change anywhere before it is caught.
    for (std::size_t chip : {kEeprom93C46, kEeprom93C56, kEeprom93C66}) {
        auto box = image(chip);
        EXPECT_TRUE(eepromChecksumValid(box.data(), chip)) << chip;
        box[0x50] ^= 0x01;
        EXPECT_FALSE(eepromChecksumValid(box.data(), chip)) << chip;
    }
    // The upper half of a 93C66 is outside it.
    auto big = image(kEeprom93C66);
    big[0x180] ^= 0xFF;
    EXPECT_TRUE(eepromChecksumValid(big.data(), kEeprom93C66));
}

TEST(FtdiEeprom, ChipSizeFollowsFromWhereTheReadsWrapAround) {
    for (std::size_t chip : {kEeprom93C46, kEeprom93C56, kEeprom93C66})
        EXPECT_EQ(eepromChipBytes(probe(image(chip)).data()), chip);
    EXPECT_EQ(eepromChipBytes(std::vector<std::uint8_t>(kEepromProbeBytes, 0xFF).data()), 0u) << "erased";
    EXPECT_EQ(eepromChipBytes(std::vector<std::uint8_t>(kEepromProbeBytes, 0x00).data()), 0u) << "blank";
    // Byte 0x18 names the chip the image was built for, not the part fitted: the image libftdi1's
    // builder makes for a 93C66, flashed onto a 93C56 (its checksum holds there too), wraps at 256
    // bytes and is a 93C56; one built for a 93C56 on a 93C66 leaves the upper half erased.
    auto named66 = image(kEeprom93C66);
    named66.resize(kEeprom93C56);
    ASSERT_EQ(named66[kEepromChipTypeByte], 0x66);
    ASSERT_TRUE(eepromChecksumValid(named66.data(), kEeprom93C56));
    EXPECT_EQ(eepromChipBytes(probe(named66).data()), kEeprom93C56);
    auto named56 = image(kEeprom93C56);
    named56.resize(kEeprom93C66, 0xFF);
    EXPECT_EQ(eepromChipBytes(probe(named56).data()), kEeprom93C66);
}

TEST(FtdiEeprom, UserAreaReadTakesTheUpperHalfOrAnOlderRecordAfterTheStrings) {
    auto img = image(kEeprom93C66);
    std::vector<std::uint8_t> buf(150, 0xEE);
    std::uint32_t got = 0;
    // Erased upper half, nothing after the strings: the upper half as it is.
    ASSERT_EQ(readUserArea(img, kEeprom93C66, buf.data(), 150, &got), FT_OK);
    EXPECT_EQ(got, 150u);
    EXPECT_EQ(buf[0], 0xFF);
    // A record the vendor's driver left after the strings is found while the upper half is erased.
    const UserArea legacy = areaAfterStrings(img.data(), kEeprom93C66);
    ASSERT_GT(legacy.size(), 4u);
    img[legacy.start] = 'R';
    ASSERT_EQ(readUserArea(img, kEeprom93C66, buf.data(), 150, &got), FT_OK);
    EXPECT_EQ(got, legacy.size());
    EXPECT_EQ(buf[0], 'R');
    // Once the upper half holds something, that is the area.
    img[0x100] = 'U';
    ASSERT_EQ(readUserArea(img, kEeprom93C66, buf.data(), 4, &got), FT_OK);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[0], 'U');
    // A 93C56 has only the bytes after its strings.
    const auto small = image(kEeprom93C56);
    ASSERT_EQ(readUserArea(small, kEeprom93C56, buf.data(), 150, &got), FT_OK);
    EXPECT_EQ(got, areaAfterStrings(small.data(), kEeprom93C56).size());
    EXPECT_LT(got, 150u);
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
    int writesLeft = -1;  // the write is cut after this many words (-1: never)
    bool failReads = false;

    FT_STATUS readWord(std::uint32_t a, std::uint16_t* v) override {
        if (failReads || a >= words.size()) return FT_EEPROM_READ_FAILED;
        *v = words[a];
        return FT_OK;
    }
    FT_STATUS writeWord(std::uint32_t a, std::uint16_t v) override {
        if (writesLeft == 0 || a >= words.size()) return FT_EEPROM_WRITE_FAILED;
        if (writesLeft > 0) --writesLeft;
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

TEST(FtdiEeprom, UserAreaWriteCutAtAnyWordLeavesTheConfigurationValid) {
    const auto before = image(kEeprom93C66);
    std::vector<std::uint8_t> record(150);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 1);
    FakeEeprom whole(before);
    ASSERT_EQ(writeUserArea(whole, before, kEeprom93C66, record.data(), 150), FT_OK);
    const std::size_t words = whole.writes.size();
    ASSERT_EQ(words, 75u);
    for (std::uint32_t w : whole.writes) ASSERT_GE(w, 0x80u) << "a word of the configuration half was written";
    EXPECT_TRUE(std::equal(record.begin(), record.end(), whole.image().begin() + 256));

    for (std::size_t cut = 0; cut < words; ++cut) {
        FakeEeprom eeprom(before);
        eeprom.writesLeft = static_cast<int>(cut);
        EXPECT_EQ(writeUserArea(eeprom, before, kEeprom93C66, record.data(), 150), FT_EEPROM_WRITE_FAILED) << cut;
        const auto after = eeprom.image();
        ASSERT_TRUE(std::equal(before.begin(), before.begin() + 256, after.begin())) << "cut after " << cut;
        ASSERT_TRUE(eepromChecksumValid(after.data(), kEeprom93C66)) << "cut after " << cut;
    }
}

TEST(FtdiEeprom, UserAreaWriteFailuresAreReportedAndRefusalsWriteNothing) {
    const auto good = image(kEeprom93C66);
    auto mirrored = good;
    std::copy(good.begin(), good.begin() + 256, mirrored.begin() + 256);
    const std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        std::function<void(FakeEeprom&)> arrange;
        std::vector<std::uint8_t> image;
        std::size_t chip;
        std::uint32_t len;
        FT_STATUS status;
        bool writesNothing;
    };
    const std::vector<Case> cases = {
        {"a user-area word does not take", [](FakeEeprom& e) { e.ignoreWriteTo = 0x81; }, good, kEeprom93C66, 6,
         FT_EEPROM_WRITE_FAILED, false},
        {"a write disturbs a neighbour in the area", [](FakeEeprom& e) { e.alsoFlips[0x80] = 0x85; }, good,
         kEeprom93C66, 6, FT_EEPROM_WRITE_FAILED, false},
        {"the bridge refuses the write", [](FakeEeprom& e) { e.writesLeft = 0; }, good, kEeprom93C66, 6,
         FT_EEPROM_WRITE_FAILED, true},
        {"the read-back fails", [](FakeEeprom& e) { e.failReads = true; }, good, kEeprom93C66, 6,
         FT_EEPROM_READ_FAILED, false},
        {"more than the area holds", [](FakeEeprom&) {}, good, kEeprom93C66, 257, FT_INVALID_PARAMETER, true},
        {"93C56: the area lies inside the checksum", [](FakeEeprom&) {}, image(kEeprom93C56), kEeprom93C56, 6,
         FT_NOT_SUPPORTED, true},
        {"93C46: the same", [](FakeEeprom&) {}, image(kEeprom93C46, "MiniVortlex"), kEeprom93C46, 6,
         FT_NOT_SUPPORTED, true},
        {"a 93C66 whose upper half reads as the configuration", [](FakeEeprom&) {}, mirrored, kEeprom93C66, 6,
         FT_NOT_SUPPORTED, true},
        {"no chip", [](FakeEeprom&) {}, good, 100, 6, FT_EEPROM_NOT_PROGRAMMED, true},
    };
    std::vector<std::uint8_t> big(257, 7);
    for (const auto& c : cases) {
        FakeEeprom eeprom(c.image);
        c.arrange(eeprom);
        const std::uint8_t* src = c.len > sizeof data ? big.data() : data;
        EXPECT_EQ(writeUserArea(eeprom, c.image, c.chip, src, c.len), c.status) << c.what;
        if (c.writesNothing) {
            EXPECT_TRUE(eeprom.writes.empty()) << c.what;
            EXPECT_EQ(eeprom.image(), c.image) << c.what;
        }
    }
    EXPECT_NE(userAreaWriteRefusal(image(kEeprom93C56), kEeprom93C56).find("93C56"), std::string::npos);
    EXPECT_NE(userAreaWriteRefusal(mirrored, kEeprom93C66).find("wrap around"), std::string::npos);
    // Exactly the area's size is accepted.
    FakeEeprom eeprom(good);
    EXPECT_EQ(writeUserArea(eeprom, good, kEeprom93C66, big.data(), 256), FT_OK);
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

TEST(FtdiVersions, DriverWordIsTheKernelsReleaseAndPassesTheDriverCheck) {
    EXPECT_EQ(driverVersionWord("6.1.0-18-amd64"), 0x060100u);
    EXPECT_EQ(driverVersionWord("5.10.209"), 0x050AD1u);
    EXPECT_EQ(driverVersionWord("4.19"), 0x041300u);
    EXPECT_EQ(driverVersionWord("300.1.2"), 0xFF0102u) << "each part kept to one byte";
    EXPECT_EQ(driverVersionWord(""), 0u);
    EXPECT_EQ(driverVersionWord("unknown"), 0u);
    auto tooOld = [](std::uint32_t v) { return ((v >> 16) & 0xFF) < 2 && ((v >> 8) & 0xFF) < 12; };
    EXPECT_FALSE(tooOld(driverVersionWord(kernelRelease()))) << kernelRelease();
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
