/*
 * Brings up a NIM by probing the demodulator's identity register at several bus addresses. It
 * records the chip's parameters in st_ and copies its address into demod_, then loads the register
 * sets of the demodulator and tuner chips and sets up the transport-stream output. NimState is set
 * by DetectDemodulateur and raised from 5 to 6 by detectLNA, and it selects the chip in every
 * later step. So DetectDemodulateur must run before InitDemod, detectsynthetiseur, detectLNA and
 * InitTunerChips. Each step logs what it found.
 */
#include "receiver/NimBringUp.h"

#include <cstdio>
#include <iterator>

#include "hwaccess/regmaps/DefaultRegisterSequences.h"

namespace receiver {

// The high nibble is the chip identity and the low nibble the release: 0x51 gives "chip_ident($5),
// release($1).".
std::string IdentityText(std::uint8_t value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "chip_ident($%X), release($%X).", value >> 4, value & 0x0F);
    return buf;
}

// Hands demod_ the address and path offset of the last chip the probes accepted.
void NimBringUp::applyAddress() {
    demod_.DemodAddress = st_.DemodAddress;
    demod_.PathOffset = st_.PathOffset;
}

bool NimBringUp::DetectDemodulateur() {
    hw::ChipBus& bus = demod_.bus();
    bool found = false;
    log("             ------ NIM and Demodulator detection  ------");

    std::uint8_t v = 0;
    // A failed read here logs nothing and leaves found false. A non-zero identity other than 0x20
    // or 0x51 still sets the address and limits below, but leaves NimState as it was.
    if (bus.ReadDemodRegister(0xD0, reg::MID, v)) {
        if (v == 0) {
            log("Demodulator chip not found, we got value :");
        } else {
            log("Demodulator Identification : " + IdentityText(v));
            if (v == 0x20) {
                log("Demodulator found: STV0903");
                st_.NimState = 1;
                st_.BandWidthMax = 31;
            } else if (v == 0x51) {
                log("Demodulator found: STV0913");
                st_.NimState = 2;
                st_.BandWidthMax = 44;
            }
            st_.DemodAddress = 0xD0;
            st_.CrystalHz = 16000000;
            st_.TunerLowLimit = 650000;
            st_.TunerHighLimit = 2600000;
            st_.MinSymbolRate = 65000;
            st_.PathOffset = 0;
            found = true;
        }
    }
    if (!demod_.WaitMicrosecondsSTV(5000)) return found;

    // The other addresses: any non-zero identity is the chip that the address stands for.
    struct Probe {
        std::uint8_t address;
        int nimState;
        int bandWidthMax;
        std::uint32_t crystalHz;
        std::uint32_t lowLimit, highLimit;
        std::uint16_t pathOffset;
        const char* identified;
        const char* notFound;
        bool onlyWhenNothingFound;
    };
    static constexpr Probe kProbes[] = {
        {0xD2, 5, 31, 30000000, 144000, 2450000, 0x200, "STV0910 Identification correct : ",
         "STV0910 not found, we got value :", false},
        {0xD4, 3, 31, 27000000, 950000, 2150000, 0, "STV0903 Identification correct : ",
         "STV0903 not found, we got value :", true},
        {0xD6, 7, 44, 30000000, 650000, 2600000, 0x200, "STV0910 Identification correct : ",
         "STV0910 not found, we got value :", true},
    };
    for (std::size_t i = 0; i < std::size(kProbes); ++i) {
        const Probe& p = kProbes[i];
        // 0xD2 is always probed, so a hit there replaces one at 0xD0. 0xD4 and 0xD6 are probed
        // only while nothing is found, and found is updated each turn, so a hit at 0xD4 skips
        // 0xD6.
        if (!(p.onlyWhenNothingFound && found)) {
            v = 0;
            if (bus.ReadDemodRegister(p.address, reg::MID, v)) {
                if (v != 0) {
                    log(p.identified + IdentityText(v));
                    st_.DemodAddress = p.address;
                    st_.NimState = p.nimState;
                    st_.BandWidthMax = p.bandWidthMax;
                    st_.CrystalHz = p.crystalHz;
                    st_.TunerLowLimit = p.lowLimit;
                    st_.TunerHighLimit = p.highLimit;
                    st_.MinSymbolRate = 65000;
                    st_.PathOffset = p.pathOffset;
                    found = true;
                } else {
                    log(p.notFound);
                }
            }
        }
        // The wait after the last probe is the one before the reset pulse below.
        if (i + 1 < std::size(kProbes) && !demod_.WaitMicrosecondsSTV(5000)) return found;
    }
    // The address is applied even when nothing answered; the reset and write test below run only
    // for a found chip.
    applyAddress();
    if (!found) return false;

    if (!demod_.WaitMicrosecondsSTV(5000)) return found;
    demod_.PulseNIMResetSTV();
    if (!demod_.WaitMicrosecondsSTV(10000)) return found;

    // Write test: VTH34 is set to 0xFF and read back. A read-back of 0xFF passes and any other
    // value fails, while a failed read returns found.
    if (!write(reg::VTH34, 0xFF)) {
        log("Write_register function failure");
        return false;
    }
    std::uint8_t back = 0;
    if (!read(reg::VTH34, back)) return found;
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
    // NimState picks the register set: 2 loads STV0913, 1, 3 and 4 load STV0903, and 5 to 7 load
    // STV0910. Any other state writes nothing.
    switch (st_.NimState) {
    case 2: {
        if (hw::InitSTV0913Registers(bus, a)) log("STV0913 init OK");
        // These are written in this order, stopping at the first failed write. TSTRES0 gets 0x80
        // and then 0x00.
        const std::pair<std::uint16_t, std::uint8_t> extra[] = {
            {reg::GENCFG, 0x14},    {reg::I2CRPT, 0x34},  {reg::SYNTCTRL, 0x02}, {reg::OUTCFG, 0x00},
            {reg::TMGTHRISE, 0x1E}, {reg::CAR3CFG, 0x02}, {reg::TSTRES0, 0x80},  {reg::TSTRES0, 0x00}};
        for (const auto& [r, value] : extra)
            if (!write(r, value)) return;
        break;
    }
    case 1:
    case 3:
    case 4:
        if (hw::InitSTV0903Registers(bus, a)) log("STV0903 init OK");
        break;
    case 5:
    case 6:
    case 7:
        if (hw::InitSTV0910Registers(bus, a)) log("STV0910 init OK");
        // A failure of either write is only logged, and the other write is still made.
        if (!write(reg::GENCFG, 0x1E)) log("Short Frame mode disabled");
        if (!write(reg::DMDISTATE, 0x1F)) log("2d Demod not in reset mode");
        break;
    default:
        break;
    }
}

void NimBringUp::detectsynthetiseur() {
    log("                 ------ Synthesizer detection ------");
    // DetectTuner's 0xFF means no answer. Only state 7 probes a second tuner, at kTunerAddressB.
    const std::uint8_t v = tuners_.DetectTuner(st_.NimState, hw::kTunerAddressA);
    if (v == 0xFF) log("Synthesizer not found : error ");
    else log("Synthesizer found by reading in  a register " + std::to_string(v));
    if (st_.NimState == 7) {
        const std::uint8_t v2 = tuners_.DetectTuner(st_.NimState, hw::kTunerAddressB);
        if (v2 == 0xFF) log("2nd Synthesizer not found : error ");
        else log("2nd Synthesizer found by reading in  a register " + std::to_string(v2));
    }
}

void NimBringUp::detectLNA() {
    log(Line70x());
    log("           ------ LNA booster detection ------");
    const std::uint8_t v = tuners_.DetectLNA(st_.NimState, hw::kLNAAddress1);
    if (v == 0xFF) {
        log("LNA not found ");
    } else {
        log("LNA found by reading in register0 the value : " + std::to_string(v));
        // A found LNA moves state 5 to 6. State 6 then probes a second LNA and gets the same
        // STV6120 set as state 5 in InitTunerChips.
        if (st_.NimState == 5) st_.NimState = 6;
    }
    if (st_.NimState == 6) {
        const std::uint8_t v2 = tuners_.DetectLNA(st_.NimState, hw::kLNAAddress2);
        if (v2 == 0xFF) log("2nd LNA not found ");
        else log("2nd LNA found by reading in register0 the value: " + std::to_string(v2));
    }
}

void NimBringUp::InitTunerChips() {
    switch (st_.NimState) {
    case 1:
    case 4:
        if (tuners_.InitSTV6110(hw::kTunerAddressA)) log("STV6110 init OK");
        break;
    case 3:
        if (tuners_.InitSTB6100(hw::kTunerAddressA)) log("STB6100 init OK");
        break;
    case 2:
        if (tuners_.InitSTV6111(hw::kTunerAddressA)) log("STV6111 init OK");
        break;
    case 5:
    case 6:
        if (tuners_.InitSTV6120(hw::kTunerAddressA)) log("STV6120 init OK");
        break;
    // State 7 carries two STV6111 tuners, one per address, each initialised and logged on its own.
    case 7:
        if (tuners_.InitSTV6111(hw::kTunerAddressA)) log("STV6111A init OK");
        if (tuners_.InitSTV6111(hw::kTunerAddressB)) log("STV6111B init OK");
        break;
    default:
        break;
    }
}

// The four writes go to path()-adjusted registers and return false at the first failure. After
// them the result is true whatever the reset, wait or read-backs give. Read-backs run only if the
// 50 ms wait succeeded and a callback is set, and stop at the first failed read.
bool NimBringUp::InitSTV0903TS(const ReadBackFunction& showReadBack) {
    const std::pair<std::uint16_t, std::uint8_t> writes[] = {
        {reg::TSCFGM, 0x00}, {reg::TSCFGL, 0x02}, {reg::TSCFGH, 0x80}, {reg::TSSTATEM, 0xB0}};
    for (const auto& [r, value] : writes)
        if (!write(path(r), value)) return false;
    ResetSTV0903Hardware();
    const bool highRes = demod_.WaitMicrosecondsSTV(50000);
    if (highRes && showReadBack) {
        const std::pair<std::uint16_t, const char*> reads[] = {
            {reg::TSCFGH, "TSCFGHtxt"}, {reg::TSCFGM, "TSCFGMtxt"}, {reg::TSCFGL, "TSCFGLtxt"},
            {reg::TSCFG4, "TSCFG4txt"}, {reg::TSSYNC, "TSSYNCtxt"}, {reg::TSDIVN, "TSDIVNtxt"},
            {reg::TSSTATEM, "TSStatemTxt"}};
        for (const auto& [r, name] : reads) {
            std::uint8_t v = 0;
            if (!read(path(r), v)) break;
            showReadBack(name, v);
        }
    }
    return true;
}

bool NimBringUp::ResetSTV0903Hardware() {
    std::uint8_t v = 0;
    if (!read(path(reg::TSCFGH), v)) return false;
    // TSCFGH is rewritten eleven times, keeping its other bits from the single read and taking bit
    // 0 from this sequence, so bit 0 ends clear. With 0x81 read, the writes are 0x80, 0x81, 0x80,
    // 0x81, 0x80, 0x80, 0x81, 0x80, 0x80, 0x81, 0x80. The first failed write returns false.
    static constexpr std::uint8_t kBits[] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    for (std::uint8_t bit : kBits)
        if (!write(path(reg::TSCFGH), static_cast<std::uint8_t>((v & 0xFE) | bit))) return false;
    return true;
}

}  // namespace receiver
