// What each NIM type carries and how the programs treat it: demodulator chip, address and the
// identity probe that finds it, crystal, paths, tuners and amplifiers with their addresses, tuner
// frequency limits, level offsets and the per-type choices of the windows. Every per-type
// decision reads this table instead of comparing type numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw {

// NIM type numbers as stored in settings and shown in logs.
enum class NimType : std::uint8_t {
    None = 0,
    STV0903At0xD0 = 1,
    STV0913At0xD0 = 2,
    STV0903At0xD4 = 3,
    Family4 = 4,  // named by the windows; no detection sets it; handled like type 1
    STV0910At0xD2 = 5,
    STV0910WithAmplifier = 6,  // type 5 with the amplifier found at 0xC8
    STV0910At0xD6 = 7,
};

inline constexpr int kNimTypeCount = 8;

constexpr int NimNumber(NimType t) { return static_cast<int>(t); }
// The type of a stored or configured number; nothing for numbers outside 0..7.
std::optional<NimType> NimTypeFromNumber(int number);

enum class TunerKind : std::uint8_t { None, STV6110, STV6111, STV6120, STB6100 };

// How the identity read at the probe address is judged.
enum class IdentityRule : std::uint8_t {
    None,        // no probe finds this type
    Exact,       // the identity must equal identityValue
    AnyNonZero,  // any non-zero identity is the chip
    Amplifier,   // found by the amplifier probe on type 5, not by an identity
};

// Which RF-level table converts the tuner AGC value (hw/demod).
enum class RfLevelTable : std::uint8_t { None, Types012, Type3, Types567 };

// How the low-symbol-rate mode sets the master clock.
enum class ClockScheme : std::uint8_t {
    None,
    STV0903Crystal16,  // 16 MHz crystal, NCOARSE only
    STV0913Crystal16,  // 16 MHz crystal, NCOARSE, NCOARSE1, NCOARSE2
    STV0903Crystal27,  // 27 MHz crystal, NCOARSE only
    STV0910Crystal30,  // dual path, NDIV of both paths
};

// How the tuner's registers are read through the demodulator (detection, read-back). Type 2's
// STV6111 is read as the STV6110 is; type 7's two STV6111 through the repeater read.
enum class TunerReadPath : std::uint8_t { STV6110Read, STB6100Block, STV6120Read, RepeaterRead };

struct TunerSlot {
    TunerKind kind = TunerKind::None;
    std::uint8_t address = 0;  // 8-bit write address behind the demodulator's repeater
};

struct GainBar {
    int min = 0, max = 0, position = 0;
};

// Linear LNA gain estimate: top - round(span * (f - base) / width) dB.
struct LnaGainLine {
    int top = 0, span = 0;
    std::int64_t baseKHz = 0, widthKHz = 0;
};

struct NimProfile {
    NimType type = NimType::None;
    std::optional<DemodChip> demodChip;
    std::uint8_t demodAddress = 0;  // 8-bit write address
    IdentityRule identityRule = IdentityRule::None;
    std::uint8_t identityValue = 0;  // for IdentityRule::Exact
    std::uint32_t crystalHz = 0;
    bool dualPath = false;
    std::uint16_t pathOffset = 0;  // subtracted from path-1 register addresses
    ClockScheme clockScheme = ClockScheme::None;
    std::array<TunerSlot, 2> tuners{};
    int tunerCount = 0;
    TunerReadPath tunerReadPath = TunerReadPath::STV6110Read;
    std::array<std::uint8_t, 2> amplifiers{};
    int amplifierCount = 0;
    bool probesAmplifier = false;  // the amplifier detection runs (types 5 and 6)
    std::uint32_t tunerLowLimitKHz = 0, tunerHighLimitKHz = 0;
    std::uint32_t minSymbolRate = 0;  // S/s at detection
    int bandWidthMax = 0;             // TBarBandWidth maximum
    int rfLevelOffset = -8;           // dB, subtracted from the AGC1 level
    RfLevelTable rfLevelTable = RfLevelTable::None;
    // The demodulator reports the carrier offset with the opposite sign (STV0913, STV0910).
    bool carrierOffsetNegated = false;
    GainBar baseBandGainBar{};
    std::optional<GainBar> autoBaseBandGainRange;  // bounds of the automatic gain steps
    std::string_view pushPullCaption;              // empty: the caption is left alone
    bool pushPullChecked = false;
    bool disablesAutoBaseBandGain = false;  // the settings clear the automatic gain box
    int agc1Reference = 0;                  // AGC1RefBar at start-up, 0: unchanged
    bool oscilloScaleChecked = false;
    int modulationDefault = 1;       // item of the modulation group by default
    int highestModulationItem = 1;   // highest modulation item the chip demodulates
    std::optional<LnaGainLine> lnaGain;
    std::string_view nimName;      // NimNameTxt after the tuner start, empty: unchanged
    std::string_view titleRange;   // appended to the window title, empty: title unchanged
    bool hasTuner() const { return tunerCount > 0; }
    TunerKind tunerKind() const { return tuners[0].kind; }
};

const NimProfile& ProfileOf(NimType type);
const std::array<NimProfile, kNimTypeCount>& NimProfiles();

// The order in which detection probes the demodulator addresses; an Exact probe at the same
// address as another stands for the same read.
struct DemodProbe {
    std::uint8_t address;
    bool onlyWhenNothingFound;
};
inline constexpr std::array<DemodProbe, 4> kDemodProbes = {{
    {0xD0, false},
    {0xD2, false},
    {0xD4, true},
    {0xD6, true},
}};

// The type whose identity rule matches a non-zero identity read at an address; nothing when the
// address holds no chip of any type or the identity is zero or unrecognised.
std::optional<NimType> NimTypeOfIdentity(std::uint8_t address, std::uint8_t identity);

}  // namespace hw
