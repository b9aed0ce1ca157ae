/*
 * Writes log lines about unreadable settings files and values, remembering what was said so each
 * file path and each file-and-key pair is said at most once until Clear. Load and Say build the
 * line and hand an identifier to SayOnce; FileValues checks a value against a word list and
 * reports through its BadValues, naming the key as the file spells it.
 */
#include "common/settings/BadValues.h"

#include <algorithm>

namespace vortle::settings {

std::string Used(std::string_view value) { return std::string(value) + " used"; }

// Linear search over the said list; a repeated id returns false without logging.
bool BadValues::SayOnce(std::string id, const std::string& line) {
    if (std::find(said_.begin(), said_.end(), id) != said_.end()) return false;
    said_.push_back(std::move(id));
    LogTo(log_, line);
    return true;
}

// A missing file has no problem and is not said; only one present but unreadable is logged, keyed
// by its path.
ProfileFile BadValues::Load(const std::filesystem::path& path) {
    ProfileFile file = ProfileFile::Load(path);
    if (!file.problem().empty())
        SayOnce(path.string(), "settings file " + path.string() + " cannot be read (" + file.problem() +
                                   "): its settings take their built-in values");
    return file;
}

void BadValues::Say(std::string_view file, std::string_view key, std::string_view value, std::string_view what,
                    std::string_view used) {
    // An empty value would vanish from the line: it is shown as a pair of quotes.
    const std::string shown = value.empty() ? std::string("\"\"") : std::string(value);
    // The id joins file and lower-cased key with a newline, so the same key in another case counts
    // as said, while the same key in another file does not.
    SayOnce(std::string(file) + "\n" + LowerAscii(key), "bad value for " + std::string(key) + " in " +
                                                          std::string(file) + ": " + shown + " is no " +
                                                          std::string(what) + ", " + std::string(used));
}

// Falls back to the key as given when there are no spellings or the file lacks the key.
std::string FileValues::Spelled(std::string_view key) const {
    if (spellings_)
        if (const auto it = spellings_->find(LowerAscii(key)); it != spellings_->end()) return it->second;
    return std::string(key);
}

void FileValues::InputChoices(std::string_view fplugKey, std::string_view fplug, std::string_view voltsKey,
                              std::string_view volts, std::string_view toneKey, std::string_view tone) const {
    OneOf(fplugKey, fplug, {"A", "B"}, "RF input", Used("A"));
    OneOf(voltsKey, volts, {"0", "13", "18"}, "LNB voltage", Used("0"));
    OneOf(toneKey, tone, {"Off", "On", "TS"}, "22 kHz tone", Used("Off"));
}

bool FileValues::OneOf(std::string_view key, std::string_view text, std::initializer_list<std::string_view> words,
                       std::string_view what, std::string_view used) const {
    // Exact, case-sensitive match: "a" is not "A".
    if (std::find(words.begin(), words.end(), text) != words.end()) return true;
    std::string list;
    std::size_t i = 0;
    for (const std::string_view w : words) {
        // A comma between words and " or " before the last: {"A", "B"} gives "A or B", three words
        // give "Off, On or TS".
        if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
        list += w;
        ++i;
    }
    // This object's Say, so the key is spelled as in the file.
    Say(key, text, std::string(what) + " (" + list + ")", used);
    return false;
}

}  // namespace vortle::settings
