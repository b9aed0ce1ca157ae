// Settings files of the programs ("name.ini": [sections] of key=value lines), read the way the
// Windows profile functions read them:
//   - section and key names compare without regard to case;
//   - the first section of a name wins: a later section of the same name is not looked at, and
//     within a section the first line of a key wins;
//   - blanks around names and values are dropped, and one pair of matching outer quotes ('...' or
//     "...") around a value is removed;
//   - lines starting with ';' are comments; lines without '=' and lines before the first section
//     are ignored;
//   - CR LF or LF line ends, a byte-order mark, and text in cp1252, UTF-8 or UTF-16 are all taken.
// A missing file, section or key gives the caller's default. The programs never write these files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vortle::settings {

class ProfileFile {
public:
    ProfileFile() = default;  // no file: every read gives its default

    // Parses the bytes of a settings file.
    static ProfileFile FromBytes(std::string_view bytes);
    // Reads a file; a missing or unreadable file gives an empty profile (loaded() false). A file
    // that is there but cannot be read as text (a folder of that name, no permission, binary
    // bytes) says why in problem().
    static ProfileFile Load(const std::filesystem::path& path);

    bool loaded() const { return loaded_; }
    // Why the file that Load was given could not be read ("" when it was, or was not there).
    const std::string& problem() const { return problem_; }

    // The value of a key (UTF-8), or nothing when the section or the key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value read as a whole number (ParseWholeNumber); missing or unreadable gives def.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    // The keys as the file spells them, by their lower-cased names: the spelling of the first line
    // of each key, whichever section holds it.
    const std::unordered_map<std::string, std::string>& KeySpellings() const { return spellings_; }

private:
    bool loaded_ = false;
    std::string problem_;
    // Lower-cased section name -> lower-cased key -> value.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
    std::unordered_map<std::string, std::string> spellings_;
};

// ASCII case folding, as used for section, key and file names.
std::string LowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Why a name cannot be used as a file name inside a folder (empty when it can): it must be one
// plain name, so that it can never reach outside the folder: no "/" or "\", not "." or "..", not
// empty, no NUL character.
std::string FileNameProblem(std::string_view name);

// Looks a file up in a folder: the exact name first, then any regular file whose name equals it
// without regard to case (the first in name order when several do). Nothing when the name is not
// a plain file name (see FileNameProblem) or no such file exists.
std::optional<std::filesystem::path> FindFileInFolder(const std::filesystem::path& folder, std::string_view name);

// The settings file of a program: FindFileInFolder, or else the path of whatever has that exact
// name there without being a file (a folder), so that reading it says why it cannot be read.
// Nothing when there is nothing of that name.
std::optional<std::filesystem::path> FindSettingsFile(const std::filesystem::path& folder, std::string_view name);

}  // namespace vortle::settings
