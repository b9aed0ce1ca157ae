/*
 * Reads scenario text in an INI-like form into sections of key/value entries and gives typed
 * access to them. Scenario::parse walks the text line by line, opening a ScenarioSection at each
 * "[name label]" header and appending each following entry to it. load reads a file, builtin takes
 * registered text, and fromSetting tries a built-in name before a path. Section accessors match
 * keys case-insensitively, return the fallback when a key is absent, and throw ScenarioError
 * naming origin and line when a present value is malformed or out of range.
 */
#include "sim/Scenario.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/scenarios/Builtin.h"

namespace sim {

namespace {

// Only ASCII A-Z are changed, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ASCII-only comparison, so a caller's key in any case matches the lowercased names and keys parse
// stores.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Stripping '\r' lets files with CRLF line ends parse like LF ones, since parse splits only on
// '\n'.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The value part of "key = value": trailing comment removed (a '#' or ';' after a blank), quotes
// removed. Returns false for an unterminated quote.
bool cleanValue(std::string_view raw, std::string& out) {
    raw = trim(raw);
    // A quoted value keeps '#', ';' and blanks inside the quotes: "a # b"  # note gives a # b,
    // while "a" b is rejected.
    if (!raw.empty() && raw.front() == '"') {
        const std::size_t close = raw.find('"', 1);
        if (close == std::string_view::npos) return false;
        std::string_view rest = trim(raw.substr(close + 1));
        if (!rest.empty() && rest.front() != '#' && rest.front() != ';') return false;
        out = std::string(raw.substr(1, close - 1));
        return true;
    }
    // Unquoted, '#' or ';' starts a comment only after a blank: x#1 stays x#1, x #1 gives x. A
    // value starting with '#' (i = 0 after trimming) is kept whole.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if ((raw[i] == '#' || raw[i] == ';') && i > 0 && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            raw = raw.substr(0, i);
            break;
        }
    }
    out = std::string(trim(raw));
    return true;
}

}  // namespace

bool parseInteger(std::string_view text, std::int64_t& out) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Requiring more than two characters keeps a bare "0x" out of the hex path; from_chars then
    // stops after the 0 and the check below rejects it. Example: "-0x10" gives -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    // Magnitudes above INT64_MAX are refused, so INT64_MIN itself cannot be written.
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

bool parseNumber(std::string_view text, double& out) {
    text = trim(text);
    // std::from_chars for double does not take a leading '+', so it is stripped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool parseFlag(std::string_view text, bool& out) {
    const std::string t = lower(trim(text));
    if (t == "yes" || t == "true" || t == "on" || t == "1") {
        out = true;
        return true;
    }
    if (t == "no" || t == "false" || t == "off" || t == "0") {
        out = false;
        return true;
    }
    return false;
}

// With duplicate keys in a section the first entry wins.
const ScenarioEntry* ScenarioSection::find(std::string_view key) const {
    for (const auto& e : entries)
        if (equalsNoCase(e.key, key)) return &e;
    return nullptr;
}

// Without an entry the section's header line is reported.
std::string ScenarioSection::where(const ScenarioEntry* entry) const {
    return origin + ":" + std::to_string(entry ? entry->line : line) + ": ";
}

std::string ScenarioSection::text(std::string_view key, const std::string& fallback) const {
    const ScenarioEntry* e = find(key);
    return e ? e->value : fallback;
}

std::int64_t ScenarioSection::integer(std::string_view key, std::int64_t fallback) const {
    const ScenarioEntry* e = find(key);
    if (!e) return fallback;
    std::int64_t v = 0;
    if (!parseInteger(e->value, v))
        throw ScenarioError(where(e) + "\"" + e->key + "\" needs a whole number (decimal or 0x-hex), not \"" +
                            e->value + "\"");
    return v;
}

double ScenarioSection::number(std::string_view key, double fallback) const {
    const ScenarioEntry* e = find(key);
    if (!e) return fallback;
    double v = 0;
    if (!parseNumber(e->value, v))
        throw ScenarioError(where(e) + "\"" + e->key + "\" needs a number, not \"" + e->value + "\"");
    // from_chars accepts inf and nan spellings, which this rejects.
    if (!std::isfinite(v))
        throw ScenarioError(where(e) + "\"" + e->key + "\" needs a finite number, not \"" + e->value + "\"");
    return v;
}

std::int64_t ScenarioSection::ranged(std::string_view key, std::int64_t fallback, std::int64_t lo,
                                     std::int64_t hi) const {
    const std::int64_t v = integer(key, fallback);
    // The range applies only to a value actually written; the fallback is returned unchecked even
    // when outside [lo, hi].
    if (has(key) && (v < lo || v > hi)) {
        const ScenarioEntry* e = find(key);
        throw ScenarioError(where(e) + "\"" + e->key + "\" must lie between " + std::to_string(lo) + " and " +
                            std::to_string(hi));
    }
    return v;
}

double ScenarioSection::rangedNumber(std::string_view key, double fallback, double lo, double hi) const {
    const double v = number(key, fallback);
    if (has(key) && !(v >= lo && v <= hi)) {
        const ScenarioEntry* e = find(key);
        char range[64];
        // %g keeps bounds short, for example 0.5 and 1e+06.
        std::snprintf(range, sizeof range, "%g and %g", lo, hi);
        throw ScenarioError(where(e) + "\"" + e->key + "\" must lie between " + range);
    }
    return v;
}

bool ScenarioSection::flag(std::string_view key, bool fallback) const {
    const ScenarioEntry* e = find(key);
    if (!e) return fallback;
    bool v = false;
    if (!parseFlag(e->value, v))
        throw ScenarioError(where(e) + "\"" + e->key + "\" needs yes or no, not \"" + e->value + "\"");
    return v;
}

Scenario Scenario::parse(const std::string& text, const std::string& origin, const std::string& directory) {
    Scenario sc;
    sc.origin_ = origin;
    sc.directory_ = directory;
    std::string_view all(text);
    // A UTF-8 byte order mark at the start is skipped so the first header is still recognised.
    if (all.size() >= 3 && all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
    int lineNo = 0;
    ScenarioSection* current = nullptr;
    while (!all.empty()) {
        const std::size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        // A last line without '\n' is still read; after a trailing '\n' the view is empty and the
        // loop ends.
        all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
        ++lineNo;
        line = trim(line);
        // Whole-line comments start with '#' or ';' after leading blanks.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::string where = origin + ":" + std::to_string(lineNo) + ": ";
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                throw ScenarioError(where + "section header without ']'");
            std::string_view after = trim(line.substr(close + 1));
            if (!after.empty() && after.front() != '#' && after.front() != ';')
                throw ScenarioError(where + "unexpected text after the section header");
            std::string_view inner = trim(line.substr(1, close - 1));
            if (inner.empty()) throw ScenarioError(where + "empty section name");
            ScenarioSection s;
            const std::size_t blank = inner.find_first_of(" \t");
            // The first word is the section name, the rest its label: "[Chip eeprom 1]" gives name
            // "chip", label "eeprom 1".
            s.name = lower(inner.substr(0, blank));
            if (blank != std::string_view::npos) s.label = std::string(trim(inner.substr(blank)));
            s.origin = origin;
            s.line = lineNo;
            sc.sections_.push_back(std::move(s));
            // push_back may move earlier sections, so current is taken afresh from back() each
            // time; entries only ever go to the newest section.
            current = &sc.sections_.back();
            continue;
        }
        // The split is at the first '=', so a value may itself contain '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            throw ScenarioError(where + "expected \"key = value\" or a [section] header");
        if (!current) throw ScenarioError(where + "\"key = value\" before the first [section]");
        ScenarioEntry e;
        e.key = lower(trim(line.substr(0, eq)));
        if (e.key.empty()) throw ScenarioError(where + "empty key");
        if (!cleanValue(line.substr(eq + 1), e.value))
            throw ScenarioError(where + "unterminated or misplaced quote in the value of \"" + e.key + "\"");
        e.line = lineNo;
        current->entries.push_back(std::move(e));
    }
    return sc;
}

Scenario Scenario::load(const std::string& path) {
    // Binary mode keeps the bytes as they are; '\r' is removed later by trim.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path + ": cannot open the scenario file");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw ScenarioError(path + ": cannot read the scenario file");
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be formed, the parent of the path as given is used instead.
    const std::string dir = ec ? std::filesystem::path(path).parent_path().string() : abs.parent_path().string();
    return parse(ss.str(), path, dir);
}

const std::string& Scenario::builtinText(const std::string& name) {
    const std::string* text = builtinScenarioText(lower(name));
    if (!text) throw ScenarioError("no built-in scenario named \"" + name + "\" (known: default)");
    return *text;
}

Scenario Scenario::builtin(const std::string& name) {
    // Built-in text gets "<name>" as its origin in messages and an empty directory.
    return parse(builtinText(name), "<" + lower(name) + ">", {});
}

Scenario Scenario::fromSetting(const std::string& setting) {
    const std::string s(trim(setting));
    if (s.empty()) throw ScenarioError("empty scenario name");
    // A built-in name is chosen over a file of the same name.
    if (builtinScenarioText(lower(s))) return builtin(s);
    return load(s);
}

// All sections of that name, in file order; section() below returns only the first.
std::vector<const ScenarioSection*> Scenario::sections(std::string_view name) const {
    std::vector<const ScenarioSection*> out;
    for (const auto& s : sections_)
        if (equalsNoCase(s.name, name)) out.push_back(&s);
    return out;
}

const ScenarioSection* Scenario::section(std::string_view name) const {
    for (const auto& s : sections_)
        if (equalsNoCase(s.name, name)) return &s;
    return nullptr;
}

}  // namespace sim
