#include "sim/Eeprom.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

void putWord(std::vector<std::uint8_t>& image, std::uint32_t word, std::uint16_t value) {
    image[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
    image[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

Eeprom::Eeprom(const BridgeProfile& bridge, const std::string& productBase, const std::string& serialBase,
               std::string filePath)
    : userAreaSize_(bridge.userAreaSize), image_(bridge.eepromBytes, 0), path_(std::move(filePath)) {
    userAreaOffset_ = bridge.eepromBytes - 2 - userAreaSize_;
    build(productBase, serialBase, bridge.userAreaInit);
    if (!path_.empty()) load();
}

std::uint16_t Eeprom::checkWord(const std::vector<std::uint8_t>& image) {
    // The simulator's own check: a 16-bit mix of every word but the last.
    std::uint16_t s = 0x5A5A;
    for (std::size_t i = 0; i + 3 < image.size(); i += 2) {
        const std::uint16_t w = static_cast<std::uint16_t>(image[i] | (image[i + 1] << 8));
        s = static_cast<std::uint16_t>(((s ^ w) * 3u + 1u) & 0xFFFF);
    }
    return s;
}

void Eeprom::build(const std::string& productBase, const std::string& serialBase,
                   const std::vector<std::uint8_t>& userInit) {
    // Header, 13 words: identification, power, and the three string pointers (offset | length << 8).
    putWord(image_, 1, 0x0403);
    putWord(image_, 2, 0x6010);
    putWord(image_, 3, 0x0700);
    putWord(image_, 4, 0x80FA);
    putWord(image_, 5, 0x0008);
    std::uint32_t pos = kHeaderBytes;
    const std::string strings[3] = {"Vortlex", productBase, serialBase};
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t len = 2 + 2 * static_cast<std::uint32_t>(strings[k].size());
        if (pos + len > userAreaOffset_ || len > 255) continue;  // no room: the pointer stays 0
        image_[pos] = static_cast<std::uint8_t>(len);
        image_[pos + 1] = 0x03;
        for (std::size_t i = 0; i < strings[k].size(); ++i) image_[pos + 2 + 2 * i] = static_cast<std::uint8_t>(strings[k][i]);
        putWord(image_, 7 + k, static_cast<std::uint16_t>(pos | (len << 8)));
        pos += len;
    }
    std::copy(userInit.begin(), userInit.end(), image_.begin() + userAreaOffset_);
    putWord(image_, wordCount() - 1, checkWord(image_));
}

void Eeprom::load() {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return;
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad() && bytes.size() == image_.size()) {
        image_ = std::move(bytes);
        loaded_ = true;
    } else {
        // Another layout or a damaged file: start from the fresh image; the old file is kept aside
        // (".bad") before the first write replaces it.
        fileUnreadable_ = true;
    }
}

void Eeprom::save() {
    saveError_.clear();
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path_);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) {
        saveError_ = "cannot create " + target.parent_path().string() + ": " + ec.message();
        return;
    }
    if (fileUnreadable_) {
        fs::rename(target, fs::path(path_ + ".bad"), ec);
        fileUnreadable_ = false;
    }
    const fs::path tmp(path_ + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
        out.close();
        if (!out) {
            saveError_ = "cannot write " + tmp.string();
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) saveError_ = "cannot replace " + target.string() + ": " + ec.message();
}

platform::FT_STATUS Eeprom::readUserArea(std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) const {
    if (bytesRead) *bytesRead = 0;
    if (!buf && len > 0) return platform::FT_INVALID_PARAMETER;
    const std::uint32_t n = std::min(len, userAreaSize_);
    std::copy_n(image_.begin() + userAreaOffset_, n, buf);
    if (bytesRead) *bytesRead = n;
    return platform::FT_OK;
}

platform::FT_STATUS Eeprom::writeUserArea(const std::uint8_t* buf, std::uint32_t len) {
    if (len > userAreaSize_ || (!buf && len > 0)) return platform::FT_INVALID_PARAMETER;
    const std::vector<std::uint8_t> before = image_;
    std::copy_n(buf, len, image_.begin() + userAreaOffset_);
    putWord(image_, wordCount() - 1, checkWord(image_));
    if (!path_.empty()) {
        save();
        if (!saveError_.empty()) {
            image_ = before;  // what is not kept is not written
            return platform::FT_EEPROM_WRITE_FAILED;
        }
    }
    return platform::FT_OK;
}

platform::FT_STATUS Eeprom::readWord(std::uint32_t wordOffset, std::uint16_t* value) const {
    if (!value) return platform::FT_INVALID_PARAMETER;
    if (wordOffset >= wordCount()) return platform::FT_INVALID_PARAMETER;
    *value = static_cast<std::uint16_t>(image_[2 * wordOffset] | (image_[2 * wordOffset + 1] << 8));
    return platform::FT_OK;
}

std::vector<std::uint8_t> Eeprom::userArea() const {
    return std::vector<std::uint8_t>(image_.begin() + userAreaOffset_, image_.begin() + userAreaOffset_ + userAreaSize_);
}

}  // namespace sim
