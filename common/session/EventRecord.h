// What a tuning session and its carrier search say (the session's events, the search's hooks),
// kept in the order they were said. Live, each event is said on at once; recorded, the events are
// kept where the search runs (the bus thread) and said later, by replay, where they are shown
// (the window's thread). Both go through one path, so a recorded search shows what a live one
// shows, in the same order.
//
// A hook that reads registers for its display or moves a control that writes registers has a bus
// half: `busHalf` runs it where the search runs, at the point the search says the event, and keeps
// what it read in the event for the display half.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/session/TuningSession.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/FrequencyPlan.h"
#include "hwaccess/regfields/RegisterField.h"

namespace vortle::session {

struct SearchEvent {
    enum class Kind {
        // The search's hooks.
        Log,
        LogDerotator,
        SearchStart,             // value: the search counter
        ReSearchStart,           // value: the search counter
        SelectAlgorithm,         // value: the item
        SelectDcOffset,          // value: the item
        ShowDeviation,           // value: kHz, text: the offset text
        ShowCarrierInit,         // value: kHz, high, low
        ReadDmdcfgmd,
        ShowDmdcfg2,             // high: the register
        DerotatorConfig,
        DerotCarrierOffsetInit,
        MiniSearch,
        // The session's events.
        SessionLog,
        Planned,                 // plan, value: the frequency (kHz)
        Verdict,                 // verdict
        SearchWanted,
        DeviationTarget,         // value: kHz
        RequestBegun,
        SearchBegun,
    };
    Kind kind = Kind::Log;
    std::string text;
    std::int64_t value = 0;
    std::uint8_t high = 0, low = 0;
    vortle::tuning::TuningPlan plan{};
    EntryVerdict verdict = EntryVerdict::Accepted;
    // What the event's bus half read for its display, and whether its write went through.
    hw::regfields::RegisterBytes read;
    bool written = true;

    friend bool operator==(const SearchEvent& a, const SearchEvent& b) {
        return a.kind == b.kind && a.text == b.text && a.value == b.value && a.high == b.high && a.low == b.low &&
               a.plan.ifAsked == b.plan.ifAsked && a.plan.freqOffsetText == b.plan.freqOffsetText &&
               a.verdict == b.verdict && a.read == b.read && a.written == b.written;
    }
};

class EventRecord {
public:
    // Recorded: the events are kept until replay.
    EventRecord();
    // Live: each event is said to `events` and `hooks` as it comes (and not kept).
    EventRecord(TuningSession::Events& events, vortle::tuning::SearchHooks& hooks);
    ~EventRecord();
    EventRecord(const EventRecord&) = delete;
    EventRecord& operator=(const EventRecord&) = delete;

    // The bus half of an event, run where the search runs before the event is kept or said.
    std::function<void(SearchEvent&)> busHalf;

    // The hooks to give the search and the events to give the session: they say to this record.
    vortle::tuning::SearchHooks& hooks();
    TuningSession::Events events();

    const std::vector<SearchEvent>& kept() const { return kept_; }
    // The kept events said in order to `events` and `hooks`.
    void replay(TuningSession::Events& events, vortle::tuning::SearchHooks& hooks) const;
    // The event being said (during replay or live), else null: a display half takes what its bus
    // half read from it.
    const SearchEvent* current() const { return current_; }

private:
    class Hooks;
    void add(SearchEvent e);
    void say(const SearchEvent& e, TuningSession::Events& events, vortle::tuning::SearchHooks& hooks) const;

    std::unique_ptr<Hooks> hooks_;
    TuningSession::Events* liveEvents_ = nullptr;
    vortle::tuning::SearchHooks* liveHooks_ = nullptr;
    std::vector<SearchEvent> kept_;
    mutable const SearchEvent* current_ = nullptr;
};

}  // namespace vortle::session
