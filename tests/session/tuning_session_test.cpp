// The tuning session without a window: a request's fields, limits and tuner write, what it
// publishes, and the carrier search keeping its state with the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/NimNumbers.h"
#include "common/session/EventRecord.h"
#include "common/session/TuningSession.h"
#include "tests/support/ScriptedRegisterFile.h"

namespace {

using vortle::session::EntryVerdict;
using vortle::session::TuningRequest;
using vortle::session::TuningSession;
using Outcome = TuningSession::Outcome;

// A register file whose STV6110 takes every write (its calibration bit reads back cleared).
class TunerAcceptingBus : public demodtest::FakeChipBus {
public:
    int tunerWrites = 0;
    bool WriteTunerRegister(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
        ++tunerWrites;
        return true;
    }
    bool ReadTunerRegister(const hw::RepeaterRead&, std::uint8_t, std::uint8_t, std::uint8_t& v) override {
        v = 0;
        return true;
    }
};

struct Rig {
    explicit Rig(bool tunerAccepts) : bus(tunerAccepts ? static_cast<demodtest::FakeChipBus*>(&accepting) : &refusing) {
        auto& e = session.events;
        e.log = [this](const std::string& l) { logs.push_back(l); };
        e.verdict = [this](EntryVerdict v) { verdicts.push_back(v); };
        e.searchWanted = [this] { ++searches; };
        e.deviationTarget = [this](std::int32_t v) { targets.push_back(v); };
        e.planned = [this](const vortle::tuning::TuningPlan& p, std::uint32_t) { plannedIf.push_back(p.ifAsked); };
    }
    static TuningRequest request(const char* freq, const char* offset, int nim) {
        TuningRequest r;
        r.frequencyText = freq;
        r.offsetText = offset;
        r.minusSign = true;
        r.symbolRateKs = 4000;  // wide: no pre-offset
        r.nimType = Nim(nim);
        r.lowLimitKHz = 950000;
        r.highLimitKHz = 2150000;
        return r;
    }

    TunerAcceptingBus accepting;
    demodtest::FakeChipBus refusing;  // every tuner transfer fails
    demodtest::FakeChipBus* bus;
    hw::StvDemod demod{*bus};
    hw::TunerOps tuners{demod};
    std::uint32_t freq = 0, offset = 0;
    std::uint64_t ifAsked = 0;
    std::int64_t tunerFreq = 0;
    std::int32_t actual = 777, pre = 0, target = 0, init = 0;
    int counter = 0;
    std::uint16_t up = 0, low = 0;
    bool newTuning = false, coldSeen = true, warm = true;
    TuningSession session{&demod, &tuners,
                          {freq, offset, ifAsked, tunerFreq, actual, pre, target, counter, init, up, low, newTuning,
                           coldSeen, warm}};
    std::vector<std::string> logs;
    std::vector<EntryVerdict> verdicts;
    std::vector<std::int32_t> targets;
    std::vector<std::uint64_t> plannedIf;
    int searches = 0;
};

// A search's inputs with the carrier 500 kHz above the tuner.
vortle::tuning::SearchInputs carrierAbove(std::uint32_t symbolRateKs) {
    vortle::tuning::SearchInputs in;
    in.nimType = Nim(1);
    in.ifAsked = 741500;
    in.tunerActualKHz = 741000;
    in.tunerFrequencyKHz = 741000;
    in.symbolRateKs = symbolRateKs;
    return in;
}

TEST(TuningSession, BeginRequestReturnsToAColdStart) {
    Rig r(true);
    r.session.beginRequest();
    EXPECT_TRUE(r.newTuning);
    EXPECT_FALSE(r.coldSeen);
    EXPECT_FALSE(r.warm);
}

// Fields that do not parse end the request with their log line, before any plan or tuner write.
TEST(TuningSession, UnreadableFieldsEndTheRequest) {
    struct Case {
        const char* freq;
        const char* offset;
        Outcome outcome;
        std::string line;
        std::uint32_t freqKept;
    } cases[] = {
        {"10491x00", "9750000", Outcome::BadFrequency, "Could not convert frequency 10491x00 .", 0},
        {"10491500", "-9750000", Outcome::BadOffset, "Could not convert Offset: -9750000 .", 10491500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        Rig r(true);
        EXPECT_EQ(r.session.tune(Rig::request(c.freq, c.offset, 1)), c.outcome);
        EXPECT_EQ(r.logs, std::vector<std::string>{c.line});
        EXPECT_EQ(r.freq, c.freqKept);
        EXPECT_TRUE(r.plannedIf.empty());
        EXPECT_TRUE(r.verdicts.empty());
        EXPECT_EQ(r.accepting.tunerWrites, 0);
    }
}

// The tuner's outcome decides the entry's verdict and whether the search starts; the expected
// carrier position is published either way.
TEST(TuningSession, TunerOutcomeDecidesVerdictAndSearch) {
    struct Case {
        const char* name;
        bool tunerAccepts;
        int nim;
        Outcome outcome;
        EntryVerdict verdict;
        int searches;
    } cases[] = {
        {"tuned", true, 1, Outcome::Tuned, EntryVerdict::Accepted, 1},
        {"tuner write failed", false, 1, Outcome::NotTuned, EntryVerdict::NotTuned, 0},
        {"no tuner", true, 0, Outcome::NotTuned, EntryVerdict::NotTuned, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.tunerAccepts);
        EXPECT_EQ(r.session.tune(Rig::request("11005000", "9750000", c.nim)), c.outcome);
        EXPECT_EQ(r.freq, 11005000u);
        EXPECT_EQ(r.offset, 9750000u);
        EXPECT_EQ(r.ifAsked, 1255000u);
        EXPECT_EQ(r.plannedIf, std::vector<std::uint64_t>{1255000u});
        EXPECT_EQ(r.verdicts, std::vector<EntryVerdict>{c.verdict});
        EXPECT_EQ(r.searches, c.searches);
        if (c.outcome == Outcome::Tuned) {
            // The synthesiser lands near the asked frequency; the target is the difference.
            EXPECT_NEAR(r.actual, 1255000, 1000);
            EXPECT_EQ(r.target, 1255000 - r.actual);
        } else {
            EXPECT_EQ(r.actual, 777);  // a failed or missing write leaves the synthesiser where it was
            EXPECT_EQ(r.target, 1255000 - 777);
        }
        EXPECT_EQ(r.targets, std::vector<std::int32_t>{r.target});
    }
}

TEST(TuningSession, FrequencyOutsideTheTunerRangeIsRefused) {
    Rig r(true);
    EXPECT_EQ(r.session.tune(Rig::request("12500000", "9750000", 1)), Outcome::Refused);  // IF 2750000
    EXPECT_EQ(r.verdicts, std::vector<EntryVerdict>{EntryVerdict::Refused});
    ASSERT_EQ(r.logs.size(), 1u);
    EXPECT_NE(r.logs[0].find("Bad frequency"), std::string::npos) << r.logs[0];
    EXPECT_EQ(r.accepting.tunerWrites, 0);
    EXPECT_EQ(r.searches, 0);
    EXPECT_TRUE(r.targets.empty());
}

// The search takes the session's counter and derotator state and gives them back; without a box
// there is no search.
TEST(TuningSession, SearchKeepsItsStateWithTheProgram) {
    Rig r(true);
    r.counter = 41;
    vortle::tuning::SearchHooks hooks;
    const vortle::tuning::SearchInputs in = carrierAbove(4000);
    EXPECT_TRUE(r.session.startSearch(in, hooks));
    EXPECT_EQ(r.counter, 42);
    EXPECT_EQ(r.target, -500);  // the carrier 500 kHz above the tuner
    EXPECT_TRUE(r.session.searchAgain(in, hooks));
    EXPECT_EQ(r.counter, 43);

    std::uint32_t f = 0, o = 0;
    std::uint64_t i = 0;
    std::int64_t t = 0;
    std::int32_t a = 0, p = 0, d = 0, c0 = 0;
    int n = 0;
    std::uint16_t u = 0, l = 0;
    bool b1 = false, b2 = false, b3 = false;
    TuningSession none(nullptr, nullptr, {f, o, i, t, a, p, d, n, c0, u, l, b1, b2, b3});
    EXPECT_FALSE(none.startSearch(in, hooks));
    EXPECT_EQ(n, 0);
}

// Everything a session and its search say, as text, in order; with the bytes a recorded event's
// bus half read, when the event came from a record.
class Transcript : public vortle::tuning::SearchHooks {
public:
    const vortle::session::EventRecord* record = nullptr;
    std::vector<std::string> said;

    TuningSession::Events events() {
        TuningSession::Events e;
        e.log = [this](const std::string& l) { say("log " + l); };
        e.planned = [this](const vortle::tuning::TuningPlan& p, std::uint32_t f) {
            say("planned " + std::to_string(p.ifAsked) + " " + std::to_string(f));
        };
        e.verdict = [this](EntryVerdict v) { say("verdict " + std::to_string(static_cast<int>(v))); };
        e.searchWanted = [this] { say("search wanted"); };
        e.deviationTarget = [this](std::int32_t v) { say("target " + std::to_string(v)); };
        e.requestBegun = [this] { say("request"); };
        e.searchBegun = [this] { say("search begun"); };
        return e;
    }
    void Log(std::string_view l) override { say("hook log " + std::string(l)); }
    void LogDerotator(std::string_view l) override { say("derotator log " + std::string(l)); }
    void OnSearchStart(std::uint32_t n) override { say("search " + std::to_string(n)); }
    void OnReSearchStart(std::uint32_t n) override { say("search again " + std::to_string(n)); }
    void SelectAlgoDeRecherche(int i) override { say("algorithm " + std::to_string(i)); }
    void SelectDCOffsetComp(int i) override { say("dc offset " + std::to_string(i)); }
    void ShowDeviationTarget(std::int32_t v, const std::string& t) override {
        say("deviation " + std::to_string(v) + " " + t);
    }
    void ShowCarrierInit(std::int32_t k, std::uint8_t h, std::uint8_t l) override {
        say("carrier init " + std::to_string(k) + " " + std::to_string(h) + " " + std::to_string(l));
    }
    void readDMDCFGMDbtnClick() override { say("dmdcfgmd"); }
    void ShowDMDCFG2(std::uint8_t v) override { say("dmdcfg2 " + std::to_string(v)); }
    void AfficheDerotatorConfig() override { say("derotator config"); }
    void AfficheDerotCarrierOffsetInit() override { say("derotator init"); }
    void MiniSearchClick() override { say("mini search"); }

private:
    void say(std::string line) {
        if (record && record->current())
            for (const auto& [reg, v] : record->current()->read) line += " [" + std::to_string(reg) + "]=" + std::to_string(v);
        said.push_back(std::move(line));
    }
};

// A request and its searches recorded where they run and replayed later say what they say live,
// in the same order, and make the same transfers on the bus; a bus half runs at its event's place in
// the sequence and its display half is given what it read.
TEST(TuningSession, ARecordedSearchReplayedSaysWhatALiveOneSays) {
    vortle::tuning::SearchInputs in = carrierAbove(125);  // narrow: the search window is written too
    in.coldLockSeen = true;
    auto run = [&](Rig& r, TuningSession::Events events, vortle::tuning::SearchHooks& hooks) {
        r.session.events = std::move(events);
        r.session.beginRequest();
        EXPECT_EQ(r.session.tune(Rig::request("11005000", "9750000", 1)), Outcome::Tuned);
        EXPECT_TRUE(r.session.startSearch(in, hooks));
        EXPECT_TRUE(r.session.searchAgain(in, hooks));
        EXPECT_TRUE(r.session.offsetFrequency(-120, in, hooks));
    };

    Rig live(true);
    Transcript liveSaid;
    run(live, liveSaid.events(), liveSaid);

    Rig recorded(true);
    vortle::session::EventRecord record;
    // The bus half of the DC offset choice reads a register: the search's writes before it show.
    const std::uint16_t tscfgh = hw::reg::TSCFGH;
    record.busHalf = [&](vortle::session::SearchEvent& e) {
        if (e.kind != vortle::session::SearchEvent::Kind::SelectDcOffset) return;
        std::uint8_t v = 0;
        if (recorded.demod.ReadSTVRegister(tscfgh, v)) e.read[tscfgh] = v;
    };
    run(recorded, record.events(), record.hooks());
    Transcript replayed;
    EXPECT_TRUE(replayed.said.empty());
    replayed.record = &record;
    auto replayEvents = replayed.events();
    record.replay(replayEvents, replayed);

    // The same events, in order, with the search's state given back alike.
    ASSERT_EQ(replayed.said.size(), liveSaid.said.size());
    std::vector<std::string> dcOffset;
    for (std::size_t i = 0; i < replayed.said.size(); ++i) {
        std::string line = replayed.said[i];
        if (line.rfind("dc offset", 0) == 0) {
            dcOffset.push_back(line);
            line = line.substr(0, line.find(" ["));
        }
        EXPECT_EQ(line, liveSaid.said[i]) << "event " << i;
    }
    EXPECT_EQ(recorded.counter, live.counter);
    EXPECT_EQ(recorded.target, live.target);
    EXPECT_EQ(recorded.init, live.init);
    const std::vector<std::string> kinds = {"request", "planned", "verdict", "search wanted", "target",
                                            "search begun", "search 1", "search again 2", "carrier init"};
    for (const std::string& k : kinds)
        EXPECT_TRUE(std::any_of(liveSaid.said.begin(), liveSaid.said.end(),
                                [&](const std::string& l) { return l.rfind(k, 0) == 0; }))
            << k;
    // Both searches turn the stream hold off then on: each display half got the byte read at its
    // own place (the hold bit inverted while the search runs, restored after).
    ASSERT_EQ(dcOffset.size(), 4u);
    const std::string at = " [" + std::to_string(tscfgh) + "]=";
    const std::uint8_t held = static_cast<std::uint8_t>(recorded.bus->get(tscfgh) ^ 1);
    EXPECT_EQ(dcOffset[0], "dc offset 0" + at + std::to_string(held));
    EXPECT_EQ(dcOffset[1], "dc offset 1" + at + std::to_string(held ^ 1));

    // The same transfers on the bus, the bus half's reads aside.
    auto withoutHalf = [&](std::vector<demodtest::Transfer> log) {
        std::erase_if(log, [&](const demodtest::Transfer& t) { return t.kind == 'r' && t.reg == tscfgh; });
        return log;
    };
    EXPECT_EQ(withoutHalf(recorded.bus->log), withoutHalf(live.bus->log));
    EXPECT_FALSE(live.bus->writes().empty());

    // Live, each event is said at once, as it comes, and nothing is kept.
    Rig direct(true);
    Transcript directSaid;
    auto directEvents = directSaid.events();
    vortle::session::EventRecord passing(directEvents, directSaid);
    run(direct, passing.events(), passing.hooks());
    EXPECT_TRUE(passing.kept().empty());
    EXPECT_EQ(directSaid.said, liveSaid.said);
}

// A session working on a copy of the shared values leaves the program's alone; what it changed is
// given back afterwards, and only that: a value the program changed meanwhile is kept.
TEST(TuningSession, ASessionOnACopyGivesBackOnlyWhatItChanged) {
    Rig r(true);
    r.counter = 41;
    r.freq = 10491500;
    vortle::session::TuningShared program{r.freq, r.offset, r.ifAsked, r.tunerFreq, r.actual, r.pre, r.target,
                                          r.counter, r.init, r.up, r.low, r.newTuning, r.coldSeen, r.warm};
    const vortle::session::TuningValues before(program);
    vortle::session::TuningValues apart = before;
    TuningSession session(&r.demod, &r.tuners, apart.shared());
    vortle::tuning::SearchHooks hooks;
    ASSERT_TRUE(session.startSearch(carrierAbove(125), hooks));
    EXPECT_EQ(r.counter, 41);
    EXPECT_EQ(apart.SearchCounter, 42);
    EXPECT_EQ(apart.DeviationTarget, -500);

    r.freq = 11005000;  // the program's own change meanwhile
    apart.writeChanged(before, program);
    EXPECT_EQ(r.counter, 42);
    EXPECT_EQ(r.target, -500);
    EXPECT_EQ(r.init, apart.CarrierInit);
    EXPECT_NE(r.init, 0);
    EXPECT_EQ(r.freq, 11005000u);
    EXPECT_TRUE(r.coldSeen);
}

}  // namespace
