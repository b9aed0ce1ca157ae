// Scenarios of the simulated box: a human-readable text file with INI-like sections.
//
//   # comment (also ';'); a comment may follow a value after a blank
//   [box]                    section header
//   model = pro              key = value (keys and section names are case-insensitive)
//   [chip demod]             a header may carry a label after the section name
//   type = stv0910
//
// Values may be quoted ("...") to keep blanks, '#' or ';'. Numbers are decimal or 0x-hex.
// Sections may repeat ([bridge], [chip], [fault], ...), and the file keeps every section and key,
// known or not, so that later readers (chips, signal, stream sources) take what they need through
// sections(). The sections this library reads itself are documented in sim/scenarios/example.scenario.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A scenario that cannot be read or used; the text names the file and line.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScenarioEntry {
    std::string key;    // lower case
    std::string value;  // trimmed, outer quotes removed
    int line = 0;
};

class ScenarioSection {
public:
    std::string name;    // lower case, e.g. "chip"
    std::string label;   // what follows the name in the header, e.g. "demod" in [chip demod]
    std::string origin;  // file name (or "<default>") for messages
    int line = 0;
    std::vector<ScenarioEntry> entries;

    // The first entry with this key (case-insensitive), or null.
    const ScenarioEntry* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // Typed look-ups; a present value that does not parse throws ScenarioError naming the line.
    std::string text(std::string_view key, const std::string& fallback = {}) const;
    std::int64_t integer(std::string_view key, std::int64_t fallback) const;
    double number(std::string_view key, double fallback) const;  // finite numbers only
    // As integer() and number(), refusing a present value outside lo..hi.
    std::int64_t ranged(std::string_view key, std::int64_t fallback, std::int64_t lo, std::int64_t hi) const;
    double rangedNumber(std::string_view key, double fallback, double lo, double hi) const;
    bool flag(std::string_view key, bool fallback) const;  // yes/no, true/false, on/off, 1/0
    // "file:line: " of an entry (or of the header when entry is null), for messages.
    std::string where(const ScenarioEntry* entry = nullptr) const;
};

class Scenario {
public:
    Scenario() = default;

    // Parses scenario text; origin names it in messages, directory resolves relative paths.
    static Scenario parse(const std::string& text, const std::string& origin = "<text>",
                          const std::string& directory = {});
    static Scenario load(const std::string& path);
    // The built-in scenario of that name ("default"); throws ScenarioError when unknown.
    static Scenario builtin(const std::string& name);
    static const std::string& builtinText(const std::string& name);
    // "default" (or another built-in name) or a file path, as VORTLE_SIM holds it.
    static Scenario fromSetting(const std::string& setting);

    const std::string& origin() const { return origin_; }
    // Folder of the scenario file (empty for built-ins and text): base of relative paths.
    const std::string& directory() const { return directory_; }
    const std::vector<ScenarioSection>& sections() const { return sections_; }
    // Every section of that name, in file order.
    std::vector<const ScenarioSection*> sections(std::string_view name) const;
    // The first section of that name, or null.
    const ScenarioSection* section(std::string_view name) const;

private:
    std::string origin_;
    std::string directory_;
    std::vector<ScenarioSection> sections_;
};

// Parsing helpers shared with later readers (locale-independent).
bool parseInteger(std::string_view text, std::int64_t& out);  // decimal, -decimal or 0x-hex
bool parseNumber(std::string_view text, double& out);
bool parseFlag(std::string_view text, bool& out);

}  // namespace sim
