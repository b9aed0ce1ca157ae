// A tuning session, free of any window: the tuning request (frequency and LNB offset as typed,
// intermediate frequency, pre-offset, calibration, tuner limits, the tuner write) and the carrier
// search that follows it, with the state they share with the lock logic. What it decides it
// publishes through the callbacks of `Events`; a window shows them, a scanner may not.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hwaccess/nim/NimProfile.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/FrequencyPlan.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerOps.h"

namespace vortle::session {

// The tuning values the session keeps with the program's other parts.
struct TuningShared {
    std::uint32_t& FrequencyAsked;        // kHz, as typed
    std::uint32_t& LNBOffset;             // kHz, as typed
    std::uint64_t& IFAsked;               // kHz
    std::int64_t& TunerFrequency;         // kHz, after pre-offset and calibration
    std::int32_t& TunerActualFrequency;   // kHz, what the tuner write reported
    std::int32_t& PreOffset;              // Hz
    std::int32_t& DeviationTarget;        // kHz, expected carrier position
    int& SearchCounter;
    std::int32_t& CarrierInit;
    std::uint16_t& CarrierUp;
    std::uint16_t& CarrierLow;
    bool& NewTuningFlag;
    bool& ColdLockSeenFlag;
    bool& WarmStartFlag;
};

// Calls f with the same field of each of `views`, for every field.
template <class F, class... Views>
void ForEachTuningValue(F&& f, Views&&... v) {
    f(v.FrequencyAsked...);
    f(v.LNBOffset...);
    f(v.IFAsked...);
    f(v.TunerFrequency...);
    f(v.TunerActualFrequency...);
    f(v.PreOffset...);
    f(v.DeviationTarget...);
    f(v.SearchCounter...);
    f(v.CarrierInit...);
    f(v.CarrierUp...);
    f(v.CarrierLow...);
    f(v.NewTuningFlag...);
    f(v.ColdLockSeenFlag...);
    f(v.WarmStartFlag...);
}

// The shared tuning values copied apart: a session may work on them away from the program's (on
// the bus thread); what it changed is given back where the program's live.
struct TuningValues {
    std::uint32_t FrequencyAsked = 0;
    std::uint32_t LNBOffset = 0;
    std::uint64_t IFAsked = 0;
    std::int64_t TunerFrequency = 0;
    std::int32_t TunerActualFrequency = 0;
    std::int32_t PreOffset = 0;
    std::int32_t DeviationTarget = 0;
    int SearchCounter = 0;
    std::int32_t CarrierInit = 0;
    std::uint16_t CarrierUp = 0;
    std::uint16_t CarrierLow = 0;
    bool NewTuningFlag = false;
    bool ColdLockSeenFlag = false;
    bool WarmStartFlag = false;

    TuningValues() = default;
    explicit TuningValues(const TuningShared& from) {
        ForEachTuningValue([](auto& to, const auto& v) { to = v; }, shared(), from);
    }
    TuningShared shared() {
        return {FrequencyAsked, LNBOffset,   IFAsked,    TunerFrequency, TunerActualFrequency,
                PreOffset,      DeviationTarget, SearchCounter, CarrierInit, CarrierUp,
                CarrierLow,     NewTuningFlag, ColdLockSeenFlag, WarmStartFlag};
    }
    // The values that differ from `before` written to `to` (the others are left as `to` has them).
    void writeChanged(TuningValues before, const TuningShared& to) {
        ForEachTuningValue(
            [](auto& out, const auto& now, const auto& was) {
                if (now != was) out = now;
            },
            to, shared(), before.shared());
    }
};

// One tuning request as the user typed it, with the NIM's limits and the calibration in force.
struct TuningRequest {
    std::string frequencyText;  // kHz
    std::string offsetText;     // kHz
    bool minusSign = true;      // IF = frequency - offset
    std::uint32_t symbolRateKs = 0;
    hw::NimType nimType = hw::NimType::None;
    std::uint32_t lowLimitKHz = 0, highLimitKHz = 0;
    double ppm = 0;
    int fplugItem = 0;          // RF input (A / B)
};

// How the entry fields show the outcome of a request.
enum class EntryVerdict {
    Accepted,  // the tuner took the frequency
    Refused,   // outside the tuner's range
    NotTuned,  // no tuner or a failed tuner write
};

class TuningSession {
public:
    struct Events {
        std::function<void(const std::string&)> log;
        // The plan of a request whose fields parsed (intermediate frequency, offset bar and text).
        std::function<void(const vortle::tuning::TuningPlan&, std::uint32_t frequencyKHz)> planned;
        std::function<void(EntryVerdict)> verdict;
        // The tuner took the frequency: the carrier search is to start.
        std::function<void()> searchWanted;
        // The expected carrier position after the tuning (kHz).
        std::function<void(std::int32_t)> deviationTarget;
        // A tuning request begins (a lost box may be opened again before it goes on).
        std::function<void()> requestBegun;
        // A carrier search or a search again begins: the chip is set anew.
        std::function<void()> searchBegun;
    };

    enum class Outcome { BadFrequency, BadOffset, Refused, NotTuned, Tuned };

    // demod and tuners are null without a box.
    TuningSession(hw::StvDemod* demod, hw::TunerOps* tuners, TuningShared shared);

    Events events;
    // What the program's version of the steps does differently.
    vortle::tuning::ProgramVariant variant = vortle::tuning::kReceiverVariant;

    // A new request starts from a cold start: no lock seen, no warm start.
    void beginRequest();
    // The request's frequency: plan, limits, tuner write; a tuned request wants the search.
    Outcome tune(const TuningRequest& request);

    // The carrier search with the window's inputs and hooks: the full search, the search again of
    // a lost lock (both begin with searchBegun), and the derotator start for an offset. False at a
    // failed transfer or without a box.
    bool startSearch(const vortle::tuning::SearchInputs& in, vortle::tuning::SearchHooks& hooks);
    bool searchAgain(const vortle::tuning::SearchInputs& in, vortle::tuning::SearchHooks& hooks);
    bool offsetFrequency(std::int32_t offsetKHz, const vortle::tuning::SearchInputs& in,
                         vortle::tuning::SearchHooks& hooks);
    // The search algorithm item the last search selected.
    int searchAlgorithm() const { return searchAlgo_; }
    void setSearchAlgorithm(int item) { searchAlgo_ = item; }

private:
    bool beginSearch(const vortle::tuning::SearchInputs& in, vortle::tuning::SearchHooks& hooks, bool again);
    template <class F>
    bool runSearch(vortle::tuning::SearchHooks& hooks, F&& step);
    void log(const std::string& line) {
        if (events.log) events.log(line);
    }

    hw::StvDemod* demod_;
    hw::TunerOps* tuners_;
    TuningShared shared_;
    int searchAlgo_ = vortle::tuning::AlgoColdStart;
};

}  // namespace vortle::session
