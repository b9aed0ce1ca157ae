// The receiver core with no window, on a simulated box: built with a virtual clock, recorded
// messages and a fixed process list, and started with the core's own start-up. The log lines the
// core writes are kept in order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/receiver/BoxCore.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverCore.h"
#include "common/receiver/TuningCore.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "tests/box/BoxTestSupport.h"

namespace rcvtest {

using boxtest::count;
using boxtest::InOrder;

class FixedProcessList final : public platform::ProcessList {
public:
    std::vector<std::string> names{"MiniVortle"};
    std::vector<std::string> processNames() const override { return names; }
};

// The default box: a Pro with an STV0910 at 0xD2 and its STV6120.
inline const char* kProBox = R"(
[box]
model = pro
[chip demod]
type = stv0910
[chip tuner]
type = stv6120
behind = demod
)";

// The core on a simulated box; started unless told not to. The fixture stands in for the
// window's stream thread (created held, as at the first showing) and its watchdog timer.
struct CoreOnBox : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    FixedProcessList processes;
    std::unique_ptr<vortle::rx::ReceiverCore> core;
    std::vector<std::string> log;
    vortle::rx::StartupResult startup;

    explicit CoreOnBox(const std::string& scenario = kProBox, bool start = true, bool withFtdi = true)
        : SimulatedBox(scenario) {
        vortle::rx::CoreServices s;
        s.ftdi = withFtdi ? ftdi.get() : nullptr;
        s.clock = &clock;
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [] { return std::vector<std::string>{"192.0.2.1"}; };
        core = std::make_unique<vortle::rx::ReceiverCore>(s);
        core->logged.connect([this](const std::string& line) { log.push_back(line); });
        if (auto* mon = core->lockMonitor()) {
            mon->events.releaseStreamThread = [this] {
                threadHeld = false;
                return true;
            };
            mon->events.holdStreamThread = [this] {
                threadHeld = true;
                return true;
            };
        }
        core->measurement().watchdogArmed.connect([this](bool armed) { watchdogArmed = armed; });
        if (start) startup = core->StartUp();
    }
    // The core lets the box go as the Quit button does.
    ~CoreOnBox() {
        vortle::rx::ShutdownSide none;
        if (core) core->ShutDown(none, true);
    }

    vortle::rx::ReceiverState& st() { return core->state(); }
    vortle::rx::TuningCore& tuning() { return core->tuning(); }
    vortle::rx::MeasurementCore& measurement() { return core->measurement(); }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    const vortle::rx::MeasurementSnapshot& snap() const { return core->measurement().snapshot(); }
    bool lamp(vortle::session::Lamp l) const { return snap().lamp(l); }
    // One measurement tick, then gapMs of box time.
    void tick(int gapMs = 5) {
        core->measurement().tick();
        clock.advance(gapMs * 1000);
    }

    bool threadHeld = true;
    bool watchdogArmed = false;
};

}  // namespace rcvtest
