// The carrier search's jobs on the bus thread: the search again of a lost lock and the cold
// reset, shaped like the measurement tick's reading. What they work from is copied on the
// window's thread when they are posted; the job makes the bus work (the search's writes, and the
// writes and reads of the controls and read-outs it moves) and keeps what the search said, with
// what each read-out read; the window's thread shows that when the job's result is used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/session/EventRecord.h"
#include "common/session/TuningSession.h"
#include "common/tuning/CarrierSearch.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/regmaps/RegisterMaps.h"

namespace vortle::rx {

// The search algorithm written (the choice's handler), with the demodulator's search state read
// after it for the display.
struct AlgorithmWritten {
    bool ok = false;
    std::optional<std::uint8_t> state;
    std::string logLine;  // the failure's line (empty when there is none to log)
};
AlgorithmWritten WriteSearchAlgorithm(hw::StvDemod& demod, int item, std::uint16_t path);

// What a search job works from, copied when it is posted.
struct SearchJobInputs {
    // The cold reset: the cold-start algorithm written (twice when choosing it changed the
    // choice: once by the choice, once by the reset), then `waitUs` before the search.
    int coldResetWrites = 0;
    std::int64_t waitUs = 0;
    bool searchAgain = false;
    vortle::tuning::SearchInputs search;
    vortle::tuning::ProgramVariant variant = vortle::tuning::kReceiverVariant;
    vortle::session::TuningValues values;
    int searchAlgorithm = vortle::tuning::AlgoColdStart;  // the choice as the panel shows it
    int dcOffsetItem = -1;                                  // the DC offset control as shown
    std::optional<hw::DemodChip> chip;
    std::uint16_t path = 0;
};

struct SearchJobOutcome {
    std::vector<AlgorithmWritten> coldReset;
    // What the search said, in order, with what the bus halves of its hooks read.
    std::shared_ptr<vortle::session::EventRecord> said;
    // The tuning values before and after the job (what changed is given back).
    vortle::session::TuningValues before, values;
};

// The job itself: the bus work alone (it may run on the bus thread).
SearchJobOutcome RunSearchJob(hw::StvDemod& demod, const SearchJobInputs& in);

}  // namespace vortle::rx
