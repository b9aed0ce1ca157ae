/*
 * Carries out the scanner's reads and writes of the calibration record in the box's EEPROM user
 * area, and its diagnostic EEPROM dumps. FtdiUserAreaStore writes through the channel wrapper's
 * user-area buffer. CalibrationRecordWriter checks that the value fits the record, asks the
 * operator, then reads the whole area and rewrites it as the record followed by zeros. It reads
 * the area back, compares it and decodes it, and on any failure writes the previous bytes back
 * through restore. ClearUserArea uses the same writeWanted and restore steps. Every step is logged
 * through the writer's MemoLog; DumpEeprom logs to two memos.
 */
#include "scanner/CalibrationRecord.h"

#include <algorithm>
#include <cstdio>

#include "common/settings/Numbers.h"
#include "hwaccess/D2XXUnit2devices.h"

namespace scanner {

namespace cal = vortle::calibration;

// Copies the bytes into the wrapper's buffer, sets the wrapper's count to their number and asks
// the wrapper to write; a refused size leaves the buffer untouched.
bool FtdiUserAreaStore::Write(const std::vector<std::uint8_t>& bytes) {
    // The wrapper writes its buffer: never more than the part a read fills.
    if (bytes.size() > hw::D2XXUnit2devices::kUserAreaReadSize) return false;
    auto& buffer = channels_.userAreaBuffer();
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    // The rest of the buffer is zeroed so it holds no leftover from an earlier read or write.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(bytes.size()), buffer.end(), std::uint8_t{0});
    channels_.setUserAreaCount(static_cast<std::uint32_t>(bytes.size()));
    // A status of 0 from the wrapper counts as a good write; any other value counts as a failed
    // one.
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

// The whole area is rewritten, so its size and previous contents come from a read first. Both
// early returns leave AreaRead false, which scanWritePPMbtnClick reports as AreaUnreadable.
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
    // Wanted is as long as the area read: for an area of n bytes, the record fills the first
    // kRecordSize bytes and the remaining n - kRecordSize bytes are 0.
    w.Wanted.assign(w.Previous.size(), 0);
    std::copy(record.begin(), record.end(), w.Wanted.begin());

    writeWanted(w);
    log(cal::StarLine());
    return w;
}

// The area is read back even after a failed write, so restore can see whether it was left
// unchanged.
void CalibrationRecordWriter::writeWanted(AreaWrite& w) {
    char line[96];
    w.WriteOk = area_.Write(w.Wanted);
    if (w.WriteOk)
        std::snprintf(line, sizeof line, "%d values written in EEprom", static_cast<int>(w.Wanted.size()));
    else
        std::snprintf(line, sizeof line, "ERROR writting %d values in EEprom ", static_cast<int>(w.Wanted.size()));
    log(line);
    log(cal::StarLine());
    w.ReadBack = area_.Read();
}

bool CalibrationRecordWriter::restore(const AreaWrite& w) {
    // A read-back equal to Previous needs no rewrite. An absent read-back is treated as changed,
    // and the previous bytes are written again.
    if (w.ReadBack && *w.ReadBack == w.Previous) return true;  // the area was never changed
    if (!area_.Write(w.Previous)) {
        log("ERROR writing back the previous EEprom user area");
        return false;
    }
    // Written back: what follows only says whether that could be checked.
    const auto again = area_.Read();
    if (!again) {
        log("previous EEprom user area written back, but it could not be read back to check it");
        return false;
    }
    if (*again != w.Previous) {
        log("previous EEprom user area written back, but it reads back different");
        return false;
    }
    log("previous EEprom user area written back");
    return true;
}

// Uses the same write, read-back and restore steps as a record write. Cleared is set only when the
// bridge accepted the write and the area reads back exactly as meant.
CalibrationRecordWriter::AreaClear CalibrationRecordWriter::ClearUserArea() {
    AreaClear r;
    if (const auto size = area_.QuerySize()) log("we are going to clear the user Size: " + std::to_string(*size));
    AreaWrite w;
    const auto before = area_.Read();
    if (!before) {
        log("EEprom user area not read: nothing cleared");
        return r;
    }
    r.AreaRead = true;
    w.Previous = *before;
    // Starting from the bytes read keeps bytes 64 to 67 as they were. In a 128-byte area the other
    // 124 bytes become 0; an area of 64 bytes or fewer becomes all zeros.
    w.Wanted = w.Previous;
    // Bytes 64 to 67 are not the calibration's: they stay as they are.
    for (std::size_t i = 0; i < w.Wanted.size(); ++i)
        if (i < 64 || i > 67) w.Wanted[i] = 0;
    writeWanted(w);
    if (w.WriteOk && w.ReadBack && *w.ReadBack == w.Wanted) {
        log("effacement User Erea (sauf addresse 64 à 67) dans EEprom faite");
        r.Cleared = true;
        return r;
    }
    log("EEprom user area not cleared");
    r.PreviousRestored = restore(w);
    return r;
}

// Returns nothing whenever CalibrationToHundredths accepts the value, so it agrees with the range
// test in scanWritePPMbtnClick.
std::optional<std::string> NotWritableLine(double ppm) {
    if (cal::CalibrationToHundredths(ppm)) return std::nullopt;
    return "calibration " + vortle::settings::FormatFixed(ppm, 2) + " ppm cannot be written in EEprom (-9.99 to 99.99 ppm)";
}

// Steps in order: range and encoding, then the question, then the read and write of the area, then
// the read-back and decode. CalibrationPPM only changes to the decoded value on a Written outcome.
RecordWriteResult CalibrationRecordWriter::scanWritePPMbtnClick(double calibrationInForce, const std::string& shownText,
                                                              const Confirm& confirm) {
    RecordWriteResult r;
    r.CalibrationPPM = calibrationInForce;
    const auto hundredths = cal::CalibrationToHundredths(calibrationInForce);
    // A scramble key is drawn only for a value in range.
    const auto record = hundredths ? cal::EncodePPMRecord(calibrationInForce, keys_()) : std::nullopt;
    if (!record) {
        // When the value is in range but encoding fails, NotWritableLine gives nothing, so an
        // empty line is logged and the outcome is still OutOfRange.
        log(NotWritableLine(calibrationInForce).value_or(""));
        r.Outcome = RecordWriteOutcome::OutOfRange;
        return r;
    }
    // A missing confirm function counts as Cancel, so nothing is written without an answer.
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
        // The values are compared in hundredths, not as doubles. For example, 1.234 written and
        // 1.23 decoded both give 123, so the write counts as good.
        if (back && cal::CalibrationToHundredths(*back) == hundredths) {
            r.Outcome = RecordWriteOutcome::Written;
            r.CalibrationPPM = *back;
            return r;
        }
    }
    // ReadBackFailed also covers an area that read back identical but decoded to another value or
    // to none.
    r.Outcome = w.WriteOk ? RecordWriteOutcome::ReadBackFailed : RecordWriteOutcome::WriteFailed;
    log(std::string(w.WriteOk ? "EEprom read back differs from what was written" : "EEprom not written") +
        ": calibration kept at " + vortle::settings::FormatFixed(calibrationInForce, 2));
    r.PreviousRestored = restore(w);
    return r;
}

}  // namespace scanner

namespace scanner {

// The user area is read twice and logged both times; the second read's size also goes to memo1.
// The EEPROM is then logged word by word: 64 words for Bytes128, 128 for Bytes256.
void DumpEeprom(EepromDumpKind kind, cal::UserAreaSource& area, const EepromWordSource& words,
                const EepromDumpLogs& logs) {
    const bool big = kind == EepromDumpKind::Bytes256;
    auto log3 = [&](const std::string& s) { vortle::LogTo(logs.memo3, s); };
    auto areaBytes = [&](const std::vector<std::uint8_t>& bytes) {
        std::string line;
        char buf[16];
        for (std::uint8_t b : bytes) {
            // Bytes256 logs area bytes in decimal; Bytes128 logs them as two-digit hex behind a
            // dollar sign.
            if (big)
                std::snprintf(buf, sizeof buf, "%d ", b);
            else
                std::snprintf(buf, sizeof buf, " $%.2x ", b);
            line += buf;
        }
        return line;
    };
    // Words first..last (an empty range, or words below 0, give nothing) as high and low byte.
    auto wordLine = [&](std::int64_t first, std::int64_t last, bool hex) {
        std::string line;
        char buf[16];
        for (std::int64_t w = std::max<std::int64_t>(first, 0); w <= last; ++w) {
            // Without a word source, or for a word it cannot read, nothing is added.
            const auto v = words ? words(static_cast<std::uint32_t>(w)) : std::nullopt;
            if (!v) continue;
            const int hi = *v >> 8, lo = *v & 0xFF;
            std::snprintf(buf, sizeof buf, hex ? "%.2x %.2x " : "%d %d ", hi, lo);
            line += buf;
        }
        return line;
    };
    auto zone = [&](const std::string& title, std::int64_t first, std::int64_t last) {
        log3(title);
        log3(wordLine(first, last, false));
        log3("");
    };

    // A failed size query gives u = 0, which also shapes the zone bounds below.
    const std::int64_t u = area.QuerySize().value_or(0);
    const std::string us = std::to_string(u);
    log3("user Size: " + us);
    log3(cal::StarLine());
    if (const auto bytes = area.Read()) {
        log3("user Size read: " + std::to_string(bytes->size()));
        log3(areaBytes(*bytes));
    }
    log3(cal::StarLine());
    log3("on va relire en une seule fois ce qui a été écrit dans " + us + " user data dispo");
    log3(big ? " essais de lecture des " + us + " user data de l'eeprom"
             : " essais de lecture en 1 fois des " + us + " user data de l'eeprom");
    if (const auto bytes = area.Read()) {
        vortle::LogTo(logs.memo1, "user Size: " + std::to_string(bytes->size()));
        log3("Lecture du paquet des " + std::to_string(bytes->size()) + " valeurs user en une fois faite :");
        log3(areaBytes(*bytes));
    }
    if (big) {
        log3("on va maintenant lire les 256 octets de l'EEprom en 64 fois");
        log3("Lecture en HEXA de 128 words soit 256 valeurs :");
        log3(wordLine(0, 127, true));
        log3("");
        log3("on va relire les 256 Octets de l'EEprom par zône:");
        zone("Lecture de l'entête de 26 octets:", 0, 12);
        zone("Lecture du premier bloc dispo faisant 128 octets:", 13, 76);
        // For u = 176: half = 24, the description zone is words 77 to 102 (52 bytes, the 228 - u
        // shown) and the second block is words 103 to 126 (48 bytes, u - 128).
        const std::int64_t half = (u - 128) / 2;
        zone("Lecture de la zone de description de " + std::to_string(228 - u) + " octets:", 77, 126 - half);
        zone("Lecture du 2eme bloc dispo de " + std::to_string(u - 128) + " octets:", 127 - half, 126);
        zone("Lecture de la fin de l'eeprom de 2 octets(CRC?):", 127, 127);
        log3("*******FIN des 128 lectures de word ***************");
    } else {
        log3("on va maintenant lire les 128 octes en 64 fois");
        log3("Lecture de 64 words soit 128 valeurs par 2:");
        log3(wordLine(0, 63, false));
        log3("");
        log3("on va relire les 128 de l'EEprom par zône:");
        zone("Lecture de l'entête de 26 octets:", 0, 12);
        // For u = 24: the description zone is words 13 to 50 (76 bytes, the 100 - u shown) and the
        // only block is words 51 to 62 (24 bytes).
        zone("Lecture de la zone de description de " + std::to_string(100 - u) + " octets:", 13, 62 - u / 2);
        zone("Lecture du seul bloc dispo de " + us + " octets:", 63 - u / 2, 62);
        zone("Lecture de la fin de l'eeprom de 2 octets(CRC?):", 63, 63);
        log3("*******FIN des 64 lectures de word ***************");
    }
}

}  // namespace scanner
