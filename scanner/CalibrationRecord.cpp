#include "scanner/CalibrationRecord.h"

#include <algorithm>
#include <cstdio>

#include "common/settings/Numbers.h"
#include "hwaccess/D2XXUnit2devices.h"

namespace scanner {

namespace cal = vortle::calibration;

bool FtdiUserAreaStore::Write(const std::vector<std::uint8_t>& bytes) {
    // The wrapper writes its buffer: never more than the part a read fills.
    if (bytes.size() > hw::D2XXUnit2devices::kUserAreaReadSize) return false;
    auto& buffer = channels_.userAreaBuffer();
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(bytes.size()), buffer.end(), std::uint8_t{0});
    channels_.setUserAreaCount(static_cast<std::uint32_t>(bytes.size()));
    return channels_.WriteFTUserArea() == 0;
}

std::string CalibrationRecordWriter::Question(const std::string& shownText) {
    return "Are you sure that you want to write " + shownText + " in MiniVortlex Eeprom?";
}

std::optional<double> CalibrationRecordWriter::ReadEEpromAndDecodPPM() {
    return cal::ReadEEpromAndDecodPPM(area_, cal::ScannerRecordTexts(), debugShown_, log_);
}

std::string CalibrationRecordWriter::bytesLine(const std::vector<std::uint8_t>& bytes) const {
    std::string line;
    for (std::uint8_t b : bytes) line += std::to_string(b) + " ";
    return line;
}

CalibrationRecordWriter::AreaWrite CalibrationRecordWriter::writePPMcodeEEprom(const cal::RecordBytes& record) {
    AreaWrite w;
    log("user Size: " + std::to_string(area_.QuerySize().value_or(0)));
    log(cal::StarLine());
    const auto before = area_.Read();
    if (!before) {
        // The write fills the whole area, whose size and contents only a read gives.
        log("EEprom user area not read: nothing written");
        log(cal::StarLine());
        return w;
    }
    w.Previous = *before;
    log("user Size read: " + std::to_string(w.Previous.size()));
    log(bytesLine(w.Previous));
    log(cal::StarLine());
    if (w.Previous.size() < cal::kRecordSize) {
        log("not enough EEprom memory: nothing written");
        log(cal::StarLine());
        return w;
    }
    w.AreaRead = true;
    w.Wanted.assign(w.Previous.size(), 0);
    std::copy(record.begin(), record.end(), w.Wanted.begin());

    char line[96];
    w.WriteOk = area_.Write(w.Wanted);
    if (w.WriteOk)
        std::snprintf(line, sizeof line, "%d values written in EEprom", static_cast<int>(w.Wanted.size()));
    else
        std::snprintf(line, sizeof line, "ERROR writting %d values in EEprom ", static_cast<int>(w.Wanted.size()));
    log(line);
    log(cal::StarLine());
    w.ReadBack = area_.Read();
    log(cal::StarLine());
    return w;
}

bool CalibrationRecordWriter::restore(const AreaWrite& w) {
    if (w.ReadBack && *w.ReadBack == w.Previous) return true;  // the area was never changed
    const bool written = area_.Write(w.Previous);
    const auto again = written ? area_.Read() : std::nullopt;
    const bool ok = again && *again == w.Previous;
    log(ok ? "previous EEprom user area written back" : "ERROR writing back the previous EEprom user area");
    return ok;
}

RecordWriteResult CalibrationRecordWriter::scanWritePPMbtnClick(double calibrationInForce, const std::string& shownText,
                                                              const Confirm& confirm) {
    RecordWriteResult r;
    r.CalibrationPPM = calibrationInForce;
    const auto hundredths = cal::CalibrationToHundredths(calibrationInForce);
    const auto record = hundredths ? cal::EncodePPMRecord(calibrationInForce, keys_()) : std::nullopt;
    if (!record) {
        log("calibration " + vortle::settings::FormatFixed(calibrationInForce, 2) +
            " ppm cannot be written in EEprom (-9.99 to 99.99 ppm)");
        r.Outcome = RecordWriteOutcome::OutOfRange;
        return r;
    }
    if (!confirm || !confirm(Question(shownText))) {
        r.Outcome = RecordWriteOutcome::Cancelled;
        return r;
    }
    log("we write EEprom");
    const AreaWrite w = writePPMcodeEEprom(*record);
    if (!w.AreaRead) {
        r.Outcome = RecordWriteOutcome::AreaUnreadable;
        return r;
    }
    if (w.WriteOk && w.ReadBack && *w.ReadBack == w.Wanted) {
        const auto back = ReadEEpromAndDecodPPM();
        if (back && cal::CalibrationToHundredths(*back) == hundredths) {
            r.Outcome = RecordWriteOutcome::Written;
            r.CalibrationPPM = *back;
            return r;
        }
    }
    r.Outcome = w.WriteOk ? RecordWriteOutcome::ReadBackFailed : RecordWriteOutcome::WriteFailed;
    log(std::string(w.WriteOk ? "EEprom read back differs from what was written" : "EEprom not written") +
        ": calibration kept at " + vortle::settings::FormatFixed(calibrationInForce, 2));
    r.PreviousRestored = restore(w);
    return r;
}

}  // namespace scanner
