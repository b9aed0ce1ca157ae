// Table tests over the keys of a settings file: each row one value of one key, with the line the
// program must say about it (or none) and a check of what the program then uses. Rows are packed
// into as few files as they fit, since each file costs a program run (or a full initialisation).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/settings/ProfileFile.h"

namespace testsupport {

// A line of a settings file.
struct SettingEntry {
    std::string section, key, value;
};

// One value of one key. said: what follows "is no " in the key's line, from what the program had
// before the file was read (the State), or nothing for a key whose rule takes every value; lines:
// the program's other lines about the value, said before it; context: the other values its check
// relies on.
template <class Program, class State>
struct SettingRow {
    std::string section, key, value;
    std::function<std::string(const State&)> said;
    std::function<void(Program&, const State&)> used;
    std::vector<std::string> lines = {};
    std::vector<SettingEntry> context = {};
};

// The values a table tries: a word, a number beyond 32 bits and the most negative 32-bit number.
inline const std::string kSettingWord = "abc", kSettingHuge = "99999999999999999999", kSettingNegative = "-2147483648";

// A table of rows being written.
template <class Program, class State>
struct SettingTable {
    using Row = SettingRow<Program, State>;
    using Check = std::function<void(Program&, const State&)>;
    std::vector<Row> rows;

    static std::function<std::string(const State&)> Fixed(std::string said) {
        return [said](const State&) { return said; };
    }
    void add(Row r) { rows.push_back(std::move(r)); }
    // The same line for the three values of a key that takes numbers.
    void numbers(const std::string& section, const std::string& key, const std::string& said, Check used,
                 std::vector<std::string> lines = {}, std::vector<SettingEntry> context = {}) {
        for (const std::string& v : {kSettingWord, kSettingHuge, kSettingNegative})
            add({section, key, v, Fixed(said), used, lines, context});
    }
    // A value the key's rule takes as any other: nothing said, and the rule holds.
    void rule(const std::string& section, const std::string& key, const std::string& value, Check holds,
              std::vector<SettingEntry> context = {}) {
        add({section, key, value, nullptr, holds, {}, context});
    }
};

// Rows that can share one file: each row's key once in a file, and no row's value or context
// against another's. A row goes into the first file that takes it after the last one holding its
// key, so that the rows of one key are read in their order.
template <class Row>
std::vector<std::vector<const Row*>> PackSettingRows(const std::vector<Row>& rows) {
    struct File {
        std::vector<const Row*> rows;
        std::map<std::string, std::string> taken;  // lower-cased key -> value
        std::set<std::string> rowKeys;
    };
    std::vector<File> files;
    std::map<std::string, std::size_t> lastFile;  // lower-cased key -> the last file holding it
    const auto lower = [](const std::string& k) { return vortle::settings::LowerAscii(k); };
    for (const Row& r : rows) {
        std::vector<SettingEntry> entries = r.context;
        entries.push_back({r.section, r.key, r.value});
        const auto fits = [&](const File& f) {
            if (f.taken.count(lower(r.key))) return false;
            for (const SettingEntry& e : entries) {
                const auto at = f.taken.find(lower(e.key));
                if (at != f.taken.end() && (at->second != e.value || f.rowKeys.count(lower(e.key)))) return false;
            }
            return true;
        };
        const auto last = lastFile.find(lower(r.key));
        std::size_t i = last == lastFile.end() ? 0 : last->second + 1;
        while (i < files.size() && !fits(files[i])) ++i;
        if (i == files.size()) files.emplace_back();
        for (const SettingEntry& e : entries) files[i].taken[lower(e.key)] = e.value;
        files[i].rowKeys.insert(lower(r.key));
        files[i].rows.push_back(&r);
        lastFile[lower(r.key)] = i;
    }
    std::vector<std::vector<const Row*>> out;
    for (File& f : files) out.push_back(std::move(f.rows));
    return out;
}

// The text of a file holding the rows' values and contexts, one section each.
template <class Row>
std::string SettingsFileText(const std::vector<const Row*>& rows) {
    std::vector<std::pair<std::string, std::string>> sections;  // name, its lines
    for (const Row* r : rows) {
        std::vector<SettingEntry> entries = r->context;
        entries.push_back({r->section, r->key, r->value});
        for (const SettingEntry& e : entries) {
            auto at = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == e.section; });
            if (at == sections.end()) at = sections.insert(sections.end(), {e.section, ""});
            at->second += e.key + "=" + e.value + "\r\n";
        }
    }
    std::string text;
    for (const auto& [name, lines] : sections) text += "[" + name + "]\r\n" + lines;
    return text;
}

// A line that reports a settings value or a settings file that cannot be used.
inline bool SettingComplaint(const std::string& line) {
    return line.rfind("bad value for ", 0) == 0 || line == "bad buffer number" || line.rfind("error reading ", 0) == 0 ||
           (line.rfind("settings file ", 0) == 0 && line.find("cannot be read") != std::string::npos);
}

// Checks the complaints said while a file was read against its rows: each row's lines, one after
// the other, once (the key's own last, "bad value for <key> in <file>: <value> is no <said>"), and
// nothing else.
template <class Row, class State>
void ExpectRowsSaid(const std::vector<const Row*>& rows, const std::vector<std::string>& complaints,
                    const std::string& file, const State& state) {
    std::size_t expectedCount = 0;
    for (const Row* r : rows) {
        std::vector<std::string> expected = r->lines;
        if (r->said) expected.push_back("bad value for " + r->key + " in " + file + ": " + r->value + " is no " + r->said(state));
        expectedCount += expected.size();
        if (expected.empty()) continue;
        int found = 0;
        for (std::size_t i = 0; i + expected.size() <= complaints.size(); ++i)
            found += std::equal(expected.begin(), expected.end(), complaints.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(found, 1) << r->key << "=" << r->value << ": " << ::testing::PrintToString(expected) << " in "
                            << ::testing::PrintToString(complaints);
    }
    EXPECT_EQ(complaints.size(), expectedCount) << ::testing::PrintToString(complaints);
}

}  // namespace testsupport
