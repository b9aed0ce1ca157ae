/*
 * Reads the calibration record from the bridge's EEPROM user area and chooses the calibration in
 * force. FtdiUserArea turns the wrapper's status codes into empty optionals. ReadEEpromAndDecodPPM
 * queries, reads and decodes the area while logging through a program's RecordReadTexts.
 * ChooseCalibration then prefers that record over the Calibration_ppm setting, and
 * SayRefusedSetting reports a setting it had to replace with 0.
 */
#include "common/calibration/CalibrationReader.h"

#include <algorithm>
#include <span>

#include "common/calibration/PpmRecord.h"
#include "common/settings/Numbers.h"
#include "hwaccess/D2XXUnit2devices.h"

namespace vortle::calibration {

std::optional<std::uint32_t> FtdiUserArea::QuerySize() {
    // Any non-zero status is a failure; only status 0 yields the count.
    if (channels_.GetFTUserAreaSize() != 0) return std::nullopt;
    return channels_.userAreaCount();
}

std::optional<std::vector<std::uint8_t>> FtdiUserArea::Read() {
    if (channels_.ReadFTUserArea() != 0) return std::nullopt;
    const auto& buffer = channels_.userAreaBuffer();
    // The copy is bounded by both the reported count and the buffer's size, so a count larger than
    // the buffer still stays within the buffer.
    const std::size_t n = std::min<std::size_t>(channels_.userAreaCount(), buffer.size());
    return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

const RecordReadTexts& ReceiverRecordTexts() {
    // Each table is built once, on its first call, and returned by reference. The receiver logs no
    // size-read line and no decode banner, and it adds star lines after both a missing record and
    // a value; the scanner adds neither.
    static const RecordReadTexts t{
        "Eeprom user Size: ", "", {}, "not enough EEprom memory", "no PPM value in EEprom", true,
        "PPM calibration set to: ", true};
    return t;
}

const RecordReadTexts& ScannerRecordTexts() {
    static const RecordReadTexts t{
        "user Size: ", "user Size read: ", {StarLine(), "****  Red and decode Eeprom   *******"},
        "not enough EEprom memory", "bad PPM value written in EEprom", false, "calibration read: ", false};
    return t;
}

std::string StarLine() { return std::string(46, '*'); }

std::optional<double> ReadEEpromAndDecodPPM(UserAreaSource& area, const RecordReadTexts& texts,
                                            bool debugPanelVisible, const MemoLog& log) {
    auto debug = [&](const std::string& line) {
        if (debugPanelVisible && !line.empty()) LogTo(log, line);
    };
    // A failed size query is logged as 0. The size check below uses the bytes actually read, not
    // this queried size.
    const std::uint32_t queried = area.QuerySize().value_or(0);
    if (!texts.sizePrefix.empty()) {
        debug(texts.sizePrefix + std::to_string(queried));
        debug(StarLine());
    }
    std::vector<std::uint8_t> bytes;  // empty after a failed read: the size counts as 0
    if (auto read = area.Read()) {
        bytes = std::move(*read);
        if (!texts.sizeReadPrefix.empty()) debug(texts.sizeReadPrefix + std::to_string(bytes.size()));
    }
    // A failed read leaves bytes empty, so it logs the same notEnough line as an area that is too
    // short.
    if (bytes.size() < kMinimumUserAreaSize) {
        LogTo(log, texts.notEnough);
        return std::nullopt;
    }
    for (const auto& line : texts.decodeBanner) debug(line);
    const auto ppm = DecodePPMRecord(std::span<const std::uint8_t>(bytes));
    if (!ppm) {
        LogTo(log, texts.noRecord);
        if (texts.starLineAfterNoRecord) LogTo(log, StarLine());
        return std::nullopt;
    }
    // Two decimals are shown, so a record of 1.5 is logged as the prefix followed by "1.50".
    debug(texts.valuePrefix + settings::FormatFixed(*ppm, 2));
    if (texts.starLineAfterValue) LogTo(log, StarLine());
    return ppm;
}

CalibrationChoice ChooseCalibration(std::optional<double> record, std::string_view settingText,
                                    const std::string& unreadableLine, const MemoLog& log) {
    CalibrationChoice c;
    if (record) {
        c.ppm = *record;
        c.fromRecord = true;
        c.display = settings::FormatFixed(c.ppm, 2) + " (e)";
        return c;
    }
    // The setting is reached only without a record. With the limit of 1000, "12.5" displays "12.50
    // (i)", while "2000" or an unreadable text logs unreadableLine and displays "0.00 (i)".
    if (auto v = settings::ParseDecimalWithin(settingText, -kSettingPpmLimit, kSettingPpmLimit)) {
        c.ppm = *v;
    } else {
        LogTo(log, unreadableLine);
        c.ppm = 0;
        c.settingRefused = true;
    }
    c.display = settings::FormatFixed(c.ppm, 2) + " (i)";
    return c;
}

void SayRefusedSetting(const CalibrationChoice& choice, std::string_view settingText, const settings::FileValues& file) {
    if (!choice.settingRefused) return;
    // The limit is shown with no decimals, giving the range "-1000 to 1000", and the used value is
    // formatted the same way as "0".
    const std::string limit = settings::FormatFixed(kSettingPpmLimit, 0);
    file.Say("Calibration_ppm", settingText, "calibration in ppm (-" + limit + " to " + limit + ")",
             settings::Used(settings::FormatFixed(choice.ppm, 0)));
}

}  // namespace vortle::calibration
