// A handler's bus step: one piece of an operation's bus work, cut so that it can run on the bus
// thread in a tuning job ahead of the search or request the operation ends with, and its display
// on the window's thread after.
//
// The bus half works from values copied when the step was made and touches only the box (no
// panel, no window, no core state). It says whether the handler goes on (false: the handler
// returned there, so nothing after it runs) and gives its display half, which runs on the
// window's thread in order with the other steps' when the job's result is used (`latest`: the job
// is the latest posted; an older job's display half shows no more than its log lines).
//
// Made without a bus thread (or within work on the window's thread), a step runs at once: its bus
// half then gets the box the core has, or none without one (the half does what the handler did
// without the box: goes on or ends).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vortle::box {
struct BoxHardware;
}

namespace vortle::rx {

struct BusStepDone {
    bool ok = true;
    std::function<void(bool latest)> show;  // may be empty
};
using BusStep = std::function<BusStepDone(box::BoxHardware* hw)>;

// A display half alone, as a step: it runs after the steps before it, when they went on.
inline BusStep DisplayStep(std::function<void(bool latest)> show) {
    return [show = std::move(show)](box::BoxHardware*) { return BusStepDone{true, show}; };
}

// Runs the steps in order until one ends its handler, keeping their display halves; whether all
// went on.
inline bool RunBusSteps(box::BoxHardware* hw, const std::vector<BusStep>& steps,
                        std::vector<std::function<void(bool)>>& shown) {
    for (const BusStep& step : steps) {
        BusStepDone done = step(hw);
        if (done.show) shown.push_back(std::move(done.show));
        if (!done.ok) return false;
    }
    return true;
}

// Where a part of the core has its steps made: in the job of the tuning's handler under way when
// that handler gathers its steps, else in their turn with the other bus work (on the bus thread
// when one runs), else at once. The tuning makes them (TuningCore).
class StepRunner {
public:
    virtual ~StepRunner() = default;
    // Gathered for the handler's job (true), or made at once (whether the handler goes on).
    virtual bool busStep(BusStep step) = 0;
    // A step made in its turn with the other bus work: a step of the handler's when one gathers
    // its steps; else, with a bus thread, posted there in turn (never dropped), its display half
    // shown when its result is used; else (no bus thread, bus work under way here) made at once.
    virtual void stepInTurn(BusStep step) = 0;
};

// A handler's steps as one step that always goes on: carried into a later job (its own job was
// dropped for that one), the handler still ends where it ended, and the later one's steps run.
inline BusStep StepsAsOne(std::vector<BusStep> steps) {
    return [steps = std::move(steps)](box::BoxHardware* hw) {
        auto shown = std::make_shared<std::vector<std::function<void(bool)>>>();
        RunBusSteps(hw, steps, *shown);
        return BusStepDone{true, [shown](bool latest) {
                               for (const auto& show : *shown) show(latest);
                           }};
    };
}

}  // namespace vortle::rx
