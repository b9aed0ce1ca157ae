/*
 * Builds the simulated box's description from a parsed scenario. A model preset, or default
 * bridges, gives the FTDI bridges, and each [bridge] section then edits one of them. The single
 * [box] section sets library versions, queue size, unplug/replug timing and the state folder, and
 * each [fault] section becomes a rule that injects a failing status into one FTDI call. Each
 * bridge's EEPROM image is built from its strings so the chosen chip and user area can be checked.
 * Every rejected value throws ScenarioError, prefixed with the location that the offending section
 * or entry gives.
 */
#include "sim/BoxProfile.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ftdi/Eeprom.h"

namespace sim {

namespace {

using platform::libftdi::kEeprom93C46;
using platform::libftdi::kEeprom93C56;
using platform::libftdi::kEeprom93C66;

// One bridge holds two channels, so the base name and serial gain a channel letter: "MiniVortlex"
// with "VX1231" gives descriptions "MiniVortlex A" and "MiniVortlex B" and serials "VX1231A" and
// "VX1231B".
BridgeProfile bridgeNamed(const std::string& base, const std::string& serialBase, std::uint32_t eepromBytes,
                          std::uint8_t high, std::uint8_t low) {
    BridgeProfile b;
    b.descriptionA = base + " A";
    b.descriptionB = base + " B";
    b.serialA = serialBase + "A";
    b.serialB = serialBase + "B";
    b.eepromBytes = eepromBytes;
    b.gpioHighInputs = high;
    b.gpioLowInputs = low;
    return b;
}

// Channel letter ("A".."Z", case-insensitive) or number; -1 for "any"/empty.
bool parseChannel(const std::string& text, int& out) {
    // Only these two exact spellings mean any; "Any" falls through to the integer parse, which
    // rejects it.
    if (text.empty() || text == "any" || text == "ANY") {
        out = -1;
        return true;
    }
    if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        // Setting bit 0x20 lowercases an ASCII letter, so 'C' and 'c' both give channel 2.
        out = (text[0] | 0x20) - 'a';
        return true;
    }
    std::int64_t v = 0;
    // A number may be -1 (any again) up to 63; fromScenario later checks it against the box's real
    // channel count.
    if (!parseInteger(text, v) || v < -1 || v > 63) return false;
    out = static_cast<int>(v);
    return true;
}

// Spaces, tabs and commas are dropped anywhere, so "0A 1B", "0A1B" and "0,A1,B" all give the bytes
// 0x0A 0x1B; an odd digit count is rejected before any pair is converted.
std::vector<std::uint8_t> parseHexBytes(const ScenarioSection& s, const ScenarioEntry& e) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : e.value) {
        if (c == ' ' || c == '\t' || c == ',') continue;
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0)
        throw ScenarioError(s.where(&e) + "\"" + e.key + "\" needs pairs of hex digits");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::int64_t v = 0;
        // Each pair is read as a 0x-prefixed integer, and a failed parse is reported as a non-hex
        // character.
        if (!parseInteger("0x" + digits.substr(i, 2), v))
            throw ScenarioError(s.where(&e) + "\"" + e.key + "\" holds a character that is not a hex digit");
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// Drops the trailing channel letter of a serial; an empty string stays empty.
std::string withoutLast(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

// The fallback is used when the key is absent and is range-checked like a given value. Every range
// passed in stays within 0 to 0xFFFFFFFF, so the cast to 32 bits keeps the value.
std::uint32_t rangedInteger(const ScenarioSection& s, const char* key, std::int64_t fallback, std::int64_t lo,
                            std::int64_t hi) {
    const std::int64_t v = s.integer(key, fallback);
    if (v < lo || v > hi)
        throw ScenarioError(s.where(s.find(key)) + "\"" + key + "\" must lie between " + std::to_string(lo) +
                            " and " + std::to_string(hi));
    return static_cast<std::uint32_t>(v);
}

// Keys are applied in a fixed order, so later keys win: "description" sets both halves with " A"
// and " B", and then description_a or description_b replace either half. Serials follow the same
// pattern.
void applyBridgeSection(const ScenarioSection& s, BridgeProfile& b) {
    if (s.has("description")) {
        b.descriptionA = s.text("description") + " A";
        b.descriptionB = s.text("description") + " B";
    }
    b.descriptionA = s.text("description_a", b.descriptionA);
    b.descriptionB = s.text("description_b", b.descriptionB);
    if (s.has("serial")) {
        b.serialA = s.text("serial") + "A";
        b.serialB = s.text("serial") + "B";
    }
    b.serialA = s.text("serial_a", b.serialA);
    b.serialB = s.text("serial_b", b.serialB);
    if (const ScenarioEntry* e = s.find("eeprom")) {
        std::string chip;
        // The chip name is uppercased first, so "93c66" is accepted.
        for (char c : e->value) chip.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        if (chip == "93C46") b.eepromBytes = kEeprom93C46;
        else if (chip == "93C56") b.eepromBytes = kEeprom93C56;
        else if (chip == "93C66") b.eepromBytes = kEeprom93C66;
        else throw ScenarioError(s.where(e) + "\"eeprom\" is 93C46, 93C56 or 93C66");
    }
    // Picks the chip the image is laid out for, apart from the part's own size; a 93C46 part with
    // this key is rejected in validateBridge.
    if (const ScenarioEntry* e = s.find("eeprom_image")) {
        std::string chip;
        for (char c : e->value) chip.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        if (chip == "93C56") b.imageChipBytes = kEeprom93C56;
        else if (chip == "93C66") b.imageChipBytes = kEeprom93C66;
        else throw ScenarioError(s.where(e) + "\"eeprom_image\" is 93C56 or 93C66");
    }
    // Read after "eeprom", so it overrides that key when both are given.
    if (s.has("eeprom_bytes")) {
        const std::uint32_t bytes = rangedInteger(s, "eeprom_bytes", b.eepromBytes, 128, 512);
        if (bytes != kEeprom93C46 && bytes != kEeprom93C56 && bytes != kEeprom93C66)
            throw ScenarioError(s.where(s.find("eeprom_bytes")) +
                                "\"eeprom_bytes\" is 128, 256 or 512 (a 93C46, 93C56 or 93C66)");
        b.eepromBytes = bytes;
    }
    // The user area's size follows from the chip: asking for 150 bytes or more asks for the
    // newer boards' 93C66, less for an older board's 93C56.
    if (s.has("user_area_size")) {
        // Read after both chip keys and overrides them. Only the chip choice is kept: want 200
        // picks the 93C66 and want 100 the 93C56. A size past the 93C66's room after its
        // configuration bytes is rejected.
        const std::uint32_t want = rangedInteger(s, "user_area_size", 0, 0, 4096);
        if (want > kEeprom93C66 - platform::libftdi::kEepromConfigBytes)
            throw ScenarioError(s.where(s.find("user_area_size")) + "a user area of " + std::to_string(want) +
                                " bytes does not fit: the largest EEPROM (93C66) has 256");
        b.eepromBytes = want >= 150 ? kEeprom93C66 : kEeprom93C56;
    }
    b.manufacturer = s.text("manufacturer", b.manufacturer);
    // Only parsed here; its length is checked in validateBridge against the user area the built
    // image actually leaves.
    if (const ScenarioEntry* e = s.find("user_area")) b.userAreaInit = parseHexBytes(s, *e);
    b.gpioHighInputs = static_cast<std::uint8_t>(rangedInteger(s, "gpio_high", b.gpioHighInputs, 0, 255));
    b.gpioLowInputs = static_cast<std::uint8_t>(rangedInteger(s, "gpio_low", b.gpioLowInputs, 0, 255));
    // A present key clears both flags first, so "none" or an empty value releases both. Spaces and
    // commas are dropped and letters lowercased, so "A, B" reads as "ab".
    if (const ScenarioEntry* e = s.find("held")) {
        b.heldA = b.heldB = false;
        std::string v;
        for (char c : e->value)
            if (c != ' ' && c != ',') v.push_back(static_cast<char>(c | 0x20));
        if (v == "none" || v.empty()) {
        } else if (v == "a") {
            b.heldA = true;
        } else if (v == "b") {
            b.heldB = true;
        } else if (v == "ab" || v == "ba" || v == "both") {
            b.heldA = b.heldB = true;
        } else {
            throw ScenarioError(s.where(e) + "\"held\" is none, A, B or A, B");
        }
    }
}

void validateBridge(const ScenarioSection* s, const std::string& origin, std::size_t index, const BridgeProfile& b) {
    // Preset bridges with no [bridge] section are named by origin and a 1-based bridge number.
    const std::string where = s ? s->where() : origin + ": bridge " + std::to_string(index + 1) + ": ";
    for (const std::string* d : {&b.descriptionA, &b.descriptionB})
        if (d->empty() || d->size() > 64) throw ScenarioError(where + "a description needs 1 to 64 characters");
    for (const std::string* d : {&b.serialA, &b.serialB})
        if (d->empty() || d->size() > 16) throw ScenarioError(where + "a serial number needs 1 to 16 characters");
    const std::string chip = platform::libftdi::eepromChipName(b.eepromBytes);
    if (b.imageChipBytes != 0 && b.eepromBytes == kEeprom93C46)
        throw ScenarioError(where + "eeprom_image needs a 93C56 or 93C66 part (a 93C46 keeps its checksum elsewhere)");
    // The user_area check uses the same image the box would hold, so a chip change or longer
    // strings can shrink the room it has.
    const auto image = eepromImage(b);
    platform::libftdi::UserArea area;
    if (!image.empty()) platform::libftdi::locateUserArea(image.data(), b.eepromBytes, &area);
    if (b.userAreaInit.size() > area.size())
        throw ScenarioError(where + "user_area holds more bytes than the user area of this " + chip + " (" +
                            std::to_string(area.size()) + ")");
}

}  // namespace

// Strips channel A's " A" suffix: "MiniVortlex A" gives "MiniVortlex"; a description_a without
// that suffix is used whole.
std::string productOf(const BridgeProfile& b) {
    const std::string& d = b.descriptionA;
    return d.size() >= 2 && d.compare(d.size() - 2, 2, " A") == 0 ? d.substr(0, d.size() - 2) : d;
}

std::string serialOf(const BridgeProfile& b) { return withoutLast(b.serialA); }

// Tries to build the image and, whenever the builder returns an empty image, trims one character
// from the longest of manufacturer, product and serial and tries again. Product wins ties, because
// only a strictly longer string replaces it. The result is empty only when the longest string is
// already empty.
std::vector<std::uint8_t> eepromImage(const BridgeProfile& b) {
    std::string manufacturer = b.manufacturer, product = productOf(b), serial = serialOf(b);
    const std::size_t builtFor = b.imageChipBytes != 0 ? b.imageChipBytes : b.eepromBytes;
    for (;;) {
        auto image = platform::libftdi::buildEepromImage(builtFor, manufacturer, product, serial);
        if (!image.empty()) {
            // An image laid out for a larger chip is cut to the part's size, and one for a smaller
            // chip is padded with 0xFF.
            image.resize(b.eepromBytes, 0xFF);  // the part holds what fits; the rest of it is erased
            return image;
        }
        std::string* longest = &product;
        for (std::string* s : {&manufacturer, &serial})
            if (s->size() > longest->size()) longest = s;
        if (longest->empty()) return {};
        longest->pop_back();
    }
}

std::uint32_t userAreaBytes(const BridgeProfile& b) {
    const auto image = eepromImage(b);
    platform::libftdi::UserArea area;
    // Gives 0 both when no image could be built and when the user area cannot be located in it.
    if (image.empty() || platform::libftdi::locateUserArea(image.data(), b.eepromBytes, &area) != platform::FT_OK) return 0;
    return static_cast<std::uint32_t>(area.size());
}

const std::vector<std::string>& faultableOps() {
    // The calls of the simulated FTDI library that consult the injected statuses.
    static const std::vector<std::string> ops = {
        "ListDevicesCount", "ListDeviceByIndex", "CreateDeviceInfoList", "GetDeviceInfoDetail", "Open", "Close",
        "ResetDevice", "Purge", "SetTimeouts", "SetLatencyTimer", "SetBitMode", "SetUSBParameters", "Read", "Write",
        "GetQueueStatus", "StopInTask", "RestartInTask", "GetDriverVersion", "GetLibraryVersion", "EE_UASize",
        "EE_UARead", "EE_UAWrite", "ReadEE"};
    return ops;
}

// Matching ignores case and an optional "FT_" prefix, so "FT_Read", "read" and "READ" all match
// "Read".
bool isFaultableOp(const std::string& op) {
    std::string name;
    for (char c : op) name.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    if (name.rfind("ft_", 0) == 0) name.erase(0, 3);
    for (const std::string& known : faultableOps()) {
        std::string k;
        for (char c : known) k.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        if (k == name) return true;
    }
    return false;
}

std::string defaultStateFolder() {
    // The environment variable wins, then a folder under HOME, and last a folder in the current
    // directory.
    if (const char* v = std::getenv("VORTLE_SIM_STATE"); v && *v) return v;
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".local" / "state" / "minivortle-sim").string();
    return (std::filesystem::current_path() / "minivortle-sim-state").string();
}

std::vector<std::string> BoxProfile::presetNames() { return {"v1", "v2", "s", "express", "v2plus", "pro", "pro2"}; }

std::vector<BridgeProfile> BoxProfile::preset(const std::string& model) {
    std::string m;
    // The model name is matched case-insensitively, and an unknown model returns an empty list,
    // which fromScenario reports with the list of known names.
    for (char c : model) m.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    // High byte inputs: bit 0 NIM reset pulled high; bits 1-3 the model straps. Low byte inputs:
    // bits 6 and 7 both low on the Pro2 and S boards.
    // The older boards carry a 93C46, the newer ones a 93C66.
    if (m == "v1") return {bridgeNamed("USB <-> NIM tuner", "VX1230", kEeprom93C46, 0x0F, 0xFF)};
    if (m == "v2") return {bridgeNamed("MiniVortlex", "VX1231", kEeprom93C66, 0x07, 0xC0)};
    if (m == "s") return {bridgeNamed("MiniVortlex", "VX1232", kEeprom93C66, 0x07, 0x00)};
    if (m == "express") return {bridgeNamed("MiniVortlex-Express", "VX1233", kEeprom93C46, 0x0F, 0xFF)};
    if (m == "v2plus") return {bridgeNamed("MiniVortlex_Pro_TS2", "VX1236", kEeprom93C66, 0x07, 0xC0)};
    if (m == "pro" || m == "pro2") {
        // The Pro and Pro2 presets both have two bridges and differ only in the first bridge's
        // low-byte inputs.
        return {bridgeNamed("MiniVortlex_Pro_TS2", "VX1234", kEeprom93C66, 0x0B, m == "pro" ? 0xC0 : 0x00),
                bridgeNamed("MiniVortlex_Pro_TS1", "VX1235", kEeprom93C66, 0xFF, 0xFF)};
    }
    return {};
}

BoxProfile BoxProfile::fromScenario(const Scenario& scenario) {
    BoxProfile p;
    const ScenarioSection* box = scenario.section("box");
    // A second [box] section is an error even though section() already returned one of them.
    if (scenario.sections("box").size() > 1)
        throw ScenarioError(scenario.sections("box")[1]->where() + "only one [box] section is allowed");
    if (box) {
        // Without a "name" key, the section's label names the box.
        p.name = box->text("name", box->label);
        p.model = box->text("model");
        p.driverVersion = rangedInteger(*box, "driver_version", p.driverVersion, 0, 0xFFFFFFFF);
        p.libraryVersion = rangedInteger(*box, "library_version", p.libraryVersion, 0, 0xFFFFFFFF);
        p.streamQueueBytes = rangedInteger(*box, "stream_queue_bytes", static_cast<std::int64_t>(p.streamQueueBytes), 1,
                                           64 * 1024 * 1024);
        // -1 means the event is never scheduled; a given time must lie between 0 and
        // kMaxScheduleMs.
        p.unplugAtMs = box->ranged("unplug_at_ms", -1, 0, kMaxScheduleMs);
        p.replugAtMs = box->ranged("replug_at_ms", -1, 0, kMaxScheduleMs);
        // A replug needs an unplug before it, or it never happens.
        if (box->has("replug_at_ms") && (p.unplugAtMs < 0 || p.replugAtMs <= p.unplugAtMs))
            throw ScenarioError(box->where(box->find("replug_at_ms")) +
                                "\"replug_at_ms\" needs an earlier \"unplug_at_ms\"");
        p.stateFolder = box->text("state_folder");
    }
    // The preset must be applied before the [bridge] sections, because section i edits bridge i.
    // box is non-null here, since only the [box] section sets the model.
    if (!p.model.empty()) {
        p.bridges = preset(p.model);
        if (p.bridges.empty()) {
            std::string known;
            for (const auto& n : presetNames()) known += (known.empty() ? "" : ", ") + n;
            throw ScenarioError(box->where(box->find("model")) + "unknown model \"" + p.model + "\" (known: " + known +
                                ")");
        }
    }
    const auto bridgeSections = scenario.sections("bridge");
    for (std::size_t i = 0; i < bridgeSections.size(); ++i) {
        // Extra sections add default bridges: a one-bridge v2 with two [bridge] sections gains a
        // second bridge with serial base "SIM001".
        if (i >= p.bridges.size()) {
            const std::string n = std::to_string(i);
            p.bridges.push_back(bridgeNamed("MiniVortlex", "SIM00" + n, kEeprom93C66, 0xFF, 0xFF));
        }
        applyBridgeSection(*bridgeSections[i], p.bridges[i]);
    }
    if (p.bridges.empty())
        throw ScenarioError(scenario.origin() + ": the scenario describes no bridge (give [box] model = ... or a [bridge] section)");
    // Every bridge is validated, those taken only from a preset included, after all sections have
    // been applied.
    for (std::size_t i = 0; i < p.bridges.size(); ++i)
        validateBridge(i < bridgeSections.size() ? bridgeSections[i] : nullptr, scenario.origin(), i, p.bridges[i]);

    if (p.stateFolder.empty()) {
        p.stateFolder = defaultStateFolder();
    } else if (std::filesystem::path(p.stateFolder).is_relative() && !scenario.directory().empty()) {
        p.stateFolder = (std::filesystem::path(scenario.directory()) / p.stateFolder).string();
    }

    // Each bridge gives two channels, so a Pro box has four, A to D.
    const int channelCount = static_cast<int>(2 * p.bridges.size());
    for (const ScenarioSection* f : scenario.sections("fault")) {
        // A key that nothing reads would leave the fault firing otherwise than the file says.
        for (const ScenarioEntry& e : f->entries)
            if (e.key != "op" && e.key != "channel" && e.key != "status" && e.key != "after" && e.key != "times")
                throw ScenarioError(f->where(&e) + "a [fault] has no key \"" + e.key +
                                    "\" (op, channel, status, after, times)");
        FaultRule r;
        r.op = f->text("op");
        if (r.op.empty()) throw ScenarioError(f->where() + "a [fault] needs \"op\" (an FTDI call such as Read or Open)");
        if (!isFaultableOp(r.op)) {
            std::string known;
            for (const std::string& op : faultableOps()) known += (known.empty() ? "" : ", ") + op;
            throw ScenarioError(f->where(f->find("op")) + "no FTDI call \"" + r.op + "\" can fail (known: " + known + ")");
        }
        const ScenarioEntry* ch = f->find("channel");
        if (ch && !parseChannel(ch->value, r.channel))
            throw ScenarioError(f->where(ch) + "\"channel\" is a letter (A, B, C, ...) or any");
        // On a one-bridge box, channel "C" parses to 2, which is not below 2, and is rejected with
        // "A to B".
        if (r.channel >= channelCount)
            throw ScenarioError(f->where(ch) + "the box has no channel " + ch->value + " (it has " +
                                std::to_string(channelCount) + ": A to " + std::string(1, static_cast<char>('A' + channelCount - 1)) +
                                ")");
        if (!f->has("status")) throw ScenarioError(f->where() + "a [fault] needs \"status\" (1 to 18)");
        // "status" must be present and lie between 1 and 18. "after" defaults to 0 and "times" to
        // 1, and a times of 0 is allowed.
        r.status = rangedInteger(*f, "status", 4, 1, 18);
        r.after = rangedInteger(*f, "after", 0, 0, 0xFFFFFFFF);
        r.times = rangedInteger(*f, "times", 1, 0, 0xFFFFFFFF);
        p.faults.push_back(r);
    }
    return p;
}

}  // namespace sim
