#include "hwaccess/nim/NimProfile.h"

namespace hw {

namespace {

constexpr std::string_view kTitleSingle16 = "650 MHz to 2600 MHz - SRmini=65 kS/s - for MiniVortlex";
constexpr std::string_view kTitleSingle27 = "950 MHz to 2150 MHz - SRmini=65 kS/s - for MiniVortlex";
constexpr std::string_view kTitleDual6120 = "144 MHz to 2450 MHz - SRmini=25 kS/s - for MiniVortlex/MiniVortlex-Pro";
constexpr std::string_view kTitleDual6111 = "650 MHz to 2600 MHz - SRmini=25 kS/s - for MiniVortlex/MiniVortlex-Pro";

constexpr NimProfile None() {
    NimProfile p;
    p.type = NimType::None;
    return p;
}

// STV0903 at 0xD0 with an STV6110 (type 1, and type 4 which is handled like it).
constexpr NimProfile Stv0903At0xD0(NimType type) {
    NimProfile p;
    p.type = type;
    p.demodChip = DemodChip::STV0903;
    p.demodAddress = 0xD0;
    p.crystalHz = 16000000;
    p.clockScheme = ClockScheme::STV0903Crystal16;
    p.tuners = {{{TunerKind::STV6110, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STV6110Read;
    p.tunerLowLimitKHz = 650000;
    p.tunerHighLimitKHz = 2600000;
    p.minSymbolRate = 65000;
    p.bandWidthMax = 31;
    p.rfLevelOffset = -8;
    p.baseBandGainBar = {0, 8, 0};
    p.autoBaseBandGainRange = GainBar{0, 8, 0};
    p.pushPullCaption = "+1.2dB";
    p.agc1Reference = 44;
    p.oscilloScaleChecked = true;
    p.modulationDefault = 1;
    p.highestModulationItem = 1;
    p.titleRange = kTitleSingle16;
    return p;
}

constexpr NimProfile Type1() {
    NimProfile p = Stv0903At0xD0(NimType::STV0903At0xD0);
    p.identityRule = IdentityRule::Exact;
    p.identityValue = 0x20;
    p.rfLevelTable = RfLevelTable::Types012;
    p.lnaGain = LnaGainLine{23, 13, 650000, 1950000};
    return p;
}

// Named by the windows, set by no detection: type 1's chips, without detection values.
constexpr NimProfile Type4() {
    NimProfile p = Stv0903At0xD0(NimType::Family4);
    p.tunerLowLimitKHz = 0;
    p.tunerHighLimitKHz = 0;
    p.minSymbolRate = 0;
    p.bandWidthMax = 0;
    return p;
}

constexpr NimProfile Type2() {
    NimProfile p;
    p.type = NimType::STV0913At0xD0;
    p.demodChip = DemodChip::STV0913;
    p.demodAddress = 0xD0;
    p.identityRule = IdentityRule::Exact;
    p.identityValue = 0x51;
    p.crystalHz = 16000000;
    p.clockScheme = ClockScheme::STV0913Crystal16;
    p.tuners = {{{TunerKind::STV6111, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STV6110Read;
    p.tunerLowLimitKHz = 650000;
    p.tunerHighLimitKHz = 2600000;
    p.minSymbolRate = 65000;
    p.bandWidthMax = 44;
    p.rfLevelOffset = -8;
    p.rfLevelTable = RfLevelTable::Types012;
    p.carrierOffsetNegated = true;
    p.baseBandGainBar = {0, 8, 0};
    p.disablesAutoBaseBandGain = true;
    p.agc1Reference = 44;
    p.oscilloScaleChecked = true;
    p.modulationDefault = 1;
    p.highestModulationItem = 1;
    p.titleRange = kTitleSingle16;
    return p;
}

constexpr NimProfile Type3() {
    NimProfile p;
    p.type = NimType::STV0903At0xD4;
    p.demodChip = DemodChip::STV0903;
    p.demodAddress = 0xD4;
    p.identityRule = IdentityRule::AnyNonZero;
    p.crystalHz = 27000000;
    p.clockScheme = ClockScheme::STV0903Crystal27;
    p.tuners = {{{TunerKind::STB6100, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STB6100Block;
    p.tunerLowLimitKHz = 950000;
    p.tunerHighLimitKHz = 2150000;
    p.minSymbolRate = 65000;
    p.bandWidthMax = 31;
    p.rfLevelOffset = -13;
    p.rfLevelTable = RfLevelTable::Type3;
    p.baseBandGainBar = {2, 14, 7};
    p.autoBaseBandGainRange = GainBar{2, 14, 7};
    p.pushPullCaption = "+3dB";
    p.pushPullChecked = true;
    p.agc1Reference = 44;
    p.oscilloScaleChecked = true;
    p.modulationDefault = 1;
    p.highestModulationItem = 1;
    p.lnaGain = LnaGainLine{21, 6, 950000, 1200000};
    p.titleRange = kTitleSingle27;
    return p;
}

// The STV0910 types: 5 at 0xD2 with an STV6120, 6 the same with amplifiers, 7 at 0xD6 with two
// STV6111.
constexpr NimProfile Stv0910(NimType type) {
    NimProfile p;
    p.type = type;
    p.demodChip = DemodChip::STV0910;
    p.crystalHz = 30000000;
    p.dualPath = true;
    p.pathOffset = 0x200;
    p.clockScheme = ClockScheme::STV0910Crystal30;
    p.minSymbolRate = 65000;
    p.rfLevelTable = RfLevelTable::Types567;
    p.carrierOffsetNegated = true;
    p.baseBandGainBar = {0, 8, 0};
    p.agc1Reference = 88;
    p.oscilloScaleChecked = false;
    p.modulationDefault = 3;
    p.highestModulationItem = 3;
    return p;
}

constexpr NimProfile Stv0910With6120(NimType type) {
    NimProfile p = Stv0910(type);
    p.demodAddress = 0xD2;
    p.tuners = {{{TunerKind::STV6120, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STV6120Read;
    p.probesAmplifier = true;
    p.tunerLowLimitKHz = 144000;
    p.tunerHighLimitKHz = 2450000;
    p.bandWidthMax = 31;
    p.disablesAutoBaseBandGain = true;
    p.titleRange = kTitleDual6120;
    return p;
}

constexpr NimProfile Type5() {
    NimProfile p = Stv0910With6120(NimType::STV0910At0xD2);
    p.identityRule = IdentityRule::AnyNonZero;
    p.rfLevelOffset = -9;
    p.nimName = "Serit FTS-4335";
    return p;
}

constexpr NimProfile Type6() {
    NimProfile p = Stv0910With6120(NimType::STV0910WithAmplifier);
    p.identityRule = IdentityRule::Amplifier;
    p.amplifiers = {0xC8, 0xCE};
    p.amplifierCount = 2;
    p.rfLevelOffset = 1;
    p.nimName = "Serit FTS-4334L";
    return p;
}

constexpr NimProfile Type7() {
    NimProfile p = Stv0910(NimType::STV0910At0xD6);
    p.demodAddress = 0xD6;
    p.identityRule = IdentityRule::AnyNonZero;
    p.tuners = {{{TunerKind::STV6111, 0xC0}, {TunerKind::STV6111, 0xC6}}};
    p.tunerCount = 2;
    p.tunerReadPath = TunerReadPath::RepeaterRead;
    p.tunerLowLimitKHz = 650000;
    p.tunerHighLimitKHz = 2600000;
    p.bandWidthMax = 44;
    p.rfLevelOffset = 11;
    p.lnaGain = LnaGainLine{22, 12, 650000, 1950000};
    p.titleRange = kTitleDual6111;
    return p;
}

constexpr std::array<NimProfile, kNimTypeCount> kProfiles = {
    None(), Type1(), Type2(), Type3(), Type4(), Type5(), Type6(), Type7(),
};

static_assert([] {
    for (int i = 0; i < kNimTypeCount; ++i)
        if (NimNumber(kProfiles[static_cast<std::size_t>(i)].type) != i) return false;
    return true;
}());

}  // namespace

std::optional<NimType> NimTypeFromNumber(int number) {
    if (number < 0 || number >= kNimTypeCount) return std::nullopt;
    return static_cast<NimType>(number);
}

const NimProfile& ProfileOf(NimType type) {
    const auto i = static_cast<std::size_t>(type);
    return i < kProfiles.size() ? kProfiles[i] : kProfiles[0];
}

const std::array<NimProfile, kNimTypeCount>& NimProfiles() { return kProfiles; }

std::optional<NimType> NimTypeOfIdentity(std::uint8_t address, std::uint8_t identity) {
    if (identity == 0) return std::nullopt;
    for (const NimProfile& p : kProfiles) {
        if (p.demodAddress != address) continue;
        if (p.identityRule == IdentityRule::Exact && p.identityValue == identity) return p.type;
        if (p.identityRule == IdentityRule::AnyNonZero) return p.type;
    }
    return std::nullopt;
}

}  // namespace hw
