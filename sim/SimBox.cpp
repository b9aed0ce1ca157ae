/*
 * Builds a simulated box from a scenario and carries out the per-channel operations that
 * SimFtdiLibrary forwards to it. The constructor makes one Bridge per profile bridge, each with
 * its own I2C bus, MPSSE engine, EEPROM file, stream queue and two ChannelSettings. It then
 * attaches chips from the [chip] sections and stream sources from the [stream] sections. A channel
 * number maps to bridge channel/2, and the channel's parity picks the side: even channels go to
 * the MPSSE engine, odd ones to the stream queue. Before a stream queue is read, cleared or
 * closed, pumpStreams lets every source produce up to its stream time, which streamMicros derives
 * from the box clock, the pace clock and the paused time.
 */
#include "sim/SimBox.h"

#include <algorithm>
#include <filesystem>

namespace sim {

// Members are built in declaration order, so bus exists before mpsse is constructed on it. Keep
// bus declared ahead of mpsse.
struct SimBox::Bridge {
    explicit Bridge(const BridgeProfile& p) : profile(p), mpsse(bus) {}
    BridgeProfile profile;
    I2cBus bus;
    MpsseEngine mpsse;
    std::unique_ptr<Eeprom> eeprom;
    StreamQueue queue;
    std::shared_ptr<StreamSource> source;
    // Index 0 holds the bridge's even (MPSSE) channel and index 1 its odd (stream) channel, as
    // channel % 2 selects.
    ChannelSettings settings[2];
    // The time the stream has run up to (its sources' time), the pace clock's time then, and the
    // box time in which the stream paused (streamMicros + pausedMicros + the lag = box time).
    std::int64_t streamMicros = 0;
    // This is the pace clock's reading at the last streamMicros update. The next update may
    // advance the stream by at most the pace time elapsed since then.
    std::int64_t paceMark = 0;
    // This value only ever grows, through streamMicros when the lag exceeds the limit and through
    // pauseStreamLag.
    std::int64_t pausedMicros = 0;
};

namespace {

// Every character other than an ASCII letter, digit, '-' or '_' becomes '_'; for example, "AB
// 12/x" becomes "AB_12_x". An empty serial gives "bridge".
std::string fileSafe(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out.push_back(ok ? c : '_');
    }
    return out.empty() ? "bridge" : out;
}

// Folds ASCII to lower case and strips a leading "ft_" (rfind at 0 is a prefix test), so
// "FT_Read", "ft_read" and "Read" all compare as "read".
std::string normalOp(std::string op) {
    for (char& c : op)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (op.rfind("ft_", 0) == 0) op.erase(0, 3);
    return op;
}

}  // namespace

SimBox::SimBox(Scenario scenario, platform::Clock& clock) : SimBox(std::move(scenario), clock, Options{}) {}

SimBox::SimBox(Scenario scenario, platform::Clock& clock, Options options)
    : scenario_(std::move(scenario)),
      profile_(BoxProfile::fromScenario(scenario_)),
      clock_(clock),
      pace_(options.paceClock ? *options.paceClock : platform::systemClock()) {
    // This is the base from which checkSchedule measures elapsed milliseconds.
    createdMicros_ = clock_.nowMicros();
    // A single reading serves every bridge, so all bridges start from the same pace mark.
    const std::int64_t paceNow = pace_.nowMicros();
    for (std::size_t b = 0; b < profile_.bridges.size(); ++b) {
        const BridgeProfile& bp = profile_.bridges[b];
        auto bridge = std::make_unique<Bridge>(bp);
        // Each bridge's EEPROM lives in the profile's state folder under a file named from the
        // bridge's serial.
        const std::string file =
            (std::filesystem::path(profile_.stateFolder) / ("eeprom-" + fileSafe(serialOf(bp)) + ".bin")).string();
        bridge->eeprom = std::make_unique<Eeprom>(bp, file);
        bridge->queue.setCapacity(profile_.streamQueueBytes);
        bridge->mpsse.setInputLevels(bp.gpioLowInputs, bp.gpioHighInputs);
        const int index = static_cast<int>(b);
        // The observer carries the bridge index, so every pin change of this bridge's MPSSE engine
        // reaches onPins tagged with its bridge.
        bridge->mpsse.setPinObserver([this, index](GpioPort port, std::uint8_t o, std::uint8_t n) { onPins(index, port, o, n); });
        // Streams start at the box's creation time, with nothing paused.
        bridge->streamMicros = createdMicros_;
        bridge->paceMark = paceNow;
        bridges_.push_back(std::move(bridge));
        // Two entries are added per bridge, so owners_ and heldByOther_ are indexed by channel
        // number (2b and 2b + 1).
        owners_.push_back(nullptr);
        owners_.push_back(nullptr);
        heldByOther_.push_back(bp.heldA);
        heldByOther_.push_back(bp.heldB);
    }
    // Each scenario fault rule starts with a call count of zero.
    for (const FaultRule& r : profile_.faults) faults_.push_back({r, 0});
    // Chips are built before stream sources. Either builder may throw ScenarioError, which escapes
    // the constructor.
    buildChips(options);
    buildStreams(options);
}

SimBox::~SimBox() {
    // Buses hold raw pointers to the chips: take the chips off before they go.
    for (auto& c : chips_) bridges_[static_cast<std::size_t>(c.bridge)]->bus.detach(c.chip.get());
}

// Works in two passes. The first validates each [chip] section (type, unique id, bus, address
// clash, known type) and creates the chip. The second resolves "behind" once every id is known, so
// a chip may sit behind one that comes later in the file.
void SimBox::buildChips(const Options& options) {
    const ChipRegistry& registry = options.chips ? *options.chips : ChipRegistry::global();
    // Holds each created chip until the second pass attaches it with its gate.
    struct Pending {
        std::string id;
        std::unique_ptr<I2cSlave> chip;
        int bridge;
        const ScenarioSection* section;
    };
    std::vector<Pending> built;
    std::vector<std::string> ids;
    // (bus stretch, (address or type default, chip id)) of the chips so far.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> busAddresses;
    // Counts every [chip] section, including skipped ones. For example, the third section, of type
    // "x" with neither label nor id, gets the id "x3".
    int n = 0;
    for (const ScenarioSection* s : scenario_.sections("chip")) {
        ++n;
        const std::string type = s->text("type");
        if (type.empty()) throw ScenarioError(s->where() + "a [chip] needs \"type\"");
        std::string id = s->label.empty() ? s->text("id", type + std::to_string(n)) : s->label;
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            throw ScenarioError(s->where() + "a second chip with the id \"" + id + "\"");
        ids.push_back(id);
        // "nim" maps to bridge 0, "ext" or "external" to bridge 1, and any other value must be a
        // non-negative integer. On a two-bridge box, "bus = 2" fails the bridge count check below.
        int bridge = 0;
        const std::string busName = s->text("bus", "nim");
        if (busName == "nim" || busName == "NIM") {
            bridge = 0;
        } else if (busName == "ext" || busName == "EXT" || busName == "external") {
            bridge = 1;
        } else {
            std::int64_t v = 0;
            if (!parseInteger(busName, v) || v < 0)
                throw ScenarioError(s->where(s->find("bus")) + "\"bus\" is nim, ext or a bridge number");
            bridge = static_cast<int>(v);
        }
        if (bridge >= bridgeCount())
            throw ScenarioError(s->where(s->find("bus")) + "the box has no bridge " + std::to_string(bridge) +
                                " for this chip's bus");
        // Two chips answering one address on the same stretch of bus both answer every transfer:
        // a scenario that asks for that tests nothing. Without "address" a chip takes its type's
        // own, so two of a type without one collide too.
        const std::string stretch = std::to_string(bridge) + "/" + s->text("behind");
        // Without "address" the key is "<type> default", which clashes only with another chip of
        // the same type. An explicit address drops bit 0, so 0xD1 and 0xD0 both give "208".
        std::string answersAt = type + " default";
        if (s->has("address")) {
            const std::int64_t v = s->ranged("address", 0, 0, 0xFF);
            answersAt = std::to_string(v & 0xFE);
        }
        // Each chip is checked against all earlier chips on the same bridge and behind the same
        // front chip.
        for (const auto& [where, other] : busAddresses)
            if (where == stretch && other.first == answersAt)
                throw ScenarioError(s->where(s->find("address")) + "a second chip at the address of chip \"" +
                                    other.second + "\" on the same bus");
        // The chip is recorded before its type is checked, so a chip skipped for an unknown type
        // still occupies its address and id.
        busAddresses.push_back({stretch, {answersAt, id}});
        // An unknown type throws under strictTypes. Otherwise it is listed in missingTypes_ and
        // the chip is skipped, while its id stays in ids.
        if (!registry.contains(type)) {
            if (options.strictTypes) throw ScenarioError(s->where(s->find("type")) + "no simulated chip of type \"" + type + "\"");
            missingTypes_.push_back(type);
            continue;
        }
        built.push_back({id, registry.create(type, *s, *this), bridge, s});
    }
    // Holds built chips only; a skipped chip's id is absent here but present in ids.
    std::map<std::string, I2cSlave*> byId;
    for (auto& p : built) byId[p.id] = p.chip.get();
    for (auto& p : built) {
        std::function<bool()> gate;
        // "behind" must name an id from some [chip] section. If that chip was skipped, front stays
        // null and the gate always returns false.
        if (const ScenarioEntry* e = p.section->find("behind")) {
            if (std::find(ids.begin(), ids.end(), e->value) == ids.end())
                throw ScenarioError(p.section->where(e) + "no chip with the id \"" + e->value + "\"");
            auto it = byId.find(e->value);
            I2cSlave* front = it == byId.end() ? nullptr : it->second;
            // A chip behind a chip that could not be built is never reachable.
            gate = [front] { return front && front->repeaterOpen(); };
        }
        // A null factory result is not attached.
        if (p.chip) addChip(p.id, std::move(p.chip), p.bridge, std::move(gate));
    }
}

// Each [stream] section names a type and a stream channel letter. The source it creates goes to
// that channel's bridge, and a later section for the same channel replaces an earlier one.
void SimBox::buildStreams(const Options& options) {
    const StreamSourceRegistry& registry = options.streams ? *options.streams : StreamSourceRegistry::global();
    for (const ScenarioSection* s : scenario_.sections("stream")) {
        const std::string type = s->text("type");
        if (type.empty()) throw ScenarioError(s->where() + "a [stream] needs \"type\"");
        const std::string ch = s->text("channel", "B");
        // ORing with 0x20 lower-cases an ASCII letter, so "b" and "B" are accepted alike.
        if (ch.size() != 1 || !((ch[0] | 0x20) >= 'a' && (ch[0] | 0x20) <= 'z'))
            throw ScenarioError(s->where(s->find("channel")) + "\"channel\" is a stream channel letter (B or D)");
        // 'B' maps to 1 and 'D' to 3. Even results (A, C) are MPSSE channels. On a two-channel
        // box, 'D' gives 3 >= 2 and is refused.
        const int channel = (ch[0] | 0x20) - 'a';
        if (channel % 2 == 0 || channel >= channelCount())
            throw ScenarioError(s->where(s->find("channel")) + "channel " + ch + " is not a stream channel of this box");
        if (!registry.contains(type)) {
            if (options.strictTypes) throw ScenarioError(s->where(s->find("type")) + "no stream source of type \"" + type + "\"");
            missingTypes_.push_back(type);
            continue;
        }
        setStreamSource(channel / 2, registry.create(type, *s, *this));
    }
}

// channel / 2 selects the bridge, and at() throws std::out_of_range past the last bridge.
SimBox::Bridge& SimBox::bridgeOf(int channel) { return *bridges_.at(static_cast<std::size_t>(channel / 2)); }
const SimBox::Bridge& SimBox::bridgeOf(int channel) const { return *bridges_.at(static_cast<std::size_t>(channel / 2)); }

const std::string& SimBox::description(int channel) const {
    const Bridge& b = bridgeOf(channel);
    return channel % 2 == 0 ? b.profile.descriptionA : b.profile.descriptionB;
}

const std::string& SimBox::serial(int channel) const {
    const Bridge& b = bridgeOf(channel);
    return channel % 2 == 0 ? b.profile.serialA : b.profile.serialB;
}

ChannelSettings SimBox::settings(int channel) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Returns a copy taken under the lock, so the caller's value does not change under it.
    return bridgeOf(channel).settings[channel % 2];
}

MpsseEngine& SimBox::mpsse(int bridge) { return bridges_.at(static_cast<std::size_t>(bridge))->mpsse; }
I2cBus& SimBox::bus(int bridge) { return bridges_.at(static_cast<std::size_t>(bridge))->bus; }
Eeprom& SimBox::eeprom(int bridge) { return *bridges_.at(static_cast<std::size_t>(bridge))->eeprom; }
StreamQueue& SimBox::streamQueue(int bridge) { return bridges_.at(static_cast<std::size_t>(bridge))->queue; }

// The stream time is taken before the swap. The new source then produces at once up to that time
// into the bridge's queue.
void SimBox::setStreamSource(int bridge, std::shared_ptr<StreamSource> source) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::int64_t now = streamMicros(bridge);
    Bridge& b = *bridges_.at(static_cast<std::size_t>(bridge));
    b.source = std::move(source);
    if (b.source) b.source->produce(now, b.queue);
}

// due is box time less paused time. With a separate pace clock, the stream advances by the pace
// time since the last mark, never past due and never backwards. Example: stream 1000, mark 500,
// pace 700, due 5000 gives 1200; with due 1100 it gives 1100.
std::int64_t SimBox::streamMicros(int bridge) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = *bridges_.at(static_cast<std::size_t>(bridge));
    const std::int64_t due = clock_.nowMicros() - b.pausedMicros;
    // Compares clock objects by address: when the box runs on its own pace clock, the stream
    // simply follows it.
    if (&pace_ == &clock_) {
        b.streamMicros = due;
        return due;
    }
    // The stream moves on as far as the pace clock moved, never beyond the box's time; pace time
    // in which the box's clock stood still is not made up later (a box sends no burst).
    const std::int64_t pace = pace_.nowMicros();
    b.streamMicros = std::max(b.streamMicros, std::min(due, b.streamMicros + std::max<std::int64_t>(0, pace - b.paceMark)));
    // Moving the mark on every call counts each stretch of pace time once. Pace time lost to the
    // due cap is not made up later.
    b.paceMark = pace;
    // The lag is held at the limit. Example: due 200000, stream 1200 gives lag 198800, so
    // pausedMicros grows by 148800 and the lag becomes 50000.
    if (due - b.streamMicros > kLongestStreamLagMicros) b.pausedMicros += due - b.streamMicros - kLongestStreamLagMicros;
    return b.streamMicros;
}

// The stream time is computed before the source runs, so the source produces up to now into
// whichever sink is given.
void SimBox::produceStream(int bridge, StreamSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::int64_t now = streamMicros(bridge);
    if (const auto& source = bridges_.at(static_cast<std::size_t>(bridge))->source) source->produce(now, sink);
}

std::shared_ptr<StreamSource> SimBox::streamSource(int bridge) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return bridges_.at(static_cast<std::size_t>(bridge))->source;
}

// Each bridge's source produces into its own stream queue; a bridge without a source is skipped.
void SimBox::pumpStreams() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int b = 0; b < bridgeCount(); ++b) produceStream(b, bridges_[static_cast<std::size_t>(b)]->queue);
}

// The bus keeps only the raw pointer. Ownership passes to chips_, and the destructor detaches the
// chip before it is freed.
I2cSlave* SimBox::addChip(const std::string& id, std::unique_ptr<I2cSlave> chip, int bridge,
                          std::function<bool()> connected) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    I2cSlave* raw = chip.get();
    bus(bridge).attach(raw, std::move(connected));
    chips_.push_back({id, std::move(chip), bridge});
    return raw;
}

// Linear search; the first chip with that id wins, and null means none.
I2cSlave* SimBox::chip(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& c : chips_)
        if (c.id == id) return c.chip.get();
    return nullptr;
}

std::vector<std::string> SimBox::chipIds() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : chips_) out.push_back(c.id);
    return out;
}

// Copies the current list, edits the copy and swaps it in. An onPins call still holding the old
// shared_ptr keeps iterating the old list. Callers hold mutex_.
template <class Edit>
void SimBox::editObservers(Edit edit) {
    auto next = std::make_shared<std::vector<Observer>>(*observers_);
    edit(*next);
    observers_ = std::move(next);
}

int SimBox::addResetObserver(ResetObserver observer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Ids start at 1 and are never reused; the id is the one just stored before the increment.
    editObservers([&](std::vector<Observer>& list) { list.push_back({nextObserverId_, std::move(observer), {}}); });
    return nextObserverId_++;
}

int SimBox::addGpioObserver(GpioObserver observer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    editObservers([&](std::vector<Observer>& list) { list.push_back({nextObserverId_, {}, std::move(observer)}); });
    return nextObserverId_++;
}

void SimBox::removeObserver(int id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An unknown id removes nothing, but a fresh list is still installed.
    editObservers([id](std::vector<Observer>& list) { std::erase_if(list, [id](const Observer& o) { return o.id == id; }); });
}

bool SimBox::nimResetAsserted() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The NIM reset is asserted while bit 0 of bridge 0's high GPIO byte is low.
    return (bridges_.front()->mpsse.highLevels() & 0x01) == 0;
}

// Runs when an MPSSE engine changes pins, inside box operations that hold the lock. GPIO observers
// hear every change. Reset observers hear only a flip of bit 0 of bridge 0's high byte; for
// example, old 0x01 and new 0x00 gives asserted = true.
void SimBox::onPins(int bridge, GpioPort port, std::uint8_t oldLevels, std::uint8_t newLevels) {
    const auto observers = observers_;  // an observer may add or remove observers (a new list)
    for (const auto& o : *observers)
        if (o.gpio) o.gpio(bridge, port, oldLevels, newLevels);
    if (bridge == 0 && port == GpioPort::High && ((oldLevels ^ newLevels) & 0x01)) {
        const bool asserted = (newLevels & 0x01) == 0;
        for (const auto& o : *observers)
            if (o.reset) o.reset(asserted);
    }
}

// The box pumps first, so the sources reach the unplug time, and only then counts the epoch.
// Owners are dropped, but heldByOther_ is kept. Queues are emptied and closed, and each call
// repeats nothing while already unplugged.
void SimBox::unplug() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!plugged_) return;
    pumpStreams();
    plugged_ = false;
    ++epoch_;
    std::fill(owners_.begin(), owners_.end(), nullptr);
    for (auto& b : bridges_) {
        b->queue.clear();
        b->queue.setClosed(true);
    }
}

void SimBox::replug() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (plugged_) return;
    pumpStreams();  // what the sources produced while the box was away is lost
    plugged_ = true;
    powerOn();
}

// Called from replug under its lock. Reset observers see asserted and then released around the
// reset of buses, engines, settings and queues.
void SimBox::powerOn() {
    const auto observers = observers_;
    for (const auto& o : *observers)
        if (o.reset) o.reset(true);
    for (auto& b : bridges_) {
        b->bus.resetSlaves();
        b->mpsse.powerOn();
        b->settings[0] = ChannelSettings{};
        b->settings[1] = ChannelSettings{};
        b->queue.clear();
        b->queue.setClosed(false);
    }
    for (const auto& o : *observers)
        if (o.reset) o.reset(false);
}

bool SimBox::plugged() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return plugged_;
}

std::uint64_t SimBox::plugEpoch() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return epoch_;
}

void SimBox::checkSchedule() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Elapsed time is measured on the box clock since construction. Each action fires at most
    // once, and replug waits for the scheduled unplug. If both times have passed, one call does
    // both in order.
    const std::int64_t elapsedMs = (clock_.nowMicros() - createdMicros_) / 1000;
    if (profile_.unplugAtMs >= 0 && !scheduledUnplugDone_ && elapsedMs >= profile_.unplugAtMs) {
        scheduledUnplugDone_ = true;
        unplug();
    }
    if (profile_.replugAtMs >= 0 && scheduledUnplugDone_ && !scheduledReplugDone_ && elapsedMs >= profile_.replugAtMs) {
        scheduledReplugDone_ = true;
        replug();
    }
}

// at() throws for a channel outside 0..channelCount()-1.
void SimBox::setHeldByOtherProgram(int channel, bool held) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    heldByOther_.at(static_cast<std::size_t>(channel)) = held;
}

void SimBox::injectStatus(const FaultRule& rule) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_.push_back({rule, 0});
}

void SimBox::clearInjectedStatuses() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_.clear();
}

void SimBox::setMute(int bridge, bool mute) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    mpsse(bridge).setMute(mute);
}

// Every rule that matches the op and channel (a rule channel below 0 matches any) counts the call,
// even after another rule has set the result. The first rule in list order that fires wins. With
// after = 2 and times = 1, only the third call fires; times = 0 fires on every call after the
// third.
platform::FT_STATUS SimBox::injected(const std::string& op, int channel) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string name = normalOp(op);
    platform::FT_STATUS result = platform::FT_OK;
    for (auto& f : faults_) {
        if (normalOp(f.rule.op) != name) continue;
        if (f.rule.channel >= 0 && f.rule.channel != channel) continue;
        ++f.calls;
        const bool fires = f.calls > f.rule.after && (f.rule.times == 0 || f.calls - f.rule.after <= f.rule.times);
        if (fires && result == platform::FT_OK) result = f.rule.status;
    }
    return result;
}

// Fails if any owner holds the channel, including this same owner, or if another program holds it.
bool SimBox::claim(int channel, const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto i = static_cast<std::size_t>(channel);
    if (owners_.at(i) || heldByOther_.at(i)) return false;
    owners_[i] = owner;
    return true;
}

// Only the current owner can release; any other caller leaves the channel as it is.
void SimBox::release(int channel, const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto i = static_cast<std::size_t>(channel);
    if (owners_.at(i) == owner) owners_[i] = nullptr;
}

bool SimBox::isOpen(int channel) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto i = static_cast<std::size_t>(channel);
    return owners_.at(i) != nullptr || heldByOther_.at(i);
}

const void* SimBox::owner(int channel) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return owners_.at(static_cast<std::size_t>(channel));
}

// Handle values start at 0x1010 and step by 0x10.
std::uintptr_t SimBox::nextHandleValue() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return nextHandle_ += 0x10;
}

// Counts the reset. The MPSSE side purges both directions; the stream side pumps first and then
// clears, so data already due is dropped rather than showing up afterwards.
void SimBox::resetChannel(int channel) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    b.settings[channel % 2].resets++;
    if (channel % 2 == 0) {
        b.mpsse.purgeRx();
        b.mpsse.purgeTx();
    } else {
        pumpStreams();
        b.queue.clear();
    }
}

// Both purges are counted on either kind of channel. A TX purge changes nothing on a stream
// channel.
void SimBox::purge(int channel, std::uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    ChannelSettings& s = b.settings[channel % 2];
    if (mask & platform::FT_PURGE_RX) {
        s.rxPurges++;
        if (channel % 2 == 0) {
            b.mpsse.purgeRx();
        } else {
            pumpStreams();
            b.queue.clear();
        }
    }
    if (mask & platform::FT_PURGE_TX) {
        s.txPurges++;
        if (channel % 2 == 0) b.mpsse.purgeTx();
    }
}

void SimBox::setTimeouts(int channel, std::uint32_t readMs, std::uint32_t writeMs) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ChannelSettings& s = bridgeOf(channel).settings[channel % 2];
    s.readTimeoutMs = readMs;
    s.writeTimeoutMs = writeMs;
}

// Only the MPSSE engine takes the latency; on a stream channel it is merely recorded.
void SimBox::setLatency(int channel, std::uint8_t ms) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    b.settings[channel % 2].latencyMs = ms;
    if (channel % 2 == 0) b.mpsse.setLatencyMs(ms);
}

// Changing the mode on an MPSSE channel drops any half-read command; setting the same mode again
// keeps it.
void SimBox::setBitMode(int channel, std::uint8_t mask, std::uint8_t mode) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    ChannelSettings& s = b.settings[channel % 2];
    if (channel % 2 == 0 && s.bitMode != mode) b.mpsse.resetCommandState();
    s.bitMask = mask;
    s.bitMode = mode;
}

void SimBox::setUsbParameters(int channel, std::uint32_t in, std::uint32_t out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ChannelSettings& s = bridgeOf(channel).settings[channel % 2];
    s.usbInSize = in;
    s.usbOutSize = out;
}

void SimBox::setInTaskStopped(int channel, bool stopped) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    b.settings[channel % 2].inTaskStopped = stopped;
    if (channel % 2 == 1) {
        pumpStreams();  // before a stop: what arrived so far stays; before a restart: the gap is lost
        // The queue is also kept closed while unplugged, so a restart during an unplug does not
        // reopen it.
        b.queue.setClosed(stopped || !plugged_);
    }
}

// Reports all n bytes written, even when the channel ignores them.
std::uint32_t SimBox::write(int channel, const std::uint8_t* data, std::uint32_t n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    // Only the MPSSE channel in MPSSE mode does something with what it is sent.
    if (channel % 2 == 0 && b.settings[0].bitMode == platform::FT_BITMODE_MPSSE)
        b.mpsse.write(data, n, clock_.nowMicros());
    return n;
}

std::uint32_t SimBox::queueStatus(int channel) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    // The MPSSE side reports the answer bytes available at box time; the stream side pumps first
    // and reports the queue size.
    if (channel % 2 == 0) return static_cast<std::uint32_t>(b.mpsse.available(clock_.nowMicros()));
    pumpStreams();
    return static_cast<std::uint32_t>(b.queue.size());
}

// Checks in order: MPSSE channel, closed queue, enough already queued, no source. The source gives
// stream time for the missing bytes, which is then turned into box time. Example: stream 10000,
// until 3000, paused 500, box 12000 gives 1500.
std::int64_t SimBox::streamWaitMicros(int channel, std::uint32_t bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (channel % 2 == 0) return StreamSource::kUnknown;
    Bridge& b = bridgeOf(channel);
    if (b.queue.closed()) return StreamSource::kNotSoon;
    if (b.queue.size() >= bytes) return 0;
    if (!b.source) return StreamSource::kNotSoon;
    const std::int64_t stream = streamMicros(channel / 2);
    const std::int64_t until = b.source->microsUntil(stream, bytes - b.queue.size());
    // Negative values and kNotSoon from the source pass through unchanged.
    if (until < 0 || until == StreamSource::kNotSoon) return until;
    // Due at stream time `stream + until`, which the box's clock must reach.
    return std::max<std::int64_t>(0, stream + until + b.pausedMicros - clock_.nowMicros());
}

// The streamMicros call runs first and may pause the excess, so the lag returned is due minus
// stream, at most kLongestStreamLagMicros.
std::int64_t SimBox::streamLagMicros(int channel) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (channel % 2 == 0 || &pace_ == &clock_) return 0;
    const std::int64_t stream = streamMicros(channel / 2);
    return clock_.nowMicros() - bridgeOf(channel).pausedMicros - stream;
}

void SimBox::pauseStreamLag(int channel) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Adding the lag to pausedMicros makes due equal the stream time, so the stream neither jumps
    // ahead nor loses that span.
    if (const std::int64_t lag = streamLagMicros(channel); lag > 0) bridgeOf(channel).pausedMicros += lag;
}

// Never waits. The MPSSE side reads answers available at box time; the stream side pumps and then
// pops up to n bytes.
std::uint32_t SimBox::readNow(int channel, std::uint8_t* out, std::uint32_t n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bridge& b = bridgeOf(channel);
    if (channel % 2 == 0) return static_cast<std::uint32_t>(b.mpsse.read(out, n, clock_.nowMicros()));
    pumpStreams();
    return static_cast<std::uint32_t>(b.queue.pop(out, n));
}

}  // namespace sim
