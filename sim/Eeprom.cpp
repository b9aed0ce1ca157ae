/*
 * Keeps one bridge's EEPROM as an in-memory image that a state file can replace at construction
 * and that each accepted word write saves back. The constructor builds the fresh image from the
 * profile, copies the user-area defaults into it and, when the user area lies under the checksum,
 * recomputes that checksum. load() then takes the file only if it has the chip's size and a valid
 * checksum. Word reads and writes wrap their address modulo the word count. writeUserArea goes
 * through the shared platform routine, which calls back into writeWord, so each of its words is
 * saved and can be cut by cutWritesAfter.
 */
#include "sim/Eeprom.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sim {

namespace ee = platform::libftdi;

Eeprom::Eeprom(const BridgeProfile& bridge, std::string filePath) : path_(std::move(filePath)) {
    image_ = eepromImage(bridge);
    if (image_.empty()) image_.assign(ee::kEeprom93C66, 0xFF);  // refused by the profile's checks before
    const ee::UserArea ua = area();
    // The user area is located in the freshly built image; a userAreaInit longer than the area is
    // truncated, and a shorter one leaves the rest as the builder made it.
    const std::size_t n = std::min(bridge.userAreaInit.size(), ua.size());
    std::copy_n(bridge.userAreaInit.begin(), n, image_.begin() + static_cast<std::ptrdiff_t>(ua.start));
    // The defaults changed bytes the checksum covers, so the checksum is recomputed and stored low
    // byte first; without this the image would fail eepromChecksumValid, and a later load would
    // reject the file this run saved.
    if (ua.protectedByChecksum) {
        const std::size_t at = ee::eepromChecksumOffset(image_.size());
        const std::uint16_t sum = ee::eepromChecksum(image_.data(), at);
        image_[at] = static_cast<std::uint8_t>(sum & 0xFF);
        image_[at + 1] = static_cast<std::uint8_t>(sum >> 8);
    }
    // Loading comes last, so a valid state file replaces the whole image, defaults and checksum
    // included.
    if (!path_.empty()) load();
}

// Located from the current image on every call rather than cached, so it follows whatever the
// image now holds.
ee::UserArea Eeprom::area() const {
    ee::UserArea ua;
    ee::locateUserArea(image_.data(), image_.size(), &ua);
    return ua;
}

void Eeprom::load() {
    std::error_code ec;
    // No file yet, or an error while checking for it: the fresh image stays and loaded_ stays
    // false.
    if (!std::filesystem::exists(path_, ec)) return;
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only an image of this chip whose configuration is intact is taken.
    if (!in.bad() && bytes.size() == image_.size() && ee::eepromChecksumValid(bytes.data(), bytes.size())) {
        image_ = std::move(bytes);
        loaded_ = true;
    } else {
        // Another layout or a damaged file: start from the fresh image; the old file is kept aside
        // (".bad") before the first write replaces it.
        fileUnreadable_ = true;
    }
}

// Writes a .tmp file and renames it over the target, so an interrupted write leaves the previous
// file whole; failures set saveError_ and return false, and an empty path keeps nothing but
// reports success.
bool Eeprom::save() {
    saveError_.clear();
    if (path_.empty()) return true;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path_);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) {
        saveError_ = "cannot create " + target.parent_path().string() + ": " + ec.message();
        return false;
    }
    // The flag is cleared at once, so only the first save after a rejected load moves the old file
    // aside.
    if (fileUnreadable_) {
        fs::rename(target, fs::path(path_ + ".bad"), ec);
        fileUnreadable_ = false;
    }
    const fs::path tmp(path_ + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
        out.close();
        // close() flushes, so checking the stream after it also catches buffered write errors; the
        // partial temp file is then removed.
        if (!out) {
            saveError_ = "cannot write " + tmp.string();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        saveError_ = "cannot replace " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// bytesRead may be null, and a local stands in for it; a null buf is accepted only with len 0.
platform::FT_STATUS Eeprom::readUserArea(std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) const {
    std::uint32_t dummy = 0;
    if (!bytesRead) bytesRead = &dummy;
    *bytesRead = 0;
    if (!buf && len > 0) return platform::FT_INVALID_PARAMETER;
    return ee::readUserArea(image_, image_.size(), buf, len, bytesRead);
}

platform::FT_STATUS Eeprom::writeUserArea(const std::uint8_t* buf, std::uint32_t len) {
    if (!buf && len > 0) return platform::FT_INVALID_PARAMETER;
    // The adapter sends every word of the platform routine through this class's readWord and
    // writeWord, so wrap-around, saving and the write cut all apply as they would to a host's
    // vendor requests.
    struct Words final : ee::EepromWordAccess {
        explicit Words(Eeprom& e) : eeprom(e) {}
        platform::FT_STATUS readWord(std::uint32_t a, std::uint16_t* v) override { return eeprom.readWord(a, v); }
        platform::FT_STATUS writeWord(std::uint32_t a, std::uint16_t v) override { return eeprom.writeWord(a, v); }
        Eeprom& eeprom;
    } words(*this);
    // A snapshot, since image_ changes under the routine with every word it writes.
    const std::vector<std::uint8_t> before = image_;
    return ee::writeUserArea(words, before, image_.size(), buf, len);
}

platform::FT_STATUS Eeprom::readWord(std::uint32_t wordOffset, std::uint16_t* value) const {
    if (!value) return platform::FT_INVALID_PARAMETER;
    // Offsets wrap modulo the word count, e.g. word 260 on a 512-byte 93C66 (256 words) reads word
    // 4; words are little-endian, low byte first.
    const std::size_t at = 2 * (wordOffset % wordCount());
    *value = static_cast<std::uint16_t>(image_[at] | (image_[at + 1] << 8));
    return platform::FT_OK;
}

platform::FT_STATUS Eeprom::writeWord(std::uint32_t wordOffset, std::uint16_t value) {
    // cutAfter_ is -1 for no limit, counts down while positive, and at 0 fails every write without
    // touching the image: after cutWritesAfter(2) two writes succeed and the third fails.
    if (cutAfter_ == 0) return platform::FT_EEPROM_WRITE_FAILED;
    if (cutAfter_ > 0) --cutAfter_;
    const std::size_t at = 2 * (wordOffset % wordCount());
    const std::uint8_t old[2] = {image_[at], image_[at + 1]};
    image_[at] = static_cast<std::uint8_t>(value & 0xFF);
    image_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    // Each word write saves the whole image, so a run stopped between words leaves a file holding
    // every earlier word.
    if (!save()) {
        image_[at] = old[0];  // what is not kept is not written
        image_[at + 1] = old[1];
        return platform::FT_EEPROM_WRITE_FAILED;
    }
    return platform::FT_OK;
}

// Copy of the bytes from start up to end of the area located in the current image.
std::vector<std::uint8_t> Eeprom::userArea() const {
    const ee::UserArea ua = area();
    return std::vector<std::uint8_t>(image_.begin() + static_cast<std::ptrdiff_t>(ua.start),
                                     image_.begin() + static_cast<std::ptrdiff_t>(ua.end));
}

}  // namespace sim
