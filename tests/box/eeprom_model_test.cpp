// EEPROM images as libftdi1's builder makes them (three chip sizes, the descriptions the programs
// know, serials of several lengths) against the chip size the reads give, the user area found and
// the box model decided from it: a 93C66 board is a newer board, a 93C46 or 93C56 one an older.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/box/BoxLogic.h"
#include "platform/ftdi/Eeprom.h"

using namespace platform::libftdi;

namespace {

// String descriptors take 2 bytes plus 2 per character; libftdi1 closes them with an empty one.
std::size_t stringsEnd(std::size_t first, const std::string& d, const std::string& s) {
    return first + (2 + 2 * std::string("Vortlex").size()) + (2 + 2 * d.size()) + (2 + 2 * s.size()) + 2;
}

}  // namespace

TEST(EepromModel, ChipStringsAndUserAreaDecideTheBoard) {
    struct Board {
        const char* description;
        std::uint8_t gpioHigh;  // the board's straps
        // The flag set on a newer board (93C66) and on an older one.
        bool vortle::box::BoxModelFlags::*newer;
        bool vortle::box::BoxModelFlags::*older;
    };
    using F = vortle::box::BoxModelFlags;
    const Board boards[] = {
        {"MiniVortlex_Pro_TS2", 0x0B, &F::Pro, nullptr},
        {"USB <-> NIM tuner", 0x07, &F::V2, &F::V1},
        {"MiniVortlex", 0x07, &F::V2, nullptr},
        {"MiniVortlex-Express", 0x0F, nullptr, &F::Express},
    };
    for (std::size_t chip : {kEeprom93C46, kEeprom93C56, kEeprom93C66}) {
        for (const Board& b : boards) {
            for (const std::string serial : {"V1", "VX1234", "VX12345678901"}) {
                SCOPED_TRACE(eepromChipName(chip) + " " + b.description + " " + serial);
                const auto image = buildEepromImage(chip, "Vortlex", b.description, serial);
                ASSERT_EQ(image.size(), chip);
                // The reads wrap around beyond the chip.
                std::vector<std::uint8_t> probe(kEepromProbeBytes);
                for (std::size_t i = 0; i < probe.size(); ++i) probe[i] = image[i % chip];
                ASSERT_EQ(eepromChipBytes(probe.data()), chip);

                UserArea area;
                ASSERT_EQ(locateUserArea(image.data(), chip, &area), platform::FT_OK);
                if (chip == kEeprom93C66) {
                    EXPECT_EQ(area.start, 256u);
                    EXPECT_EQ(area.size(), 256u);
                    EXPECT_FALSE(area.protectedByChecksum);
                } else {
                    // After the strings (from 0x9A, masked to the chip), up to the checksum word.
                    EXPECT_EQ(area.start, stringsEnd(0x9A & (chip - 1), b.description, serial));
                    EXPECT_EQ(area.end, chip == kEeprom93C46 ? 0x7Eu : 0xFEu);
                    EXPECT_LT(area.size(), 150u);
                    EXPECT_TRUE(area.protectedByChecksum);
                }

                vortle::box::BoxModelInput in;
                in.FirstDescription = std::string(b.description) + " A";
                in.UserAreaSize = static_cast<std::uint32_t>(area.size());
                in.GpioHigh = b.gpioHigh;
                in.ReadGpioLow = [] { return std::uint8_t{0xC0}; };
                const F flags = vortle::box::DecideBoxModel(in, {});
                bool F::*const expected = chip == kEeprom93C66 ? b.newer : b.older;
                bool F::*const other = chip == kEeprom93C66 ? b.older : b.newer;
                if (expected) {
                    EXPECT_TRUE(flags.*expected);
                }
                if (other) {
                    EXPECT_FALSE(flags.*other);
                }
            }
        }
    }
}
