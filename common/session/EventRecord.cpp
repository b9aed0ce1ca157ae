/*
 * Records tuning-search hook calls and session callbacks as SearchEvent values, and later turns
 * them back into the same calls. Hooks adapts each SearchHooks override into an event, and
 * events() returns session callbacks that do the same. Every event goes through add, which first
 * shows it to busHalf when that is set. add then either says it at once to the live targets given
 * at construction or keeps it for replay. say maps each kind back to its hook or callback and
 * keeps current_ pointing at the event being said.
 */
#include "common/session/EventRecord.h"

namespace vortle::session {

namespace vt = vortle::tuning;
using K = SearchEvent::Kind;

namespace {
SearchEvent event(K kind, std::string text = {}, std::int64_t value = 0) {
    SearchEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.value = value;
    return e;
}
// high and low carry the byte arguments that value cannot hold beside a number.
SearchEvent bytes(K kind, std::int64_t value, std::uint8_t high, std::uint8_t low = 0) {
    SearchEvent e = event(kind, {}, value);
    e.high = high;
    e.low = low;
    return e;
}
}  // namespace

// Every override only records, so a search driving these hooks never reaches the real window
// directly.
class EventRecord::Hooks final : public vt::SearchHooks {
public:
    explicit Hooks(EventRecord& r) : r_(r) {}
    void Log(std::string_view line) override { r_.add(event(K::Log, std::string(line))); }
    void LogDerotator(std::string_view line) override {
        r_.add(event(K::LogDerotator, std::string(line)));
    }
    void OnSearchStart(std::uint32_t n) override { r_.add(event(K::SearchStart, {}, n)); }
    void OnReSearchStart(std::uint32_t n) override { r_.add(event(K::ReSearchStart, {}, n)); }
    void SelectAlgoDeRecherche(int item) override { r_.add(event(K::SelectAlgorithm, {}, item)); }
    void SelectDCOffsetComp(int item) override { r_.add(event(K::SelectDcOffset, {}, item)); }
    void ShowDeviationTarget(std::int32_t kHz, const std::string& text) override {
        r_.add(event(K::ShowDeviation, text, kHz));
    }
    void ShowCarrierInit(std::int32_t kHz, std::uint8_t h, std::uint8_t l) override {
        r_.add(bytes(K::ShowCarrierInit, kHz, h, l));
    }
    void readDMDCFGMDbtnClick() override { r_.add(event(K::ReadDmdcfgmd)); }
    // The register value travels in high with a value of 0; say reads high back for this kind.
    void ShowDMDCFG2(std::uint8_t v) override { r_.add(bytes(K::ShowDmdcfg2, 0, v)); }
    void AfficheDerotatorConfig() override { r_.add(event(K::DerotatorConfig)); }
    void AfficheDerotCarrierOffsetInit() override { r_.add(event(K::DerotCarrierOffsetInit)); }
    void MiniSearchClick() override { r_.add(event(K::MiniSearch)); }

private:
    EventRecord& r_;
};

// With no live targets, every event is kept for replay.
EventRecord::EventRecord() : hooks_(std::make_unique<Hooks>(*this)) {}

// liveHooks_ is set together with liveEvents_, which is why add checks only liveEvents_ before
// dereferencing both.
EventRecord::EventRecord(TuningSession::Events& events, vt::SearchHooks& hooks)
    : hooks_(std::make_unique<Hooks>(*this)), liveEvents_(&events), liveHooks_(&hooks) {}

EventRecord::~EventRecord() = default;

vt::SearchHooks& EventRecord::hooks() { return *hooks_; }

// Every callback captures this, so the record must outlive the returned Events.
TuningSession::Events EventRecord::events() {
    TuningSession::Events e;
    e.log = [this](const std::string& line) { add(event(K::SessionLog, line)); };
    e.planned = [this](const vt::TuningPlan& plan, std::uint32_t kHz) {
        SearchEvent p = event(K::Planned, {}, kHz);
        p.plan = plan;
        add(std::move(p));
    };
    e.verdict = [this](EntryVerdict v) {
        SearchEvent said = event(K::Verdict);
        said.verdict = v;
        add(std::move(said));
    };
    e.searchWanted = [this] { add(event(K::SearchWanted)); };
    e.deviationTarget = [this](std::int32_t kHz) { add(event(K::DeviationTarget, {}, kHz)); };
    e.requestBegun = [this] { add(event(K::RequestBegun)); };
    e.searchBegun = [this] { add(event(K::SearchBegun)); };
    return e;
}

void EventRecord::add(SearchEvent e) {
    // busHalf sees each event before it is forwarded or kept, in both modes.
    if (busHalf) busHalf(e);
    if (liveEvents_) {
        say(e, *liveEvents_, *liveHooks_);
        // In live mode nothing is kept, so a later replay says nothing.
        return;
    }
    kept_.push_back(std::move(e));
}

void EventRecord::replay(TuningSession::Events& events, vt::SearchHooks& hooks) const {
    // Events are said in the order add received them.
    for (const SearchEvent& e : kept_) say(e, events, hooks);
}

void EventRecord::say(const SearchEvent& e, TuningSession::Events& ev, vt::SearchHooks& h) const {
    // Saving and restoring the outer pointer lets a hook that records again during say nest its
    // own call and leave current_ as it was.
    const SearchEvent* outer = current_;
    current_ = &e;
    // Session callbacks may be empty and are skipped, while hook methods are always called.
    auto call = [](const auto& f, auto... a) {
        if (f) f(a...);
    };
    switch (e.kind) {
    case K::Log: h.Log(e.text); break;
    case K::LogDerotator: h.LogDerotator(e.text); break;
    case K::SearchStart: h.OnSearchStart(static_cast<std::uint32_t>(e.value)); break;
    case K::ReSearchStart: h.OnReSearchStart(static_cast<std::uint32_t>(e.value)); break;
    case K::SelectAlgorithm: h.SelectAlgoDeRecherche(static_cast<int>(e.value)); break;
    case K::SelectDcOffset: h.SelectDCOffsetComp(static_cast<int>(e.value)); break;
    case K::ShowDeviation: h.ShowDeviationTarget(static_cast<std::int32_t>(e.value), e.text); break;
    case K::ShowCarrierInit: h.ShowCarrierInit(static_cast<std::int32_t>(e.value), e.high, e.low); break;
    case K::ReadDmdcfgmd: h.readDMDCFGMDbtnClick(); break;
    case K::ShowDmdcfg2: h.ShowDMDCFG2(e.high); break;
    case K::DerotatorConfig: h.AfficheDerotatorConfig(); break;
    case K::DerotCarrierOffsetInit: h.AfficheDerotCarrierOffsetInit(); break;
    case K::MiniSearch: h.MiniSearchClick(); break;
    case K::SessionLog: call(ev.log, e.text); break;
    case K::Planned: call(ev.planned, e.plan, static_cast<std::uint32_t>(e.value)); break;
    case K::Verdict: call(ev.verdict, e.verdict); break;
    case K::SearchWanted: call(ev.searchWanted); break;
    case K::DeviationTarget: call(ev.deviationTarget, static_cast<std::int32_t>(e.value)); break;
    case K::RequestBegun: call(ev.requestBegun); break;
    case K::SearchBegun: call(ev.searchBegun); break;
    }
    current_ = outer;
}

}  // namespace vortle::session
