// The forms in which the programs' register access differs. The receiver and the scanner read and
// write the same registers; where the scanner transfers them otherwise, converts or rounds them
// otherwise, or keeps another limit, the operation takes the form as a parameter whose default is
// the receiver's. kScannerRegisters holds the scanner's forms, as the tuning's ProgramVariant
// holds the scanner's tuning steps.
#pragma once

#include <cstdint>
#include <optional>

namespace hw {

// How a register pair (or a run of three or four, high byte first) is read: in one transfer, or
// one register at a time in address order.
enum class PairRead { OneTransfer, TwoSingleReads };

// In which order the three bytes of an error counter are read: ERRCNTx2, ERRCNTx0, ERRCNTx1 for
// both counters, or the first counter in address order (2, 1, 0) and the second as before.
enum class ErrorCounterOrder { HighLowMiddle, FirstInAddressOrder };

// The timing deviation from the symbol rate R and the signed TMGREG value T (0 counts as 1):
// nearest((R div (2^24 div T)) / 32) with the integer quotient, nearest(R / (2^24 div T) / 32)
// with the real one, or nearest(R x T / 2^29).
enum class TimingDeviationForm { IntegerStep, RealStep, Product };

// How a symbol-rate reading is taken: the SFR and TMGREG runs read one register at a time or each
// in one transfer, and the deviation's form.
struct SymbolRateReading {
    PairRead reads = PairRead::TwoSingleReads;
    TimingDeviationForm deviation = TimingDeviationForm::IntegerStep;
};

// The symbol-rate search window of the STV0910: the lower limit's floor at a master clock of
// 100 MHz or less (S/s; 65000 above), and the rates below which SFRINIT and the limits SFRUP and
// SFRLOW take the finer conversion (rate x 512 / (clock >> 7) instead of rate x 64 / (clock >> 10)).
struct SymbolRateWindowForm {
    std::uint32_t slowClockFloor = 22000;
    std::uint64_t initFinerBelow = 6000001;
    std::uint64_t limitsFinerBelow = 6000001;
};

// The stream output clock: whether TSDIVN is read also when TSSPEED is 0, and the master clock the
// output clock derives from when it is fixed rather than the NIM's.
struct StreamClockForm {
    bool dividerAlwaysRead = false;
    std::optional<std::uint32_t> fixedMasterClock;
};

struct RegisterForms {
    PairRead pairs = PairRead::OneTransfer;
    ErrorCounterOrder errorCounters = ErrorCounterOrder::HighLowMiddle;
    SymbolRateReading symbolRate;
    SymbolRateWindowForm window;
    StreamClockForm streamClock;
};

inline constexpr RegisterForms kScannerRegisters{
    .pairs = PairRead::TwoSingleReads,
    .errorCounters = ErrorCounterOrder::FirstInAddressOrder,
    .symbolRate = {PairRead::TwoSingleReads, TimingDeviationForm::RealStep},
    .window = {32000, 6000008, 6000001},
    // Four times the STV0910's normal master clock: 540 MHz.
    .streamClock = {true, 135000000},
};

}  // namespace hw
