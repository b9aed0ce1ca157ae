/*
 * Drives the receive path's demodulator registers from the control values in c_ and shows what
 * comes back: search algorithm and mode bits, carrier loops, AGC, I/Q compensation, stream error
 * bit, equaliser and a set of register readers. Setters write through write() and then usually
 * call the matching reader, which copies register fields back into c_, shows them as hex labels
 * and calls view_.Refresh() so the panel follows the chip. Several writes first save DMDISTATE,
 * write 0x1C to it and restore the saved value afterwards. Failures are logged to the scan or
 * debug memo and often end the operation.
 */
#include "scanner/ReceiveDemod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/receiver/MeasurementCore.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"

namespace scanner {

namespace reg = hw::reg;

namespace {
// The DVB-S2 carrier-loop registers (QPSK, 8PSK, 16APSK, 32APSK), path-1 addresses: those of the
// receive path (path 2 of the STV0910, the one path of a single-path chip).
constexpr std::uint16_t kACLC2[4] = {reg::ACLC2S2Q, reg::ACLC2S28, reg::ACLC2S216A, reg::ACLC2S232A};
// Same index order as kACLC2; kS2Names and kS2BNames give the register names used in failure logs.
constexpr std::uint16_t kBCLC2[4] = {reg::BCLC2S2Q, reg::BCLC2S28, reg::BCLC2S216A, reg::BCLC2S232A};
constexpr const char* kS2Names[4] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
constexpr const char* kS2BNames[4] = {"BCLC2S2Q", "BCLC2S28", "BCLC2S216A", "BCLC2S232A"};
// Texts beside the DVB-S2 PLL-correction bars (none beside the 32APSK bar).
constexpr ReceiveLabel kPllLabels[3] = {ReceiveLabel::PllCorrQPSK2Txt, ReceiveLabel::Pllcorr8PSKTxt,
                                        ReceiveLabel::Pllcorr16APSKTxt};
}  // namespace

// No fixed width: Hex(5) gives "$5", while Hex2(5) gives "$05"; both use lower-case digits.
std::string Hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "$%x", v);
    return b;
}
std::string Hex2(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "$%.2x", v);
    return b;
}

// Items outside kSearchAlgorithmStates map to 0 instead of indexing past the table.
std::uint8_t SearchAlgorithmCode(int item) {
    if (item < 0 || item >= static_cast<int>(vortle::tuning::kSearchAlgorithmStates.size())) return 0;
    return vortle::tuning::kSearchAlgorithmStates[static_cast<std::size_t>(item)];
}

// Maps the RgEquaCfg item to its EQUALCFG byte; items outside 0..4 give 0.
std::uint8_t EqualizerValue(int item) {
    constexpr std::uint8_t v[5] = {0x00, 0x40, 0x41, 0x44, 0x47};
    return item >= 0 && item < 5 ? v[item] : 0;
}

// Computes word * (mclk/1000) / 65536 in 64 bits, truncating toward zero. With mclk 100000000, a
// word of 16384 gives 16384*100000/65536 = 25000 kHz.
std::int64_t DerotatorKHz(std::int16_t word, std::uint32_t mclk) {
    return static_cast<std::int64_t>(word) * static_cast<std::int64_t>(mclk / 1000) / 65536;
}

// Computes mclk * word / 65536 / 1000, rounded. With mclk 100000000, a word of 1311 gives 2000.43,
// shown as 2000.
std::int64_t SfrKs(std::uint32_t word, std::uint32_t mclk) {
    return vortle::tuning::RoundToInt64(static_cast<long double>(mclk) / 65536.0L * word / 1000.0L);
}

// The profile of nim_ decides which clock every kHz and kS/s conversion here uses; dual-path chips
// use MasterClockDual.
std::uint32_t ReceiveDemod::Mclk() const {
    return hw::ProfileOf(nim_).dualPath ? demod_.MasterClockDual : demod_.MasterClock;
}

// ---- search algorithm and mode bits ----

void ReceiveDemod::SelectAlgoDeRecherche(int item) {
    // Choosing the item already selected does nothing, so no register write repeats.
    if (c_.algoItem == item) return;
    c_.algoItem = item;
    view_.Refresh();
    ChangeAlgoRechercheP2();
}

void ReceiveDemod::ChangeAlgoRechercheP2() {
    // Cold and warm start also set the warm-start flag and the ColdWarmTxt visibility; other items
    // leave both as they were.
    if (c_.algoItem == vortle::tuning::AlgoColdStart) {
        c_.coldWarmVisible = false;
        st_.WarmStartFlag = false;
        view_.Refresh();
    } else if (c_.algoItem == vortle::tuning::AlgoWarmStart) {
        c_.coldWarmVisible = true;
        st_.WarmStartFlag = true;
        view_.Refresh();
    }
    // Items outside 0..10 stop here after that bookkeeping, with nothing written to the chip.
    if (c_.algoItem < 0 || c_.algoItem > 10) return;
    if (hw::SetDemodSearchAlgo(demod_, SearchAlgorithmCode(c_.algoItem), demod_.PathOffset)) {
        // AfficheDemodModeP2 is called only when it is set.
        if (AfficheDemodModeP2) AfficheDemodModeP2();
    } else {
        view_.LogPrograms(" set demod mode fault");
    }
    // The DMDISTATE readout is refreshed only while the debug panel shows.
    if (c_.debugVisible) AfficheRegistreAlgoRechercheP2();
}

void ReceiveDemod::ResetColdBtnClickP2() {
    st_.ColdLockSeen = false;
    // When cold start is not yet selected, SelectAlgoDeRecherche already applies it. When it is
    // already selected, that call would return early, so the algorithm is reapplied directly.
    if (c_.algoItem != vortle::tuning::AlgoColdStart) SelectAlgoDeRecherche(vortle::tuning::AlgoColdStart);
    else ChangeAlgoRechercheP2();
}

void ReceiveDemod::AfficheRegistreAlgoRechercheP2() {
    std::uint8_t v = 0;
    if (read(reg::DMDISTATE, v)) show(ReceiveLabel::DMDISTATEtxt, Hex(v));
    else view_.LogScan("failed1");
}

void ReceiveDemod::SetDmdcfgmdBit(int n, bool on) {
    // Bits outside 0..7 and unchanged bits are ignored. The unchanged case is also what stops
    // readDMDCFGMDbtnClick from writing again once the boxes match the read-back.
    if (n < 0 || n > 7 || c_.dmdcfgmd[static_cast<std::size_t>(n)] == on) return;
    c_.dmdcfgmd[static_cast<std::size_t>(n)] = on;
    view_.Refresh();
    DMDCFGMDbitClickP2();
}

void ReceiveDemod::DMDCFGMDbitClickP2() {
    // The current DMDISTATE is kept so it can be restored afterwards; a failed read is logged, but
    // the write still goes ahead.
    std::uint8_t kept = 0;
    const bool haveState = read(reg::DMDISTATE, kept);
    if (!haveState) view_.LogScan("failed1");
    if (!write(reg::DMDISTATE, 0x1C)) return;
    std::uint8_t v = 0;
    // Box n gives bit n; the default boxes (0, 3, 4, 6, 7 on) give 0xD9.
    for (int n = 0; n < 8; ++n)
        if (c_.dmdcfgmd[static_cast<std::size_t>(n)]) v = static_cast<std::uint8_t>(v | (1u << n));
    // The read-back feeds each bit through SetDmdcfgmdBit, so the boxes end up showing what the
    // chip holds.
    if (write(reg::DMDCFGMD, v)) readDMDCFGMDbtnClick();
    else view_.LogScan(" problem writing DMDCFGMD");
    // A state never read is not written back: the next search start restarts the demodulator.
    if (haveState && write(reg::DMDISTATE, kept) && AfficheCarrierDeviationLimitP2) AfficheCarrierDeviationLimitP2();
}

// Item 1 turns DMDCFGMD bit 4 on; any other item turns it off.
void ReceiveDemod::RgSRfixClick(int item) { SetDmdcfgmdBit(4, item == 1); }

void ReceiveDemod::readDMDCFGMDbtnClick() {
    std::uint8_t v = 0;
    if (!read(reg::DMDCFGMD, v)) return;
    show(ReceiveLabel::DMDCFGMDtxt, Hex(v));
    // Goes from bit 7 down. Each differing bit triggers a full rewrite of DMDCFGMD from the boxes
    // as they stand at that moment.
    for (int n = 7; n >= 0; --n) SetDmdcfgmdBit(n, (v >> n) & 1);
}

// ---- carrier loops ----

void ReceiveDemod::TrackBarCarFreqChangeP2() {
    // Exponent in the high nibble, beta in the low one: exponent 2 and beta 12 give 0x2C, shown as
    // "$2c".
    const auto v = static_cast<std::uint8_t>(c_.carFreqExp * 16 + c_.carFreqBeta);
    if (write(reg::CARFREQ, v)) show(ReceiveLabel::CARFREQtxt, Hex2(v));
    else view_.LogScan(" problème écriture CARFREQ");
}

// Copies the PLL-correction bars into the loop exponents (pllQPSK into aclcE, each pllS2 entry
// into aclc2E). It then writes ACLC, BCLC and the four DVB-S2 pairs. `log` picks the memo that
// records failed writes; a failed write does not stop the ones after it.
void ReceiveDemod::aclcBclc(void (ReceiveView::*log)(const std::string&)) {
    auto logged = [&](bool ok, const std::string& name) {
        if (!ok) (view_.*log)(" problème écriture " + name);
    };
    c_.aclcE = c_.pllQPSK;
    view_.Refresh();
    show(ReceiveLabel::PllcorrQPSKTxt, std::to_string(c_.pllQPSK));
    show(ReceiveLabel::ACLCexpTxt, std::to_string(c_.aclcE));
    logged(write(reg::ACLC, static_cast<std::uint8_t>(c_.aclcM * 16 + c_.aclcE)), "ACLC");
    show(ReceiveLabel::BCLCexpTxt, std::to_string(c_.bclcE));
    logged(write(reg::BCLC, static_cast<std::uint8_t>(c_.bclcM * 16 + c_.bclcE)), "BCLC");
    for (std::size_t i = 0; i < 4; ++i) {
        c_.aclc2E[i] = c_.pllS2[i];
        if (i < 3) show(kPllLabels[i], std::to_string(c_.pllS2[i]));
        logged(write(kACLC2[i], static_cast<std::uint8_t>(c_.aclc2M[i] * 16 + c_.aclc2E[i])), kS2Names[i]);
        // BCLC2 bytes come from Bclc2Value rather than from the mantissa*16+exponent packing used
        // for ACLC2.
        logged(write(kBCLC2[i], Bclc2Value(c_.bclc2M[i], c_.bclc2E[i])), kS2BNames[i]);
    }
    view_.Refresh();
}

void ReceiveDemod::ChangeDerotatorConfigP2() {
    if (c_.debugVisible) view_.LogDebug("change Derotator config");
    // Packs the boxes into bits 7, 6, 2, 1 and 0, with bits 5 to 3 written as zero; the defaults
    // give 0xC4.
    const auto carcfg = static_cast<std::uint8_t>(c_.bit7 * 128 + c_.bit6 * 64 + c_.bit2 * 4 + c_.bit1 * 2 + c_.bit0);
    if (!write(reg::CARCFG, carcfg)) view_.LogDebug(" problème écriture CARCFG");
    // Failed writes are only logged; afficheDerotatorConfigP2 then reads the registers back into
    // the boxes.
    aclcBclc(&ReceiveView::LogDebug);
    if (!write(reg::CARFREQ, static_cast<std::uint8_t>(c_.carFreqExp * 16 + c_.carFreqBeta)))
        view_.LogDebug(" problème écriture CARFREQ");
    if (!write(reg::RTC, static_cast<std::uint8_t>(c_.rtcAlpha * 16 + c_.rtcBeta)))
        view_.LogDebug(" problème écriture RTC");
    afficheDerotatorConfigP2();
}

// 15 for the ACLC/BCLC exponents, 14 for both QPSK PLL bars, 12 for the other DVB-S2 bars.
int ReceiveDemod::LoopBarMaximum(LoopBar bar) {
    switch (bar) {
    case LoopBar::ACLCe:
    case LoopBar::BCLCe: return 15;
    case LoopBar::PllcorrQPSK:
    case LoopBar::PllcorrQPSK2: return 14;
    default: return 12;
    }
}

void ReceiveDemod::MoveLoopBar(LoopBar bar, int position) {
    int* field = nullptr;
    switch (bar) {
    case LoopBar::ACLCe: field = &c_.aclcE; break;
    case LoopBar::BCLCe: field = &c_.bclcE; break;
    case LoopBar::PllcorrQPSK: field = &c_.pllQPSK; break;
    case LoopBar::PllcorrQPSK2: field = &c_.pllS2[0]; break;
    case LoopBar::Pllcorr8PSK: field = &c_.pllS2[1]; break;
    case LoopBar::Pllcorr16APSK: field = &c_.pllS2[2]; break;
    case LoopBar::Pllcorr32APSK: field = &c_.pllS2[3]; break;
    }
    // Clamped to the bar's range: 20 on the 8PSK bar becomes 12. A position equal to the current
    // value does nothing.
    position = std::clamp(position, 0, LoopBarMaximum(bar));
    if (*field == position) return;
    *field = position;
    view_.Refresh();
    // Each moved bar rewrites the whole derotator set-up: CARCFG, the loop coefficients, CARFREQ
    // and RTC.
    ChangeDerotatorConfigP2();
}

// Three separate moves, so up to three full rewrites of the loop registers happen in turn.
void ReceiveDemod::CarrierLoopExponentsChosen(int aclcE, int bclcE, int pllQPSK) {
    MoveLoopBar(LoopBar::ACLCe, aclcE);
    MoveLoopBar(LoopBar::BCLCe, bclcE);
    MoveLoopBar(LoopBar::PllcorrQPSK, pllQPSK);
}

void ReceiveDemod::PllCorrectionPresets(const vortle::display::CarrierLoopPresets& p) {
    MoveLoopBar(LoopBar::PllcorrQPSK, p.qpsk);
    // Absent optional presets leave their bars where they are.
    if (p.qpsk2) MoveLoopBar(LoopBar::PllcorrQPSK2, *p.qpsk2);
    if (p.psk8) MoveLoopBar(LoopBar::Pllcorr8PSK, *p.psk8);
    if (p.apsk16) MoveLoopBar(LoopBar::Pllcorr16APSK, *p.apsk16);
    if (p.apsk32) MoveLoopBar(LoopBar::Pllcorr32APSK, *p.apsk32);
}

// Mantissas go straight into the controls. ACLC2 exponents go through the bars, so a changed one
// is clamped and written to the chip. BCLC2 exponents are stored without a write.
void ReceiveDemod::S2LoopsRead(const S2LoopReadback& r) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (r.aclc2[i]) c_.aclc2M[i] = r.aclc2[i]->m;
        if (r.bclc2[i]) {
            c_.bclc2M[i] = r.bclc2[i]->m;
            c_.bclc2E[i] = r.bclc2[i]->e;
        }
    }
    view_.Refresh();
    constexpr LoopBar bars[4] = {LoopBar::PllcorrQPSK2, LoopBar::Pllcorr8PSK, LoopBar::Pllcorr16APSK,
                                 LoopBar::Pllcorr32APSK};
    for (std::size_t i = 0; i < 4; ++i)
        if (r.aclc2[i]) MoveLoopBar(bars[i], r.aclc2[i]->e);
}

// The same loop-coefficient writes as a derotator change, but without CARCFG, CARFREQ and RTC;
// failures go to the scan memo.
void ReceiveDemod::ChangeACLC_BCLCConfigP2() {
    if (c_.scanDebugVisible) view_.LogScan("change ACLC_BCLC config");
    aclcBclc(&ReceiveView::LogScan);
}

// Clears the three CFR bytes, then sets or clears bit 2 of CARCFG (CAR2CFG for the second loop)
// from the loop item, keeping the other bits. Any failed step ends the operation. Item 1 also
// starts one search when that callback is set.
void ReceiveDemod::loopSwitch(bool second) {
    for (std::uint16_t r : {reg::CFR2, reg::CFR1, reg::CFR0})
        if (!write(r, 0)) return;
    const std::uint16_t cfg = second ? reg::CAR2CFG : reg::CARCFG;
    const int item = second ? c_.loop2 : c_.loop1;
    std::uint8_t v = 0;
    if (!read(cfg, v)) return;
    v = static_cast<std::uint8_t>((v & ~0x04) | (item == 1 ? 0x04 : 0));
    if (!write(cfg, v)) return;
    afficheDerotatorConfigP2();
    if (item == 1 && OneSearchClickP2) OneSearchClickP2();
}

void ReceiveDemod::RgDerotAlgoClickP2() {
    std::uint8_t kept = 0;
    const bool haveState = read(reg::DMDISTATE, kept);
    if (!haveState) view_.LogScan("failed1");
    if (!write(reg::DMDISTATE, 0x1C)) view_.LogScan("failed2");
    // Returns false only on a failed read or write; that ends the operation before DMDISTATE is
    // restored. Out-of-range items leave the register as it is and let the sequence go on.
    auto apply = [&](std::uint16_t r, int loop, int algo) {
        std::uint8_t v = 0;
        if (!read(r, v)) return false;
        if (loop < 0 || loop > 1 || algo < 0 || algo > 2) return true;  // register left unwritten
        // Keeps the upper five bits, with the loop in bit 2 and the algorithm in bits 1-0: loop 1
        // and algorithm 2 on 0xC0 give 0xC6.
        v = static_cast<std::uint8_t>((v & 0xF8) | (loop << 2) | algo);
        return write(r, v);
    };
    if (!apply(reg::CARCFG, c_.loop1, c_.derotAlgo)) return;
    if (!apply(reg::CAR2CFG, c_.loop2, c_.algo2)) return;
    // A 50 ms wait comes before the read-back. If the wait fails, DMDISTATE is not restored.
    if (!demod_.WaitMicrosecondsSTV(50000)) return;
    afficheDerotatorConfigP2();
    if (haveState && !write(reg::DMDISTATE, kept)) view_.LogScan("failed2");
}

void ReceiveDemod::RgAlgoClickP2() {
    std::uint8_t kept = 0;
    const bool haveState = read(reg::DMDISTATE, kept);
    if (!haveState) view_.LogScan("failed1");
    if (!write(reg::DMDISTATE, 0x1C)) view_.LogScan("faiuled2");
    std::uint8_t v = 0;
    if (!read(reg::CAR2CFG, v)) return;
    // Only algorithm bits 1-0 change here; the loop bit stays as the chip has it.
    if (c_.algo2 >= 0 && c_.algo2 <= 2) {
        if (!write(reg::CAR2CFG, static_cast<std::uint8_t>((v & 0xFC) | c_.algo2))) return;
    }
    if (!demod_.WaitMicrosecondsSTV(50000)) return;
    afficheDerotatorConfigP2();
    if (haveState && !write(reg::DMDISTATE, kept)) view_.LogScan("failed2");
}

// Reads the algorithm (bits 1-0) and loop (bit 2) of both carrier configurations into the radio
// groups, with no write.
void ReceiveDemod::getDerotatorSetupP2() {
    std::uint8_t v = 0;
    if (read(reg::CARCFG, v)) {
        c_.derotAlgo = v & 3;
        c_.loop1 = (v >> 2) & 1;
        show(ReceiveLabel::CARCFGtxt, Hex(v));
    }
    if (read(reg::CAR2CFG, v)) {
        c_.algo2 = v & 3;
        c_.loop2 = (v >> 2) & 1;
        show(ReceiveLabel::CAR2CFGtxt, Hex(v));
    }
    view_.Refresh();
}

// ---- AGC ----

void ReceiveDemod::setAGC1REfP2() {
    // The read-back makes the control and the label show what the chip holds.
    if (write(reg::AGC1REF, static_cast<std::uint8_t>(c_.agc1Ref))) getAGC1RefP2();
}

void ReceiveDemod::getAGC1RefP2() {
    std::uint8_t v = 0;
    if (!read(reg::AGC1REF, v)) return;
    c_.agc1Ref = v;
    show(ReceiveLabel::AGC1RefTxt, std::to_string(v));
    view_.Refresh();
}

void ReceiveDemod::setAGC1betaAndPwmP2() {
    if (hw::SetAGC1CN(demod_, static_cast<std::uint8_t>(c_.agc1Beta), static_cast<std::uint8_t>(c_.agc1Speed),
                      demod_.PathOffset))
        getAGC1betaAndPWMP2();
    else
        view_.LogScan("Could not set AGC1 beta value.");
}

void ReceiveDemod::getAGC1betaAndPWMP2() {
    std::uint8_t beta = 0, pwm = 0;
    if (!hw::GetAGC1CN(demod_, beta, pwm, demod_.PathOffset)) return;
    c_.agc1Beta = beta;
    c_.agc1Speed = pwm;
    show(ReceiveLabel::AGC1betaTxt, std::to_string(beta));
    view_.Refresh();
}

void ReceiveDemod::RgAGC1SpeedClickP2() {
    std::uint8_t v = 0;
    if (!read(reg::AGC1CN, v)) return;
    // Bit 3 of AGC1CN takes the low bit of the speed item; the other bits are kept from the read.
    v = static_cast<std::uint8_t>((v & ~0x08) | ((c_.agc1Speed & 1) << 3));
    if (write(reg::AGC1CN, v)) getAGC1SpeedP2();
}

void ReceiveDemod::getAGC1SpeedP2() {
    std::uint8_t v = 0;
    if (!read(reg::AGC1CN, v)) return;
    c_.agc1Speed = (v >> 3) & 1;
    view_.Refresh();
}

void ReceiveDemod::setAGC2CoefP2() {
    if (hw::SetAGC2O(demod_, static_cast<std::uint8_t>(c_.agc2Coef), demod_.PathOffset)) getAGC2CoefP2();
}

void ReceiveDemod::getAGC2CoefP2() {
    std::uint8_t v = 0;
    if (!hw::GetAGC2O(demod_, v, demod_.PathOffset)) return;
    // Only the low three bits of the coefficient are kept.
    c_.agc2Coef = v & 7;
    show(ReceiveLabel::AGC2coefTxt, std::to_string(c_.agc2Coef));
    view_.Refresh();
}

void ReceiveDemod::rgAGC2refClickP2() {
    // Only updates the control from the item; nothing reaches the chip until setAGC2RefP2.
    constexpr int refs[3] = {56, 87, 211};
    if (c_.agc2RefItem < 0 || c_.agc2RefItem > 2) return;
    c_.agc2Ref = refs[c_.agc2RefItem];
    view_.Refresh();
}

void ReceiveDemod::setAGC2RefP2() {
    if (hw::SetAGC2Ref(demod_, static_cast<std::uint8_t>(c_.agc2Ref), demod_.PathOffset)) getAGC2RefP2();
}

void ReceiveDemod::getAGC2RefP2() {
    std::uint8_t v = 0;
    if (!hw::GetAGC2Ref(demod_, v, demod_.PathOffset)) return;
    c_.agc2Ref = v;
    show(ReceiveLabel::AGC2RefTxt, std::to_string(v));
    view_.Refresh();
}

// ---- compensation, stream error bit, equaliser ----

void ReceiveDemod::SelectDCOffsetComp(int item) {
    if (c_.dcOffsetItem == item) return;
    c_.dcOffsetItem = item;
    view_.Refresh();
    RgDCoffsetCompClickP2();
}

// which: 0 is DC offset, 1 is I/Q amplitude, anything else is quadrature. The state is read back
// even after a failed write.
void ReceiveDemod::compensation(int which) {
    bool ok = false;
    const char* failure = "";
    switch (which) {
    case 0:
        ok = hw::SetDCOffsetComp(demod_, static_cast<std::uint8_t>(c_.dcOffsetItem), demod_.PathOffset);
        failure = "Could not set DC Offset Compensation.";
        break;
    case 1:
        ok = hw::SetIQAmplitudeComp(demod_, static_cast<std::uint8_t>(c_.iqAmplitudeItem), demod_.PathOffset);
        failure = "Could not set IQAmplitude Compensation.";
        break;
    default:
        ok = hw::SetIQQuadratureComp(demod_, static_cast<std::uint8_t>(c_.quadratureItem), demod_.PathOffset);
        failure = "Could not set IQ Quadrature Compensation.";
        break;
    }
    if (!ok) view_.LogScan(failure);
    getIQCompensationStateP2();
}

void ReceiveDemod::getIQCompensationStateP2() {
    std::uint8_t v = 0;
    ShowIQCompensationState(read(reg::AGC1CFG, v) ? std::optional(v) : std::nullopt);
}

// Two bits per item: DC offset in bits 7-6, I/Q amplitude in 5-4, quadrature in 3-2. For example,
// 0xA4 gives items 2, 2 and 1.
void ReceiveDemod::ShowIQCompensationState(std::optional<std::uint8_t> agc1cfg) {
    if (!agc1cfg) {
        view_.LogScan("Could not read AGC1CFG.");
        return;
    }
    const std::uint8_t v = *agc1cfg;
    c_.dcOffsetItem = (v >> 6) & 3;
    c_.iqAmplitudeItem = (v >> 4) & 3;
    c_.quadratureItem = (v >> 2) & 3;
    view_.Refresh();
    show(ReceiveLabel::AGC1CFGtxt, Hex(v));
}

// For a DC offset set made elsewhere, shows the item and any failure text. AGC1CFG is then taken
// from the registers read with it, or the failed-read log is written when it is not among them.
void ReceiveDemod::ShowDCOffsetCompSet(int item, const std::string& failure, const hw::regfields::RegisterBytes& read) {
    c_.dcOffsetItem = item;
    view_.Refresh();
    if (!failure.empty()) view_.LogScan(failure);
    const auto v = read.find(at(reg::AGC1CFG));
    ShowIQCompensationState(v != read.end() ? std::optional(v->second) : std::nullopt);
}

// Item 0 writes 0x80, any other item 0x82; the whole register is written without reading it first.
void ReceiveDemod::RgTSerrorBitClickP2() { write(reg::TSCFGH, c_.tsErrorBitItem == 0 ? 0x80 : 0x82); }

void ReceiveDemod::SetEqualCfgP2() {
    if (!write(reg::EQUALCFG, EqualizerValue(c_.equalizerItem))) view_.LogDebug("problem SetEqualizer");
}

// ---- readers ----

void ReceiveDemod::afficheDerotatorConfigP2() {
    std::uint8_t v = 0;
    if (read(reg::CARCFG, v)) {
        // Each box follows its bit; bits 5 to 3 have no box.
        c_.bit7 = v & 0x80;
        c_.bit6 = v & 0x40;
        c_.bit2 = v & 0x04;
        c_.bit1 = v & 0x02;
        c_.bit0 = v & 0x01;
        show(ReceiveLabel::CARCFGtxt, Hex(v));
    }
    if (read(reg::CAR2CFG, v)) show(ReceiveLabel::CAR2CFGtxt, Hex(v));
    if (read(reg::CARFREQ, v)) {
        // 0x2C splits into exponent 2 and beta 12.
        c_.carFreqExp = v >> 4;
        c_.carFreqBeta = v & 0x0F;
        show(ReceiveLabel::CARFREQtxt, Hex2(v));
    }
    if (read(reg::CARHDR, v)) {
        show(ReceiveLabel::CARHDRtxt, Hex(v));
        show(ReceiveLabel::CARHDRdoublonTxt, Hex(v));
    }
    if (read(reg::RTC, v)) {
        c_.rtcAlpha = v >> 4;
        c_.rtcBeta = v & 0x0F;
        show(ReceiveLabel::RTCtxt, Hex(v));
    }
    view_.Refresh();
    // CFRICFG and the CFR increment are read only after SYNTCTRL reads successfully.
    if (read(reg::SYNTCTRL, v)) {
        show(ReceiveLabel::SYNTCTRLtxt, Hex(v));
        if (read(reg::CFRICFG, v)) {
            show(ReceiveLabel::CFRICFGtxt, Hex(v));
            GetCFRIncP2();
        }
    }
}

void ReceiveDemod::GetCFRIncP2() {
    std::uint8_t h = 0, l = 0;
    if (!read(reg::CFRINC1, h) || !read(reg::CFRINC0, l)) return;
    // The decimal drops the top two bits of the high byte, while the hex shows all 16 bits: high
    // 0xC1 and low 0x00 give 256 and "$c100=".
    show(ReceiveLabel::CFRIncTxt, std::to_string(((h * 256) & 0x3FFF) | l));
    char b[16];
    std::snprintf(b, sizeof b, "$%.4x=", h * 256u + l);
    show(ReceiveLabel::CFRinc_Txt, b);
}

// which must be 0..2 (initial, upper, lower), since the arrays have three entries. The low byte is
// read from the address after the high one.
void ReceiveDemod::sfrLabel(int which) {
    constexpr std::uint16_t highs[3] = {reg::SFRINIT1, reg::SFRUP1, reg::SFRLOW1};
    constexpr ReceiveLabel labels[3] = {ReceiveLabel::SFRinitTxt, ReceiveLabel::SFRUpTxt, ReceiveLabel::SFRLowTxt};
    std::uint8_t h = 0, l = 0;
    const std::uint16_t r = highs[which];
    if (!read(r, h) || !read(static_cast<std::uint16_t>(r + 1), l)) return;
    const std::uint32_t v = h * 256u + l;
    // Shows the raw word and its rate, for example "1311U = 2000kS" with mclk 100000000.
    show(labels[which], std::to_string(v) + "U = " + std::to_string(SfrKs(v, Mclk())) + "kS");
}

void ReceiveDemod::GetSFRinfoP2() {
    GetSFRInitP2();
    GetSFRUpP2();
    GetSFRLowP2();
}

void ReceiveDemod::AfficheDerotCarrierOffsetInitP2() {
    ShowDerotCarrierOffsetInit(vortle::rx::MeasurementCore::ReadDerotCarrierOffsetInit(demod_, demod_.PathOffset));
}

void ReceiveDemod::ShowDerotCarrierOffsetInit(const hw::regfields::RegisterBytes& read) {
    // Joins the high byte and the byte at the next address from the read set; if either is
    // missing, the word is absent.
    const auto word = [&](std::uint16_t high) -> std::optional<std::int16_t> {
        const auto h = read.find(at(high)), l = read.find(at(static_cast<std::uint16_t>(high + 1)));
        if (h == read.end() || l == read.end()) return std::nullopt;
        // The word is signed: 0xFF00 reads as -256, which with mclk 100000000 shows -390kHz.
        return static_cast<std::int16_t>(h->second << 8 | l->second);
    };
    const auto shownInit = word(reg::CFRINIT1);
    // Without CFRINIT nothing is shown; without CFRIBASE, only the CFRINIT hex is shown and
    // neither kHz value.
    if (!shownInit) return;
    const std::int16_t init = *shownInit;
    show(ReceiveLabel::CFRinitTxt, Hex(static_cast<std::uint16_t>(init)) + "*");
    const auto shownBase = word(reg::CFRIBASE1);
    if (!shownBase) return;
    const std::int16_t base = *shownBase;
    show(ReceiveLabel::CFRIBASEtxt, Hex(static_cast<std::uint16_t>(base)) + "*");
    show(ReceiveLabel::DecalCFRTxt, std::to_string(DerotatorKHz(init, Mclk())) + "kHz");
    show(ReceiveLabel::decal2CFRtxt, std::to_string(DerotatorKHz(base, Mclk())) + "kHz");
}

void ReceiveDemod::getViterbiConfigP2() {
    std::uint8_t v = 0;
    // Only shows the register; the controls are left as they are.
    if (read(reg::FECM, v)) show(ReceiveLabel::FECMtxt, Hex(v));
}

}  // namespace scanner
