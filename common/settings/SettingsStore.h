// The settings store: one text per settings key, as the full initialisation left it. Other parts of
// the program read the texts by key name (case does not matter). A full initialisation replaces
// all values at once; nothing is merged.
//
// Readers on other threads (the report thread) take a snapshot: an immutable set of values that a
// later replacement cannot change under them. Taking a snapshot and replacing the values lock a
// mutex for a pointer copy only.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vortle::settings {

// An immutable set of key -> text values, in the order they were stored.
class SettingsValues {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;
    SettingsValues() = default;
    // A key stored twice keeps its last value.
    explicit SettingsValues(Entries entries);

    std::optional<std::string> Find(std::string_view key) const;
    // The text of a key; "" when the store has no such key.
    std::string Text(std::string_view key) const { return Find(key).value_or(std::string()); }
    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
    std::unordered_map<std::string, std::size_t> index_;  // lower-cased key -> entry
};

class SettingsStore {
public:
    SettingsStore() : values_(std::make_shared<const SettingsValues>()) {}

    void Replace(SettingsValues::Entries entries);
    // Changes one value (an edit on the window that replaces a setting, such as the antenna
    // direction); a key not yet stored is added.
    void Set(std::string_view key, std::string value);

    std::shared_ptr<const SettingsValues> Snapshot() const;
    std::optional<std::string> Find(std::string_view key) const { return Snapshot()->Find(key); }
    std::string Text(std::string_view key) const { return Snapshot()->Text(key); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SettingsValues> values_;
};

}  // namespace vortle::settings
