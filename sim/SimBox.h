// The simulated box: its USB bridges and channels (device list, ownership, unplug and replug,
// injected statuses), the MPSSE interpreter and pin-level I2C bus of each bridge's channel A, the
// stream queue of each bridge's channel B, the EEPROM of each bridge and the chips on the buses.
//
// Channels are numbered as the device list shows them: 0 = A and 1 = B of the NIM bridge,
// 2 = C and 3 = D of the second bridge of a four-channel box (its channel A runs the external
// I2C bus), and so on. Bridge b's MPSSE channel is 2b, its stream channel 2b + 1.
//
// Time comes only from the given clock. The box is thread-safe: every operation takes the box's
// (recursive) lock; chips and stream sources are called with it held.
//
// A box sends its stream at the stream's rate, whatever its user does with time: the stream
// channels follow the box's clock, but never run faster than a pace clock (the system's steady
// clock unless the options name another). Under a virtual clock, which a test or the program's
// own waits move on at once, the stream still comes at its rate in real time: the stream lags
// behind the box's clock, and whoever looks at a stream channel first waits on the pace clock for
// it to catch up (SimFtdiLibrary), so that a program that slept 20 ms of box time finds 20 ms of
// stream, as on a real box. Box time the stream cannot catch up with passes with the stream
// paused, neither sent at once nor lost: what lies beyond kLongestStreamLagMicros (a test moving
// the clock on by seconds), and what a look still finds after its wait (a box clock that runs on
// by itself, as fast as the pace). With the box's own clock as pace clock (the programs run the
// box on the steady clock) the stream follows the box's clock alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "sim/BoxProfile.h"
#include "sim/ChipRegistry.h"
#include "sim/Eeprom.h"
#include "sim/I2cBus.h"
#include "sim/MpsseEngine.h"
#include "sim/Scenario.h"
#include "sim/StreamSource.h"

namespace sim {

// What FtdiLibrary's per-channel set-up calls left on a channel.
struct ChannelSettings {
    std::uint32_t readTimeoutMs = 0;  // 0: a read returns at once with what is there
    std::uint32_t writeTimeoutMs = 0;
    std::uint8_t latencyMs = 16;
    std::uint8_t bitMask = 0;
    std::uint8_t bitMode = 0;
    std::uint32_t usbInSize = 4096;
    std::uint32_t usbOutSize = 4096;
    bool inTaskStopped = false;
    int resets = 0;
    int rxPurges = 0;
    int txPurges = 0;
};

class SimBox {
public:
    struct Options {
        // Throw ScenarioError for chip or stream types that no factory knows (else they are left
        // out and listed in missingTypes()).
        bool strictTypes = false;
        const ChipRegistry* chips = nullptr;             // default: ChipRegistry::global()
        const StreamSourceRegistry* streams = nullptr;   // default: StreamSourceRegistry::global()
        // What the stream's pace follows (see above); default: platform::systemClock().
        platform::Clock* paceClock = nullptr;
    };

    // Builds the box of a scenario: throws ScenarioError on a bad profile.
    // See above: the longest a stream lags behind the box's clock. Longer than any wait of the
    // stream thread between two looks at its channel.
    static constexpr std::int64_t kLongestStreamLagMicros = 50000;

    SimBox(Scenario scenario, platform::Clock& clock);
    SimBox(Scenario scenario, platform::Clock& clock, Options options);
    ~SimBox();
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    const Scenario& scenario() const { return scenario_; }
    const BoxProfile& profile() const { return profile_; }
    platform::Clock& clock() const { return clock_; }
    platform::Clock& paceClock() const { return pace_; }
    std::recursive_mutex& mutex() const { return mutex_; }

    // Channels and bridges.
    int bridgeCount() const { return static_cast<int>(bridges_.size()); }
    int channelCount() const { return 2 * bridgeCount(); }
    const std::string& description(int channel) const;
    const std::string& serial(int channel) const;
    ChannelSettings settings(int channel) const;

    // Bridge b's MPSSE interpreter, I2C bus (0 = NIM bus, 1 = external bus) and EEPROM.
    MpsseEngine& mpsse(int bridge);
    I2cBus& bus(int bridge);
    I2cBus& nimBus() { return bus(0); }
    Eeprom& eeprom(int bridge);

    // Stream channels: bridge b's channel B. Installing a source replaces the previous one.
    void setStreamSource(int bridge, std::shared_ptr<StreamSource> source);
    std::shared_ptr<StreamSource> streamSource(int bridge) const;
    StreamQueue& streamQueue(int bridge);
    // Lets every installed source produce up to its stream's time.
    void pumpStreams();
    // Lets bridge b's source produce into `sink` up to its stream's time (the emulated USB bridge
    // takes the stream through its own FIFO).
    void produceStream(int bridge, StreamSink& sink);
    // The time up to which bridge b's stream runs now (its sources' time): the box's clock, less
    // the spells in which the stream paused, held back where it ran ahead of the pace clock.
    std::int64_t streamMicros(int bridge);

    // Chips. addChip owns the chip and attaches it to bridge b's bus.
    I2cSlave* addChip(const std::string& id, std::unique_ptr<I2cSlave> chip, int bridge = 0,
                      std::function<bool()> connected = {});
    I2cSlave* chip(const std::string& id) const;
    std::vector<std::string> chipIds() const;
    // Types named by the scenario for which no factory was registered.
    const std::vector<std::string>& missingTypes() const { return missingTypes_; }
    // What the box tells its user as it comes up (which stream file it plays, or that none was
    // found); a program shows them once.
    void addNotice(std::string text) { notices_.push_back(std::move(text)); }
    const std::vector<std::string>& notices() const { return notices_; }

    // GPIO of bridge b's MPSSE channel. The NIM reset observers hear every edge of the NIM
    // bridge's high-byte bit 0 (asserted = low) and a pulse at replug (power-on).
    using ResetObserver = std::function<void(bool asserted)>;
    using GpioObserver = std::function<void(int bridge, GpioPort port, std::uint8_t oldLevels,
                                            std::uint8_t newLevels)>;
    int addResetObserver(ResetObserver observer);
    int addGpioObserver(GpioObserver observer);
    void removeObserver(int id);
    bool nimResetAsserted() const;

    // Plug state. While unplugged the device list is empty and every call on a handle opened
    // before returns FT_IO_ERROR; replug brings the box back at power-on.
    void unplug();
    void replug();
    bool plugged() const;
    std::uint64_t plugEpoch() const;  // counts unplugs

    // Another program holding (or letting go of) a channel.
    void setHeldByOtherProgram(int channel, bool held);

    // Injected statuses (see FaultRule).
    void injectStatus(const FaultRule& rule);
    void clearInjectedStatuses();

    // Mute a bridge's MPSSE channel: it answers nothing.
    void setMute(int bridge, bool mute);

    // ---- Used by SimFtdiLibrary (the calls take the box lock themselves). ----
    // Counts a call of op on channel (-1 when the call has none) and returns an injected status
    // or FT_OK.
    platform::FT_STATUS injected(const std::string& op, int channel);
    // Claims a channel for an owner (a library instance); false when it is held.
    bool claim(int channel, const void* owner);
    void release(int channel, const void* owner);
    bool isOpen(int channel) const;
    const void* owner(int channel) const;
    std::uintptr_t nextHandleValue();
    void checkSchedule();  // applies a scheduled unplug or replug

    // Channel operations (channel = device-list index).
    void resetChannel(int channel);
    void purge(int channel, std::uint32_t mask);
    void setTimeouts(int channel, std::uint32_t readMs, std::uint32_t writeMs);
    void setLatency(int channel, std::uint8_t ms);
    void setBitMode(int channel, std::uint8_t mask, std::uint8_t mode);
    void setUsbParameters(int channel, std::uint32_t in, std::uint32_t out);
    void setInTaskStopped(int channel, bool stopped);
    std::uint32_t write(int channel, const std::uint8_t* data, std::uint32_t n);
    std::uint32_t queueStatus(int channel);
    // Takes what is there; does not wait.
    std::uint32_t readNow(int channel, std::uint8_t* out, std::uint32_t n);
    // Box time until `bytes` more bytes can be read from a stream channel, once its stream has
    // caught up with the box's clock (StreamSource's kNotSoon with no source, kUnknown on an MPSSE
    // channel or when the source cannot tell).
    std::int64_t streamWaitMicros(int channel, std::uint32_t bytes);
    // How far a stream channel's stream lags behind the box's clock (0 on an MPSSE channel and
    // when the box's clock is the pace clock, at most kLongestStreamLagMicros): the pace time its
    // user waits for it to catch up.
    std::int64_t streamLagMicros(int channel);
    // The lag that is left after that wait passes with the stream paused.
    void pauseStreamLag(int channel);

private:
    struct Bridge;
    struct Observer {
        int id;
        ResetObserver reset;
        GpioObserver gpio;
    };
    Bridge& bridgeOf(int channel);
    const Bridge& bridgeOf(int channel) const;
    void onPins(int bridge, GpioPort port, std::uint8_t oldLevels, std::uint8_t newLevels);
    void buildChips(const Options& options);
    void buildStreams(const Options& options);
    void powerOn();

    Scenario scenario_;
    BoxProfile profile_;
    platform::Clock& clock_;
    platform::Clock& pace_;
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Bridge>> bridges_;
    std::vector<const void*> owners_;  // per channel
    std::vector<bool> heldByOther_;
    bool plugged_ = true;
    std::uint64_t epoch_ = 0;
    std::int64_t createdMicros_ = 0;
    bool scheduledUnplugDone_ = false;
    bool scheduledReplugDone_ = false;
    std::uintptr_t nextHandle_ = 0x1000;
    struct FaultState {
        FaultRule rule;
        std::uint32_t calls = 0;
    };
    std::vector<FaultState> faults_;
    struct ChipEntry {
        std::string id;
        std::unique_ptr<I2cSlave> chip;
        int bridge;
    };
    std::vector<ChipEntry> chips_;
    std::vector<std::string> missingTypes_;
    std::vector<std::string> notices_;
    // Replaced whole when an observer comes or goes, so that a pin change (many per I2C byte)
    // goes through the list it finds without copying it.
    std::shared_ptr<const std::vector<Observer>> observers_ = std::make_shared<const std::vector<Observer>>();
    // A new list made from the current one by `edit`, in its place (under mutex_).
    template <class Edit>
    void editObservers(Edit edit);
    int nextObserverId_ = 1;
};

}  // namespace sim
