/*
 * Checks that a calibration record held in an FTDI EEPROM user area is read and decoded through
 * the D2XX channel wrapper. UserAreaOnlyLibrary replaces the FTDI library: EE_UASize and EE_UARead
 * answer from its area vector, and every other call fails. The test builds an image with
 * BuildUserAreaImage, loads it into the library, and decodes it through FtdiUserArea and
 * ReadEEpromAndDecodPPM. It then shortens the area and makes reads fail, to show that only the
 * bytes actually read count and that the size query ignores read failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/calibration/CalibrationReader.h"
#include "common/calibration/PpmRecord.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/MessageSink.h"

namespace {

using namespace platform;

// An FTDI layer whose only working part is the EEPROM user area.
class UserAreaOnlyLibrary final : public FtdiLibrary {
public:
    // The user-area contents: EE_UASize reports its length and EE_UARead copies from its start.
    std::vector<std::uint8_t> area;
    // When not FT_OK, EE_UARead returns it without touching buf or bytesRead, while EE_UASize
    // keeps answering.
    FT_STATUS readStatus = FT_OK;

    FT_STATUS EE_UASize(FT_HANDLE, std::uint32_t* size) override {
        *size = static_cast<std::uint32_t>(area.size());
        return FT_OK;
    }
    FT_STATUS EE_UARead(FT_HANDLE, std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) override {
        if (readStatus != FT_OK) return readStatus;
        // Copies at most len bytes: with the 11-byte area and a larger request, n is 11 and
        // bytesRead tells the caller the read was short.
        const auto n = std::min<std::uint32_t>(len, static_cast<std::uint32_t>(area.size()));
        std::memcpy(buf, area.data(), n);
        *bytesRead = n;
        return FT_OK;
    }
    // Every call other than the user-area size and read returns FT_OTHER_ERROR, so only those two
    // can supply data.
    FT_STATUS EE_UAWrite(FT_HANDLE, const std::uint8_t*, std::uint32_t) override { return FT_OTHER_ERROR; }
    FT_STATUS ReadEE(FT_HANDLE, std::uint32_t, std::uint16_t*) override { return FT_OTHER_ERROR; }

    FT_STATUS ListDevicesCount(std::uint32_t*) override { return FT_OTHER_ERROR; }
    FT_STATUS ListDeviceByIndex(std::uint32_t, ListField, char*, std::size_t) override { return FT_OTHER_ERROR; }
    FT_STATUS CreateDeviceInfoList(std::uint32_t*) override { return FT_OTHER_ERROR; }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t, FT_DEVICE_LIST_INFO_NODE*) override { return FT_OTHER_ERROR; }
    FT_STATUS Open(std::uint32_t, FT_HANDLE*) override { return FT_OTHER_ERROR; }
    FT_STATUS Close(FT_HANDLE) override { return FT_OTHER_ERROR; }
    FT_STATUS ResetDevice(FT_HANDLE) override { return FT_OTHER_ERROR; }
    FT_STATUS Purge(FT_HANDLE, std::uint32_t) override { return FT_OTHER_ERROR; }
    FT_STATUS SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OTHER_ERROR; }
    FT_STATUS SetLatencyTimer(FT_HANDLE, std::uint8_t) override { return FT_OTHER_ERROR; }
    FT_STATUS SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OTHER_ERROR; }
    FT_STATUS SetUSBParameters(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OTHER_ERROR; }
    FT_STATUS Read(FT_HANDLE, void*, std::uint32_t, std::uint32_t*) override { return FT_OTHER_ERROR; }
    FT_STATUS Write(FT_HANDLE, const void*, std::uint32_t, std::uint32_t*) override { return FT_OTHER_ERROR; }
    FT_STATUS GetQueueStatus(FT_HANDLE, std::uint32_t*) override { return FT_OTHER_ERROR; }
    FT_STATUS StopInTask(FT_HANDLE) override { return FT_OTHER_ERROR; }
    FT_STATUS RestartInTask(FT_HANDLE) override { return FT_OTHER_ERROR; }
    FT_STATUS GetDriverVersion(FT_HANDLE, std::uint32_t*) override { return FT_OTHER_ERROR; }
    FT_STATUS GetLibraryVersion(std::uint32_t*) override { return FT_OTHER_ERROR; }
};

TEST(FtdiUserArea, TheRecordIsReadThroughTheChannelWrapper) {
    UserAreaOnlyLibrary lib;
    RecordingMessageSink sink;
    hw::D2XXUnit2devices channels(lib, sink);
    vortle::calibration::FtdiUserArea area(channels);
    // The third argument matches the 150 that QuerySize reports once the library holds this image.
    const auto image = *vortle::calibration::BuildUserAreaImage(-2.25, vortle::calibration::DrawRecordKey(), 150);

    lib.area = image;
    // The decoded ppm must equal -2.25 exactly, since EXPECT_EQ compares the doubles directly.
    EXPECT_EQ(vortle::calibration::ReadEEpromAndDecodPPM(area, vortle::calibration::ReceiverRecordTexts(), false, {}), -2.25);

    // Only the bytes the library read count: an 11-byte area is too small even though the
    // wrapper's buffer still holds the earlier record.
    lib.area.assign(image.begin(), image.begin() + 11);
    // Collects each line the decoder logs, so the test can check that exactly one reason is given.
    std::vector<std::string> log;
    EXPECT_EQ(vortle::calibration::ReadEEpromAndDecodPPM(area, vortle::calibration::ReceiverRecordTexts(), false,
                                                         [&](const std::string& l) { log.push_back(l); }),
              std::nullopt);
    EXPECT_EQ(log, std::vector<std::string>{"not enough EEprom memory"});

    // The full image is restored so that the read status alone causes the next failure.
    lib.area = image;
    lib.readStatus = FT_IO_ERROR;
    EXPECT_EQ(area.Read(), std::nullopt);
    // The size query still gives 150 because EE_UASize ignores readStatus.
    EXPECT_EQ(area.QuerySize(), 150u);
}

}  // namespace
