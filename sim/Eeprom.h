// The EEPROM of one simulated bridge: a 93C46, 93C56 or 93C66 holding the image libftdi1's own
// builder makes for the bridge's strings, read and written a word at a time as the bridge's
// vendor requests do (addresses wrap around beyond the chip), with the user area located as
// platform/ftdi/Eeprom.h says. The image is kept in a file of the state folder
// ("eeprom-<serial>.bin") so that what one run writes the next one reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftdi/Eeprom.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "sim/BoxProfile.h"

namespace sim {

class Eeprom {
public:
    // filePath empty: nothing is kept between runs. The profile must have passed BoxProfile's
    // checks (its strings fit its chip).
    Eeprom(const BridgeProfile& bridge, std::string filePath);

    std::size_t chipBytes() const { return image_.size(); }
    std::uint32_t wordCount() const { return static_cast<std::uint32_t>(image_.size() / 2); }
    std::uint32_t userAreaSize() const { return static_cast<std::uint32_t>(area().size()); }
    std::uint32_t userAreaOffset() const { return static_cast<std::uint32_t>(area().start); }

    // Reads min(len, size) bytes of the user area.
    platform::FT_STATUS readUserArea(std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) const;
    // Writes len bytes from the start of the user area by word writes (platform/ftdi/Eeprom.h):
    // FT_NOT_SUPPORTED on a 93C46 or 93C56, FT_INVALID_PARAMETER above the size.
    platform::FT_STATUS writeUserArea(const std::uint8_t* buf, std::uint32_t len);
    // The bridge's word read and write (vendor requests 0x90 and 0x91); the address wraps around.
    // Each write is saved.
    platform::FT_STATUS readWord(std::uint32_t wordOffset, std::uint16_t* value) const;
    platform::FT_STATUS writeWord(std::uint32_t wordOffset, std::uint16_t value);
    // After `words` more word writes, every further one fails (the write is cut); -1 ends that.
    void cutWritesAfter(int words) { cutAfter_ = words; }

    const std::vector<std::uint8_t>& image() const { return image_; }
    std::vector<std::uint8_t> userArea() const;
    const std::string& filePath() const { return path_; }
    // True when the state file existed and was used.
    bool loadedFromFile() const { return loaded_; }
    // Last save problem (empty when fine).
    const std::string& saveError() const { return saveError_; }

private:
    platform::libftdi::UserArea area() const;
    void load();
    bool save();

    std::vector<std::uint8_t> image_;
    std::string path_;
    bool loaded_ = false;
    bool fileUnreadable_ = false;
    std::string saveError_;
    int cutAfter_ = -1;
};

}  // namespace sim
