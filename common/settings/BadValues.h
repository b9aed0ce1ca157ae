// What the programs say about settings they cannot use, in their log: a settings file that is there
// but cannot be read (a folder of that name, no permission, binary bytes), and a value that cannot
// be read as its key expects. Each is said once per reading of the files; a value in one wording
// that names the key, the file, the value read and what is used instead:
//     bad value for <key> in <file>: <value read> is no <what is expected>, <value used>
// where the value used is "<value> used" when another value takes its place, or what stays as it was
// ("the symbol-rate field kept").
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/settings/MemoLog.h"
#include "common/settings/ProfileFile.h"

namespace vortle::settings {

// "<value> used": the value used in place of one that cannot be read.
std::string Used(std::string_view value);

class BadValues {
public:
    explicit BadValues(MemoLog log = {}) : log_(std::move(log)) {}

    // Reads a settings file (ProfileFile::Load). One that is there but cannot be read is said, once
    // per path, and gives the built-in values (an empty profile).
    ProfileFile Load(const std::filesystem::path& path);
    // Says a value that cannot be read, once per file and key.
    void Say(std::string_view file, std::string_view key, std::string_view value, std::string_view what,
             std::string_view used);
    // A new reading of the files: everything may be said again.
    void Clear() { said_.clear(); }

private:
    bool SayOnce(std::string id, const std::string& line);

    MemoLog log_;
    std::vector<std::string> said_;  // paths and "file\nkey" said in this reading
};

// The keys of a settings file as it spells them, by their lower-cased names
// (ProfileFile::KeySpellings).
using KeySpellings = std::unordered_map<std::string, std::string>;

// The values of one settings file said through BadValues; a typed reading that cannot read a value
// says it here, then uses what the line says. The line names the file by its name in the folder and
// the key as the file spells it (spellings: none, the key as given).
class FileValues {
public:
    FileValues(BadValues& bad, std::string fileName, const KeySpellings* spellings = nullptr)
        : bad_(bad), file_(std::move(fileName)), spellings_(spellings) {}

    void Say(std::string_view key, std::string_view value, std::string_view what, std::string_view used) const {
        bad_.Say(file_, Spelled(key), value, what, used);
    }
    const std::string& fileName() const { return file_; }
    // Exactly one of the words (case counts). what: the kind of value, to which the words are added
    // ("renderer" says "is no renderer (G, GV, V or VG)").
    bool OneOf(std::string_view key, std::string_view text, std::initializer_list<std::string_view> words,
               std::string_view what, std::string_view used) const;

    // The RF input, LNB supply and 22 kHz tone of a preset or a test station, as both programs
    // take them: "B" is input B and anything else A, "13" and "18" volts and anything else the
    // supply off, "On" and "TS" the tone and anything else no tone. A value that is none of the
    // words is said with what it gives.
    void InputChoices(std::string_view fplugKey, std::string_view fplug, std::string_view voltsKey,
                      std::string_view volts, std::string_view toneKey, std::string_view tone) const;

private:
    std::string Spelled(std::string_view key) const;

    BadValues& bad_;
    std::string file_;
    const KeySpellings* spellings_;
};

}  // namespace vortle::settings
