/*
 * Turns the LNB controls' choices into decisions. SupplyDecision and ToneDecision pick the input,
 * the register or GPIO value and what to store for an item. ApplyTone writes a tone decision to
 * the demodulator and stores its item into LnbState. RfInputChoice reads that stored state back to
 * set the controls when the RF input changes. Values are stored only on dual-LNB boards, so those
 * are the only boards where RfInputChoice has follow values.
 */
#include "common/tuning/LnbControl.h"

#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodChipTraits.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::tuning {

namespace {

// Each table is indexed by the item 0..2, like kVolts: the byte for input A, the byte for input B,
// and the volts stored.
constexpr std::uint8_t kSupplyA[3] = {0x01, 0x11, 0x91};
constexpr std::uint8_t kSupplyB[3] = {0x00, 0x20, 0x30};
constexpr std::uint8_t kVolts[3] = {0, 13, 18};

}  // namespace

std::optional<SupplyWrite> SupplyDecision(int item, const LnbBoardFlags& board, std::string_view caption) {
    // Checked before indexing, since each table has three entries.
    if (item < 0 || item > 2) return std::nullopt;
    SupplyWrite w;
    // Input B is chosen only on dual-LNB boards, and only when the caption is not "A_Volt".
    // Single-LNB boards always go to input A, whatever the caption.
    if (board.dualLnb() && caption != "A_Volt") {
        w.input = LnbInput::B;
        w.value = kSupplyB[item];
    } else {
        w.input = LnbInput::A;
        w.value = kSupplyA[item];
    }
    // Stored only on dual-LNB boards, where RfInputChoice reads the value back; e.g. item 2 stores
    // 18.
    if (board.dualLnb()) w.storedVolts = kVolts[item];
    return w;
}

std::optional<ToneWrite> ToneDecision(hw::NimType nimType, int item, bool streamDelivering, const LnbBoardFlags& board,
                                      std::string_view caption, std::uint32_t masterClock,
                                      std::uint32_t masterClockDual) {
    if (item < 0 || item > 2) return std::nullopt;
    ToneWrite w;
    w.item = item;
    const hw::NimProfile& nim = hw::ProfileOf(nimType);
    const bool dual = nim.dualPath;
    const std::uint32_t clock = dual ? masterClockDual : masterClock;
    // E.g. a 135000000 Hz clock: 135000000 / 704000 = 191.76, which rounds to 192; only the low
    // byte is kept.
    w.divider = static_cast<std::uint8_t>(RoundToInt64(clock / 704000.0L) & 0xFF);
    // The tone is on (0) for 'ON', and for 'TS' only while the stream delivers; every other case
    // is off (2).
    w.mode = item == 1 || (item == 2 && streamDelivering) ? 0 : 2;
    if (dual) {
        // On dual-path NIMs, only 'B_22kHz' on a dual-LNB board takes the unprefixed registers.
        // Every other case takes the P2_ ones, and stores for input A only on dual-LNB boards.
        if (board.dualLnb() && caption == "B_22kHz") {
            w.dividerRegister = hw::reg::DISTXF22;
            w.modeRegister = hw::reg::DISTXCFG;
            w.storedFor = LnbInput::B;
        } else {
            w.dividerRegister = hw::reg::P2_DISTXF22;
            w.modeRegister = hw::reg::P2_DISTXCFG;
            if (board.dualLnb()) w.storedFor = LnbInput::A;
        }
    } else {
        // Single-path NIMs take their registers from the chip traits and store nothing.
        const hw::DemodChipTraits& chip = hw::TraitsOf(nim.demodChip);
        w.dividerRegister = chip.toneDividerRegister;
        w.modeRegister = chip.toneModeRegister;
    }
    return w;
}

bool ApplyTone(hw::StvDemod& demod, const ToneWrite& w, LnbState& state) {
    // Stored before any write, so the item stays stored even when the writes fail.
    if (w.storedFor) (*w.storedFor == LnbInput::A ? state.toneA : state.toneB) = static_cast<std::uint8_t>(w.item);
    if (!demod.WriteSTVRegister(w.dividerRegister, w.divider)) return false;
    demod.WriteSTVRegister(w.modeRegister, w.mode);
    return true;
}

RfInputDecision RfInputChoice(hw::NimType nimType, int item, const LnbBoardFlags& board, const LnbState& state) {
    RfInputDecision d;
    const hw::NimProfile& nim = hw::ProfileOf(nimType);
    // The other NIMs get the defaults: item 0, applies false.
    if (!nim.dualPath) return d;  // forced back to 'A', nothing else
    // Any item other than 1 counts as input A.
    const bool b = item == 1;
    d.fplugItem = b ? 1 : 0;
    d.applies = true;
    d.lnaB = !b;
    d.lnaC = b;
    d.rfInputPath1 = b ? 1 : 0;
    d.rfInputPath2 = b ? 0 : 1;
    if (board.dualLnb()) {
        d.followLnb = true;
        d.lnbCaption = b ? "B_Volt" : "A_Volt";
        d.toneCaption = b ? "B_22kHz" : "A_22kHz";
        // A stored supply other than 0, 13 or 18 leaves lnbItem empty.
        switch (b ? state.supplyB : state.supplyA) {
        case 0: d.lnbItem = 0; break;
        case 13: d.lnbItem = 1; break;
        case 18: d.lnbItem = 2; break;
        default: break;
        }
        d.toneItem = b ? state.toneB : state.toneA;
    }
    d.stv6120Paths = nim.routesInputs;
    d.digoleText = b ? "TUNER B " : "TUNER A ";
    d.oledText = b ? "Tuner B " : "Tuner A ";
    return d;
}

}  // namespace vortle::tuning
