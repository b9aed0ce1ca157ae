/*
 * Builds the 16-byte MODCOD filter lists, writes them, and runs the register sequences that switch
 * the LDPC decoder on and off. Each list register's address is MODCODLST0 plus the index, minus
 * the path offset, so the same code serves either demodulator path. Stop_modcod writes the all-off
 * list and is the first step of both SetLdpcMode and StopLdpcMode. In SetLdpcMode, the caller's
 * activate callback writes the list of the FEC mode between the two bit pulses. Every register
 * call returns a bool, and each sequence stops at the first false.
 */
#include "hwaccess/demod/ModcodFilter.h"

#include "hwaccess/regmaps/Registers.h"

namespace hw {

namespace {

// The result is cut to 16 bits; index 3 with po 0 gives MODCODLST0 + 3.
std::uint16_t ListReg(int index, std::uint16_t po) {
    return static_cast<std::uint16_t>(reg::MODCODLST0 + index - po);
}

// A bit pulsed high for 5 ms in a register.
bool PulseBit(StvDemod& d, std::uint16_t r, std::uint8_t bit) {
    // v keeps the value as read, so the final write restores every other bit. If the read fails,
    // nothing is written.
    std::uint8_t v = 0;
    return d.ReadSTVRegister(r, v) && d.WriteSTVRegister(r, static_cast<std::uint8_t>(v | bit)) &&
           d.WaitMicrosecondsSTV(5000) && d.WriteSTVRegister(r, static_cast<std::uint8_t>(v & ~bit));
}

}  // namespace

ModcodList AllOffModcodList() {
    return {0xFF, 0xF7, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

ModcodList FullModcodListSinglePath() {
    return {0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
}

ModcodList FullModcodListDual() {
    ModcodList l{};
    l[1] = 0xFC;
    l[15] = 0x0F;
    return l;
}

std::uint8_t FramePilotCode(bool shortFrame, int pilotsItem) {
    return static_cast<std::uint8_t>(shortFrame ? pilotsItem * 4 + 7 : pilotsItem + 13);
}

std::optional<ModcodWrite> SingleModcodWrite(int modulation, int item, std::uint8_t n) {
    // n goes in one nibble and all bits of the other are set, which keeps the pair's other MODCOD
    // excluded; n = 0xD gives H = 0xDF and L = 0xFD.
    const auto H = static_cast<std::uint8_t>(n * 16 + 0x0F);
    const auto L = static_cast<std::uint8_t>(0xF0 + n);
    // A pair of code rates sharing a register: the first takes the low nibble, the second the high.
    auto pair = [&](int first, int index) -> std::optional<ModcodWrite> {
        return ModcodWrite{index, item == first ? L : H};
    };
    if (item < 0) return std::nullopt;
    switch (modulation) {
    case 0:  // QPSK 1/4 1/3 2/5 1/2 3/5 2/3 3/4 4/5 5/6 8/9 9/10
        if (item == 0) return ModcodWrite{0xF, H};
        // Items 1..8 form the pairs (1,2), (3,4), (5,6), (7,8), and the odd item takes L; (item -
        // 1) / 2 puts items 1 and 2 at 0xE and items 7 and 8 at 0xB.
        if (item <= 8) return pair(item % 2 == 1 ? item : item - 1, 0xE - (item - 1) / 2);
        if (item == 9) return ModcodWrite{0xA, static_cast<std::uint8_t>(0xB0 + n)};
        // The code is masked with 0x0B before it goes in the high nibble; n = 0xD gives 0x9F.
        if (item == 10) return ModcodWrite{0xA, static_cast<std::uint8_t>((n & 0x0B) * 16 + 0x0F)};
        return std::nullopt;
    case 1:  // 8PSK 3/5 2/3 3/4 5/6 8/9 9/10
        // Items 0 and 1 share register 9, and items 2 and 3 share register 8; the even item is the
        // first of its pair.
        if (item <= 3) return pair(item & ~1, 9 - item / 2);
        if (item == 4) return ModcodWrite{7, static_cast<std::uint8_t>(0xB0 + n)};
        if (item == 5) return ModcodWrite{7, static_cast<std::uint8_t>((n & 0x0B) * 16 + 0x0F)};
        return std::nullopt;
    case 2:  // 16APSK 2/3 3/4 4/5 5/6 8/9 9/10
        if (item <= 3) return pair(item & ~1, 6 - item / 2);
        if (item == 4) return ModcodWrite{4, static_cast<std::uint8_t>(0x30 + n)};
        if (item == 5) return ModcodWrite{4, static_cast<std::uint8_t>((n & 3) * 16 + 0x0F)};
        return std::nullopt;
    case 3:  // 32APSK 3/4 4/5 5/6 8/9 9/10
        if (item <= 3) return pair(item & ~1, 3 - item / 2);
        if (item == 4) return ModcodWrite{1, static_cast<std::uint8_t>(0xF4 + (n & 3))};
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool Stop_modcod(StvDemod& d, std::uint16_t po) {
    const ModcodList l = AllOffModcodList();
    // Registers written before a failed write keep their new values.
    for (int i = 0; i < 16; ++i)
        if (!d.WriteSTVRegister(ListReg(i, po), l[static_cast<std::size_t>(i)])) return false;
    return true;
}

bool WriteFullModcodList(StvDemod& d, bool dualPath, std::uint16_t po) {
    const ModcodList l = dualPath ? FullModcodListDual() : FullModcodListSinglePath();
    for (int i = 0; i < 16; ++i) {
        // The index picks both the address and the list byte, so each register still gets its own
        // byte when the single-path order writes 0xA between 7 and 8.
        const int index = dualPath ? i : kFullListOrderSinglePath[static_cast<std::size_t>(i)];
        if (!d.WriteSTVRegister(ListReg(index, po), l[static_cast<std::size_t>(index)])) return false;
    }
    return true;
}

LdpcSwitchResult SetLdpcMode(StvDemod& d, bool dualPath, const std::function<bool()>& activate, std::uint16_t po,
                             std::uint8_t dualStopBits) {
    // ok stays false and both reads stay empty on every early return.
    LdpcSwitchResult r;
    if (!Stop_modcod(d, po)) return r;
    if (!PulseBit(d, reg::TSTRES0, 0x80)) return r;
    // An empty callback is skipped, not treated as a failure.
    if (activate && !activate()) return r;
    // PDELCTRL1 follows the path offset, but STOPCLK2 is at a fixed address for both paths.
    if (!PulseBit(d, static_cast<std::uint16_t>(modcodreg::PDELCTRL1 - po), 0x01)) return r;
    std::uint8_t v = 0;
    if (!d.ReadSTVRegister(modcodreg::STOPCLK2, v)) return r;
    if (!d.WriteSTVRegister(modcodreg::STOPCLK2, static_cast<std::uint8_t>(v | (dualPath ? dualStopBits : 0x04)))) return r;
    if (!d.WaitMicrosecondsSTV(5000)) return r;
    if (!d.ReadSTVRegister(modcodreg::STOPCLK2, v)) return r;
    r.stopClk2 = v;
    // stopClk2 is already set here, so a failed final wait gives a read-back value with ok false.
    r.ok = d.WaitMicrosecondsSTV(5000);
    return r;
}

LdpcSwitchResult StopLdpcMode(StvDemod& d, bool dualPath, std::uint16_t po) {
    LdpcSwitchResult r;
    if (!Stop_modcod(d, po)) return r;
    std::uint8_t v = 0;
    if (!d.ReadSTVRegister(modcodreg::STOPCLK2, v)) return r;
    if (!d.WriteSTVRegister(modcodreg::STOPCLK2, static_cast<std::uint8_t>(v & (dualPath ? 0xF2 : 0xFB)))) return r;
    if (!d.ReadSTVRegister(modcodreg::STOPCLK2, v)) return r;
    r.stopClk2 = v;
    std::uint8_t c1 = 0;
    // A failed STOPCLK1 read leaves stopClk1 empty but does not make the switch fail.
    if (d.ReadSTVRegister(modcodreg::STOPCLK1, c1)) r.stopClk1 = c1;
    r.ok = true;
    return r;
}

}  // namespace hw
