// The FTDI channel wrapper against a scripted device layer: labels, status texts, error display,
// device strings, buffer bounds and the EEPROM user area.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hwaccess/D2XXUnit2devices.h"

using namespace platform;
using hw::Channel;
using hw::D2XXUnit2devices;

namespace {

// A device layer that answers from a script: a status per call name (FT_OK unless set), the
// strings of the device list, the bytes and counts of reads. Every call is logged with the
// handle it was given.
class ScriptedLibrary final : public FtdiLibrary {
public:
    // One logged library call: the call's name, the handle it was given, and for sized calls the
    // requested count, the read length or the purge mask.
    struct Call {
        std::string name;
        FT_HANDLE handle = 0;
        std::uint32_t size = 0;  // byte count or length asked for
    };
    // Scripted status per call name. A name that is not in the map answers FT_OK, so a test that
    // assigns a one-entry map makes only that call fail.
    std::map<std::string, FT_STATUS> status;
    std::vector<std::string> serials{"FT1234A"};
    std::vector<std::string> descriptions{"MiniVortlex A"};
    std::vector<std::uint8_t> readData;       // what a read delivers
    // ~0u means no override is set. Any other value is reported as the read count whatever was
    // copied and whatever the status, so tests can script a library that over-claims or
    // under-claims.
    std::uint32_t readCountOverride = ~0u;    // count a read reports, when set
    // When false, EE_UARead leaves *bytesRead untouched, so the wrapper's earlier count must
    // survive.
    bool uaReportsCount = true;
    // Bytes EE_UARead fills, capped at the requested length, and the count it reports, which is
    // not capped. With 200 and a request of 150, 150 bytes are filled but 200 is reported.
    std::uint32_t uaCount = 150;
    // Copy of the buffer the last EE_UAWrite received, taken whatever the scripted status.
    std::vector<std::uint8_t> uaWritten;
    std::vector<Call> calls;

    // Logs the call before looking up its status, so failing calls are recorded too and last() can
    // check the handle they used.
    FT_STATUS st(const std::string& name, FT_HANDLE h = 0, std::uint32_t size = 0) {
        calls.push_back({name, h, size});
        auto it = status.find(name);
        return it == status.end() ? FT_OK : it->second;
    }
    // Searches from the newest entry backwards and returns the most recent call of that name, or
    // nullptr if there was none. The pointer refers into calls, so it is valid only until calls
    // next grows or is cleared.
    const Call* last(const std::string& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }

    // The count is set even when the scripted status is a failure.
    FT_STATUS ListDevicesCount(std::uint32_t* count) override {
        *count = static_cast<std::uint32_t>(descriptions.size());
        return st("ListDevicesCount");
    }
    // The status is checked before serials.at or descriptions.at, so a failing lookup with an
    // out-of-range index (7 in the tests) never throws.
    FT_STATUS ListDeviceByIndex(std::uint32_t index, ListField field, char* buf, std::size_t bufSize) override {
        const FT_STATUS s = st("ListDeviceByIndex");
        if (s != FT_OK) return s;
        const std::string& text = field == ListField::SerialNumber ? serials.at(index) : descriptions.at(index);
        // A text that fills the whole buffer gets no NUL. The wrapper must therefore cut at the
        // field length itself: the 19-character serial comes back as its first 16 characters.
        std::memset(buf, 'x', bufSize);  // what lies beyond the text must not leak into the result
        const std::size_t n = std::min(text.size(), bufSize);
        std::memcpy(buf, text.data(), n);
        if (n < bufSize) buf[n] = '\0';
        return s;
    }
    FT_STATUS CreateDeviceInfoList(std::uint32_t* count) override {
        *count = static_cast<std::uint32_t>(descriptions.size());
        return st("CreateDeviceInfoList");
    }
    // The copy lengths 8 and 14 include each string's terminator: "FT1234A" is 7 characters and
    // "MiniVortlex A" is 13. ftHandle 0x101 is what the test expects to find in DeviceHandle.
    FT_STATUS GetDeviceInfoDetail(std::uint32_t, FT_DEVICE_LIST_INFO_NODE* info) override {
        const FT_STATUS s = st("GetDeviceInfoDetail");
        if (s == FT_OK) {
            info->Flags = 1;
            info->DeviceType = 6;
            info->ID = 0x04036010;
            info->LocID = 0x2111;
            std::memcpy(info->SerialNumber, "FT1234A", 8);
            std::memcpy(info->Description, "MiniVortlex A", 14);
            info->ftHandle = 0x101;
        }
        return s;
    }
    FT_STATUS Open(std::uint32_t index, FT_HANDLE* handle) override {
        const FT_STATUS s = st("Open");
        // Handle is 0x100 plus the list index, so index 2 gives 0x102. A failed open leaves
        // *handle unwritten.
        if (s == FT_OK) *handle = 0x100 + index;
        return s;
    }
    FT_STATUS Close(FT_HANDLE h) override { return st("Close", h); }
    FT_STATUS ResetDevice(FT_HANDLE h) override { return st("ResetDevice", h); }
    FT_STATUS Purge(FT_HANDLE h, std::uint32_t mask) override { return st("Purge", h, mask); }
    FT_STATUS SetTimeouts(FT_HANDLE h, std::uint32_t, std::uint32_t) override { return st("SetTimeouts", h); }
    FT_STATUS SetLatencyTimer(FT_HANDLE h, std::uint8_t) override { return st("SetLatencyTimer", h); }
    FT_STATUS SetBitMode(FT_HANDLE h, std::uint8_t, std::uint8_t) override { return st("SetBitMode", h); }
    FT_STATUS SetUSBParameters(FT_HANDLE h, std::uint32_t, std::uint32_t) override { return st("SetUSBParameters", h); }
    // Logs the requested size, so a test can see the wrapper's clamp. For example,
    // ReadFTBufferA(2000) must reach here as 1024. At most the available readData is copied.
    FT_STATUS Read(FT_HANDLE h, void* buf, std::uint32_t n, std::uint32_t* bytesRead) override {
        const FT_STATUS s = st("Read", h, n);
        const std::uint32_t copy = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(readData.size()));
        if (copy > 0) std::memcpy(buf, readData.data(), copy);
        *bytesRead = readCountOverride != ~0u ? readCountOverride : copy;
        return s;
    }
    FT_STATUS Write(FT_HANDLE h, const void*, std::uint32_t n, std::uint32_t* written) override {
        const FT_STATUS s = st("Write", h, n);
        *written = s == FT_OK ? n : n / 2;
        return s;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE h, std::uint32_t* rx) override {
        *rx = 42;
        return st("GetQueueStatus", h);
    }
    FT_STATUS StopInTask(FT_HANDLE h) override { return st("StopInTask", h); }
    FT_STATUS RestartInTask(FT_HANDLE h) override { return st("RestartInTask", h); }
    FT_STATUS GetDriverVersion(FT_HANDLE h, std::uint32_t* v) override {
        *v = 0x020812;
        return st("GetDriverVersion", h);
    }
    FT_STATUS GetLibraryVersion(std::uint32_t* v) override {
        *v = 0x030215;
        return st("GetLibraryVersion");
    }
    FT_STATUS EE_UASize(FT_HANDLE h, std::uint32_t* size) override {
        *size = 176;
        return st("EE_UASize", h);
    }
    FT_STATUS EE_UARead(FT_HANDLE h, std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) override {
        const FT_STATUS s = st("EE_UARead", h, len);
        const std::uint32_t n = std::min(len, uaCount);
        for (std::uint32_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(i + 1);
        if (uaReportsCount) *bytesRead = uaCount;
        return s;
    }
    FT_STATUS EE_UAWrite(FT_HANDLE h, const std::uint8_t* buf, std::uint32_t len) override {
        uaWritten.assign(buf, buf + len);
        return st("EE_UAWrite", h, len);
    }
    FT_STATUS ReadEE(FT_HANDLE h, std::uint32_t offset, std::uint16_t* value) override {
        const FT_STATUS s = st("ReadEE", h, offset);
        if (s == FT_OK) *value = static_cast<std::uint16_t>(0xBE00 + offset);
        return s;
    }
};

// lib and sink are declared before unit, so they are constructed first and unit's references are
// bound to live objects.
struct Fixture : ::testing::Test {
    ScriptedLibrary lib;
    RecordingMessageSink sink;
    D2XXUnit2devices unit{lib, sink};

    // Opens A to D from list indices 0 to 3 (handles 0x100 to 0x103).
    void openAll() {
        ASSERT_EQ(unit.OpenFTDeviceA(0), FT_OK);
        ASSERT_EQ(unit.OpenFTDeviceB(1), FT_OK);
        ASSERT_EQ(unit.OpenFTDeviceC(2), FT_OK);
        ASSERT_EQ(unit.OpenFTDeviceD(3), FT_OK);
    }
};

using ChannelWrapper = Fixture;

// Covers each status from 1 to 17 against its exact text. Entries 8 and 9 have no dash after the
// label.
TEST_F(ChannelWrapper, StatusTextsFollowTheLabelAndAStatusAboveTheTableStillShowsAnError) {
    const std::vector<std::pair<FT_STATUS, std::string>> table = {
        {1, " - Invalid handle..."},          {2, " - Device not found..."},
        {3, " - Device not opened..."},       {4, " - General IO error..."},
        {5, " - Insufficient resources..."},  {6, " - Invalid parameter..."},
        {7, " - Invalid baud rate..."},       {8, " Device not opened for erase..."},
        {9, " Device not opened for write..."}, {10, " - Failed to write..."},
        {11, " - EEPROM read failed..."},     {12, " - EEPROM write failed..."},
        {13, " - EEPROM erase failed..."},    {14, " - EEPROM not present..."},
        {15, " - EEPROM not programmed..."},  {16, " - Invalid arguments..."},
        {17, " - Other error ..."},
    };
    // The sink is cleared each round, so exactly one message, of Error kind, is expected per
    // status.
    for (const auto& [status, text] : table) {
        sink.clear();
        unit.ShowFTStatus("FT_OpenA", status);
        ASSERT_EQ(sink.texts(), std::vector<std::string>{"FT_OpenA" + text}) << status;
        EXPECT_EQ(sink.entries()[0].kind, MessageKind::Error);
    }
    // Statuses past the table, 18 and 250, still produce one error. Its text starts with the label
    // (rfind at 0 tests the prefix) and contains the status number.
    for (FT_STATUS above : {18u, 250u}) {
        sink.clear();
        unit.ShowFTStatus("FT_Read B", above);
        const auto entries = sink.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].kind, MessageKind::Error);
        EXPECT_EQ(entries[0].text.rfind("FT_Read B", 0), 0u);
        EXPECT_GT(entries[0].text.size(), std::string("FT_Read B").size());
        EXPECT_NE(entries[0].text.find(std::to_string(above)), std::string::npos);
    }
}

// Each operation reaches the library with its own channel's handle and reports with its label.
TEST_F(ChannelWrapper, EveryOperationUsesItsChannelsHandleAndLabel) {
    openAll();
    struct Case {
        std::string call;
        FT_HANDLE handle;
        std::string label;
        std::function<void()> run;
    };
    // Named reference so every lambda captures the same unit.
    D2XXUnit2devices& u = unit;
    const std::vector<Case> cases = {
        {"Close", 0x100, "FT_CloseA", [&] { u.CloseFTDeviceA(); }},
        {"Close", 0x101, "FT_CloseB", [&] { u.CloseFTDeviceB(); }},
        {"Close", 0x102, "FT_CloseC", [&] { u.CloseFTDeviceC(); }},
        {"Read", 0x100, "FT_Read A", [&] { u.ReadFTBufferA(3); }},
        {"Read", 0x101, "FT_Read B", [&] { u.ReadFTBufferB(1316); }},
        {"Read", 0x102, "FT_Read C", [&] { u.ReadFTBufferC(3); }},
        {"Write", 0x100, "FT_Write A", [&] { u.WriteFTBufferA(4); }},
        {"Write", 0x102, "FT_Write C", [&] { u.WriteFTBufferC(4); }},
        {"ResetDevice", 0x100, "FT_ResetDeviceA", [&] { u.ResetFTDeviceA(); }},
        {"ResetDevice", 0x101, "FT_ResetDeviceB", [&] { u.ResetFTDeviceB(); }},
        {"ResetDevice", 0x102, "FT_ResetDeviceC", [&] { u.ResetFTDeviceC(); }},
        {"Purge", 0x100, "FT_Purge RX A", [&] { u.PurgeFTRxA(); }},
        {"Purge", 0x101, "FT_Purge TX B", [&] { u.PurgeFTTxB(); }},
        {"Purge", 0x102, "FT_Purge RX C", [&] { u.PurgeFTRxC(); }},
        {"Purge", 0x102, "FT_Purge TX C", [&] { u.PurgeFTTxC(); }},
        {"SetTimeouts", 0x101, "FT_SetTimeouts B", [&] { u.SetFTTimeoutsB(100, 100); }},
        {"SetTimeouts", 0x102, "FT_SetTimeouts C", [&] { u.SetFTTimeoutsC(0, 1000); }},
        {"GetQueueStatus", 0x100, "FT_GetQueueStatus A", [&] { u.GetFTQueueStatusA(); }},
        {"GetQueueStatus", 0x101, "FT_GetQueueStatus B", [&] { u.GetFTQueueStatusB(); }},
        {"GetQueueStatus", 0x103, "FT_GetQueueStatus D", [&] { u.GetFTQueueStatusD(); }},
        {"StopInTask", 0x101, "FT_StopInTask B", [&] { u.StopFTInTaskB(); }},
        {"RestartInTask", 0x101, "FT_RestartInTask B", [&] { u.RestartFTInTaskB(); }},
        {"SetLatencyTimer", 0x100, "FT_SetLatencyTimer A", [&] { u.SetFTLatencyTimerA(1); }},
        {"SetLatencyTimer", 0x102, "FT_SetLatencyTimer C", [&] { u.SetFTLatencyTimerC(1); }},
        {"SetBitMode", 0x100, "FT_SetBitMode A", [&] { u.SetFTBitModeA(0, 2); }},
        {"SetBitMode", 0x102, "FT_SetBitMode C", [&] { u.SetFTBitModeC(0, 2); }},
        {"SetUSBParameters", 0x100, "FT_SetUSBParameters A", [&] { u.SetFTUSBParametersA(64, 64); }},
        {"SetUSBParameters", 0x102, "FT_SetUSBParameters C", [&] { u.SetFTUSBParametersC(64, 64); }},
        {"GetDriverVersion", 0x100, "FT_GetDriverVersion", [&] { std::uint32_t v; u.GetFTDriverVersion(&v); }},
        {"EE_UASize", 0x100, "FT_EE_UASize ", [&] { u.GetFTUserAreaSize(); }},
        {"EE_UARead", 0x100, "FT_EE_UARead ", [&] { u.ReadFTUserArea(); }},
        {"EE_UAWrite", 0x100, "FT_EE_UAWrite ", [&] { u.WriteFTUserArea(); }},
    };
    for (const auto& c : cases) {
        // Replacing the whole map makes only this case's call fail, so a failure scripted for an
        // earlier case cannot leak in.
        lib.status = {{c.call, FT_IO_ERROR}};
        sink.clear();
        c.run();
        // The most recent call of that name is the one this case just made, because openAll and
        // earlier cases came before it.
        const auto* call = lib.last(c.call);
        ASSERT_NE(call, nullptr) << c.label;
        EXPECT_EQ(call->handle, c.handle) << c.label;
        // Labels of the user-area calls end in a space, so their messages carry two spaces before
        // the dash.
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.label + " - General IO error..."}) << c.label;
    }
    // The open of a channel that fails names the channel.
    lib.status = {{"Open", FT_DEVICE_NOT_FOUND}};
    sink.clear();
    EXPECT_EQ(unit.OpenFTDeviceC(5), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"FT_OpenC - Device not found..."});
    EXPECT_EQ(unit.handle(Channel::C), 0x102u) << "a failed open keeps the handle it had";
}

// Successful calls post nothing even with display on; with display off, failures still return
// their statuses.
TEST_F(ChannelWrapper, SuccessNeverShowsAndErrorDisplayOffShowsNothingButStillReturnsStatuses) {
    openAll();
    EXPECT_EQ(unit.PurgeFTRxB(), FT_OK);
    EXPECT_EQ(unit.GetFTDeviceCount(), FT_OK);
    EXPECT_TRUE(sink.texts().empty());

    unit.setErrorDisplay(false);
    lib.status = {{"Purge", FT_IO_ERROR}, {"ListDevicesCount", FT_OTHER_ERROR}, {"Open", FT_DEVICE_NOT_OPENED_FOR_WRITE},
                  {"Read", FT_IO_ERROR}, {"GetDeviceInfoDetail", FT_INVALID_HANDLE}};
    lib.readData = {1, 2, 3};
    EXPECT_EQ(unit.PurgeFTRxB(), FT_IO_ERROR);
    EXPECT_EQ(unit.GetFTDeviceCount(), FT_OTHER_ERROR);
    EXPECT_EQ(unit.OpenFTDeviceA(0), FT_DEVICE_NOT_OPENED_FOR_WRITE);
    // The read still returns the three bytes copied although the library failed; the failure is
    // kept per channel in lastReadStatus.
    EXPECT_EQ(unit.ReadFTBufferB(1316), 3u);
    EXPECT_EQ(unit.lastReadStatus(Channel::B), FT_IO_ERROR);
    EXPECT_EQ(unit.GetFTDeviceInfoDetail(0), FT_INVALID_HANDLE);
    EXPECT_TRUE(sink.texts().empty());

    unit.setErrorDisplay(true);
    // FT_OK passed straight to ShowFTStatus is silent, so success is filtered there and not only
    // in the callers.
    unit.ShowFTStatus("FT_OpenA", FT_OK);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(unit.OpenFTDeviceA(0), FT_DEVICE_NOT_OPENED_FOR_WRITE);
    // Status FT_DEVICE_NOT_OPENED_FOR_WRITE uses the table text without a dash, matching entry 9
    // of the first test.
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"FT_OpenA Device not opened for write..."});
}

// deviceString holds the result of the last successful lookup, whether serial or description.
TEST_F(ChannelWrapper, DeviceStringTakesTheLastLookupCutAtNulOrFieldLength) {
    const std::string desc64(64, 'D');
    lib.descriptions = {desc64, "USB <-> NIM tuner B"};
    lib.serials = {"SERIAL0123456789XYZ", "FT5X"};

    EXPECT_EQ(unit.GetFTDeviceDescription(0), FT_OK);
    // A 64-character description is kept whole although the scripted buffer gets no NUL after it.
    EXPECT_EQ(unit.deviceString(), desc64);
    EXPECT_EQ(unit.GetFTDeviceSerialNo(0), FT_OK);
    EXPECT_EQ(unit.deviceString(), "SERIAL0123456789");
    EXPECT_EQ(unit.GetFTDeviceSerialNo(1), FT_OK);
    EXPECT_EQ(unit.deviceString(), "FT5X");
    EXPECT_EQ(unit.GetFTDeviceDescription(1), FT_OK);
    EXPECT_EQ(unit.deviceString(), "USB <-> NIM tuner B");

    // A failed lookup leaves the string alone; the silent variant shows nothing.
    lib.status = {{"ListDeviceByIndex", FT_DEVICE_NOT_FOUND}};
    EXPECT_EQ(unit.GetFTDeviceSerialNo(7), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(unit.deviceString(), "USB <-> NIM tuner B");
    // The serial lookup reports with the label GetFTDeviceSerialNo, not an FT_ name.
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"GetFTDeviceSerialNo - Device not found..."});
    // The NoReport variant returns the failure without posting, which is why only two messages
    // accumulate.
    EXPECT_EQ(unit.GetFTDeviceDescriptionNoReport(7), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(unit.GetFTDeviceDescription(7), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(sink.texts().back(), "GetFTDeviceDescription - Device not found...");
    EXPECT_EQ(sink.texts().size(), 2u);
}

// A failing detail call must leave a zeroed record rather than the previous device's fields.
TEST_F(ChannelWrapper, DeviceInfoDetailIsClearedFirstAndFilledOnSuccess) {
    EXPECT_EQ(unit.GetFTDeviceInfoDetail(0), FT_OK);
    EXPECT_EQ(unit.deviceInfo().DeviceHandle, 0x101u);
    EXPECT_STREQ(unit.deviceInfo().Description, "MiniVortlex A");
    EXPECT_EQ(unit.deviceInfo().ID, 0x04036010u);

    lib.status = {{"GetDeviceInfoDetail", FT_DEVICE_NOT_FOUND}};
    EXPECT_EQ(unit.GetFTDeviceInfoDetail(1), FT_DEVICE_NOT_FOUND);
    // Zero handle, flags and an empty description prove the clearing happened before the library
    // call.
    EXPECT_EQ(unit.deviceInfo().DeviceHandle, 0u);
    EXPECT_EQ(unit.deviceInfo().Flags, 0u);
    EXPECT_EQ(unit.deviceInfo().Description[0], '\0');
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"FT_GetDeviceInfoListDetail - Device not found..."});
}

// Channel A reads at most 1024 bytes and channel B at most 1316, whatever is asked.
TEST_F(ChannelWrapper, ReadsNeverReturnMoreThanAskedOrThanTheBufferHolds) {
    openAll();
    lib.readData.assign(3000, 0x47);

    EXPECT_EQ(unit.ReadFTBufferA(2000), 1024u);
    EXPECT_EQ(lib.last("Read")->size, 1024u);
    EXPECT_EQ(unit.ReadFTBufferB(5000), 1316u);
    EXPECT_EQ(lib.last("Read")->size, 1316u);

    // A library that claims more than it was asked for, on success and after a failure.
    lib.readCountOverride = 4000;
    // The library over-claims 4000 for a request of 376; the wrapper reports the request.
    EXPECT_EQ(unit.ReadFTBufferB(376), 376u);
    lib.status = {{"Read", FT_IO_ERROR}};
    lib.readCountOverride = 9;
    // After a failure the count is still capped by the request: 9 claimed for 5 asked gives 5.
    EXPECT_EQ(unit.ReadFTBufferA(5), 5u);
    EXPECT_EQ(unit.lastReadStatus(Channel::A), FT_IO_ERROR);
    lib.readCountOverride = 2;
    EXPECT_EQ(unit.ReadFTBufferA(5), 2u) << "the count of a short failed read is the library's";

    // Writes: the count written, at most what was asked; channel A's status kept.
    lib.status = {{"Write", FT_IO_ERROR}};
    // The failed write returns the library's half count, 5 of 10, and channel A's status is kept
    // in lastIOStatus.
    EXPECT_EQ(unit.WriteFTBufferA(10), 5u);
    EXPECT_EQ(unit.lastIOStatus(), FT_IO_ERROR);
    lib.status.clear();
    constexpr std::uint32_t kBuffer = hw::D2XXUnit2devices::kCommandBufferSize;
    // A request 500 past the command buffer reaches the library as exactly kCommandBufferSize.
    EXPECT_EQ(unit.WriteFTBufferA(kBuffer + 500), kBuffer) << "never beyond the command buffer";
    EXPECT_EQ(lib.last("Write")->size, kBuffer);
    EXPECT_EQ(unit.lastIOStatus(), FT_OK);
}

TEST_F(ChannelWrapper, QueueStatusAndVersionsComeFromTheLibrary) {
    openAll();
    EXPECT_EQ(unit.GetFTQueueStatusB(), FT_OK);
    // Only channel B's count is updated; channel A's stays 0 because it was never queried.
    EXPECT_EQ(unit.queueCount(Channel::B), 42u);
    EXPECT_EQ(unit.queueCount(Channel::A), 0u);
    std::uint32_t driver = 0, library = 0;
    EXPECT_EQ(unit.GetFTDriverVersion(&driver), FT_OK);
    EXPECT_EQ(unit.GetFTLibraryVersion(&library), FT_OK);
    EXPECT_EQ(driver, 0x020812u);
    EXPECT_EQ(library, 0x030215u);
    lib.status = {{"GetLibraryVersion", FT_DEVICE_NOT_FOUND}};
    EXPECT_EQ(unit.GetFTLibraryVersion(&library), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"FT_GetLibraryVersion - Device not found..."});
}

TEST_F(ChannelWrapper, UserAreaReadAsksFor150AndKeepsTheCountTheLibraryReports) {
    openAll();
    // The size call stores the library's 176 in userAreaCount, the same field the read then
    // overwrites.
    ASSERT_EQ(unit.GetFTUserAreaSize(), FT_OK);
    EXPECT_EQ(unit.userAreaCount(), 176u);

    struct Case {
        FT_STATUS status;
        std::uint32_t libraryCount;
        bool reportsCount;
        std::uint32_t expectedCount;
    };
    // Cases run in order and each count depends on the one before. The fifth case's library leaves
    // the count alone, so the 48 from the fourth case stays.
    const std::vector<Case> cases = {
        {FT_OK, 150, true, 150},
        {FT_INVALID_PARAMETER, 48, true, 48},  // refused, but the count is still the library's
        {FT_OK, 150, true, 150},
        {FT_OK, 48, true, 48},                 // an older board's smaller area
        {FT_EEPROM_READ_FAILED, 0, false, 48}, // a count the library leaves alone stays
        {FT_OK, 200, true, 150},               // never more than the bytes asked for
    };
    for (const auto& c : cases) {
        lib.status = {{"EE_UARead", c.status}};
        lib.uaCount = c.libraryCount;
        lib.uaReportsCount = c.reportsCount;
        EXPECT_EQ(unit.ReadFTUserArea(), c.status);
        // Every read asks for 150 bytes on channel A's handle, whatever userAreaCount held before.
        EXPECT_EQ(lib.last("EE_UARead")->size, 150u);
        EXPECT_EQ(lib.last("EE_UARead")->handle, 0x100u);
        EXPECT_EQ(unit.userAreaCount(), c.expectedCount) << c.libraryCount;
    }
    lib.status.clear();
    lib.uaCount = 48;
    lib.uaReportsCount = true;
    // Pre-filling with 0xEE shows that the read writes only the bytes the library filled.
    unit.userAreaBuffer().fill(0xEE);
    ASSERT_EQ(unit.ReadFTUserArea(), FT_OK);
    EXPECT_EQ(unit.userAreaBuffer()[0], 1);
    EXPECT_EQ(unit.userAreaBuffer()[47], 48);
    // With uaCount 48 the library fills bytes 0 to 47 with 1 to 48, so byte 48 keeps 0xEE.
    EXPECT_EQ(unit.userAreaBuffer()[48], 0xEE);
}

TEST_F(ChannelWrapper, UserAreaWriteSendsTheBufferAndRefusesALengthBeyondIt) {
    openAll();
    for (std::size_t i = 0; i < unit.userAreaBuffer().size(); ++i) unit.userAreaBuffer()[i] = static_cast<std::uint8_t>(i);
    // 152 is accepted and 153 refused, so 152 bytes is the bound the wrapper enforces on the
    // user-area buffer.
    unit.setUserAreaCount(152);
    EXPECT_EQ(unit.WriteFTUserArea(), FT_OK);
    ASSERT_EQ(lib.uaWritten.size(), 152u);
    EXPECT_EQ(lib.uaWritten[151], 151);

    // Clearing the log makes a nullptr from last() mean this write never reached the library.
    lib.calls.clear();
    unit.setUserAreaCount(153);
    EXPECT_EQ(unit.WriteFTUserArea(), FT_INVALID_PARAMETER);
    EXPECT_EQ(lib.last("EE_UAWrite"), nullptr) << "nothing beyond the buffer reaches the library";
    // The refusal is posted under the EE_UAWrite label with FT_INVALID_PARAMETER, although the
    // library was never called.
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"FT_EE_UAWrite  - Invalid parameter..."});
}

// ReadEE returns 0xBE00 plus the offset, so offset 0x7F reads 0xBE7F.
TEST_F(ChannelWrapper, EepromWordReadIsSilentAndKeepsTheWordOnlyOnSuccess) {
    openAll();
    EXPECT_EQ(unit.ReadFTEEWord(0x7F), FT_OK);
    EXPECT_EQ(unit.eeWord(), 0xBE7Fu);
    EXPECT_EQ(lib.last("ReadEE")->handle, 0x100u);
    lib.status = {{"ReadEE", FT_EEPROM_READ_FAILED}};
    EXPECT_EQ(unit.ReadFTEEWord(3), FT_EEPROM_READ_FAILED);
    // The failed read at offset 3 leaves the previous word, and nothing is posted even though
    // display is on.
    EXPECT_EQ(unit.eeWord(), 0xBE7Fu);
    EXPECT_TRUE(sink.texts().empty());
}

}  // namespace
