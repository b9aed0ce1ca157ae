/*
 * Settings are held as an immutable SettingsValues behind a shared pointer. Replace and Set each
 * build a new set and swap the pointer under the mutex, and Snapshot copies that pointer, so a
 * reader keeps the set it took while later changes install new ones. SettingsValues keeps entries
 * in first-stored order, with an index from lower-cased key to position.
 */
#include "common/settings/SettingsStore.h"

#include "common/settings/ProfileFile.h"

namespace vortle::settings {

// A repeated key keeps its first position and spelling but takes the later value: ("Port","1")
// then ("PORT","2") give one entry, "Port" = "2".
SettingsValues::SettingsValues(Entries entries) {
    for (auto& e : entries) {
        const std::string folded = LowerAscii(e.first);
        const auto it = index_.find(folded);
        if (it != index_.end()) {
            entries_[it->second].second = std::move(e.second);
        } else {
            index_.emplace(folded, entries_.size());
            entries_.push_back(std::move(e));
        }
    }
}

std::optional<std::string> SettingsValues::Find(std::string_view key) const {
    const auto it = index_.find(LowerAscii(key));
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].second;
}

void SettingsStore::Replace(SettingsValues::Entries entries) {
    // The new set is built before locking, so the mutex covers only the pointer swap.
    auto fresh = std::make_shared<const SettingsValues>(std::move(entries));
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(fresh);
}

void SettingsStore::Set(std::string_view key, std::string value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy and rebuild run under the lock, so two concurrent Set calls cannot lose each
    // other's change. The appended pair replaces an existing key's value in place, by the
    // constructor's last-value rule.
    SettingsValues::Entries entries = values_->entries();
    entries.emplace_back(std::string(key), std::move(value));
    values_ = std::make_shared<const SettingsValues>(std::move(entries));
}

std::shared_ptr<const SettingsValues> SettingsStore::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

}  // namespace vortle::settings
