/*
 * Brings up the demodulator, tuners and amplifiers on the shared BoxState through the StvDemod
 * unit and TunerOps. DetectDemodulateur probes the identity register at each kDemodProbes address,
 * stores the detected NimType and its profile values, copies the address and path offset into the
 * demodulator, pulses the reset and proves a write. InitDemod, detectsynthetiseur, detectLNA and
 * InitTunerChips all read st_.NimState, so they rely on detection having run first. The
 * stream-output set-up reaches its registers through path(), which subtracts the stored
 * PathOffset.
 */
#include "common/box/NimBringUp.h"

#include <cstdio>
#include <iterator>

#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::box {

// The high nibble is shown as chip_ident and the low nibble as release: 0x52 gives
// "chip_ident($5), release($2).".
std::string IdentityText(std::uint8_t value, bool capitalHex) {
    char buf[64];
    std::snprintf(buf, sizeof buf, capitalHex ? "chip_ident($%X), release($%X)." : "chip_ident($%x), release($%x).",
                  value >> 4, value & 0x0F);
    return buf;
}

// This points demod_ at the address and path that detection chose.
void NimBringUp::applyAddress() {
    demod_.DemodAddress = st_.DemodAddress;
    demod_.PathOffset = st_.PathOffset;
}

void NimBringUp::takeChipValues(const hw::NimProfile& p) {
    st_.DemodAddress = p.demodAddress;
    st_.CrystalHz = p.crystalHz;
    st_.TunerLowLimit = p.tunerLowLimitKHz;
    st_.TunerHighLimit = p.tunerHighLimitKHz;
    st_.MinSymbolRate = p.minSymbolRate;
    st_.PathOffset = p.pathOffset;
}

void NimBringUp::takeType(hw::NimType type) {
    const hw::NimProfile& p = hw::ProfileOf(type);
    st_.NimState = type;
    st_.BandWidthMax = p.bandWidthMax;
    takeChipValues(p);
}

bool NimBringUp::DetectDemodulateur() {
    hw::ChipBus& bus = demod_.bus();
    bool found = false;
    log(std::string(wording_.heading));

    // The first address: the identity tells the chip. Any other non-zero identity counts as found
    // with the values of the chips at this address and leaves the type as it was.
    const std::uint8_t first = hw::kDemodProbes[0].address;
    std::uint8_t v = 0;
    // A failed read at the first address leaves found false and moves on to the wait. A zero
    // identity is logged as absent.
    if (bus.ReadDemodRegister(first, hw::reg::MID, v)) {
        if (v == 0) {
            log("Demodulator chip not found, we got value :");
        } else {
            log("Demodulator Identification : " + IdentityText(v, wording_.capitalHex));
            if (const auto type = hw::NimTypeOfIdentity(first, v)) {
                log("Demodulator found: " + std::string(hw::DemodChipName(*hw::ProfileOf(*type).demodChip)));
                takeType(*type);
            } else if (const auto type = hw::FirstTypeAt(first)) {
                takeChipValues(hw::ProfileOf(*type));
            }
            found = true;
        }
    }
    // On every failed wait the function returns found at once, which skips the address copy, the
    // reset pulse and the write test.
    if (!demod_.WaitMicrosecondsSTV(5000)) return found;

    // The other addresses: any non-zero identity is the chip that the address stands for.
    for (std::size_t i = 1; i < hw::kDemodProbes.size(); ++i) {
        const hw::DemodProbe& probe = hw::kDemodProbes[i];
        // A probe whose address maps to no type is skipped without a read. A probe flagged
        // onlyWhenNothingFound is skipped once an earlier address has answered.
        const auto type = hw::AnyIdentityTypeAt(probe.address);
        if (type && !(probe.onlyWhenNothingFound && found)) {
            const std::string chip(hw::DemodChipName(*hw::ProfileOf(*type).demodChip));
            v = 0;
            if (bus.ReadDemodRegister(probe.address, hw::reg::MID, v)) {
                if (v != 0) {
                    std::string where;
                    if (wording_.dualPathAddress && hw::ProfileOf(*type).dualPath) {
                        char a[24];
                        std::snprintf(a, sizeof a, " at address $%X", probe.address);
                        where = a;
                    }
                    log(chip + " Identification correct" + where + " : " + IdentityText(v, wording_.capitalHex));
                    // takeType overwrites the earlier values, so among the probes that are read,
                    // the last one to answer sets the type.
                    takeType(*type);
                    found = true;
                } else {
                    log(chip + " not found, we got value :");
                }
            }
        }
        // The wait after the last probe is the one before the reset pulse below.
        if (i + 1 < hw::kDemodProbes.size() && !demod_.WaitMicrosecondsSTV(5000)) return found;
    }
    // The address is applied even when nothing was found, so demod_ gets whatever values the state
    // already holds.
    applyAddress();
    if (!found) return false;

    if (!demod_.WaitMicrosecondsSTV(5000)) return found;
    demod_.PulseNIMResetSTV();
    if (!demod_.WaitMicrosecondsSTV(10000)) return found;

    // 0xFF is written to VTH34 and read back. A failed write or a different value returns false,
    // while a failed read-back returns found, which is true at this point.
    if (!write(hw::reg::VTH34, 0xFF)) {
        log("Write_register function failure");
        return false;
    }
    std::uint8_t back = 0;
    if (!read(hw::reg::VTH34, back)) return found;
    if (back == 0xFF) {
        log("writing test OK:" + std::to_string(back));
        return found;
    }
    log("writing test failed: " + std::to_string(back));
    return false;
}

void NimBringUp::InitDemod() {
    hw::ChipBus& bus = demod_.bus();
    const std::uint8_t a = st_.DemodAddress;
    log("initializing STV0903STV/0913/0910");
    const auto chip = hw::ProfileOf(st_.NimState).demodChip;
    // A type whose profile names no demodulator chip gets no register initialisation.
    if (!chip) return;
    switch (*chip) {
    case hw::DemodChip::STV0913: {
        // The extra writes follow whether or not the default sequence succeeded, and they stop at
        // the first failed write. TSTRES0 gets 0x80 and then 0x00, in that order.
        if (hw::InitSTV0913Registers(bus, a)) log("STV0913 init OK");
        const std::pair<std::uint16_t, std::uint8_t> extra[] = {
            {hw::reg::GENCFG, 0x14},    {hw::reg::I2CRPT, 0x34},  {hw::reg::SYNTCTRL, 0x02},
            {hw::reg::OUTCFG, 0x00},    {hw::reg::TMGTHRISE, 0x1E}, {hw::reg::CAR3CFG, 0x02},
            {hw::reg::TSTRES0, 0x80},   {hw::reg::TSTRES0, 0x00}};
        for (const auto& [r, value] : extra)
            if (!write(r, value)) return;
        break;
    }
    case hw::DemodChip::STV0903:
        if (hw::InitSTV0903Registers(bus, a)) log("STV0903 init OK");
        break;
    case hw::DemodChip::STV0910:
        if (hw::InitSTV0910Registers(bus, a)) log("STV0910 init OK");
        // Each of these lines is logged only when its write returns false.
        if (!write(hw::reg::GENCFG, 0x1E)) log("Short Frame mode disabled");
        if (!write(hw::reg::DMDISTATE, 0x1F)) log("2d Demod not in reset mode");
        break;
    }
}

void NimBringUp::detectsynthetiseur() {
    log(std::string(wording_.synthHeading));
    const hw::NimProfile& nim = hw::ProfileOf(st_.NimState);
    // DetectTuner's 0xFF means no answer; any other byte is the value read and is appended to
    // synthFound. The second tuner is probed at the profile's second tuner address.
    const std::uint8_t v = tuners_.DetectTuner(st_.NimState, hw::kTunerAddressA);
    if (v == 0xFF) log("Synthesizer not found : error ");
    else log(std::string(wording_.synthFound) + std::to_string(v));
    if (nim.tunerCount > 1) {
        const std::uint8_t v2 = tuners_.DetectTuner(st_.NimState, nim.tuners[1].address);
        if (v2 == 0xFF) log("2nd Synthesizer not found : error ");
        else log(std::string(wording_.synth2Found) + std::to_string(v2));
    }
}

void NimBringUp::detectLNA() {
    log(Repeat('x', wording_.lnaRuleLength));
    log(std::string(wording_.lnaHeading));
    const std::uint8_t v = tuners_.DetectLNA(st_.NimState, hw::kLNAAddress1);
    if (v == 0xFF) {
        log(std::string(wording_.lnaNotFound));
    } else {
        log("LNA found by reading in register0 the value : " + std::to_string(v));
        // The profile below is taken after this change, so the second amplifier is probed for the
        // amplified type.
        if (const auto amplified = hw::AmplifiedTypeOf(st_.NimState)) st_.NimState = *amplified;
    }
    const hw::NimProfile& nim = hw::ProfileOf(st_.NimState);
    if (nim.amplifierCount > 1) {
        const std::uint8_t v2 = tuners_.DetectLNA(st_.NimState, nim.amplifiers[1]);
        if (v2 == 0xFF) log(std::string(wording_.lna2NotFound));
        else log("2nd LNA found by reading in register0 the value: " + std::to_string(v2));
    }
}

void NimBringUp::InitTunerChips() {
    const hw::NimProfile& nim = hw::ProfileOf(st_.NimState);
    hw::TunerChip* chip = tuners_.TunerOf(st_.NimState);
    if (!chip) return;
    // Two tuners are told apart as A and B.
    for (int i = 0; i < nim.tunerCount; ++i) {
        // With two tuners the tags are "A" for i = 0 and "B" for i = 1; a single tuner gets no
        // tag. A tuner whose Init fails logs nothing.
        const std::string tag = nim.tunerCount > 1 ? std::string(1, static_cast<char>('A' + i)) : std::string();
        if (chip->Init(nim.tuners[static_cast<std::size_t>(i)].address))
            log(std::string(chip->Name()) + tag + " init OK");
    }
}

bool NimBringUp::InitSTV0903TS(const ReadBackFunction& showReadBack) {
    // Each register goes through path(); with a PathOffset of 0x200, register 0xF600 becomes
    // 0xF400. A failed write returns false before the FIFO reset.
    const std::pair<std::uint16_t, std::uint8_t> writes[] = {
        {hw::reg::TSCFGM, 0x00}, {hw::reg::TSCFGL, 0x02}, {hw::reg::TSCFGH, 0x80}, {hw::reg::TSSTATEM, 0xB0}};
    for (const auto& [r, value] : writes)
        if (!write(path(r), value)) return false;
    // The reset's result is ignored. The wait's result decides whether the read-backs happen, and
    // true is returned either way.
    ResetSTV0903Hardware();
    const bool highRes = demod_.WaitMicrosecondsSTV(50000);
    if (highRes && showReadBack) {
        const std::pair<std::uint16_t, const char*> reads[] = {
            {hw::reg::TSCFGH, "TSCFGHtxt"}, {hw::reg::TSCFGM, "TSCFGMtxt"}, {hw::reg::TSCFGL, "TSCFGLtxt"},
            {hw::reg::TSCFG4, "TSCFG4txt"}, {hw::reg::TSSYNC, "TSSYNCtxt"}, {hw::reg::TSDIVN, "TSDIVNtxt"},
            {hw::reg::TSSTATEM, "TSStatemTxt"}};
        for (const auto& [r, name] : reads) {
            std::uint8_t v = 0;
            // A failed read ends the read-back, so showReadBack sees only the registers before it.
            if (!read(path(r), v)) break;
            showReadBack(name, v);
        }
    }
    return true;
}

bool NimBringUp::ResetSTV0903Hardware() {
    std::uint8_t v = 0;
    if (!read(path(hw::reg::TSCFGH), v)) return false;
    // Bit 0 of TSCFGH is driven through these eleven values while the other seven bits keep the
    // value read first; with v = 0x81, the writes alternate between 0x80 and 0x81.
    static constexpr std::uint8_t kBits[] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    for (std::uint8_t bit : kBits)
        if (!write(path(hw::reg::TSCFGH), static_cast<std::uint8_t>((v & 0xFE) | bit))) return false;
    return true;
}

}  // namespace vortle::box
