/*
 * Maps the operator's DVB mode, code-rate, modulation and symbol-rate choices to DMDCFGMD words,
 * PRVIT masks, rate texts, settings keys and list items, and maps a measured MODCOD back to a
 * group item. Every function is stateless and reads only its arguments and the file-scope tables,
 * so callers may use them in any order. OptimiseParametres picks a symbol-rate band, takes the
 * carrier-loop codes from that band's column for the NIM's demodulator chip, and fills the AGC and
 * track-bar values.
 */
#include "common/tuning/DvbMode.h"

#include <algorithm>
#include <cstdio>

#include "common/settings/Numbers.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodChipTraits.h"

namespace vortle::tuning {

std::optional<std::uint8_t> DmdcfgmdForDvbMode(int dvbModeItem) {
    switch (dvbModeItem) {
    case DvbModeS: return 0x59;
    case DvbModeS2: return 0x99;
    case DvbModeAuto: return 0xD9;
    default: return std::nullopt;
    }
}

std::optional<std::uint8_t> BlindDmdcfgmd(std::uint8_t bits, int dvbModeItem, bool roundedSr) {
    if (dvbModeItem < DvbModeS || dvbModeItem > DvbModeAuto) return std::nullopt;
    const bool s2 = dvbModeItem != DvbModeS, s = dvbModeItem != DvbModeS2;
    // Mask 0x2F keeps bits 0-3 and 5 and clears 4, 6 and 7, so the previous mode and rounding bits
    // never carry over. For example, 0xFF in Auto mode with rounded rates gives 0x2F|0x80|0x40 =
    // 0xEF, and in DVB-S mode it gives 0x6F.
    bits = static_cast<std::uint8_t>((bits & 0x2F) | 0x08);
    if (!roundedSr) bits |= 0x10;
    if (s2) bits |= 0x80;
    if (s) bits |= 0x40;
    return bits;
}

// Entries follow the logged order, not the register index (1, 4, 7, A, then 2, 3, 5...). The texts
// keep their trailing spaces as they are.
const std::array<ModcodReadbackLabel, 15> kModcodReadbackLabels = {{
    {0x1, "32APSK 9/10 modcodlst 1 lu est:          "},
    {0x4, "16APSK 9/10 et 8/9 modcodlst 4 lu est:"},
    {0x7, "8PSK 9/10 et 8/9 modcodlst 7 lu est:    "},
    {0xA, "QPSK 9/10 et 8/9 modcodlst A lu est:   "},
    {0x2, "32APSK 8/9 et 5/6 modcodlst 2 lu est:  "},
    {0x3, "32APSK 4/5 et 3/4 modcodlst 3 lu est:  "},
    {0x5, "16APSK 5/6 et 4/5 modcodlst 5 lu est:  "},
    {0x6, "16APSK 3/4 et 2/3 modcodlst 6 lu est:  "},
    {0x8, "8PSK 5/6 et 3/4 modcodlst 8 lu est:      "},
    {0x9, "8PSK 2/3 et 3/5 modcodlst 9 lu est:      "},
    {0xB, "QPSK  5/6 et 4/5 modcodlst B lu est:    "},
    {0xC, "QPSK  3/4 et 2/3 modcodlst C lu est:    "},
    {0xD, "QPSK  3/5 et 1/2 modcodlst D lu est:    "},
    {0xE, "QPSK  2/5 et 1/3 modcodlst E lu est:    "},
    {0xF, "QPSK  1/4 modcodlst F lu est:               "},
}};

std::string PunctureReadbackText(std::uint8_t prvit) {
    char b[8];
    // Masking to six bits keeps the value at two hex digits, so "$" plus two digits plus the
    // terminator fits in b; 0x7F reads "$3f".
    std::snprintf(b, sizeof b, "$%.2x", static_cast<unsigned>(prvit & 0x3F));
    return b;
}

std::uint8_t PunctureMask(int item, bool allItemWritesNoRate) {
    if (item == 0) return allItemWritesNoRate ? 0x40 : 0x7F;
    // Item 3 gives 0x40 + (1 << 2) = 0x44. Negative items and items above 6 fall through to 0x7F.
    if (item >= 1 && item <= 6) return static_cast<std::uint8_t>(0x40 + (1 << (item - 1)));
    return 0x7F;
}

namespace {
// Slot 0 is empty so an item number indexes directly; item 0 ('All') is rejected before it can
// reach this table.
constexpr std::string_view kDvbsRates[7] = {"", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
constexpr std::string_view kQpsk[] = {"1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4", "4/5", "5/6", "8/9", "9/10"};
constexpr std::string_view k8psk[] = {"3/5", "2/3", "3/4", "5/6", "8/9", "9/10"};
constexpr std::string_view k16apsk[] = {"2/3", "3/4", "4/5", "5/6", "8/9", "9/10"};
constexpr std::string_view k32apsk[] = {"3/4", "4/5", "5/6", "8/9", "9/10"};
}  // namespace

const std::array<std::string_view, 13> kCodeRateBoxes = {"1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4",
                                                         "4/5", "5/6", "6/7", "7/8", "8/9", "9/10"};

std::optional<std::string_view> DvbsCodeRateText(int item) {
    if (item < 1 || item > 6) return std::nullopt;
    return kDvbsRates[item];
}

std::optional<std::string> DvbsCnSettingKey(int item) {
    const auto rate = DvbsCodeRateText(item);
    if (!rate) return std::nullopt;
    // Characters 0 and 2 are the single-digit numerator and denominator of every DVB-S rate: "3/4"
    // gives "CNRmini_S_34".
    return std::string("CNRmini_S_") + (*rate)[0] + (*rate)[2];
}

std::optional<double> CnNeededFromText(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    return settings::ParseDecimal(text.substr(0, text.size() - 2));
}

std::optional<int> HighestCheckedDvbsItem(const std::array<bool, 7>& checked) {
    // Slot 0 ('All') is never scanned, so checking only 'All' yields nothing.
    for (int i = 6; i >= 1; --i)
        if (checked[static_cast<std::size_t>(i)]) return i;
    return std::nullopt;
}

std::span<const std::string_view> CodeRatesOf(int modulation) {
    switch (modulation) {
    case QPSK: return kQpsk;
    case PSK8: return k8psk;
    case APSK16: return k16apsk;
    case APSK32: return k32apsk;
    // An unknown modulation gives an empty span, which makes HighestCheckedS2Item return nothing.
    default: return {};
    }
}

std::optional<ModcodItem> ModcodToItem(unsigned modcod) {
    if (modcod >= 1 && modcod <= 11) return ModcodItem{QPSK, static_cast<int>(modcod - 1)};
    // MODCOD 14 gives PSK8 item 2, which is "3/4" in k8psk. MODCOD 0 and values above 28 give
    // nothing.
    if (modcod >= 12 && modcod <= 17) return ModcodItem{PSK8, static_cast<int>(modcod - 12)};
    if (modcod >= 18 && modcod <= 23) return ModcodItem{APSK16, static_cast<int>(modcod - 18)};
    if (modcod >= 24 && modcod <= 28) return ModcodItem{APSK32, static_cast<int>(modcod - 24)};
    return std::nullopt;
}

std::optional<int> HighestCheckedS2Item(int modulation, const std::array<bool, 13>& checkedByRate) {
    const auto rates = CodeRatesOf(modulation);
    for (int i = static_cast<int>(rates.size()) - 1; i >= 0; --i) {
        // Every rate in the four groups appears in kCodeRateBoxes, so find lands on a real box.
        // The result is the item within the group, not the box index. For 8PSK with only "5/6"
        // checked, 9/10 (box 12) and 8/9 (box 11) fail and 5/6 (box 8) returns item 3.
        const auto box = std::find(kCodeRateBoxes.begin(), kCodeRateBoxes.end(), rates[static_cast<std::size_t>(i)]);
        if (checkedByRate[static_cast<std::size_t>(box - kCodeRateBoxes.begin())]) return i;
    }
    return std::nullopt;
}

OptimiseRow OptimiseParametres(std::uint32_t s, hw::NimType nimType, bool lowSrChecked, bool autoPllCorr) {
    struct Band {
        std::uint32_t below;  // upper end of the band (exclusive; the first band includes 100000)
        int type2, dualA, dualB, other;
        std::uint16_t agc1Ceiling;
    };
    static constexpr Band kBands[] = {
        {100001, 12, 13, 11, 15, 28000},  // S <= 100000
        {147000, 12, 10, 9, 15, 28000},   // 100000 < S < 147000
        {160000, 12, 10, 9, 15, 12000},
        {260000, 11, 10, 9, 13, 12000},
        {2000000, 10, 11, 11, 12, 14000},
        {10000000, 9, 11, 11, 10, 20000},  // 28000 from 4000000
        {0xFFFFFFFF, 9, 9, 9, 9, 35000},
    };
    // This fallback is reached only when s is 0xFFFFFFFF, because no band's exclusive upper end
    // exceeds it. For s = 150000 the loop stops at the third row.
    const Band* b = &kBands[6];
    for (const Band& band : kBands)
        if (s < band.below) {
            b = &band;
            break;
        }
    OptimiseRow r;
    const hw::NimProfile& nim = hw::ProfileOf(nimType);
    const bool dual = nim.dualPath;
    // A column not listed here leaves aclc at its default of 9.
    switch (hw::TraitsOf(nim.demodChip).carrierLoopColumn) {
    case hw::CarrierLoopColumn::STV0913: r.aclc = b->type2; break;
    case hw::CarrierLoopColumn::STV0910: r.aclc = b->dualA; break;
    case hw::CarrierLoopColumn::STV0903: r.aclc = b->other; break;
    }
    // Only dual-path NIMs take the band's dualB value; the others keep 9.
    r.bclc = dual ? b->dualB : 9;
    r.agc1Ceiling = b->agc1Ceiling;
    // The 2000000-10000000 row splits at 4000000: below that the AGC1 ceiling is 20000, from it
    // 28000.
    if (b == &kBands[5] && s >= 4000000) r.agc1Ceiling = 28000;
    r.agc1Floor = 0;
    // The second band uses a fixed 290 whether or not the low-rate box is checked.
    if (s > 100000 && s < 147000) {
        r.agc2Ceiling = 290;
    } else {
        // The fitted curve of the AGC2 integrator over the symbol rate in kS/s.
        const long double k = s / 1000.0L;
        // For s = 1000000 (k = 1000) the unchecked curve gives -1 + 179.8 + 18.183 = 196.983, so
        // 197, and the checked curve gives 480.93, so 481. Clamping keeps negative results at very
        // high rates from wrapping in the uint16 cast.
        const long double v = lowSrChecked ? -0.00002L * k * k + 0.5017L * k - 0.7719L
                                           : -0.000001L * k * k + 0.1798L * k + 18.183L;
        r.agc2Ceiling = static_cast<std::uint16_t>(std::clamp<std::int64_t>(RoundToInt64(v), 0, 65535));
    }
    // Without "auto" the three track bars keep their default of 9.
    if (autoPllCorr) {
        r.trackBarACLCe = r.aclc;
        r.trackBarBCLCe = r.bclc;
        r.tbarPllcorrQPSK = r.aclc;
    }
    return r;
}

}  // namespace vortle::tuning
