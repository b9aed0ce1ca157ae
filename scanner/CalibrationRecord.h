// The reference-crystal calibration record in the box's EEPROM user area, as the scanner reads
// and writes it. Writing is the one place where a program changes the box's EEPROM, so every step
// is checked: the value must fit the record before the operator is asked, the area must have been
// read before it is rewritten, what was written is read back and compared, and a write that did
// not take is undone. The calibration in force changes only when the record read back is the one
// meant; otherwise the previous calibration stays.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/calibration/CalibrationReader.h"
#include "common/calibration/PpmRecord.h"
#include "common/settings/MemoLog.h"

namespace hw {
class D2XXUnit2devices;
}

namespace scanner {

// The user area, readable and writable.
class UserAreaStore : public vortle::calibration::UserAreaSource {
public:
    // Writes the bytes from the start of the user area; false when the write failed.
    virtual bool Write(const std::vector<std::uint8_t>& bytes) = 0;
};

// The user area of channel A through the channel wrapper's user-area buffer.
class FtdiUserAreaStore final : public UserAreaStore {
public:
    explicit FtdiUserAreaStore(hw::D2XXUnit2devices& channels) : channels_(channels), reader_(channels) {}
    std::optional<std::uint32_t> QuerySize() override { return reader_.QuerySize(); }
    std::optional<std::vector<std::uint8_t>> Read() override { return reader_.Read(); }
    // More bytes than the wrapper's buffer holds are refused, nothing written.
    bool Write(const std::vector<std::uint8_t>& bytes) override;

private:
    hw::D2XXUnit2devices& channels_;
    vortle::calibration::FtdiUserArea reader_;
};

// What became of a write of the calibration record.
enum class RecordWriteOutcome {
    Written,        // written, read back identical and decoded to the value meant
    OutOfRange,     // the record cannot hold the value: refused before the question
    Cancelled,      // the operator answered Cancel: nothing written
    AreaUnreadable, // the user area could not be read (or is too small): nothing written
    WriteFailed,    // the bridge reported a failed write
    ReadBackFailed, // the area read back could not be read or differs from what was written
};

struct RecordWriteResult {
    RecordWriteOutcome Outcome = RecordWriteOutcome::Cancelled;
    // The calibration in force afterwards: the value read back after a good write, else the one
    // in force before.
    double CalibrationPPM = 0;
    // After a write that did not take: the previous bytes of the area were written back and read
    // back identical.
    bool PreviousRestored = false;
};

// The line that says a calibration cannot be written in the record, and why; nothing when it can.
std::optional<std::string> NotWritableLine(double ppm);

class CalibrationRecordWriter {
public:
    // Answers the write question; true for OK.
    using Confirm = std::function<bool(const std::string& question)>;
    // Draws the scramble key of a write.
    using KeySource = std::function<vortle::calibration::RecordKey()>;

    // log: the memo scanMemo3. debugShown: the debug panel is shown (the reader's debug lines).
    CalibrationRecordWriter(UserAreaStore& area, vortle::MemoLog log, bool debugShown = false,
                            KeySource keys = vortle::calibration::DrawRecordKey)
        : area_(area), log_(std::move(log)), debugShown_(debugShown), keys_(std::move(keys)) {}

    // The calibration held by the box; nothing when it holds no valid record (a valid record may
    // well hold -1.00 ppm, so no number stands for "none").
    std::optional<double> ReadEEpromAndDecodPPM();

    // Writes `calibrationInForce` as the record after the operator confirmed it. `shownText` is
    // the calibration as its field shows it, for the question.
    RecordWriteResult scanWritePPMbtnClick(double calibrationInForce, const std::string& shownText,
                                           const Confirm& confirm);

    // Rewrites the whole user area: the record, then zeros. Logs every step in scanMemo3.
    struct AreaWrite {
        bool AreaRead = false;                  // the area was read first (and holds the record)
        bool WriteOk = false;                   // the bridge accepted the write
        std::vector<std::uint8_t> Previous;     // the area as read before
        std::vector<std::uint8_t> Wanted;       // what the write meant to store
        std::optional<std::vector<std::uint8_t>> ReadBack;  // the area read after the write
    };
    AreaWrite writePPMcodeEEprom(const vortle::calibration::RecordBytes& record);

    // Clears the user area: every byte 0 but bytes 64 to 67, which keep what they held (the area
    // is read first; nothing is written when it cannot be). Checked as a record write: read back
    // and compared, the previous bytes written back when the clearing did not take.
    struct AreaClear {
        bool AreaRead = false;
        bool Cleared = false;           // written and read back as meant
        bool PreviousRestored = false;  // after a clearing that did not take
    };
    AreaClear ClearUserArea();

    // The question asked before a write.
    static std::string Question(const std::string& shownText);

private:
    void log(const std::string& line) { vortle::LogTo(log_, line); }
    std::string bytesLine(const std::vector<std::uint8_t>& bytes) const;
    // Writes w.Wanted, logs how the bridge took it and reads the area back into w.
    void writeWanted(AreaWrite& w);
    bool restore(const AreaWrite& w);

    UserAreaStore& area_;
    vortle::MemoLog log_;
    bool debugShown_;
    KeySource keys_;
};

}  // namespace scanner

namespace scanner {

// The diagnostic dumps of the bridge's EEPROM ("ReadEEprom128", "ReadEEprom256"): the user area
// read twice, then the EEPROM word by word, whole and zone by zone. A word that cannot be read is
// left out.
struct EepromDumpLogs {
    vortle::MemoLog memo3;  // scanMemo3
    vortle::MemoLog memo1;  // ScanMemo1
};
using EepromWordSource = std::function<std::optional<std::uint16_t>(std::uint32_t word)>;
enum class EepromDumpKind { Bytes128, Bytes256 };
void DumpEeprom(EepromDumpKind kind, vortle::calibration::UserAreaSource& area, const EepromWordSource& words,
                const EepromDumpLogs& logs);

}  // namespace scanner
