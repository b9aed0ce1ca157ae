// The sequence number of the last signed station message applied, kept between runs of the
// receiver in a file of its state folder, so that a message captured once cannot be applied again
// after a restart. The file holds one line: the fingerprint of the key the number belongs to
// (never the key itself) and the number. A number kept for another key does not count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vortle::stations {

class SequenceFile {
public:
    explicit SequenceFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }
    // The number kept for the fingerprint; 0 when none is kept for it, or when the file cannot be
    // read (Error() says why).
    std::uint64_t Load(const std::string& fingerprint);
    // Replaces what the file keeps (its folder made when missing); false on failure (Error()).
    bool Save(const std::string& fingerprint, std::uint64_t sequence);
    // Why the last Load or Save failed ("" when it did not).
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace vortle::stations
