/*
 * Maps each demodulator chip to one constant traits record, returned by reference and built at
 * compile time; any other chip value, and an absent chip, get the STV0903's record.
 */
#include "hwaccess/demod/DemodChipTraits.h"

#include "hwaccess/regmaps/Registers.h"

namespace hw {

namespace {

// The only record with spectrumInverted set; the other two keep the default false.
constexpr DemodChipTraits kStv0903{DemodChip::STV0903, CarrierLoopColumn::STV0903, reg::F22TX, reg::DISTXCTL,
                                   DemodChip::STV0903, true};
// Uses the tone registers at other addresses and the STV0903's register map for the views.
constexpr DemodChipTraits kStv0913{DemodChip::STV0913, CarrierLoopColumn::STV0913, reg::DISTXF22, reg::DISTXCFG,
                                   DemodChip::STV0903};
constexpr DemodChipTraits kStv0910{DemodChip::STV0910, CarrierLoopColumn::STV0910, reg::DISTXF22, reg::DISTXCFG,
                                   DemodChip::STV0910};

}  // namespace

const DemodChipTraits& TraitsOf(DemodChip chip) {
    switch (chip) {
    case DemodChip::STV0913:
        return kStv0913;
    case DemodChip::STV0910:
        return kStv0910;
    case DemodChip::STV0903:
        break;
    }
    return kStv0903;
}

const DemodChipTraits& TraitsOf(std::optional<DemodChip> chip) { return TraitsOf(chip.value_or(DemodChip::STV0903)); }

}  // namespace hw
