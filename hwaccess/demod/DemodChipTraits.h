// What sets each demodulator chip apart where the programs choose by the chip: the sense in which
// it counts a carrier's offset from its tuner, the column of the carrier-loop tables that fits it,
// the registers of its 22 kHz tone on a single-path board, and the register map the register views
// show for it. A choice that depends on the NIM (its paths, its board) reads the NIM profile
// instead.
#pragma once

#include <cstdint>
#include <optional>

#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw {

// The column of the carrier-loop tables (ACLC/BCLC by symbol rate) fitted to each chip.
enum class CarrierLoopColumn : std::uint8_t { STV0903, STV0913, STV0910 };

struct DemodChipTraits {
    DemodChip chip = DemodChip::STV0903;
    CarrierLoopColumn carrierLoopColumn = CarrierLoopColumn::STV0903;
    // The tone's divider and mode registers when the chip drives the board's only LNB output
    // (the STV0913 has none at the STV0903's addresses).
    std::uint16_t toneDividerRegister = 0;
    std::uint16_t toneModeRegister = 0;
    // The map the register views name the chip's registers by (the STV0913's are shown by the
    // STV0903's map).
    DemodChip viewedMap = DemodChip::STV0903;
    // The chip sees the band inverted behind its tuner (the STV0903): a derotator word counts a
    // carrier above the tuner's frequency negative, and its carrier-offset register reads that
    // carrier's offset with the sign the STV0913 and STV0910 read it turned. Every derotator start
    // (the receiver's search, the sweep, the scanner's receive path) and every carrier-offset
    // reading take their sign from here. The simulated chip keeps its own sense (a test holds this
    // one against it).
    bool spectrumInverted = false;
};

const DemodChipTraits& TraitsOf(DemodChip chip);
// A NIM without a demodulator is handled as one with the STV0903.
const DemodChipTraits& TraitsOf(std::optional<DemodChip> chip);

}  // namespace hw
