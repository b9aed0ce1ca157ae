// Arithmetic of a tuning request: the typed frequency and LNB offset, the intermediate frequency,
// the tuner pre-offset for narrow signals, the reference-crystal correction and the NIM's tuner
// limits. Shared by the receiver and the scanner's receive path; ProgramVariant carries what
// differs between the two.
//
// Frequencies in kHz, the pre-offset in Hz. Everything is computed in 64 bits: a frequency that
// would go negative is refused, never wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hwaccess/nim/NimProfile.h"

namespace hw {
class TunerOps;
}

namespace vortle::tuning {

// What the receiver's and the scanner's versions of the same steps do differently.
struct ProgramVariant {
    // Pre-offset of 1500 Hz per kS/s at or below 100 kS/s (NIM types 2 and up).
    bool preOffsetTier1500 = true;
    // Carrier search: the stream-output hold writes its byte twice with 10 ms waits, and the
    // demodulator stop is followed by a 10 ms wait.
    bool slowStreamHold = true;
    // Carrier search: without a cold lock seen (or without DX mode) the search algorithm goes
    // back to the cold start; otherwise the current choice stays.
    bool coldStartOtherwise = true;
    // Carrier search: the DX-mode box decides whether a cold lock seen turns into a warm start.
    bool warmStartNeedsDxMode = true;
    // Re-search: a cold lock seen with DX mode turns it into a warm start.
    bool reSearchWarmStart = true;
    // Carrier-loop codes below 160 kS/s on the dual-path NIMs: "Auto" counts as DVB-S2, and
    // 0xAC is used below 100 kS/s.
    bool receiverCarrierCodes = true;
    // Carrier search range: CARCFG takes the dual-path demodulator's values on every NIM type.
    bool dualCarrierConfigAlways = false;
    // Carrier search: a failed read of the stream-output register is logged with this line
    // (empty: ends silently).
    const char* streamHoldReadFailure = "";
    // Carrier search: after that failed read the search goes on without the hold (and without its
    // release, so that the register keeps what it held); otherwise it ends there.
    bool searchWithoutStreamHold = false;
    // Re-search: the line logged when the demodulator stop write fails (with the derotator's
    // failure lines).
    const char* reSearchStopFailure = "raté2";
};

inline constexpr ProgramVariant kReceiverVariant{};
inline constexpr ProgramVariant kScannerVariant{
    .preOffsetTier1500 = false,
    .slowStreamHold = false,
    .coldStartOtherwise = false,
    .warmStartNeedsDxMode = false,
    .reSearchWarmStart = false,
    .receiverCarrierCodes = false,
    .dualCarrierConfigAlways = true,
    .streamHoldReadFailure = "ReadS1 raté_proc_Startsearch",
    .searchWithoutStreamHold = true,
    .reSearchStopFailure = "failed2",
};

// ---- entry fields ----

// The text of a frequency or offset field as a decimal whole number (leading blanks allowed,
// nothing after the digits); nothing for other texts and for negative numbers.
std::optional<std::uint32_t> ParseKHz(std::string_view text);

// The intermediate frequency: with the sign "-" the difference of frequency and offset taken the
// larger minus the smaller, otherwise their sum.
std::uint64_t IntermediateFrequency(std::uint32_t frequencyKHz, std::uint32_t lnbOffsetKHz, bool minusSign);

// ---- tuner limits ----

struct TunerLimits {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};
// The NIM profile's limits: 650000..2600000 for NIM types 1, 2, 7; 144000..2450000 for 5, 6;
// 950000..2150000 for 3; 0..0 for the others (no tuner: every non-zero frequency is refused).
TunerLimits TunerLimitsForNim(hw::NimType nimType);

// ---- narrow signals and the pre-offset ----

// Narrow: below 900000 kHz at most 4000 kS/s, from 900000 kHz at most 2400 kS/s.
bool IsNarrowSignal(std::int64_t tunerFrequencyKHz, std::uint32_t symbolRateKs);

// The correction of a frequency for the reference-crystal calibration: round(f x ppm / 10^6),
// halves to even.
std::int64_t CalibrationCorrection(std::int64_t frequencyKHz, double ppm);

// ---- the tuning request ----

struct TuningInput {
    std::uint32_t frequencyAsked = 0;  // kHz
    std::uint32_t lnbOffset = 0;       // kHz
    bool minusSign = false;            // caption of the sign button is "-"
    std::uint32_t symbolRateKs = 0;
    hw::NimType nimType = hw::NimType::None;
    TunerLimits limits;
    double ppm = 0;
};

struct TuningPlan {
    std::uint64_t ifAsked = 0;        // IFAsked
    std::int64_t tunerFrequency = 0;  // TunerFrequency after pre-offset and calibration
    std::int32_t preOffsetHz = 0;     // PreOffset
    int offsetBarPosition = 0;        // OffsetFreqBar: 0, -500, -800 or -1500
    std::string freqOffsetText;       // FreqOffsetTxt
    bool narrow = false;
    // Refused: the tuner is not programmed; refusal holds the log line ("Bad frequency: " and
    // the frequency that was refused).
    bool refused = false;
    std::string refusal;
};

// IF, pre-offset, calibration and limits (the steps between reading the fields and programming
// the tuner). A narrow signal whose frequency already lies below the lower limit is refused
// before the pre-offset; one that the pre-offset would push below the limit lands on it.
TuningPlan PlanTuning(const TuningInput& in, const ProgramVariant& variant = kReceiverVariant);

// DeviationTarget after programming the tuner: IF + round(IF x ppm / 10^6) - tuner's frequency.
std::int32_t DeviationAfterTuning(std::uint64_t ifAsked, double ppm, std::int64_t tunerActualKHz);

// The carrier search's start: d = IF - tuner's frequency (negated where the NIM's demodulator
// counts offsets so, NimProfile::carrierOffsetNegated: NIM types 2, 5, 6 and 7),
// r = round(IF x ppm / 10^6); DeviationTarget = -d - r and the derotator offset d - r.
struct SearchDeviation {
    std::int32_t deviationTarget = 0;
    std::int32_t derotatorOffset = 0;
};
SearchDeviation DeviationForSearch(std::uint64_t ifAsked, std::int64_t tunerActualKHz, double ppm, hw::NimType nimType);

// The pre-offset as FreqOffsetTxt shows it at the search start: Hz / 1000 truncated, "kHz".
std::string PreOffsetSearchText(std::int32_t preOffsetHz);

// ---- copying the carrier found back into the fields ----

// The intermediate frequency of the carrier found: deviation + tuner's read-back frequency -
// round(IF x ppm / 10^6).
std::int64_t FoundIntermediateFrequency(std::int32_t carrierDeviationKHz, std::uint32_t tunerReadKHz,
                                        std::uint64_t ifAsked, double ppm);

// "Copy Freq found": the sky frequency of the carrier ("%.8d"); nothing when it would be negative.
std::optional<std::string> CopiedFrequencyText(std::int64_t foundIF, std::uint32_t lnbOffset, bool minusSign);

// "Adapt Offset": the offset and sign that make the asked frequency land on the carrier found.
struct AdaptedOffset {
    bool minusSign = true;
    std::string offsetText;  // "%.8d"
};
AdaptedOffset AdaptOffset(std::uint32_t frequencyAsked, std::int64_t foundIF);

// ---- tuner programming ----

// The amplifier gain estimate shown after tuning (dB); nothing for NIM types without one.
std::optional<int> LnaGainEstimate(hw::NimType nimType, std::int64_t tunerFrequencyKHz);

// The tuner a tuning programs: its kind and address (the chip object, reached the way the NIM
// type reaches it, is TunerOps::TunerOf's).
struct TunerChoice {
    hw::TunerKind kind = hw::TunerKind::None;
    std::uint8_t address = 0xC0;
    // Log lines of the boards with a tuner per RF input (empty for the others).
    std::string okLine;
    std::string failLine;
};
// The tuner a NIM type programs; on type 7 the RF input (0 'A' at 0xC0, 1 'B' at 0xC6).
TunerChoice TunerForNim(hw::NimType nimType, int fplugItem);

struct TunerWriteResult {
    bool attempted = false;  // false for NIM types without a tuner
    bool ok = false;
    std::uint32_t actualKHz = 0;
    std::string logLine;  // to log when not empty
};
TunerWriteResult ProgramTuner(hw::TunerOps& ops, hw::NimType nimType, int fplugItem, std::uint32_t frequencyKHz);

}  // namespace vortle::tuning
