/*
 * Carries one tuning request from typed text to a programmed tuner, then runs the carrier search
 * on the demodulator, keeping every result in the referenced TuningShared values. tune parses the
 * frequency and offset, builds a TuningPlan, writes the tuner and computes the deviation target,
 * reporting each decision through the optional Events callbacks, any of which may be empty. The
 * search methods copy the shared carrier state into a SearchState, let one CarrierSearch step work
 * on it, and copy it back, so the shared values see the search's changes only after the step
 * returns. beginRequest resets the lock flags so the next tune starts cold.
 */
#include "common/session/TuningSession.h"

namespace vortle::session {

namespace vt = vortle::tuning;

TuningSession::TuningSession(hw::StvDemod* demod, hw::TunerOps* tuners, TuningShared shared)
    : demod_(demod), tuners_(tuners), shared_(shared) {}

void TuningSession::beginRequest() {
    // requestBegun fires before the flags change, so a listener still sees the previous lock
    // state.
    if (events.requestBegun) events.requestBegun();
    shared_.NewTuningFlag = true;
    shared_.ColdLockSeenFlag = false;
    shared_.WarmStartFlag = false;
}

TuningSession::Outcome TuningSession::tune(const TuningRequest& r) {
    const auto freq = vt::ParseKHz(r.frequencyText);
    if (!freq) {
        log("Could not convert frequency " + r.frequencyText + " .");
        return Outcome::BadFrequency;
    }
    // Stored before the offset is parsed, so a bad offset still leaves the new frequency in the
    // shared values.
    shared_.FrequencyAsked = *freq;
    const auto offset = vt::ParseKHz(r.offsetText);
    if (!offset) {
        log("Could not convert Offset: " + r.offsetText + " .");
        return Outcome::BadOffset;
    }
    shared_.LNBOffset = *offset;

    // Intermediate frequency, pre-offset, calibration, limits.
    vt::TuningInput in;
    in.frequencyAsked = *freq;
    in.lnbOffset = *offset;
    in.minusSign = r.minusSign;
    in.symbolRateKs = r.symbolRateKs;
    in.nimType = r.nimType;
    in.limits = {r.lowLimitKHz, r.highLimitKHz};
    in.ppm = r.ppm;
    // PlanTuning derives the intermediate frequency, pre-offset and calibrated tuner frequency and
    // decides refusal against the limits; variant selects the program's differences.
    const vt::TuningPlan plan = vt::PlanTuning(in, variant);
    // IFAsked, PreOffset and TunerFrequency are stored even for a refused plan.
    shared_.IFAsked = plan.ifAsked;
    if (events.planned) events.planned(plan, *freq);
    shared_.PreOffset = plan.preOffsetHz;
    shared_.TunerFrequency = plan.tunerFrequency;
    // A refused plan never touches the tuner, so TunerActualFrequency and DeviationTarget keep
    // their previous values.
    if (plan.refused) {
        if (events.verdict) events.verdict(EntryVerdict::Refused);
        log(plan.refusal);
        return Outcome::Refused;
    }

    // The tuner; a failed write leaves the synthesiser where it was.
    bool tuned = false;
    // Without tuners, tuned stays false and the verdict is NotTuned.
    if (tuners_) {
        const vt::TunerWriteResult w =
            vt::ProgramTuner(*tuners_, r.nimType, r.fplugItem, static_cast<std::uint32_t>(plan.tunerFrequency));
        if (!w.logLine.empty()) log(w.logLine);
        tuned = w.ok;
        // Only a successful write updates TunerActualFrequency; after a failed one the deviation
        // below uses the previous actual frequency.
        if (w.ok) shared_.TunerActualFrequency = static_cast<std::int32_t>(w.actualKHz);
    }
    if (events.verdict) events.verdict(tuned ? EntryVerdict::Accepted : EntryVerdict::NotTuned);
    // searchWanted follows the verdict, and only for a tuned request.
    if (tuned && events.searchWanted) events.searchWanted();

    // Computed even when not tuned, from the IF, the ppm calibration and whatever
    // TunerActualFrequency holds.
    shared_.DeviationTarget = vt::DeviationAfterTuning(shared_.IFAsked, r.ppm, shared_.TunerActualFrequency);
    if (events.deviationTarget) events.deviationTarget(shared_.DeviationTarget);
    return tuned ? Outcome::Tuned : Outcome::NotTuned;
}

// Without a demodulator returns false before any state is touched; otherwise the state is copied
// back whatever the step returned, so a failed step still publishes its partial changes.
template <class F>
bool TuningSession::runSearch(vt::SearchHooks& hooks, F&& step) {
    if (!demod_) return false;
    vt::SearchState ss;
    ss.SearchCounter = static_cast<std::uint32_t>(shared_.SearchCounter);
    ss.CarrierInit = shared_.CarrierInit;
    ss.CarrierUp = shared_.CarrierUp;
    ss.CarrierLow = shared_.CarrierLow;
    ss.DeviationTarget = shared_.DeviationTarget;
    // The algorithm comes from searchAlgo_ and is not copied back.
    ss.AlgoDeRecherche = searchAlgo_;
    vt::CarrierSearch search(*demod_, ss, hooks, variant);
    const bool ok = step(search);
    shared_.SearchCounter = static_cast<int>(ss.SearchCounter);
    shared_.CarrierInit = ss.CarrierInit;
    shared_.CarrierUp = ss.CarrierUp;
    shared_.CarrierLow = ss.CarrierLow;
    shared_.DeviationTarget = ss.DeviationTarget;
    return ok;
}

bool TuningSession::beginSearch(const vt::SearchInputs& in, vt::SearchHooks& hooks, bool again) {
    // Raised only with a demodulator, matching runSearch's immediate false without one.
    if (demod_ && events.searchBegun) events.searchBegun();
    return runSearch(hooks, [&](vt::CarrierSearch& s) { return again ? s.OnesearchClick(in) : s.StartSearchClick(in); });
}

bool TuningSession::startSearch(const vt::SearchInputs& in, vt::SearchHooks& hooks) {
    return beginSearch(in, hooks, false);
}

bool TuningSession::searchAgain(const vt::SearchInputs& in, vt::SearchHooks& hooks) {
    return beginSearch(in, hooks, true);
}

bool TuningSession::offsetFrequency(std::int32_t offsetKHz, const vt::SearchInputs& in, vt::SearchHooks& hooks) {
    // Unlike the two searches, no searchBegun is raised before the offset step.
    return runSearch(hooks, [&](vt::CarrierSearch& s) { return s.OffsetFrequencyChange(offsetKHz, in); });
}

}  // namespace vortle::session
