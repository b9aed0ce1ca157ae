// The tuning's jobs on the bus thread: the tuning request with its search, the search again of a
// lost lock and the cold reset, shaped like the measurement tick's reading. What they work from is copied on the
// window's thread when they are posted; the job makes the bus work (the search's writes, and the
// writes and reads of the controls and read-outs it moves) and keeps what the search said, with
// what each read-out read; the window's thread shows that when the job's result is used.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/box/BoxHardware.h"
#include "common/receiver/BusStep.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementTickReading.h"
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

// The registers read, each once, in order (those that could not be read are left out).
hw::regfields::RegisterBytes ReadRegisters(hw::StvDemod& demod, const std::vector<std::uint16_t>& registers);

// The wide-band step of a search's start: the equaliser, then the FEC, Viterbi-scale and
// Viterbi-loop registers written; the lines the failures log.
struct WideBandWritten {
    std::vector<std::string> log;
    bool vitscale = false;  // the Viterbi scale went in
};
WideBandWritten WriteWideBandStep(hw::StvDemod& demod, hw::DemodChip chip, std::uint16_t path,
                                  std::uint8_t equaliser);

struct SearchJobOutcome;

// A carrier-loop algorithm written (the choice's handler): what it said, in order (its failures'
// lines, the derotator read-out with the registers it read, its search again), whether it came to
// its search again (false: it ended at a failed transfer), and the search again it made then.
struct LoopAlgorithmWritten {
    bool ok = false;
    std::shared_ptr<vortle::session::EventRecord> said;
    std::shared_ptr<SearchJobOutcome> searchAgain;  // none: not made (the signal locked)
};
// The loop registers alone (the search again is the caller's: it needs the tuning values).
LoopAlgorithmWritten WriteLoopAlgorithm(hw::StvDemod& demod, bool derotator,
                                        const vortle::tuning::CarrierSearch::LoopChoice& choice,
                                        const std::vector<std::uint16_t>& derotatorRegisters);

// A tuning request as a job: the MODCOD list and its FEC read-back, the request (plan, tuner) and
// the full search it wants, the tuner's read-backs and the front panel's frequency.
struct RequestJobInputs {
    vortle::session::TuningRequest request;
    std::optional<LdpcParams> modcodList;
    bool fecValues = false;  // read back when the full list went in
    bool fecList = false;
    TunerReadBack tunerReadBack;
    FrontPanel::Text frontPanel;
};

// What a search job works from, copied when it is posted.
struct SearchJobInputs {
    // The cold reset: the cold-start algorithm written (twice when choosing it changed the
    // choice: once by the choice, once by the reset), then `waitUs` before the search.
    int coldResetWrites = 0;
    std::int64_t waitUs = 0;
    bool searchAgain = false;
    // A handler's bus steps, made first (before the algorithm's writes of its search or request).
    std::vector<BusStep> steps;
    // The full search (the search's start) after the steps.
    bool startSearch = false;
    // The offset search after the steps: the derotator started that many kHz off the carrier.
    std::optional<std::int32_t> offsetKHz;
    vortle::tuning::SearchInputs search;
    vortle::tuning::ProgramVariant variant = vortle::tuning::kReceiverVariant;
    vortle::session::TuningValues values;
    int searchAlgorithm = vortle::tuning::AlgoColdStart;  // the choice as the panel shows it
    int dcOffsetItem = -1;                                  // the DC offset control as shown
    std::optional<hw::DemodChip> chip;
    std::uint16_t path = 0;
    // The full search's read-outs (the registers they read) and its wide-band step's equaliser
    // code (none: a narrow signal).
    std::vector<std::uint16_t> dmdcfgmdRegisters, derotatorRegisters;
    std::optional<std::uint8_t> wideBandEqualiser;
    std::optional<RequestJobInputs> request;
    // The carrier-loop choices as shown: a full search puts the loop algorithm on "native" first
    // when it is not (its handler, with its search again when the signal is not `locked`, as the
    // lock lamps were shown).
    vortle::tuning::CarrierSearch::LoopChoice loops{0, 0, 0, 2};
    bool locked = false;
};

struct SearchJobOutcome {
    std::vector<AlgorithmWritten> coldReset;
    // The steps' display halves, in order; a step ended its handler: the job ended there.
    std::vector<std::function<void(bool latest)>> stepsShown;
    bool stepsEnded = false;
    // A request's: the MODCOD list written and the FEC values read back, the request's outcome
    // (none when it was not made), the tuner's read-backs.
    std::optional<ModcodListWritten> modcod;
    std::optional<FecValuesReading> fec;
    std::optional<vortle::session::TuningSession::Outcome> tuned;
    TunerReadBack tunerRead;
    // What the search said, in order, with what the bus halves of its hooks read.
    std::shared_ptr<vortle::session::EventRecord> said;
    // The tuning values before and after the job (what changed is given back).
    vortle::session::TuningValues before, values;
    // The carrier-loop algorithm put on "native" by its full search (in order), and the choices
    // as the job left them.
    std::vector<LoopAlgorithmWritten> loopWrites;
    int loopAlgorithm = 2, searchAlgorithm = 0, dcOffsetItem = -1;
    bool loopAhead = false;  // its full search was to put the algorithm on "native"
};

// The job itself: the bus work alone (it may run on the bus thread).
SearchJobOutcome RunSearchJob(box::BoxHardware& hw, const SearchJobInputs& in);

// A job asked before another one that set the tuning anew was made works from what that one left
// (a request's flags set anew on them), as it would had it been asked after it.
void StartSearchJobFrom(SearchJobInputs& in, const vortle::session::TuningValues& values);

}  // namespace vortle::rx
