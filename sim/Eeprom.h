// The EEPROM of one simulated bridge: a word image with a 26-byte header, the product and serial
// strings, the user area at the end and a check word in the last word. The image is kept in a
// file of the state folder ("eeprom-<serial>.bin") so that what one run writes the next one reads.
// The layout is the simulator's own; only the user area and word reads are visible to programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftdi/FtdiLibrary.h"
#include "sim/BoxProfile.h"

namespace sim {

class Eeprom {
public:
    static constexpr std::uint32_t kHeaderBytes = 26;

    // filePath empty: nothing is kept between runs.
    Eeprom(const BridgeProfile& bridge, const std::string& productBase, const std::string& serialBase,
           std::string filePath);

    std::uint32_t userAreaSize() const { return userAreaSize_; }
    std::uint32_t userAreaOffset() const { return userAreaOffset_; }  // byte offset in the image
    std::uint32_t wordCount() const { return static_cast<std::uint32_t>(image_.size() / 2); }

    // Reads min(len, size) bytes of the user area.
    platform::FT_STATUS readUserArea(std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) const;
    // Writes len bytes from the start of the user area (len above the size: FT_INVALID_PARAMETER,
    // nothing written); updates the check word and saves the image.
    platform::FT_STATUS writeUserArea(const std::uint8_t* buf, std::uint32_t len);
    // Word at a word offset (little-endian in the image); beyond the image: FT_INVALID_PARAMETER.
    platform::FT_STATUS readWord(std::uint32_t wordOffset, std::uint16_t* value) const;

    const std::vector<std::uint8_t>& image() const { return image_; }
    std::vector<std::uint8_t> userArea() const;
    const std::string& filePath() const { return path_; }
    // True when the state file existed and was used.
    bool loadedFromFile() const { return loaded_; }
    // Last save problem (empty when fine).
    const std::string& saveError() const { return saveError_; }

    static std::uint16_t checkWord(const std::vector<std::uint8_t>& image);

private:
    void build(const std::string& productBase, const std::string& serialBase,
               const std::vector<std::uint8_t>& userInit);
    void load();
    void save();

    std::uint32_t userAreaSize_;
    std::uint32_t userAreaOffset_ = 0;
    std::vector<std::uint8_t> image_;
    std::string path_;
    bool loaded_ = false;
    bool fileUnreadable_ = false;
    std::string saveError_;
};

}  // namespace sim
