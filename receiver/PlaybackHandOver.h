// The playback's hand-overs: the chosen PIDs given to the demultiplexer, a graph freed and built
// again for other codecs or another renderer, the player stopped and made anew. Each is a job of
// steps with pauses between them (the time the stream thread needs to leave the graph's feed, the
// time the demultiplexer or the player takes), and the pauses are timers of the window's thread:
// the window answers while a hand-over is under way, a quit included.
//
// Jobs run one at a time, in the order they were asked for, each from the state its turn finds
// (a graph being rebuilt is rebuilt before the next job looks at it). A job asked for while another
// of its kind still waits replaces that one: of quick choices the latest wins. A job of that kind
// under way gives way too, at a pause where it may (one where the state it leaves is one the
// newer job starts from: a graph still there with its feed off, say); elsewhere it runs to its end
// first. The first job asked for while nothing is under way starts in the call, as the handler
// that asked for it did its work; later ones start from the window's event loop, never inside
// another handler. Stopped at shut-down: the job under way ends where it stands, the waiting ones
// are dropped, and nothing more is handed over.
//
// Without pacing (the tests' deterministic runs) the pauses are waited on the clock in place and
// a job runs to its end in the call that asked for it, as a handler that waited would.
#pragma once

#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Clock.h"

namespace receiver {

class PlaybackHandOver {
public:
    // What a job hands over; a newer job replaces a waiting one of its kind.
    enum class Kind { Pids, VideoCodec, AudioCodec, Renderer, PlayerProgram, PlayerReset, PlayerOpen };
    class Steps;
    using Step = std::function<void(Steps&)>;

    // paced: pauses on a timer (the program); otherwise waited on `clock` in place.
    PlaybackHandOver(platform::Clock& clock, bool paced);
    ~PlaybackHandOver();
    PlaybackHandOver(const PlaybackHandOver&) = delete;
    PlaybackHandOver& operator=(const PlaybackHandOver&) = delete;

    // Asks for a job whose first step is `first`.
    void post(Kind kind, Step first);
    // Shut-down: the job under way ends (after the step running now, if any), the waiting ones go,
    // and later requests are refused.
    void stop();
    // A job is under way or waiting.
    bool busy() const { return running_.has_value() || !waiting_.empty(); }

private:
    struct Pending {
        int pauseMs = 0;
        bool yields = false;  // a newer job of the kind may end the job at this pause
        Step step;
    };
    struct Job {
        Kind kind;
        std::deque<Pending> steps;
    };
    // Runs the steps of the job under way until a pause or its end; fromEventLoop: also the next
    // jobs (otherwise they are started from the event loop).
    void run(bool fromEventLoop);

    platform::Clock& clock_;
    const bool paced_;
    QTimer timer_;
    std::optional<Job> running_;
    std::deque<Job> waiting_;
    bool inStep_ = false;
    bool pausing_ = false;  // the job under way waits for the timer
    bool stopped_ = false;
};

// What a step has follow it, in the order of the calls, before the rest of its job.
class PlaybackHandOver::Steps {
public:
    // `step` once `ms` have passed (0: at once).
    void after(int ms, Step step) { added_.push_back({ms, false, std::move(step)}); }
    // The same, and a newer job of this kind ends this one here instead.
    void afterUnlessReplaced(int ms, Step step) { added_.push_back({ms, true, std::move(step)}); }

private:
    friend class PlaybackHandOver;
    std::vector<Pending> added_;
};

}  // namespace receiver
