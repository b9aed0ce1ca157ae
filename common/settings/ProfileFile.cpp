/*
 * Reads INI-style settings text into sections of keys, both matched without regard to ASCII case,
 * and finds settings files by name in a folder. Load checks the path and the bytes and hands only
 * readable text to FromBytes; a problem leaves an empty profile carrying a problem text. Find,
 * ReadString and ReadInteger look values up by lower-cased section and key and fall back to the
 * given default. FindFileInFolder and FindSettingsFile turn a bare file name into a path, first
 * exactly, then ignoring case.
 */
#include "common/settings/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/settings/Numbers.h"
#include "common/settings/TextEncoding.h"

namespace vortle::settings {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One matching pair of the same quote is removed: 'a' gives a, while 'a" stays as it is.
std::string_view StripOuterQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

// Only A to Z change; other bytes, UTF-8 sequences included, stay.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The size check spares building lower-case copies when lengths differ.
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

ProfileFile ProfileFile::FromBytes(std::string_view bytes) {
    ProfileFile p;
    p.loaded_ = true;
    const std::string text = SettingsBytesToUtf8(bytes);
    std::unordered_map<std::string, std::string>* current = nullptr;  // null: outside any section
    std::size_t pos = 0;
    // <= so a last line without a newline is read; a final newline only adds an empty line that is
    // skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // CRLF line ends lose their CR before trimming.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            const std::size_t close = name.find(']');
            // A header without ']' takes the rest of the line as its name.
            if (close != std::string_view::npos) name = name.substr(0, close);
            const auto [it, fresh] = p.sections_.try_emplace(LowerAscii(Trim(name)));
            // try_emplace keeps the first occurrence: a repeated [Name] is skipped along with its
            // keys until the next new section.
            current = fresh ? &it->second : nullptr;  // a repeated section is not read
            continue;
        }
        // Keys before any section are ignored.
        if (!current) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        // The first value of a repeated key wins; trimming comes before quote removal, so blanks
        // inside quotes are kept.
        current->try_emplace(LowerAscii(key), StripOuterQuotes(Trim(line.substr(eq + 1))));
        // Records the first spelling of each lowered key, across all sections.
        p.spellings_.try_emplace(LowerAscii(key), key);
    }
    return p;
}

ProfileFile ProfileFile::Load(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    ProfileFile unread;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path, or one whose status cannot be read, gives an empty profile with no problem,
    // so it is not reported.
    if (!fs::exists(status)) return unread;
    if (!fs::is_regular_file(status)) {
        unread.problem_ = fs::is_directory(status) ? "a folder, not a file" : "not a regular file";
        return unread;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        unread.problem_ = std::strerror(errno);
        return unread;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        unread.problem_ = "read error";
        return unread;
    }
    // Text, in any of the encodings taken, never holds a NUL character once decoded.
    if (SettingsBytesToUtf8(bytes).find('\0') != std::string::npos) {
        unread.problem_ = "not a text file";
        return unread;
    }
    return FromBytes(bytes);
}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(LowerAscii(section));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(LowerAscii(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    if (auto v = Find(section, key)) return *v;
    return std::string(def);
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const auto v = Find(section, key);
    if (!v) return def;
    // A present but unreadable value gives def, as a missing key does.
    return ParseWholeNumber(*v).value_or(def);
}

std::string FileNameProblem(std::string_view name) {
    if (name.empty()) return "empty file name";
    // "." and ".." would join to the folder itself or its parent.
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" names a folder, not a file";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "a file name may not contain a path separator";
    if (name.find('\0') != std::string_view::npos) return "a file name may not contain a NUL character";
    return {};
}

std::optional<std::filesystem::path> FindFileInFolder(const std::filesystem::path& folder, std::string_view name) {
    // A name with a problem is never joined, so the path stays one entry inside folder.
    if (!FileNameProblem(name).empty()) return std::nullopt;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exact = folder / fs::path(std::string(name));
    if (fs::is_regular_file(exact, ec)) return exact;
    std::vector<fs::path> matches;
    // A directory error ends the loop quietly; matches found so far still count.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        std::error_code typeEc;
        if (EqualsNoCase(candidate, name) && it->is_regular_file(typeEc)) matches.push_back(it->path());
    }
    if (matches.empty()) return std::nullopt;
    // Several case variants resolve to the smallest path, so the choice does not depend on
    // directory order.
    return *std::min_element(matches.begin(), matches.end());
}

std::optional<std::filesystem::path> FindSettingsFile(const std::filesystem::path& folder, std::string_view name) {
    if (auto found = FindFileInFolder(folder, name)) return found;
    // Repeated because FindFileInFolder's nothing does not tell a bad name from a missing file.
    if (!FileNameProblem(name).empty()) return std::nullopt;
    const std::filesystem::path exact = folder / std::filesystem::path(std::string(name));
    std::error_code ec;
    // A name that exists but is no regular file, a folder for instance, is still returned so that
    // Load can report it.
    if (std::filesystem::exists(exact, ec)) return exact;
    return std::nullopt;
}

}  // namespace vortle::settings
