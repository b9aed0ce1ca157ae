/*
 * Runs the tuning jobs' bus work: the search-algorithm, wide-band and carrier-loop writes,
 * register reads, and the search job that ties them together. RunSearchJob copies its inputs into
 * an outcome and makes the handler's bus steps, the cold-reset writes and the MODCOD list. It then
 * drives a TuningSession whose hooks call back into a busHalf handler; that handler makes each
 * event's writes and reads and tracks the algorithm, DC-offset and loop choices as they move. A
 * loop change to "native" can run a nested search job whose changed values are merged back into
 * the outer job's values.
 */
#include "common/receiver/TuningJobs.h"

#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regfields/RegisterField.h"

namespace vortle::rx {

namespace vt = vortle::tuning;
namespace vs = vortle::session;
using Kind = vs::SearchEvent::Kind;

AlgorithmWritten WriteSearchAlgorithm(hw::StvDemod& demod, int item, std::uint16_t path) {
    AlgorithmWritten w;
    const vt::AlgoChange r = vt::ChangeAlgoRecherche(demod, item);
    w.ok = r.ok;
    w.logLine = r.logLine;
    std::uint8_t state = 0;
    // The search state is read only after a successful write; if that read fails, state stays
    // empty while ok stays true.
    if (r.ok && hw::GetDemodSearchState(demod, state, path)) w.state = state;
    return w;
}

namespace {
// A field set over the demodulator's registers, bound to no control.
hw::regfields::FieldSet demodFields(hw::StvDemod& demod, std::span<const hw::regfields::Field> rows,
                                    hw::DemodChip chip, std::uint16_t path) {
    // The read and write lambdas hold demod by reference, so the returned field set must not
    // outlive the demodulator.
    hw::regfields::FieldSet f(
        rows, {[&demod](std::uint16_t r, std::uint8_t& v) { return demod.ReadSTVRegister(r, v); },
               [&demod](std::uint16_t r, std::uint8_t v) { return demod.WriteSTVRegister(r, v); }});
    f.SetChip(chip, path);
    return f;
}

}  // namespace

hw::regfields::RegisterBytes ReadRegisters(hw::StvDemod& demod, const std::vector<std::uint16_t>& registers) {
    hw::regfields::RegisterBytes read;
    for (std::uint16_t r : registers) {
        std::uint8_t v = 0;
        // The contains check makes each register read once: for {A, A, B} where B fails, the
        // result is {A: v}. A failed register is not recorded, so a later duplicate of it is tried
        // again.
        if (!read.contains(r) && demod.ReadSTVRegister(r, v)) read[r] = v;
    }
    return read;
}

WideBandWritten WriteWideBandStep(hw::StvDemod& demod, hw::DemodChip chip, std::uint16_t path,
                                  std::uint8_t equaliser) {
    WideBandWritten w;
    // A failed equaliser write is only logged; the three register writes below still run in order.
    if (demodFields(demod, ExpertCore::AgcIqFields(), chip, path).Set("EQUALCFG", equaliser) !=
        hw::regfields::FieldResult::Done)
        w.log.emplace_back("problem SetEqualizer");
    auto write = [&](const char* reg, std::uint8_t value) {
        const auto a = hw::regfields::ResolveRegister(chip, reg, path);
        const bool ok = a && demod.WriteSTVRegister(*a, value);
        if (!ok) w.log.emplace_back("rat\xC3\xA9");
        return ok;
    };
    write("FFECFG", 0x41);
    // Of the three writes, only the VITSCALE result is reported; the other failures appear only in
    // the log.
    w.vitscale = write("VITSCALE", 0x82);
    write("VAVSRVIT", 0x00);
    return w;
}

LoopAlgorithmWritten WriteLoopAlgorithm(hw::StvDemod& demod, bool derotator, const vt::CarrierSearch::LoopChoice& choice,
                                        const std::vector<std::uint16_t>& derotatorRegisters) {
    LoopAlgorithmWritten w;
    w.said = std::make_shared<vs::EventRecord>();
    // The derotator read-out is filled in when the loop handler reports its derotator
    // configuration.
    w.said->busHalf = [&](vs::SearchEvent& e) {
        if (e.kind == Kind::DerotatorConfig) e.read = ReadRegisters(demod, derotatorRegisters);
    };
    // The loop handlers change no search state.
    vt::SearchState unused;
    vt::CarrierSearch search(demod, unused, w.said->hooks());
    w.ok = derotator ? search.RgDerotAlgoClick(choice) : search.RgAlgoClick(choice);
    // Cleared because the record outlives this call, and the handler captures demod and
    // derotatorRegisters by reference.
    w.said->busHalf = nullptr;
    return w;
}

void StartSearchJobFrom(SearchJobInputs& in, const vs::TuningValues& values) {
    in.values = values;
    // A session with no demodulator or tuners is used only to begin the request on the shared
    // tuning values.
    if (in.request) vs::TuningSession(nullptr, nullptr, in.values.shared()).beginRequest();
    in.search.ifAsked = in.values.IFAsked;
    in.search.tunerActualKHz = in.values.TunerActualFrequency;
    in.search.tunerFrequencyKHz = in.values.TunerFrequency;
    in.search.preOffsetHz = in.values.PreOffset;
    in.search.coldLockSeen = in.values.ColdLockSeenFlag;
}

SearchJobOutcome RunSearchJob(box::BoxHardware& hw, const SearchJobInputs& in) {
    hw::StvDemod& demod = hw.demod;
    SearchJobOutcome out;
    out.before = out.values = in.values;
    out.loopAlgorithm = in.loops.algo2Item;
    out.searchAlgorithm = in.searchAlgorithm;
    out.dcOffsetItem = in.dcOffsetItem;
    // True when a search or request will run while the loop algorithm is not yet 2 ("native"), so
    // the search is expected to switch it.
    out.loopAhead = (in.startSearch || in.request) && in.loops.algo2Item != 2;
    out.said = std::make_shared<vs::EventRecord>();
    // A handler's steps, then the algorithm's writes of its search or request (or of a cold reset).
    if (!RunBusSteps(&hw, in.steps, out.stepsShown)) {
        out.stepsEnded = true;
        return out;
    }
    for (int i = 0; i < in.coldResetWrites; ++i) out.coldReset.push_back(WriteSearchAlgorithm(demod, in.searchAlgorithm, in.path));
    if (in.waitUs > 0) demod.WaitMicrosecondsSTV(in.waitUs);
    // A nested search-again job has no request, so this is null there.
    const RequestJobInputs* request = in.request ? &*in.request : nullptr;
    if (request && request->modcodList) {
        out.modcod = WriteModcodList(demod, *request->modcodList);
        // FEC values are read back only when the whole list was written and the request asked for
        // them.
        if (out.modcod->fecValuesWritten && request->fecValues) out.fec = ReadFecValues(demod, in.path, request->fecList);
    }
    // With nothing to search or tune, the outcome holds only the steps, the cold-reset writes and
    // the MODCOD results.
    if (!in.searchAgain && !in.startSearch && !in.offsetKHz && !request) return out;

    // Tuners are passed only for a request; the searches touch only the demodulator.
    vs::TuningSession session(&demod, request ? &hw.tuners : nullptr, out.values.shared());
    session.variant = in.variant;
    session.events = out.said->events();
    session.setSearchAlgorithm(in.searchAlgorithm);

    // The controls the search moves, as this job has them.
    int algorithm = in.searchAlgorithm;
    int dcOffset = in.dcOffsetItem;
    int loopAlgorithm = in.loops.algo2Item;
    // A search again asked from within the search (the carrier-loop algorithm's handler), made
    // there from the values as they stand; what it changed is given back to this job's.
    auto searchAgainWithin = [&] {
        SearchJobInputs again;
        again.searchAgain = true;
        again.search = in.search;
        again.search.ifAsked = out.values.IFAsked;
        again.search.tunerActualKHz = out.values.TunerActualFrequency;
        again.search.tunerFrequencyKHz = out.values.TunerFrequency;
        again.search.preOffsetHz = out.values.PreOffset;
        again.search.coldLockSeen = out.values.ColdLockSeenFlag;
        again.variant = in.variant;
        again.values = out.values;
        again.searchAlgorithm = algorithm;
        again.dcOffsetItem = dcOffset;
        again.chip = in.chip;
        again.path = in.path;
        again.dmdcfgmdRegisters = in.dmdcfgmdRegisters;
        again.derotatorRegisters = in.derotatorRegisters;
        again.wideBandEqualiser = in.wideBandEqualiser;
        again.loops = in.loops;
        again.loops.algo2Item = loopAlgorithm;
        again.locked = in.locked;
        // The nested job cannot switch the loop again: loopAlgorithm was set to 2 before this
        // call, so its SearchStart skips the loop write and the recursion ends.
        auto made = std::make_shared<SearchJobOutcome>(RunSearchJob(hw, again));
        // Only what the nested job changed, measured against its own starting values, is written
        // into this job's shared values. Resetting before then stops it being applied twice.
        made->values.writeChanged(made->before, out.values.shared());
        made->before = made->values;
        // The nested search may move these choices, so the outer handler continues from them.
        algorithm = made->searchAlgorithm;
        dcOffset = made->dcOffsetItem;
        return made;
    };
    const std::uint16_t stateRegister = hw::reg::OnPath(hw::reg::DMDISTATE, in.path);
    out.said->busHalf = [&](vs::SearchEvent& e) {
        switch (e.kind) {
        case Kind::SearchWanted: {
            // The tuned request's full search, from what the request left.
            vt::SearchInputs search = in.search;
            search.ifAsked = out.values.IFAsked;
            search.tunerActualKHz = out.values.TunerActualFrequency;
            search.tunerFrequencyKHz = out.values.TunerFrequency;
            search.preOffsetHz = out.values.PreOffset;
            search.coldLockSeen = out.values.ColdLockSeenFlag;
            // The full search starts from the values the request left, not from the inputs as
            // posted.
            session.startSearch(search, out.said->hooks());
            return;
        }
        case Kind::SearchStart: {
            if (loopAlgorithm != 2) {
                // The search puts the carrier-loop algorithm on "native": its handler runs.
                vt::CarrierSearch::LoopChoice c = in.loops;
                c.algo2Item = loopAlgorithm = 2;
                LoopAlgorithmWritten& l = out.loopWrites.emplace_back(WriteLoopAlgorithm(demod, false, c, in.derotatorRegisters));
                e.high = 1;  // the choice changed
                // A search again is run only when the loop write succeeded and the signal was not
                // shown locked.
                if (l.ok && !in.locked) l.searchAgain = searchAgainWithin();
            }
            // The wide-band step needs both an equaliser code and a chip; a narrow signal skips
            // it.
            if (!in.wideBandEqualiser || !in.chip) return;
            const WideBandWritten w = WriteWideBandStep(demod, *in.chip, in.path, *in.wideBandEqualiser);
            e.written = w.vitscale;
            for (const std::string& line : w.log) e.text += line + '\n';
            e.low = 1;  // the step was made
            return;
        }
        case Kind::SelectAlgorithm: {
            // The choice's handler runs when the item changes.
            const int item = static_cast<int>(e.value);
            // Reselecting the current item writes nothing: for example, item 1 while algorithm is
            // 1 leaves written false and returns.
            e.written = item != algorithm;
            if (!e.written) return;
            algorithm = item;
            const AlgorithmWritten w = WriteSearchAlgorithm(demod, item, in.path);
            e.written = w.ok;
            e.text = w.logLine;
            if (w.state) e.read[stateRegister] = *w.state;
            e.low = 1;  // the choice changed
            return;
        }
        case Kind::SelectDcOffset: {
            // The compensation's control runs its handler when it moves: its bits written, the
            // register read back for the compensation's read-outs.
            const int item = static_cast<int>(e.value);
            // Writing also needs a known chip, because the field set resolves its addresses from
            // it.
            e.written = item != dcOffset && in.chip;
            if (!e.written) return;
            dcOffset = item;
            hw::regfields::FieldSet f = demodFields(demod, ExpertCore::AgcIqFields(), *in.chip, in.path);
            if (f.Set("RgDCoffsetComp", item) != hw::regfields::FieldResult::Done)
                e.text = "Could not set DC Offset Compensation.";
            const hw::regfields::Field* row = f.Find("RgDCoffsetComp");
            // The register is read back at the field's resolved address even if the write failed,
            // so the read-out shows what is there.
            const auto address = row ? f.AddressOf(*row) : std::nullopt;
            std::uint8_t v = 0;
            if (address && demod.ReadSTVRegister(*address, v)) e.read[*address] = v;
            return;
        }
        case Kind::ReadDmdcfgmd: e.read = ReadRegisters(demod, in.dmdcfgmdRegisters); return;
        case Kind::DerotatorConfig: e.read = ReadRegisters(demod, in.derotatorRegisters); return;
        case Kind::DerotCarrierOffsetInit: e.read = MeasurementCore::ReadDerotCarrierOffsetInit(demod, in.path); return;
        default: return;
        }
    };

    if (request) {
        out.tuned = session.tune(request->request);
        using Outcome = vs::TuningSession::Outcome;
        // The tuner read-back and front-panel text are applied only for these two outcomes; any
        // other outcome leaves them untouched.
        if (*out.tuned == Outcome::Tuned || *out.tuned == Outcome::NotTuned) {
            out.tunerRead = request->tunerReadBack;
            ExpertCore::ReadTunerBack(out.tunerRead);
            FrontPanel::Write(hw, request->frontPanel);
        }
    } else if (in.startSearch) {
        session.startSearch(in.search, out.said->hooks());
    } else if (in.offsetKHz) {
        session.offsetFrequency(*in.offsetKHz, in.search, out.said->hooks());
    } else {
        session.searchAgain(in.search, out.said->hooks());
    }
    // Cleared before the handler's referenced locals go out of scope, since the record is returned
    // with the outcome.
    out.said->busHalf = nullptr;
    // The outcome reports the choices as the search left them, which can differ from the inputs.
    out.loopAlgorithm = loopAlgorithm;
    out.searchAlgorithm = algorithm;
    out.dcOffsetItem = dcOffset;
    return out;
}

}  // namespace vortle::rx
