/*
 * Turns demodulator settings into register transfers. Path operations subtract the path offset
 * from the path-1 address and use StvDemod's ReadSTVRegister and WriteSTVRegister. The clock
 * operations address the NIM profile's demodulator directly over d.bus() through FixedChip.
 * Read-modify-write helpers read first, so a failed read stops before any write. The clock
 * operations store the clock they set in MasterClock or MasterClockDual, and the symbol-rate
 * operations later convert rates with that clock through SfrWindowValue into SFRINIT, SFRUP and
 * SFRLOW high/low pairs.
 */
#include "hwaccess/demod/DemodConfig.h"

#include <algorithm>

#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/regmaps/Registers.h"

namespace hw {

namespace {

// The subtraction wraps in 16 bits; an offset of 0x200 addresses the register 0x200 below its
// path-1 address.
std::uint16_t At(std::uint16_t reg, std::uint16_t pathOffset) {
    return static_cast<std::uint16_t>(reg - pathOffset);
}

bool Write(StvDemod& d, std::uint16_t reg, std::uint8_t v) { return d.WriteSTVRegister(reg, v); }

// Read-modify-write: new = (old & keep) | set.
bool Modify(StvDemod& d, std::uint16_t reg, std::uint8_t keep, std::uint8_t set) {
    std::uint8_t old = 0;
    // A failed read returns false before any write, so no bits are changed from a guessed old
    // value.
    if (!d.ReadSTVRegister(reg, old)) return false;
    return Write(d, reg, static_cast<std::uint8_t>((old & keep) | set));
}

// An AGC1CFG field: written only when the byte changes.
bool SetAgc1CfgField(StvDemod& d, int shift, std::uint8_t mode, std::uint16_t po) {
    const std::uint16_t reg = At(reg::AGC1CFG, po);
    std::uint8_t old = 0;
    if (!d.ReadSTVRegister(reg, old)) return false;
    // shift selects the two-bit field: for example old 0xF5, mode 2, shift 4 gives mask 0x30 and
    // (0xF5 & 0xCF) | 0x20 = 0xE5.
    const auto mask = static_cast<std::uint8_t>(3 << shift);
    const auto value = static_cast<std::uint8_t>((old & ~mask) | ((mode & 3) << shift));
    // An unchanged byte counts as success with no bus write, because || skips the Write.
    return value == old || Write(d, reg, value);
}

// Writes on a chip with a fixed address.
struct FixedChip {
    // The StvDemod is used only for its bus; the address comes from the NIM profile instead of the
    // demod's own address.
    StvDemod& d;
    std::uint8_t address;
    bool write(std::uint16_t reg, std::uint8_t v) { return d.bus().WriteDemodRegister(address, reg, v); }
    // Both bit helpers read first and write nothing when the read fails.
    bool setBits(std::uint16_t reg, std::uint8_t bits) {
        std::uint8_t old = 0;
        if (!d.bus().ReadDemodRegister(address, reg, old)) return false;
        return write(reg, static_cast<std::uint8_t>(old | bits));
    }
    bool clearBits(std::uint16_t reg, std::uint8_t bits) {
        std::uint8_t old = 0;
        if (!d.bus().ReadDemodRegister(address, reg, old)) return false;
        return write(reg, static_cast<std::uint8_t>(old & ~bits));
    }
};

// Upper symbol rate in S/s: larger rates are refused, and upper window limits are capped at it.
constexpr std::uint64_t kMaxSymbolRate = 45000000;

// High byte first; && leaves the low register unwritten if the high write fails.
bool WriteWindow(StvDemod& d, std::uint16_t firstReg, std::uint32_t value) {
    const SfrPair p = SfrRegisters(value);
    return Write(d, firstReg, p.high) && Write(d, static_cast<std::uint16_t>(firstReg + 1), p.low);
}

}  // namespace

bool SetAGC1PushPull(StvDemod& d, bool on, std::uint16_t po) {
    // Keep mask 0x7F preserves bits 6..0; on clears bit 7, off sets it.
    return Modify(d, At(reg::AGCRF1CFG, po), 0x7F, on ? 0x00 : 0x80);
}

bool SetAGC1CN(StvDemod& d, std::uint8_t beta, std::uint8_t pwm, std::uint16_t po) {
    const std::uint16_t reg = At(reg::AGC1CN, po);
    std::uint8_t old = 0;
    if (!d.ReadSTVRegister(reg, old)) old = 0;
    return Write(d, reg, static_cast<std::uint8_t>((old & 0xF0) | ((pwm & 1) << 3) | (beta & 7)));
}

bool SetIQConst(StvDemod& d, std::uint8_t mode, std::uint8_t point, std::uint16_t po) {
    // (mode & 3) * 32 puts mode in bits 6..5 and point in bits 4..0, so bit 7 is always 0; mode 2,
    // point 5 gives 0x45.
    return Write(d, At(reg::IQCONST, po), static_cast<std::uint8_t>((mode & 3) * 32 + (point & 0x1F)));
}

bool SetNOSCFG(StvDemod& d, std::uint8_t speed, std::uint16_t po) {
    // Only bits 2..0 change; the upper five bits of NOSCFG are kept.
    return Modify(d, At(reg::NOSCFG, po), 0xF8, speed & 7);
}

bool SetDemodSearchAlgo(StvDemod& d, std::uint8_t algorithm, std::uint16_t po) {
    const std::uint16_t reg = At(reg::DMDISTATE, po);
    // The algorithm write is skipped when the reset write fails, and masking to five bits keeps
    // bits 7..5 clear.
    return Write(d, reg, 0x1F) && Write(d, reg, algorithm & 0x1F);
}
bool SetDemodSearchAlgoP1(StvDemod& d, std::uint8_t algorithm) { return SetDemodSearchAlgo(d, algorithm, 0); }
bool SetDemodSearchAlgoP2(StvDemod& d, std::uint8_t algorithm) { return SetDemodSearchAlgo(d, algorithm, 0x200); }

bool SetTSGeneral(StvDemod& d, bool crossed) {
    // Sent to address 0xD2 over the bus, with no path offset.
    return d.bus().WriteDemodRegister(0xD2, reg::TSGENERAL, crossed ? 0x0A : 0x08);
}

bool SetAGC2O(StvDemod& d, std::uint8_t coefficient, std::uint16_t po) {
    return Modify(d, At(reg::AGC2O, po), 0xF8, coefficient & 7);
}

bool SetAGC2Ref(StvDemod& d, std::uint8_t reference, std::uint16_t po) { return Write(d, At(reg::AGC2REF, po), reference); }

bool SetErrorCounterType(StvDemod& d, std::uint8_t type1, std::uint8_t type2, std::uint16_t po) {
    // The counter types, then the packet error counter cleared: one batch.
    DemodBatch b(d);
    b.write(At(reg::ERRCTRL1, po), type1).write(At(reg::ERRCTRL2, po), type2);
    // Counts upward from FBERCPT4 to FBERCPT0, so FBERCPT4 has the lower address; each counter
    // byte is zeroed at the same path offset.
    for (std::uint16_t reg = reg::FBERCPT4; reg <= reg::FBERCPT0; ++reg) b.write(At(reg, po), 0);
    b.run();
    return b.allGood();
}

bool SetModcodList(StvDemod& d, const std::array<std::uint8_t, 16>& list, std::uint16_t po) {
    // Entries go out in order; the first failure returns false and leaves later entries unchanged.
    for (int n = 0; n < 16; ++n)
        if (!Write(d, At(static_cast<std::uint16_t>(reg::MODCODLST0 + n), po), list[n])) return false;
    return true;
}

bool SetViterbiPunctures(StvDemod& d, std::uint8_t value, std::uint16_t po) { return Write(d, At(reg::PRVIT, po), value); }

bool SetIQAmplitudeComp(StvDemod& d, std::uint8_t mode, std::uint16_t po) { return SetAgc1CfgField(d, 4, mode, po); }
bool SetIQQuadratureComp(StvDemod& d, std::uint8_t mode, std::uint16_t po) { return SetAgc1CfgField(d, 2, mode, po); }
bool SetDCOffsetComp(StvDemod& d, std::uint8_t mode, std::uint16_t po) { return SetAgc1CfgField(d, 6, mode, po); }

bool SetLowSymbolRateMode(StvDemod& d, NimType nimType, bool on) {
    // The profile fixes both the chip address and the clock scheme; schemes without a case here
    // return false before any write.
    const NimProfile& nim = ProfileOf(nimType);
    FixedChip c{d, nim.demodAddress};
    switch (nim.clockScheme) {
    case ClockScheme::STV0903Crystal16: {
        // The clock is (ncoarse + 1) x crystalHz / 4: with a crystalHz of 16000000, 0x0E gives 60
        // MHz and 0x1D gives 120 MHz.
        const std::uint8_t ncoarse = on ? 0x0E : 0x1D;
        if (!c.write(reg::SYNTCTRL, 0x22) || !c.write(reg::NCOARSE, ncoarse)) return false;
        // 64-bit arithmetic keeps the product from overflowing; MasterClock changes before the
        // DEMOD bit write, so it holds the new clock even when that write fails.
        d.MasterClock = static_cast<std::uint32_t>((ncoarse + 1) * static_cast<std::uint64_t>(nim.crystalHz) / 4);
        // DEMOD bit 3 is cleared for low-rate mode and set otherwise.
        return on ? c.clearBits(reg::DEMOD, 0x08) : c.setBits(reg::DEMOD, 0x08);
    }
    case ClockScheme::STV0913Crystal16: {
        if (!c.write(reg::SYNTCTRL, 0x02) || !c.write(reg::NCOARSE, 0x39) || !c.write(reg::NCOARSE1, on ? 0x0F : 0x1E) ||
            !c.write(reg::NCOARSE2, 0x04))
            return false;
        // This scheme uses fixed clock values instead of computing them from crystalHz.
        d.MasterClock = on ? 60000000 : 120000000;
        return on ? c.clearBits(reg::DEMOD, 0x08) : c.setBits(reg::DEMOD, 0x08);
    }
    case ClockScheme::STV0903Crystal27: {
        if (on) {
            if (!c.write(reg::SYNTCTRL, 0x02) || !c.write(reg::NCOARSE, 0x0B)) return false;
            // 11 + 1 matches NCOARSE 0x0B, and / 6 matches SYNTCTRL 0x02 with bit 5 clear; a
            // crystalHz of 27000000 gives 54 MHz. 32-bit arithmetic is enough here.
            d.MasterClock = (11 + 1) * nim.crystalHz / 6;
        } else {
            if (!c.write(reg::SYNTCTRL, 0x22)) return false;
            // 19 + 1 matches NCOARSE 0x13, and / 4 matches SYNTCTRL 0x22 with bit 5 set, giving
            // 135 MHz from 27 MHz. MasterClock already holds this value when the NCOARSE write
            // runs.
            d.MasterClock = (19 + 1) * nim.crystalHz / 4;
            if (!c.write(reg::NCOARSE, 0x13)) return false;
        }
        return on ? c.clearBits(reg::DEMOD, 0x08) : c.setBits(reg::DEMOD, 0x08);
    }
    // The dual-path scheme and None share the false result.
    case ClockScheme::STV0910Crystal30:
    case ClockScheme::None:
        break;
    }
    return false;
}

bool SetLowSymbolRateModePaths(StvDemod& d, NimType nimType, std::uint8_t ndiv) {
    const NimProfile& nim = ProfileOf(nimType);
    if (nim.clockScheme != ClockScheme::STV0910Crystal30) return false;
    FixedChip c{d, nim.demodAddress};
    // An ndiv of 6..9 selects low-rate mode; any other value uses 18.
    const bool low = ndiv >= 6 && ndiv <= 9;
    const std::uint8_t n = low ? ndiv : 18;
    if (!c.write(reg::SYNTCTRL, 0xC2)) return false;
    // 2 x crystalHz x n / 8 in 64 bits: 30 MHz gives 135 MHz with n = 18 and 60 MHz with n = 8.
    // This is set before any divider write.
    d.MasterClockDual = static_cast<std::uint32_t>(2ull * nim.crystalHz * n / 8);
    // Both paths get search algorithm 0x1C before the synthesiser is reprogrammed.
    SetDemodSearchAlgoP1(d, 0x1C);
    SetDemodSearchAlgoP2(d, 0x1C);
    if (!c.write(reg::NCOARSE, 0x39) || !c.write(reg::NCOARSE1, n) || !c.write(reg::NCOARSE2, 0x04)) return false;
    // Only in low-rate mode is DEMOD bit 3 set on both paths; otherwise the DEMOD registers are
    // untouched.
    if (low && (!c.setBits(reg::DEMOD, 0x08) || !c.setBits(reg::P2_DEMOD, 0x08))) return false;
    // SYNTCTRL goes 0xC2 before the divider writes, then 0x42 and 0x02 after them.
    if (!c.write(reg::SYNTCTRL, 0x42) || !c.write(reg::SYNTCTRL, 0x02)) return false;
    // Path 1 gets 0x15 only in low-rate mode and otherwise keeps 0x1C; path 2 always gets 0x15.
    if (low) SetDemodSearchAlgoP1(d, 0x15);
    SetDemodSearchAlgoP2(d, 0x15);
    return true;
}

std::uint32_t MasterClockFromSynthesiser(DemodChip chip, std::uint32_t crystalHz, std::uint8_t syntctrl,
                                         std::uint8_t ncoarse, std::uint8_t ncoarse1) {
    const std::uint64_t xtal = crystalHz;
    if (chip == DemodChip::STV0903) {
        // Only the low five bits of NCOARSE count, plus one: NCOARSE 0x13 with SYNTCTRL bit 5 set
        // and 27 MHz gives 20 x 27 MHz / 4 = 135 MHz.
        const std::uint64_t n = (ncoarse & 0x1Fu) + 1u;
        return static_cast<std::uint32_t>(n * xtal / ((syntctrl & 0x20) ? 4 : 6));
    }
    // NCOARSE1 0x12 (18) with 30 MHz gives 135 MHz; low bits of 0 give 0, which ReadMasterClock
    // refuses.
    return static_cast<std::uint32_t>(2 * xtal * (ncoarse1 & 0x1Fu) / 8);
}

bool ReadMasterClock(StvDemod& d, NimType nimType) {
    const NimProfile& nim = ProfileOf(nimType);
    // Types whose profile names no demodulator chip are refused before any read.
    if (!nim.demodChip) return false;
    std::uint8_t syntctrl = 0, ncoarse = 0, ncoarse1 = 0;
    ChipBus& bus = d.bus();
    if (!bus.ReadDemodRegister(nim.demodAddress, reg::SYNTCTRL, syntctrl) ||
        !bus.ReadDemodRegister(nim.demodAddress, reg::NCOARSE, ncoarse))
        return false;
    // NCOARSE1 is read only for chips other than the STV0903, whose formula ignores it.
    if (*nim.demodChip != DemodChip::STV0903 && !bus.ReadDemodRegister(nim.demodAddress, reg::NCOARSE1, ncoarse1))
        return false;
    const std::uint32_t clock = MasterClockFromSynthesiser(*nim.demodChip, nim.crystalHz, syntctrl, ncoarse, ncoarse1);
    if (clock == 0) return false;
    (nim.dualPath ? d.MasterClockDual : d.MasterClock) = clock;
    return true;
}

bool SetSymbolRate(StvDemod& d, std::uint32_t rateKs, bool wide, std::uint32_t& sfrInit, std::uint16_t po) {
    const std::uint64_t s = static_cast<std::uint64_t>(rateKs) * 1000;
    if (s > kMaxSymbolRate) return false;
    const auto init = SfrWindowValue(s, d.MasterClock, false);
    // Dividing by 100 before scaling drops up to 99 S/s. For 27500 kS/s, wide mode gives 41.25 and
    // 13.75 MS/s, and narrow mode gives 28.05 and 26.95 MS/s.
    const std::uint64_t up = wide ? std::min<std::uint64_t>(s / 100 * 150, kMaxSymbolRate) : s / 100 * 102;
    // The 65000 S/s floor applies only in wide mode.
    const std::uint64_t low = wide ? std::max<std::uint64_t>(s / 100 * 50, 65000) : s / 100 * 98;
    const auto upValue = SfrWindowValue(up, d.MasterClock, false);
    const auto lowValue = SfrWindowValue(low, d.MasterClock, false);
    if (!init || !upValue || !lowValue) return false;  // no usable master clock
    // Above half the master clock the value no longer fits the 15 register bits: saturate, as
    // the window limits do, rather than wrap to a low rate.
    if (!WriteWindow(d, At(reg::SFRINIT1, po), *init)) return false;
    sfrInit = std::min<std::uint32_t>(*init, 0x7FFF);
    // SFRUP is written before SFRLOW, so a failed SFRUP write leaves SFRLOW at its old value.
    return WriteWindow(d, At(reg::SFRUP1, po), *upValue) && WriteWindow(d, At(reg::SFRLOW1, po), *lowValue);
}

bool SetSymbolRateWindow(StvDemod& d, std::uint32_t rateKs, int marginPercent, std::uint32_t& sfrInit,
                         std::uint16_t po, const SymbolRateWindowForm& form, std::optional<std::uint32_t> masterClockHz) {
    const std::uint64_t s = static_cast<std::uint64_t>(rateKs) * 1000;
    if (s > kMaxSymbolRate) return false;
    // An explicit clock overrides MasterClockDual.
    const std::uint32_t clock = masterClockHz.value_or(d.MasterClockDual);
    // Margins outside 2..50 are clamped: 80 becomes 50, and 0 becomes 2.
    const int margin = std::clamp(marginPercent, 2, 50);
    const std::uint64_t up = std::min<std::uint64_t>(s / 100 * (100 + margin), kMaxSymbolRate);
    const std::uint64_t low =
        std::max<std::uint64_t>(s / 100 * (100 - margin), clock > 100000000 ? 65000 : form.slowClockFloor);
    // The rate and the limits can switch to the finer scaling at different thresholds, as the form
    // gives them.
    const auto init = SfrWindowValue(s, clock, true, form.initFinerBelow);
    const auto upValue = SfrWindowValue(up, clock, true, form.limitsFinerBelow);
    const auto lowValue = SfrWindowValue(low, clock, true, form.limitsFinerBelow);
    if (!init || !upValue || !lowValue) return false;
    if (!WriteWindow(d, At(reg::SFRINIT1, po), *init)) return false;
    sfrInit = std::min<std::uint32_t>(*init, 0x7FFF);
    return WriteWindow(d, At(reg::SFRUP1, po), *upValue) && WriteWindow(d, At(reg::SFRLOW1, po), *lowValue);
}

bool SetSymbolRateP2(StvDemod& d, std::uint32_t rateKs, int marginPercent, std::uint32_t& sfrInit) {
    // Uses the default form and MasterClockDual.
    return SetSymbolRateWindow(d, rateKs, marginPercent, sfrInit, reg::kPath2Offset);
}

bool SetAGC1Attenuator(StvDemod& d, std::uint16_t value, std::int32_t& level, std::uint16_t po) {
    // AGCIQIN1 holds the high byte and AGCIQIN0 the low byte.
    const std::uint16_t high = At(reg::AGCIQIN1, po), low = At(reg::AGCIQIN0, po);
    if (!Write(d, high, static_cast<std::uint8_t>(value >> 8)) || !Write(d, low, static_cast<std::uint8_t>(value & 0xFF)))
        return false;
    std::uint8_t h = 0, l = 0;
    // The level comes from the bytes read back, not from value.
    if (!d.ReadSTVRegister(high, h) || !d.ReadSTVRegister(low, l)) return false;
    // level is assigned only after both reads succeed.
    level = AttenuatorLevel(static_cast<std::uint16_t>(h << 8 | l));
    return true;
}

}  // namespace hw
