/*
 * Drives the status panel's read-only displays. A table of register rows lists the controls that
 * show slices of each byte as hex text, bar position or decimal text. StatusReadout::Show walks
 * the rows and skips dual-only rows unless the chip is the STV0910, and skips rows with no bound
 * control. For each remaining row it resolves the address, reads the byte once and passes the
 * slices to the bound callbacks. Rows whose register cannot be resolved or read are skipped
 * silently and left out of the returned bytes, which are keyed by register name.
 */
#include "hwaccess/regfields/StatusReadout.h"

#include <cstdio>

#include "hwaccess/regfields/RegisterField.h"

namespace hw::regfields {

namespace {

using K = ReadoutKind;

// The target helpers default to the whole byte (shift 0, mask 0xFF).
constexpr ReadoutTarget Hex(std::string_view c, std::uint8_t shift = 0, std::uint8_t mask = 0xFF) {
    return {c, K::Hex, shift, mask};
}
constexpr ReadoutTarget Bar(std::string_view c, std::uint8_t shift = 0, std::uint8_t mask = 0xFF) {
    return {c, K::Position, shift, mask};
}
constexpr ReadoutTarget Dec(std::string_view c, std::uint8_t shift = 0, std::uint8_t mask = 0xFF) {
    return {c, K::Decimal, shift, mask};
}

// A loop coefficient: mantissa bar and text, exponent bar and text, named after the register.
#define LOOP(reg, dual)                                                                                     \
    StatusRow {                                                                                             \
        reg, true, dual, {                                                                                  \
            Bar(reg "mbar", 4, 0x03), Dec(reg "mTxt", 4, 0x03), Bar(reg "ebar", 0, 0x0F), Dec(reg "eTxt", 0, 0x0F) \
        }                                                                                                   \
    }

// In each row the second value is perPath and the third dualOnly. In the coefficient rows the
// mantissa is bits 4 and 5 and the exponent bits 0 to 3. Example: byte 0x2A gives mantissa 2 and
// exponent 10. HYSTTHRESH keeps the unlock threshold in the high nibble and the lock threshold in
// the low one.
const StatusRow kDelineatorRows[] = {
    {"PDELSTATUS1", true, false, {Hex("PdelStatus1Txt")}},
    {"PDELSTATUS2", true, false, {Hex("PdelStatus2Txt")}},
    {"DMDPLHSTAT", true, false, {Hex("DMDPlhStatTxt")}},
    {"PLHMODCOD", true, false, {Hex("PLHMODCODtxt")}},
    {"DMDMODCOD", true, false, {Hex("DMDmodcodTxt")}},
    {"TMGOBS", true, false, {Hex("TMGOBStxt")}},
    {"PDELCTRL0", true, false, {Hex("PDELCTRL0txt")}},
    {"PDELCTRL1", true, false, {Hex("PDELCTRL1txt")}},
    {"PDELCTRL2", true, false, {Hex("PDELCTRL2txt")}},
    {"BCHERR", false, false, {Hex("BCHerrTxt", 0, 0x1F)}},
    {"DSTATUS4", true, true, {Hex("DSTATUS4txt")}},
    {"CORRELMANT", true, false, {Hex("CorrelMantTxt"), Bar("CorrelMantBar")}},
    {"GENCFG", false, false, {Hex("GENCFGtxt")}},
    {"HYSTTHRESH",
     true,
     false,
     {Bar("DelinThreshUnlockbar", 4, 0x0F), Dec("DelinThreshUnLockTxt", 4, 0x0F), Bar("DelinThreshLockbar", 0, 0x0F),
      Dec("DelinThreshLockTxt", 0, 0x0F), Hex("HYSTTHRESHtxt", 4, 0x0F)}},
    {"RTCS2",
     true,
     false,
     {Bar("RTCS2alphabar", 4, 0x0F), Dec("RTCS2alphaTxt", 4, 0x0F), Bar("RTCS2betabar", 0, 0x0F),
      Dec("RTCS2betaTxt", 0, 0x0F), Hex("RTCS2txt")}},
    LOOP("ACLC2S2Q", false),
    LOOP("BCLC2S2Q", false),
    LOOP("ACLC2S28", false),
    LOOP("BCLC2S28", false),
    LOOP("ACLCS2", true),
    LOOP("BCLCS2", true),
    LOOP("ACLC2S216A", true),
    LOOP("BCLC2S216A", true),
    LOOP("ACLC2S232A", true),
    LOOP("BCLC2S232A", true),
    // LDPC iterations (per path) and LLR gains (chip) by DVB-S2 MODCOD.
    {"NBITER_NF9", true, false, {Bar("NBITER_NF_QPSK_56TBar")}},
    {"GAINLLR_NF9", false, false, {Bar("GAINLLR_NF_QPSK_56TBar")}},
    {"NBITER_NF15", true, false, {Bar("NBITER_NF_8PSK_56TBar")}},
    {"GAINLLR_NF15", false, false, {Bar("GAINLLR_NF_8PSK_56TBar")}},
    {"NBITER_NF19", true, true, {Bar("NBITER_NF_16APSK_34TBar")}},
    {"GAINLLR_NF19", false, true, {Bar("GAINLLR_NF_16APSK_34TBar")}},
    {"NBITER_NF21", true, true, {Bar("NBITER_NF_16APSK_56TBar")}},
    {"GAINLLR_NF21", false, true, {Bar("GAINLLR_NF_16APSK_56TBar")}},
};
#undef LOOP

}  // namespace

// The mask applies after the shift. Example: 0x2A, shift 4, mask 0x03 gives 2.
int ReadoutValue(const ReadoutTarget& t, std::uint8_t byte) { return (byte >> t.shift) & t.mask; }

// A leading space and "$" with no padding: 10 gives " $A", or " $a" in lower case.
std::string ReadoutHexText(int value, bool upperCase) {
    char buf[16];
    std::snprintf(buf, sizeof buf, upperCase ? " $%X" : " $%x", static_cast<unsigned>(value));
    return buf;
}

std::span<const StatusRow> DelineatorStatusRows() { return kDelineatorRows; }

// A second binding under the same name replaces the first.
void StatusReadout::BindText(std::string_view control, std::function<void(const std::string&)> show) {
    texts_[std::string(control)] = std::move(show);
}

void StatusReadout::BindPosition(std::string_view control, std::function<void(int)> show) {
    positions_[std::string(control)] = std::move(show);
}

bool StatusReadout::Bound(std::string_view control) const {
    return texts_.find(control) != texts_.end() || positions_.find(control) != positions_.end();
}

StatusReadout::Bytes StatusReadout::Show(const Read& read, DemodChip chip, std::uint16_t pathOffset) const {
    Bytes bytes;
    for (const StatusRow& row : rows_) {
        if (row.dualOnly && chip != DemodChip::STV0910) continue;
        bool wanted = false;
        // A row is read only if one of its targets is bound as text or as a position.
        for (const ReadoutTarget& t : row.targets) wanted = wanted || (!t.control.empty() && Bound(t.control));
        if (!wanted) continue;
        const auto address = ResolveRegister(chip, row.reg, pathOffset, row.perPath);
        std::uint8_t byte = 0;
        if (!address || !read(*address, byte)) continue;
        bytes[std::string(row.reg)] = byte;
        for (const ReadoutTarget& t : row.targets) {
            if (t.control.empty()) continue;
            const int v = ReadoutValue(t, byte);
            // A Position target reaches only position bindings, and Hex and Decimal targets reach
            // only text bindings. A control bound the other way gets nothing.
            if (t.kind == ReadoutKind::Position) {
                if (auto p = positions_.find(t.control); p != positions_.end()) p->second(v);
            } else if (auto x = texts_.find(t.control); x != texts_.end()) {
                x->second(t.kind == ReadoutKind::Hex ? ReadoutHexText(v, upperCaseHex_) : std::to_string(v));
            }
        }
    }
    return bytes;
}

}  // namespace hw::regfields
