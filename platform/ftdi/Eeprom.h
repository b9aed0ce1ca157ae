// The bridge's configuration EEPROM as the FT2232H and libftdi1 lay it out, and the user area the
// programs keep their calibration record in.
//
// The EEPROM is a little-endian word array on a 93C46 (128 bytes), 93C56 (256) or 93C66 (512).
// The configuration takes bytes 0x00..0x19; words 0x07..0x09 (bytes 0x0E..0x13) hold the offset
// (masked with the chip size - 1) and byte length of the manufacturer, product and serial string
// descriptors; byte 0x18 names the chip type (0x46, 0x56, 0x66). The checksum is the last word of
// the first 128 words (byte 0xFE; 0x7E on a 93C46) and covers every word before it.
//
// User area: on a 93C66, the upper 256 bytes, which the configuration never uses; a write there
// can never spoil the bridge's identity. On a 93C46 or 93C56 the only free bytes lie between the
// last string and the checksum word, inside the checksum-protected part: the area is reported and
// read there, but never written, since an interrupted write would leave a bad checksum and the
// bridge would come up with its built-in defaults (other descriptions, channel B no FIFO).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftdi/FtdiLibrary.h"

namespace platform::libftdi {

constexpr std::size_t kEeprom93C46 = 128;
constexpr std::size_t kEeprom93C56 = 256;
constexpr std::size_t kEeprom93C66 = 512;
// Words read to find the chip: the largest chip's; smaller chips wrap around within it.
constexpr std::size_t kEepromProbeBytes = kEeprom93C66;
// The part of the EEPROM that the bridge's configuration may use.
constexpr std::size_t kEepromConfigBytes = 256;
// Configuration header of the dual and quad bridges (strings may start here).
constexpr std::size_t kEepromHeaderEnd = 0x1A;
constexpr std::size_t kEepromChipTypeByte = 0x18;

// Byte offset of the checksum word on a chip of chipBytes.
std::size_t eepromChecksumOffset(std::size_t chipBytes);
// Checksum of the words before byte `checksumOffset` (start 0xAAAA; XOR each word, rotate left 1).
std::uint16_t eepromChecksum(const std::uint8_t* image, std::size_t checksumOffset);
// True when the image of a chip of chipBytes carries a matching checksum.
bool eepromChecksumValid(const std::uint8_t* image, std::size_t chipBytes);

// The chip's size from the bytes read at word addresses 0..255 (kEepromProbeBytes bytes): the
// period at which the reads wrap around, whatever byte 0x18 names (a part that wraps at 256 bytes
// is a 93C56 or smaller). 0 for a blank (erased) EEPROM.
std::size_t eepromChipBytes(const std::uint8_t* probe);
// True when the upper half of the `bytes` read repeats the lower half: the reads wrap there.
bool upperHalfMirrorsLower(const std::uint8_t* image, std::size_t bytes);

struct UserArea {
    std::size_t start = 0;  // first byte
    std::size_t end = 0;    // one past the last byte
    // True when the area lies inside the checksum-protected part (93C46, 93C56).
    bool protectedByChecksum = false;
    std::size_t size() const { return end > start ? end - start : 0; }
};

// The user area of an image of a chip of chipBytes (128, 256 or 512; anything else gives
// FT_EEPROM_NOT_PROGRAMMED).
FT_STATUS locateUserArea(const std::uint8_t* image, std::size_t chipBytes, UserArea* area);
// The free bytes after the last string and before the checksum word, where the vendor's own
// driver keeps its user area on every chip. Same as locateUserArea on a 93C46 or 93C56.
UserArea areaAfterStrings(const std::uint8_t* image, std::size_t chipBytes);

// Copies up to len bytes of the user area into buf; *bytesRead = the bytes copied (at most the
// area's size). On a 93C66 whose upper half is still erased, a record that the vendor's driver
// left after the strings is read instead.
FT_STATUS readUserArea(const std::vector<std::uint8_t>& image, std::size_t chipBytes, std::uint8_t* buf,
                       std::uint32_t len, std::uint32_t* bytesRead);

// Word access to the EEPROM of an open bridge (and a fake one in tests).
class EepromWordAccess {
public:
    virtual ~EepromWordAccess() = default;
    virtual FT_STATUS readWord(std::uint32_t wordAddress, std::uint16_t* value) = 0;
    virtual FT_STATUS writeWord(std::uint32_t wordAddress, std::uint16_t value) = 0;
};

// Writes len bytes to the start of the user area. `image` is the EEPROM as it stands. Only user-
// area words whose contents change are written, in address order; the area is then read back.
// No configuration word, string or checksum is ever written. Results:
//   FT_NOT_SUPPORTED          the area lies inside the checksum-protected part (93C46, 93C56), or
//                             the image's upper half repeats its lower half (the reads wrap: the
//                             area would be the configuration): refused, nothing written
//                             (userAreaWriteRefusal() says why)
//   FT_INVALID_PARAMETER      len larger than the area (nothing written)
//   FT_EEPROM_NOT_PROGRAMMED  no valid chip size (nothing written)
//   FT_EEPROM_WRITE_FAILED    a word write failed, or the read-back differs from what was meant
//   FT_EEPROM_READ_FAILED     the read-back itself failed
FT_STATUS writeUserArea(EepromWordAccess& eeprom, const std::vector<std::uint8_t>& image, std::size_t chipBytes,
                        const std::uint8_t* data, std::uint32_t len);
// Why writeUserArea refused to write the user area of this image (FT_NOT_SUPPORTED).
std::string userAreaWriteRefusal(const std::vector<std::uint8_t>& image, std::size_t chipBytes);

// The image libftdi1's own builder gives an FT2232H with these strings and channel B as a FIFO,
// on a chip of chipBytes (the upper half of a 93C66 left erased, 0xFF). Empty when the strings do
// not fit the chip.
std::vector<std::uint8_t> buildEepromImage(std::size_t chipBytes, const std::string& manufacturer,
                                           const std::string& product, const std::string& serial);

// Chip names as FTDI's tools write them ("93C46", ...); empty for another size.
std::string eepromChipName(std::size_t chipBytes);

}  // namespace platform::libftdi
