// What bus work made off the window's thread leaves to show there: its display halves and its log
// lines, in the order the work met them. While a job's bus half runs, ShownAfter::Later keeps what
// it is given for the window's thread; anywhere else it runs it at once. So one handler's code
// serves both ways: posted to the bus thread, or made in place.
#pragma once

#include <functional>
#include <vector>

#include "common/BusWorker.h"

namespace scanner {

class ShownAfter {
public:
    // `show` for the window's thread when the bus work under way on this thread is shown; at once
    // when none is. A log line is shown even when the rest of that work's result is not wanted.
    static void Later(std::function<void()> show, bool logLine = false);
    // Whether bus work is under way on this thread (what it shows kept for later).
    static bool Gathering();

    // Runs `work`, keeping here what it leaves to show.
    void Gather(const std::function<void()>& work);
    // Shows what was kept, in order; with `all` false only the log lines.
    void Show(bool all = true) const;

private:
    struct Entry {
        std::function<void()> show;
        bool logLine = false;
    };
    std::vector<Entry> entries_;
};

// `work` on the bus thread as a job of `kind`, then what it left to show on the window's thread:
// all of it when `wanted` (checked there) says so, otherwise only its log lines. Without a bus
// (or a worker that runs jobs in place) both at once here; within bus work under way on this
// thread, `work` runs at once and what it shows joins that work's. False when the job was dropped
// (a job of that kind still pending, or the worker stopped): nothing of it runs.
bool PostShown(vortle::BusWorker* bus, vortle::BusWorker::Kind kind, std::function<void()> work,
               std::function<bool()> wanted = {});

}  // namespace scanner
