// The receiver without its window: the shared state, the box's hardware objects, the watch on the
// box's link, the lock logic, and the parts that decide what the receiver does (tuning, carrier
// search, DVB mode, measurement tick, expert operations, stream intake, programme choice,
// settings, station messages). A window drives it through typed operations in physical units and
// draws what it publishes; a test drives it with no window at all.
//
// Everything here runs on the thread that calls it (the window's thread in the program). What a
// part publishes it hands to the listeners of its signals at once, on that thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Threads.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/CoreStartup.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/Signal.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace vortle::box {
class BoxLink;
}
namespace vortle::session {
class LockMonitor;
}
namespace vortle::settings {
class ReceiverFullInitialisation;
class FullInitialisationWindow;
}
namespace vortle::calibration {
class UserAreaSource;
class ReadAheadUserArea;
}

namespace vortle::rx {

class BoxCore;
class ConstellationCore;
class ExpertCore;
class FrontPanel;
class MeasurementCore;
class TuningCore;

// What the core is built on; a window passes the program's, a test its simulated box, a virtual
// clock and a recording sink.
struct CoreServices {
    // The FTDI device layer; null when it could not be created (no box can be reached).
    platform::FtdiLibrary* ftdi = nullptr;
    platform::Clock* clock = nullptr;              // null: the system clock
    platform::MessageSink* messages = nullptr;     // null: messages are recorded and dropped
    const platform::ProcessList* processes = nullptr;  // null: this instance is counted alone
    // The machine's IPv4 addresses, as text (empty: the system's list).
    std::function<std::vector<std::string>()> localAddresses;
    // Calls the threads want run on the window's thread; null: the process-wide one.
    MainThreadCalls* mainThreadCalls = nullptr;
    // The executable's path (program folder, instance count).
    std::string executablePath;
};

class ReceiverCore {
public:
    explicit ReceiverCore(CoreServices services);
    ~ReceiverCore();
    ReceiverCore(const ReceiverCore&) = delete;
    ReceiverCore& operator=(const ReceiverCore&) = delete;

    ReceiverState& state() { return state_; }
    const ReceiverState& state() const { return state_; }
    // Null without the FTDI library.
    box::BoxHardware* hardware() { return hardware_.get(); }
    // The lock logic of the measurement tick (null without hardware).
    session::LockMonitor* lockMonitor() { return lockMonitor_.get(); }
    const session::LockMonitor* lockMonitor() const { return lockMonitor_.get(); }
    // The watch on the box's link (null without hardware).
    box::BoxLink* boxLink() { return boxLink_.get(); }

    platform::Clock& clock() { return *services_.clock; }
    // The message boxes (shown by the window's thread, also when a thread that holds the core for
    // it says them: see WindowRelay).
    platform::MessageSink& messages() { return *messages_; }
    MainThreadCalls& mainThreadCalls() { return *services_.mainThreadCalls; }
    const CoreServices& services() const { return services_; }

    // ---- the log (Memo1) ----
    void log(const std::string& line) { log_.log(line); }
    // A line only while the debug panel is shown.
    void debugLog(const std::string& line) { log_.debugLog(line); }
    Signal<const std::string&> logged;

    // ---- the window's panels ----
    PanelsShown panels;
    bool debugShown() const { return log_.debugShown(); }

    // ---- the settings ----
    // The text of a setting as the last full initialisation left it ("" before the first one).
    std::string setting(const std::string& key) const;
    // The settings file's reading and conversions, and the store they fill.
    settings::ReceiverFullInitialisation& fullInitialisation() { return *fullInit_; }
    const settings::ReceiverFullInitialisation& fullInitialisation() const { return *fullInit_; }

    // ---- start-up and shut-down ----
    // The start-up: state and counters set, the box found and brought up, the settings read, the
    // outputs set up, in their order with their log lines; the side's steps between. A quit leaves
    // the box as the failing step left it (the shut-down releases what is held).
    StartupResult StartUp(StartupSide& side);
    // With no window.
    StartupResult StartUp();
    // The full initialisation from the settings file: each step's values applied to the chips and
    // the state by the core, then shown by the window (none without one); programFolder: where the
    // settings file is looked for (empty: the program directory).
    void RunFullInitialisation(settings::FullInitialisationWindow* window = nullptr,
                               const std::filesystem::path& programFolder = {});
    // The same in its turn with the bus work (the operator's "ReInit"): the box's calibration record
    // read first where the bus work is made (on the bus thread when one runs), then the settings
    // applied from it here, `shown` after.
    void FullInitialisationInTurn(settings::FullInitialisationWindow* window, const std::filesystem::path& programFolder,
                                  std::function<void()> shown);
    // The shut-down: the Quit button's (byQuit) or the destruction's, the side's steps between.
    void ShutDown(ShutdownSide& side, bool byQuit);

    // ---- the parts ----
    BoxCore& box();
    ConstellationCore& constellation();
    ExpertCore& expert();
    MeasurementCore& measurement();
    FrontPanel& frontPanel();
    TuningCore& tuning();
    const TuningCore& tuning() const;

private:
    // The parts, each made with what it uses of the core and of the other parts.
    struct Parts;
    // The parts' calls on each other and the lock logic's events.
    void wireParts();

    CoreServices services_;
    // The log and the panels as the parts are given them.
    const CoreLog log_{logged, panels};
    std::unique_ptr<platform::MessageSink> messages_;
    ReceiverState state_;
    std::unique_ptr<box::BoxHardware> hardware_;
    std::unique_ptr<session::LockMonitor> lockMonitor_;
    std::unique_ptr<box::BoxLink> boxLink_;
    std::unique_ptr<calibration::ReadAheadUserArea> eeprom_;
    std::unique_ptr<settings::ReceiverFullInitialisation> fullInit_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vortle::rx
