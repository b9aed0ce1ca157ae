/*
 * Keeps one "<fingerprint> <number>" line in a file. Load reads at most kMaxFileBytes and returns
 * the number only when the hex fingerprint matches the one asked for. Save writes a temporary file
 * beside the target, syncs it and renames it over the target. Both clear error_ first, so Error()
 * describes only the latest call.
 */
#include "common/stations/SequenceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vortle::stations {

namespace {

// More than a line of a fingerprint and a number is no file of ours.
constexpr std::size_t kMaxFileBytes = 256;

}  // namespace

std::uint64_t SequenceFile::Load(const std::string& fingerprint) {
    error_.clear();
    std::error_code ec;
    // A file that plainly does not exist means no number is kept, which is not an error. If the
    // existence test itself fails, the open below reports the reason.
    if (!std::filesystem::exists(path_, ec) && !ec) return 0;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        error_ = std::strerror(errno);
        return 0;
    }
    std::string text;
    // Reading one byte past the limit tells a file that is too long from one of exactly the limit.
    text.resize(kMaxFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || text.size() > kMaxFileBytes) {
        error_ = in.bad() ? "cannot be read" : "not a sequence file (too long)";
        return 0;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t blank = text.find(' ');
    std::uint64_t sequence = 0;
    // Example: "ab12 42" gives blank = 4 and reads 42. "ab12 42 " fails because from_chars stops
    // before the trailing blank, and " 42" fails because blank is 0.
    bool read = blank != 0 && blank != std::string::npos && blank + 1 < text.size() &&
                std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(blank),
                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (read) {
        const char* last = text.data() + text.size();
        const auto [end, problem] = std::from_chars(text.data() + blank + 1, last, sequence);
        read = problem == std::errc() && end == last;
    }
    if (!read) {
        error_ = "not a sequence file (\"<fingerprint> <number>\" expected)";
        return 0;
    }
    // The fingerprint must match in full and in case; a line of another key gives 0 with no error.
    return text.compare(0, blank, fingerprint) == 0 ? sequence : 0;
}

bool SequenceFile::Save(const std::string& fingerprint, std::uint64_t sequence) {
    error_.clear();
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) {
        error_ = ec.message();
        return false;
    }
    // Written beside it and renamed over it: the file is never seen half written.
    const std::filesystem::path temporary = path_.string() + ".new";
    const std::string line = fingerprint + " " + std::to_string(sequence) + "\n";
    // Mode 0600 keeps the file to its owner, and O_TRUNC clears any temporary file left by an
    // earlier failed Save.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    std::string failure;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0)
        failure = std::strerror(errno);
    // close runs even after a failed write; the first failure is the one reported.
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    if (failure.empty() && ::rename(temporary.c_str(), path_.c_str()) != 0) failure = std::strerror(errno);
    if (!failure.empty()) {
        error_ = failure;
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace vortle::stations
