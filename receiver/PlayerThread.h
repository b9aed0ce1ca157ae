// The media player's own thread. The player library's calls may wait for the player's own threads
// (a stop waits for its input and decoders to end, a second and more while they are still opening;
// an instance made or let go loads or unloads its modules; most calls take the player's lock,
// which those hold meanwhile): the instance, the media and the player belong to this thread, and the
// window's thread only queues commands to it, never waiting for one. The commands run one after
// another in the order they were queued, each with the handles; what a command found is shown on
// the window's thread after it, in the same order (the job machinery of the bus thread). Without a
// thread (the tests' deterministic runs) a command and its answer run at once in the call.
#pragma once

#include <vlc/vlc.h>

#include <functional>
#include <thread>

#include "common/BusWorker.h"
#include "common/Threads.h"

namespace receiver {

// The player library's handles (none = null), the player thread's alone.
struct PlayerHandles {
    libvlc_instance_t* instance = nullptr;
    libvlc_media_t* media = nullptr;
    libvlc_media_player_t* player = nullptr;
};

class PlayerThread final : public vortle::BusWorker {
public:
    // The commands, never dropped, and the requests that come again and again (a play request
    // from each measurement tick, a question of the stream statistics, a snapshot): of these one
    // of a kind waits at most, so that a player that is slow to answer is not asked again
    // meanwhile.
    enum JobKind : Kind { Command = kAlways, Play = 1, Statistics = 2, VideoSize = 3, Snapshot = 4 };

    // threaded false: no thread, every command runs in the call.
    PlayerThread(vortle::MainThreadCalls& calls, bool threaded);
    ~PlayerThread() override;

    // Queues `command` of that kind; what it returns (may be empty) runs on the window's thread
    // after it. False when dropped (a request of that kind still waits, or the thread ends).
    using Task = std::function<std::function<void()>(PlayerHandles&)>;
    bool Queue(Kind kind, Task command);

    // From a command: `fn` runs on the window's thread, the command waiting for it (at once when
    // the command runs there). False when it could not run (the window's thread no longer serves).
    bool OnWindow(const std::function<void()>& fn);

    // Window's thread: the commands queued still run, then the thread ends; until then the window's
    // thread serves the calls made to it (the answers of those commands are shown meanwhile).
    void Finish();

private:
    const std::thread::id windowThread_ = std::this_thread::get_id();
    PlayerHandles handles_;
};

}  // namespace receiver
