// The playback's hand-overs: jobs of steps with pauses, one at a time, their pauses on the
// window's timer; the latest choice replaces a waiting one of its kind and, at a pause that
// allows it, one under way; a shut-down drops everything. Without pacing, the pauses are waited on
// the clock in the call.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

#include "ReceiverTestSupport.h"
#include "platform/Clock.h"
#include "receiver/PlaybackHandOver.h"

using receiver::PlaybackHandOver;
using Kind = PlaybackHandOver::Kind;
using Steps = PlaybackHandOver::Steps;
using Log = std::vector<std::string>;

namespace {

// Runs the event loop until nothing is handed over any more, at most 2 s; how long it took.
qint64 RunUntilIdle(const PlaybackHandOver& h) {
    QElapsedTimer t;
    t.start();
    while (h.busy() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.elapsed();
}

// A step that notes `name`.
PlaybackHandOver::Step Note(Log& log, std::string name) {
    return [&log, name](Steps&) { log.push_back(name); };
}

}  // namespace

TEST(PlaybackHandOver, PacedJobsRunInTurnAndTheLatestChoiceWins) {
    rcvtest::app();
    platform::VirtualClock clock;
    struct Case {
        const char* what;
        // Posts the jobs; `h` is the hand-over, `log` what the steps note.
        std::function<void(PlaybackHandOver& h, Log& log)> post;
        Log inTheCall;  // noted before post returned
        Log atTheEnd;
        qint64 atMostMs;  // the time until nothing is left to hand over
    } cases[] = {
        {"the first job starts in the call, its pause on the timer, the next one after it",
         [](PlaybackHandOver& h, Log& log) {
             h.post(Kind::Pids, [&log](Steps& s) {
                 log.push_back("pids");
                 s.after(60, Note(log, "pids applied"));
             });
             h.post(Kind::VideoCodec, Note(log, "codec"));
         },
         {"pids"}, {"pids", "pids applied", "codec"}, 1000},
        {"a waiting job is replaced by a newer one of its kind",
         [](PlaybackHandOver& h, Log& log) {
             h.post(Kind::Pids, [&log](Steps& s) { s.after(30, Note(log, "pids 1")); });
             h.post(Kind::VideoCodec, Note(log, "codec 1"));
             h.post(Kind::Pids, Note(log, "pids 2"));
             h.post(Kind::VideoCodec, Note(log, "codec 2"));
         },
         {}, {"pids 1", "pids 2", "codec 2"}, 1000},
        {"a job under way gives way at a pause that allows it, at once",
         [](PlaybackHandOver& h, Log& log) {
             h.post(Kind::VideoCodec, [&log](Steps& s) {
                 log.push_back("feed off");
                 s.afterUnlessReplaced(1500, Note(log, "rebuilt for 1"));
             });
             h.post(Kind::VideoCodec, Note(log, "rebuilt for 2"));
         },
         {"feed off"}, {"feed off", "rebuilt for 2"}, 500},
        {"but not at another pause, nor to a job of another kind",
         [](PlaybackHandOver& h, Log& log) {
             h.post(Kind::PlayerProgram, [&log](Steps& s) {
                 s.after(40, [&log](Steps& s) { s.afterUnlessReplaced(40, Note(log, "player made")); });
             });
             h.post(Kind::PlayerProgram, Note(log, "player 2"));
             h.post(Kind::Pids, Note(log, "pids"));
         },
         {}, {"player made", "player 2", "pids"}, 1000},
        {"a step's own steps come before the rest of its job",
         [](PlaybackHandOver& h, Log& log) {
             h.post(Kind::Renderer, [&log](Steps& s) {
                 s.after(20, [&log](Steps& s) {
                     log.push_back("player stopped");
                     s.after(20, Note(log, "graph built"));
                 });
                 s.after(0, Note(log, "shown"));
             });
         },
         {}, {"player stopped", "graph built", "shown"}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackHandOver h(clock, true);
        Log log;
        c.post(h, log);
        EXPECT_EQ(log, c.inTheCall);
        const qint64 took = RunUntilIdle(h);
        EXPECT_FALSE(h.busy());
        EXPECT_EQ(log, c.atTheEnd);
        EXPECT_LE(took, c.atMostMs);
    }
}

// A shut-down ends the job under way and drops the waiting ones; nothing asked for later runs.
TEST(PlaybackHandOver, StoppedNothingMoreIsHandedOver) {
    rcvtest::app();
    platform::VirtualClock clock;
    PlaybackHandOver h(clock, true);
    Log log;
    h.post(Kind::VideoCodec, [&log](Steps& s) {
        log.push_back("feed off");
        s.after(30, Note(log, "rebuilt"));
    });
    h.post(Kind::Pids, Note(log, "pids"));
    h.stop();
    EXPECT_FALSE(h.busy());
    h.post(Kind::Pids, Note(log, "pids after"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(log, Log{"feed off"});
}

// Without pacing a job runs to its end in the call, its pauses waited on the clock, and a job a
// step asks for follows it there.
TEST(PlaybackHandOver, UnpacedJobsEndInTheCall) {
    rcvtest::app();
    platform::VirtualClock clock;
    PlaybackHandOver h(clock, false);
    Log log;
    h.post(Kind::VideoCodec, [&](Steps& s) {
        log.push_back("feed off");
        h.post(Kind::Pids, Note(log, "pids"));
        s.afterUnlessReplaced(500, [&log](Steps& s) {
            log.push_back("rebuilt");
            s.after(200, Note(log, "fed"));
        });
    });
    EXPECT_EQ(log, (Log{"feed off", "rebuilt", "fed", "pids"}));
    EXPECT_EQ(clock.nowMicros(), 700000);
    EXPECT_FALSE(h.busy());
}
