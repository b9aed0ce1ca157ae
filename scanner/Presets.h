// Ready-made settings of both demodulator paths: the QO-100 sweep presets, the OSCAR-100 channel
// grid, the quick symbol rates, and the rules that turn the settings file's preset texts into
// field texts and radio-group items. GUI-free; PresetPanel applies them to the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace scanner {

struct QO100Preset {
    const char* caption;      // caption while not active; the active one gets "*"
    std::uint32_t widthKHz;
    std::uint32_t centreKHz;
    int spectrumPosition;
    bool positionFirst;       // set before the offset (else at the end)
};

inline constexpr std::array<QO100Preset, 6> kQO100Presets{{
    {"Full", 9500, 10495000, 56, true},
    {"Mixed", 7500, 10495900, 56, true},
    {"Simplex", 4000, 10495300, 56, true},
    {"RB TV", 4000, 10497750, 65, false},
    {"RB1", 2500, 10497000, 62, false},
    {"RB2", 2500, 10498500, 71, false},
}};

// OSCAR-100 frequency buttons F1 .. F75: kHz above kOscarBaseKHz.
inline constexpr std::uint32_t kOscarBaseKHz = 10400000;
inline constexpr std::array<int, 75> kOscarFrequencies{
    91500, 93500, 95500, 93250, 94750, 96250, 92875, 93625, 94375, 95125, 95875, 96625, 92750, 93750, 94250,
    95250, 95750, 96750, 97250, 97750, 98250, 98750, 99250, 97600, 98000, 98400, 98800, 97200, 97600, 98000,
    98400, 97125, 97375, 97625, 97875, 98125, 98375, 98625, 98875, 99125, 99375, 97050, 97250, 97450, 97650,
    97850, 98050, 98250, 98450, 98650, 98850, 97150, 97350, 97550, 97750, 97950, 98150, 98350, 98550, 98750,
    98950, 98800, 93000, 94000, 95000, 96000, 97000, 98000, 99000, 93500, 94500, 95500, 96500, 97500, 98500};
// OSCAR-100 symbol-rate buttons SR0 .. SR9 (kS/s).
inline constexpr std::array<int, 10> kOscarSymbolRates{2000, 1500, 1000, 500, 333, 250, 166, 125, 100, 66};
// Quick symbol-rate buttons "66" .. "1000" (2000 has no button).
inline constexpr std::array<int, 7> kQuickSymbolRates{66, 125, 250, 333, 500, 1000, 2000};

// "%.8d" (frequencies and offsets in kHz) and "%.5d" (symbol rates in kS/s).
std::string Format8(long long v);
std::string Format5(long long v);

// A preset number: a decimal integer, nothing else.
std::optional<long long> ParsePresetNumber(const std::string& text);

// The LNB offset as the sign button and the offset field show it: positive values "+", zero and
// negative values "-", the field holding the magnitude.
struct OffsetShown {
    bool minus = true;
    std::string text;
    long long magnitude = 0;
};
OffsetShown OffsetRule(long long v);

// The F-plug, LNB voltage and 22 kHz items of a path for the preset's texts.
struct InputItems {
    int fplug = 0;  // 0 A, 1 B
    int lnb = 0;    // 0 0 V, 1 13 V, 2 18 V (applied only when the group is enabled)
    int tone = 0;   // 0 OFF, 1 ON
};
InputItems InputRule(const std::string& fplug, const std::string& lnbVoltage, const std::string& tone);

// Spectrum position for a preset's Y position: y + 6 for 0..174, 56 otherwise.
int SpectrumPositionFor(long long y);

}  // namespace scanner
