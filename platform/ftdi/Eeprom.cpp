#include "platform/ftdi/Eeprom.h"

#include <libftdi1/ftdi.h>

#include <algorithm>
#include <cstring>

namespace platform::libftdi {

namespace {

std::uint16_t wordAt(const std::uint8_t* image, std::size_t byteOffset) {
    return static_cast<std::uint16_t>(image[byteOffset] | (image[byteOffset + 1] << 8));
}

bool validChip(std::size_t chipBytes) {
    return chipBytes == kEeprom93C46 || chipBytes == kEeprom93C56 || chipBytes == kEeprom93C66;
}

bool allBytes(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
    return std::all_of(p, p + n, [value](std::uint8_t b) { return b == value; });
}

}  // namespace

std::size_t eepromChecksumOffset(std::size_t chipBytes) { return chipBytes == kEeprom93C46 ? 0x7E : 0xFE; }

std::uint16_t eepromChecksum(const std::uint8_t* image, std::size_t checksumOffset) {
    std::uint16_t sum = 0xAAAA;
    for (std::size_t i = 0; i + 1 < checksumOffset; i += 2) {
        sum = static_cast<std::uint16_t>(sum ^ wordAt(image, i));
        sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
    }
    return sum;
}

bool eepromChecksumValid(const std::uint8_t* image, std::size_t chipBytes) {
    if (!validChip(chipBytes)) return false;
    const std::size_t at = eepromChecksumOffset(chipBytes);
    return eepromChecksum(image, at) == wordAt(image, at);
}

std::size_t eepromChipBytes(const std::uint8_t* probe) {
    if (allBytes(probe, kEepromProbeBytes, 0xFF) || allBytes(probe, kEepromProbeBytes, 0x00)) return 0;
    // Addresses beyond the chip wrap around: the reads repeat with the chip's size as period. The
    // chip type in byte 0x18 says what the image was built for, not which part is fitted (one
    // image file is flashed onto boards with different parts), so it never makes a part that
    // wraps a larger one: the user area of a 93C66 would then lie on the configuration.
    auto wrapsAt = [probe](std::size_t period) {
        return std::memcmp(probe, probe + period, kEepromProbeBytes - period) == 0;
    };
    return wrapsAt(kEeprom93C46) ? kEeprom93C46 : wrapsAt(kEeprom93C56) ? kEeprom93C56 : kEeprom93C66;
}

bool upperHalfMirrorsLower(const std::uint8_t* image, std::size_t bytes) {
    return bytes >= 2 && std::memcmp(image, image + bytes / 2, bytes / 2) == 0;
}

UserArea areaAfterStrings(const std::uint8_t* image, std::size_t chipBytes) {
    UserArea area;
    if (!validChip(chipBytes)) return area;
    const std::size_t checksumAt = eepromChecksumOffset(chipBytes);
    // The bridge reads string offsets within its configuration part.
    const std::size_t mask = std::min(chipBytes, kEepromConfigBytes) - 1;
    std::size_t start = kEepromHeaderEnd;
    for (std::size_t ptr : {std::size_t{0x0E}, std::size_t{0x10}, std::size_t{0x12}}) {
        const std::size_t length = image[ptr + 1];
        if (length == 0) continue;
        start = std::max(start, (image[ptr] & mask) + length);
    }
    // libftdi1's builder closes the strings with an empty string descriptor (0x02 0x03).
    if (start + 2 <= checksumAt && image[start] == 0x02 && image[start + 1] == 0x03) start += 2;
    area.start = std::min(start, checksumAt);
    area.end = checksumAt;
    area.protectedByChecksum = true;
    return area;
}

FT_STATUS locateUserArea(const std::uint8_t* image, std::size_t chipBytes, UserArea* area) {
    *area = UserArea{};
    if (!validChip(chipBytes)) return FT_EEPROM_NOT_PROGRAMMED;
    if (chipBytes == kEeprom93C66) {
        area->start = kEepromConfigBytes;
        area->end = kEeprom93C66;
        area->protectedByChecksum = false;
        return FT_OK;
    }
    *area = areaAfterStrings(image, chipBytes);
    return FT_OK;
}

FT_STATUS readUserArea(const std::vector<std::uint8_t>& image, std::size_t chipBytes, std::uint8_t* buf,
                       std::uint32_t len, std::uint32_t* bytesRead) {
    *bytesRead = 0;
    if (!validChip(chipBytes) || image.size() < chipBytes) return FT_EEPROM_NOT_PROGRAMMED;
    UserArea ua;
    FT_STATUS st = locateUserArea(image.data(), chipBytes, &ua);
    if (st != FT_OK) return st;
    UserArea from = ua;
    if (chipBytes == kEeprom93C66 && allBytes(image.data() + ua.start, ua.size(), 0xFF)) {
        // Nothing written to the upper half yet: a record the vendor's driver wrote lies after
        // the strings.
        const UserArea legacy = areaAfterStrings(image.data(), chipBytes);
        const std::uint8_t* p = image.data() + legacy.start;
        if (!allBytes(p, legacy.size(), 0x00) && !allBytes(p, legacy.size(), 0xFF)) from = legacy;
    }
    const std::size_t n = std::min<std::size_t>(len, from.size());
    if (n > 0) std::memcpy(buf, image.data() + from.start, n);
    *bytesRead = static_cast<std::uint32_t>(n);
    return FT_OK;
}

std::string userAreaWriteRefusal(const std::vector<std::uint8_t>& image, std::size_t chipBytes) {
    if (image.size() >= chipBytes && upperHalfMirrorsLower(image.data(), chipBytes))
        return "the upper half of this bridge's EEPROM reads as its configuration (the part is smaller than " +
               eepromChipName(chipBytes) + " and its addresses wrap around); a write there would overwrite the "
               "configuration, so it is not written";
    return "the EEPROM user area of this bridge (" + eepromChipName(chipBytes) +
           ") lies inside its checksum-protected configuration; a write there that is cut short would "
           "leave the bridge on its built-in defaults, so it is not written";
}

FT_STATUS writeUserArea(EepromWordAccess& eeprom, const std::vector<std::uint8_t>& image, std::size_t chipBytes,
                        const std::uint8_t* data, std::uint32_t len) {
    if (!validChip(chipBytes) || image.size() < chipBytes) return FT_EEPROM_NOT_PROGRAMMED;
    UserArea ua;
    FT_STATUS st = locateUserArea(image.data(), chipBytes, &ua);
    if (st != FT_OK) return st;
    if (ua.protectedByChecksum) return FT_NOT_SUPPORTED;
    // Where the reads of the upper half repeat the lower one, a write there lands on the
    // configuration.
    if (upperHalfMirrorsLower(image.data(), chipBytes)) return FT_NOT_SUPPORTED;
    if (len > ua.size()) return FT_INVALID_PARAMETER;

    std::vector<std::uint8_t> wanted(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(chipBytes));
    if (len > 0) std::memcpy(wanted.data() + ua.start, data, len);
    // The area's words only, in address order: every word outside it stays as it was, so the
    // bridge keeps its configuration whenever the write stops.
    for (std::size_t at = ua.start; at < ua.end; at += 2) {
        if (wordAt(wanted.data(), at) == wordAt(image.data(), at)) continue;
        if (eeprom.writeWord(static_cast<std::uint32_t>(at / 2), wordAt(wanted.data(), at)) != FT_OK)
            return FT_EEPROM_WRITE_FAILED;
    }
    for (std::size_t at = ua.start; at < ua.end; at += 2) {
        std::uint16_t value = 0;
        if (eeprom.readWord(static_cast<std::uint32_t>(at / 2), &value) != FT_OK) return FT_EEPROM_READ_FAILED;
        if (value != wordAt(wanted.data(), at)) return FT_EEPROM_WRITE_FAILED;
    }
    return FT_OK;
}

std::vector<std::uint8_t> buildEepromImage(std::size_t chipBytes, const std::string& manufacturer,
                                           const std::string& product, const std::string& serial) {
    if (!validChip(chipBytes)) return {};
    ftdi_context* ctx = ftdi_new();
    if (!ctx) return {};
    // The builder asks for an opened device only to know that the chip type below is settled; it
    // never touches the handle.
    static std::uint64_t notADevice[64] = {};
    ctx->type = TYPE_2232H;
    ctx->usb_dev = reinterpret_cast<libusb_device_handle*>(notADevice);
    std::vector<std::uint8_t> image;
    std::string m = manufacturer, p = product, s = serial;
    const int chipType = chipBytes == kEeprom93C46 ? 0x46 : chipBytes == kEeprom93C56 ? 0x56 : 0x66;
    if (ftdi_eeprom_initdefaults(ctx, m.data(), p.data(), s.data()) == 0 &&
        ftdi_set_eeprom_value(ctx, CHIP_TYPE, chipType) == 0 &&
        ftdi_set_eeprom_value(ctx, CHANNEL_B_TYPE, CHANNEL_IS_FIFO) == 0 && ftdi_eeprom_build(ctx) >= 0) {
        std::uint8_t buf[kEepromConfigBytes] = {};
        if (ftdi_get_eeprom_buf(ctx, buf, sizeof buf) == 0) {
            image.assign(chipBytes, 0xFF);
            std::memcpy(image.data(), buf, std::min(chipBytes, kEepromConfigBytes));
        }
    }
    ctx->usb_dev = nullptr;
    ftdi_free(ctx);
    if (!image.empty() && !eepromChecksumValid(image.data(), chipBytes)) image.clear();
    return image;
}

std::string eepromChipName(std::size_t chipBytes) {
    switch (chipBytes) {
        case kEeprom93C46: return "93C46";
        case kEeprom93C56: return "93C56";
        case kEeprom93C66: return "93C66";
        default: return {};
    }
}

}  // namespace platform::libftdi
