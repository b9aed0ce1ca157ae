// Helpers of the measurement-tick tests: the window, or the receiver core with no window, on a
// simulated box whose demodulator receives a carrier (or a plain register chip whose status
// registers the test writes), a tuning and carrier search made straight through the box's
// hardware objects, and the search starts the box saw.
#pragma once

#include <cmath>
#include <string>
#include <utility>

#include "../receiver/CoreTestSupport.h"
#include "../receiver/ReceiverTestSupport.h"
#include "common/stream/IntakeState.h"
#include "common/stream/PidCounter.h"
#include "hwaccess/demod/DemodConfig.h"
#include "receiver/Measurement.h"
#include "receiver/StreamIntake.h"
#include "sim/signal/SignalDemodulator.h"

namespace rxmtest {

// The default box with a single-path NIM of type 1, an STV0903 and its STV6110 (its baseband gain
// follows the automatic gain).
inline std::string type1Box() {
    std::string s = rcvtest::kProBox;
    for (auto [from, to] : {std::pair{"stv0910", "stv0903"}, std::pair{"stv6120", "stv6110"}})
        s.replace(s.find(from), std::string(from).size(), to);
    return s;
}

// A Pro box with an STV0910 that receives one DVB-S carrier at 1255000 kHz, 1500 kS/s.
inline const char* kSignalBox = R"(
[box]
model = pro
[chip demod]
type = stv0910-signal
[chip tuner]
type = stv6120
behind = demod
[signal]
seed = 1
[carrier beacon]
input = A
frequency_khz = 1255000
symbol_rate_ks = 1500
standard = dvbs
code_rate = 3/4
cn_db = 12
level_dbm = -45
)";

constexpr std::uint16_t kP2 = 0x200;
// Path-1 addresses of the registers the tests write or look for.
constexpr std::uint16_t kDmdState = 0xF41B;
constexpr std::uint16_t kDStatus = 0xF412;
constexpr std::uint16_t kTsStatus = 0xF581;
constexpr std::uint16_t kDmdIState = 0xF416;

// Tuning and cold-start search of the receive path for a carrier at ifKHz (the tuner is put below
// a narrow carrier, the carrier window spans 0 to twice the derotator start); the tuner's actual
// frequency is left in tunerKHz.
inline void tuneAndSearch(vortle::box::BoxHardware& hw, std::uint32_t ifKHz, std::uint32_t srKs,
                          std::uint32_t& tunerKHz) {
    boxtest::tuneAndSearchPath2(hw, ifKHz, srKs, 0x59, tunerKHz);  // DVB-S and DVB-S2
}

// Search starts written to the receive path's DMDISTATE since the write log was cleared.
inline int searchStarts(sim::SimDemodulator& demod) {
    int n = 0;
    for (const auto& w : demod.writeLog())
        if (w.reg == kDmdIState - kP2)
            switch (w.value) {
            case 0x00: case 0x01: case 0x05: case 0x0A: case 0x0B: case 0x11: case 0x14: case 0x15: case 0x18:
                ++n;
                break;
            default:
                break;
            }
    return n;
}

// The measurement's register and timing helpers over a simulated box (B: the window or the core
// on it).
template <class B>
struct MeasureBox : B {
    using B::B;
    // Register contents of the plain demodulator chip (receive path).
    void setStatus(std::uint16_t path1Address, std::uint8_t value) {
        this->demod()->setReg(static_cast<std::uint16_t>(path1Address - kP2), value);
    }
    // The plain chip reports a definitive DVB-S lock with carrier and timing locked.
    void reportDefinitiveLock() {
        setStatus(kDmdState, 0x60);
        setStatus(kDStatus, 0xE8);
    }
    int searchStarts() { return rxmtest::searchStarts(*this->demod()); }
    std::uint32_t tunerKHz = 0;
};

struct MeasureWindow : MeasureBox<rcvtest::Window> {
    explicit MeasureWindow(const std::string& scenario = rcvtest::kProBox) : MeasureBox(scenario) {}

    receiver::Measurement& m() { return frm->measurement(); }
    receiver::ReceiverState& st() { return frm->state(); }
    hw::StvDemod& demodOps() { return frm->hardware()->demod; }

    // Start-up and the stream thread created held, as at the first showing.
    void start() {
        ASSERT_EQ(frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
        frm->stream().StartGetTSThread();
        ASSERT_TRUE(frm->GetTSThread);
        ASSERT_TRUE(frm->GetTSThread->Suspended());
    }
    void tuneAndSearch(std::uint32_t ifKHz, std::uint32_t srKs) {
        rxmtest::tuneAndSearch(*frm->hardware(), ifKHz, srKs, tunerKHz);
    }

    // One measurement tick, then gapMs of box time.
    void tick(int gapMs = 5) {
        m().AfficheMesures();
        clock.advance(gapMs * 1000);
    }
    // A tick every periodMs: the time the tick's own register traffic took counts in the period.
    void tickEvery(int periodMs) {
        const std::int64_t start = clock.nowMicros();
        m().AfficheMesures();
        const std::int64_t left = periodMs * 1000 - (clock.nowMicros() - start);
        if (left > 0) clock.advance(left);
    }

    bool threadHeld() { return frm->GetTSThread && frm->GetTSThread->Suspended(); }
    bool tsDataGreen() { return m().zLedTSdataStatus->LEDColor() == controls::TzLed::lctGreen; }
};

// The core with no window, started.
struct MeasureCore : MeasureBox<rcvtest::CoreOnBox> {
    explicit MeasureCore(const std::string& scenario = rcvtest::kProBox) : MeasureBox(scenario) {}

    bool tsDataGreen() const { return snap().streamDataLamp.green; }
    void tuneAndSearch(std::uint32_t ifKHz, std::uint32_t srKs) {
        rxmtest::tuneAndSearch(*core->hardware(), ifKHz, srKs, tunerKHz);
    }
};

// The core with stream intake counters of the test's own, bound as the window's stream intake binds
// its own; the test adds to them as the stream thread does.
struct StreamCountersCore : MeasureCore {
    vortle::stream::IntakeState intake;
    vortle::stream::PidCounter pids;
    explicit StreamCountersCore(const std::string& scenario = rcvtest::kProBox) : MeasureCore(scenario) {
        measurement().BindStreamCounters(&intake, &pids, nullptr);
    }
    // The core outlives these counters: it lets them go first.
    ~StreamCountersCore() { measurement().BindStreamCounters(nullptr, nullptr, nullptr); }
};

}  // namespace rxmtest
