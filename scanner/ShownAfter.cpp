/*
 * Defers display work: while Gather runs a job, each Later call on that thread is queued instead
 * of run, and Show replays the queue. PostShown runs a job this way through the bus worker or
 * here, then shows everything, or only the log lines when `wanted` says no.
 */
#include "scanner/ShownAfter.h"

#include <memory>

namespace scanner {

namespace {
thread_local ShownAfter* gathering = nullptr;
}  // namespace

void ShownAfter::Later(std::function<void()> show, bool logLine) {
    if (!show) return;
    if (gathering) gathering->entries_.push_back({std::move(show), logLine});
    else show();
}

bool ShownAfter::Gathering() { return gathering != nullptr; }

void ShownAfter::Gather(const std::function<void()>& work) {
    ShownAfter* const outer = gathering;
    gathering = this;
    struct Restore {
        ShownAfter* outer;
        // Restoring in the destructor brings back the outer gatherer even if `work` throws, so
        // nested gathers unwind correctly.
        ~Restore() { gathering = outer; }
    } restore{outer};
    work();
}

void ShownAfter::Show(bool all) const {
    for (const Entry& e : entries_)
        if (all || e.logLine) e.show();
}

bool PostShown(vortle::BusWorker* bus, vortle::BusWorker::Kind kind, std::function<void()> work,
               std::function<bool()> wanted) {
    // Already inside a gather, the work's shows join the outer queue.
    if (ShownAfter::Gathering()) {
        work();
        return true;
    }
    using Kept = std::shared_ptr<ShownAfter>;
    auto read = [work = std::move(work)] {
        auto kept = std::make_shared<ShownAfter>();
        kept->Gather(work);
        return kept;
    };
    auto use = [wanted = std::move(wanted)](const Kept& kept) { kept->Show(!wanted || wanted()); };
    if (bus) return bus->Post<Kept>(kind, std::move(read), std::move(use));
    use(read());
    return true;
}

}  // namespace scanner
