// Reading the calibration record from the box and choosing the calibration in force: the record
// in the EEPROM user area wins; without one, the setting Calibration_ppm is used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/BadValues.h"
#include "common/settings/MemoLog.h"

namespace hw {
class D2XXUnit2devices;
}

namespace vortle::calibration {

// The EEPROM user area of the box's bridge.
class UserAreaSource {
public:
    virtual ~UserAreaSource() = default;
    // The size of the user area in bytes; nothing when the query fails.
    virtual std::optional<std::uint32_t> QuerySize() = 0;
    // The bytes of the user area as read (as many as the read reported); nothing when it fails.
    virtual std::optional<std::vector<std::uint8_t>> Read() = 0;
};

// The user area of channel A through the channel wrapper.
class FtdiUserArea final : public UserAreaSource {
public:
    explicit FtdiUserArea(hw::D2XXUnit2devices& channels) : channels_(channels) {}
    std::optional<std::uint32_t> QuerySize() override;
    std::optional<std::vector<std::uint8_t>> Read() override;

private:
    hw::D2XXUnit2devices& channels_;
};

// A user area that can be read ahead: readAhead() reads the box now (on the thread that may make
// USB transfers), and the next reader is answered from that, with no transfer; forget() drops it,
// so a reader after that reads the box again.
class ReadAheadUserArea final : public UserAreaSource {
public:
    explicit ReadAheadUserArea(std::unique_ptr<UserAreaSource> area) : area_(std::move(area)) {}
    std::optional<std::uint32_t> QuerySize() override { return ahead_ ? size_ : area_->QuerySize(); }
    std::optional<std::vector<std::uint8_t>> Read() override { return ahead_ ? bytes_ : area_->Read(); }
    // Queried and read in the order a reader does.
    void readAhead() {
        size_ = area_->QuerySize();
        bytes_ = area_->Read();
        ahead_ = true;
    }
    void forget() {
        ahead_ = false;
        size_.reset();
        bytes_.reset();
    }

private:
    std::unique_ptr<UserAreaSource> area_;
    bool ahead_ = false;
    std::optional<std::uint32_t> size_;
    std::optional<std::vector<std::uint8_t>> bytes_;
};

// The log lines of a program's record reader. An empty text logs nothing.
struct RecordReadTexts {
    std::string sizePrefix;       // debug: prefix + size, then the star line
    std::string sizeReadPrefix;   // debug: after a successful read, prefix + size
    std::vector<std::string> decodeBanner;  // debug: lines before decoding
    std::string notEnough;        // area unreadable or below 12 bytes
    std::string noRecord;         // no valid record
    bool starLineAfterNoRecord = false;
    std::string valuePrefix;      // debug: prefix + "%2.2f"
    bool starLineAfterValue = false;
};
const RecordReadTexts& ReceiverRecordTexts();
const RecordReadTexts& ScannerRecordTexts();

// A line of 46 '*', as the readers log it.
std::string StarLine();

// Reads the user area and decodes the record: the calibration in ppm, or nothing when the box holds
// no usable record (the caller then uses its setting). Lines marked "debug" above are logged only
// with the debug panel shown.
std::optional<double> ReadEEpromAndDecodPPM(UserAreaSource& area, const RecordReadTexts& texts,
                                            bool debugPanelVisible, const MemoLog& log);

// The calibration in force and how the window shows it.
struct CalibrationChoice {
    double ppm = 0;
    bool fromRecord = false;
    bool settingRefused = false;  // no record, and the setting could not be used
    std::string display;  // "%2.2f (e)" from the record, "%2.2f (i)" from the setting
};

// The largest crystal error in ppm that a setting may give; a crystal so far off would not
// receive anything, and larger numbers would only push the tuning arithmetic out of range.
inline constexpr double kSettingPpmLimit = 1000.0;

// The record wins whatever the setting holds. Without a record the setting is read as a decimal
// number within +-kSettingPpmLimit; an unreadable or out-of-range setting logs unreadableLine and
// gives 0.
CalibrationChoice ChooseCalibration(std::optional<double> record, std::string_view settingText,
                                    const std::string& unreadableLine, const MemoLog& log);
// After unreadableLine, a refused setting is said with its value and the 0 used.
void SayRefusedSetting(const CalibrationChoice& choice, std::string_view settingText, const settings::FileValues& file);

}  // namespace vortle::calibration
