/*
 * Turns preset numbers and texts into what the window shows: zero-padded digits, the offset's sign
 * and magnitude, radio-group items for the input texts, and a spectrum position.
 */
#include "scanner/Presets.h"

#include <cstdio>

#include "common/settings/Numbers.h"

namespace scanner {

std::string Format8(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8lld", v);
    return buf;
}

std::string Format5(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5lld", v);
    return buf;
}

std::optional<long long> ParsePresetNumber(const std::string& text) { return vortle::settings::ParseDecimalInteger(text); }

OffsetShown OffsetRule(long long v) {
    OffsetShown s;
    // Zero counts as minus: 0 gives minus true and the text "00000000".
    s.minus = v <= 0;
    s.magnitude = v <= 0 ? -v : v;
    s.text = Format8(s.magnitude);
    return s;
}

InputItems InputRule(const std::string& fplug, const std::string& lnbVoltage, const std::string& tone) {
    InputItems in;
    in.fplug = fplug == "B" ? 1 : 0;
    in.lnb = lnbVoltage == "18" ? 2 : lnbVoltage == "13" ? 1 : 0;
    in.tone = (tone == "TS" || tone == "On") ? 1 : 0;
    return in;
}

// y = 50 gives 56, the same as any y outside 0..174.
int SpectrumPositionFor(long long y) { return (y >= 0 && y <= 174) ? static_cast<int>(y) + 6 : 56; }

}  // namespace scanner
