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

// The values of one settings file said through BadValues; a typed reading that cannot read a value
// says it here, then uses what the line says.
class FileValues {
public:
    FileValues(BadValues& bad, std::string fileName) : bad_(bad), file_(std::move(fileName)) {}

    void Say(std::string_view key, std::string_view value, std::string_view what, std::string_view used) const {
        bad_.Say(file_, key, value, what, used);
    }
    // Exactly one of the words (case counts). what: the kind of value, to which the words are added
    // ("renderer" says "is no renderer (G, GV, V or VG)").
    bool OneOf(std::string_view key, std::string_view text, std::initializer_list<std::string_view> words,
               std::string_view what, std::string_view used) const;

private:
    BadValues& bad_;
    std::string file_;
};

}  // namespace vortle::settings
