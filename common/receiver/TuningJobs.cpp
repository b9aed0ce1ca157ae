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
    if (r.ok && hw::GetDemodSearchState(demod, state, path)) w.state = state;
    return w;
}

SearchJobOutcome RunSearchJob(hw::StvDemod& demod, const SearchJobInputs& in) {
    SearchJobOutcome out;
    out.before = out.values = in.values;
    out.said = std::make_shared<vs::EventRecord>();
    for (int i = 0; i < in.coldResetWrites; ++i) out.coldReset.push_back(WriteSearchAlgorithm(demod, in.searchAlgorithm, in.path));
    if (in.waitUs > 0) demod.WaitMicrosecondsSTV(in.waitUs);
    if (!in.searchAgain) return out;

    // The controls the search moves, as this job has them.
    int algorithm = in.searchAlgorithm;
    int dcOffset = in.dcOffsetItem;
    const std::uint16_t stateRegister = hw::reg::OnPath(hw::reg::DMDISTATE, in.path);
    out.said->busHalf = [&](vs::SearchEvent& e) {
        switch (e.kind) {
        case Kind::SelectAlgorithm: {
            // The choice's handler runs when the item changes.
            const int item = static_cast<int>(e.value);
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
            e.written = item != dcOffset && in.chip;
            if (!e.written) return;
            dcOffset = item;
            hw::regfields::FieldSet f(
                ExpertCore::AgcIqFields(),
                {[&demod](std::uint16_t r, std::uint8_t& v) { return demod.ReadSTVRegister(r, v); },
                 [&demod](std::uint16_t r, std::uint8_t v) { return demod.WriteSTVRegister(r, v); }});
            f.SetChip(*in.chip, in.path);
            if (f.Set("RgDCoffsetComp", item) != hw::regfields::FieldResult::Done)
                e.text = "Could not set DC Offset Compensation.";
            const hw::regfields::Field* row = f.Find("RgDCoffsetComp");
            const auto address = row ? f.AddressOf(*row) : std::nullopt;
            std::uint8_t v = 0;
            if (address && demod.ReadSTVRegister(*address, v)) e.read[*address] = v;
            return;
        }
        case Kind::DerotCarrierOffsetInit: e.read = MeasurementCore::ReadDerotCarrierOffsetInit(demod, in.path); return;
        default: return;
        }
    };

    vs::TuningSession session(&demod, nullptr, out.values.shared());
    session.variant = in.variant;
    session.events = out.said->events();
    session.setSearchAlgorithm(in.searchAlgorithm);
    session.searchAgain(in.search, out.said->hooks());
    out.said->busHalf = nullptr;
    return out;
}

}  // namespace vortle::rx
